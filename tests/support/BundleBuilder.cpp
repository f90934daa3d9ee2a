#include "support/BundleBuilder.h"

#include "support/FileBytes.h"

std::string DejaVuBytes(const std::string& file) {
    return ReadFileBytes("/usr/share/fonts/truetype/dejavu/" + file);
}

namespace {
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
}  // namespace

BundleBuilder& BundleBuilder::Image(const std::string& name, std::uint32_t width, std::uint32_t height,
                                    std::uint8_t channels, const std::string& rows, const char* type) {
    std::string data;
    PutU32(data, width);
    PutU32(data, height);
    PutU32(data, channels);
    m_entries.push_back({type, name, data + rows});
    return *this;
}

BundleBuilder& BundleBuilder::Font(const std::string& name, const std::string& fontFile) {
    m_entries.push_back({"FONT", name, fontFile});
    return *this;
}

BundleBuilder& BundleBuilder::Data(const std::string& type, const std::string& name, const std::string& payload) {
    m_entries.push_back({type, name, std::string(4, '\0') + payload});
    return *this;
}

std::string BundleBuilder::Bytes(std::uint32_t version, const char* magic) const {
    std::string out(magic, 4);
    PutU32(out, version);
    PutU32(out, static_cast<std::uint32_t>(m_entries.size()));
    std::uint32_t offset = 12 + 40 * static_cast<std::uint32_t>(m_entries.size());
    for (const Entry& entry : m_entries) {
        out += entry.type.substr(0, 4);
        std::string name = entry.name.substr(0, 31);
        name.resize(32, '\0');
        out += name;
        PutU32(out, offset);
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const Entry& entry : m_entries) out += entry.data;
    return out;
}
