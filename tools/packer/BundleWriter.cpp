#include "BundleWriter.h"

#include <bit>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xff));
}

}  // namespace

void CKvBundleWriter::AddPicture(const std::string& name, const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto width = std::uint32_t(image.width());
    const auto height = std::uint32_t(image.height());
    std::string data;
    data.reserve(12 + std::size_t{width} * height * 4);
    PutU32(data, width);
    PutU32(data, height);
    PutU32(data, 4);
    // ARGB32 words lie in memory as blue, green, red, alpha on a little-endian machine: the bundle's byte order.
    static_assert(std::endian::native == std::endian::little);
    for (std::uint32_t row = height; row-- > 0;)
        data.append(reinterpret_cast<const char*>(image.constScanLine(int(row))), std::size_t{width} * 4);
    m_entries.push_back({"SBMP", name, std::move(data)});
}

void CKvBundleWriter::AddFont(const std::string& name, const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    std::string bytes(error ? 0 : size, '\0');
    if (error || size == 0 || !in.read(bytes.data(), std::streamsize(bytes.size())))
        throw std::runtime_error(file.string() + ": the font cannot be read");
    m_entries.push_back({"FONT", name, std::move(bytes)});
}

void CKvBundleWriter::Write(const std::filesystem::path& path) const {
    const std::string where = path.string();
    std::string out = "KVRF";
    PutU32(out, 100);
    PutU32(out, std::uint32_t(m_entries.size()));
    std::uint64_t offset = 12 + 40 * std::uint64_t{m_entries.size()};
    for (const Entry& entry : m_entries) {
        if (entry.name.empty() || entry.name.size() > 31)
            throw std::runtime_error(where + ": the name \"" + entry.name + "\" must have 1 to 31 bytes");
        if (offset >= (std::uint64_t{1} << 31)) throw std::runtime_error(where + ": the bundle would pass 2 GiB");
        out += entry.type;
        std::string name = entry.name;
        name.resize(32, '\0');
        out += name;
        PutU32(out, std::uint32_t(offset));
        offset += entry.data.size();
    }
    for (const Entry& entry : m_entries) out += entry.data;

    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        if (!file.flush()) throw std::runtime_error(temporary.string() + ": cannot be written");
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) throw std::runtime_error(where + ": cannot replace it: " + error.message());
}
