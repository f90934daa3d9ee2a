#include "CodecListInstance.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "core/String.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of("\n\t \r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of("\n\t \r") - first + 1);
}

bool TakePrefix(std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    text = Trim(text.substr(prefix.size()));
    return true;
}

/// The whole text as an unsigned decimal.
bool ParseUnsigned(const std::string& text, std::uint32_t& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

}  // namespace

CKvCodecListOoPInstance::CKvCodecListOoPInstance(std::uint32_t id) {
    for (const SKvVideoCodecRow& row : VideoCodecTable())
        if (avcodec_find_encoder_by_name(row.encoder) != nullptr) m_codecs.push_back(&row);
    m_reply = std::to_string(id) + " " + std::to_string(m_codecs.size());
}

std::string CKvCodecListOoPInstance::Handle(const std::string& command) const {
    std::string rest = Trim(command);
    std::uint32_t number = 0;
    if (TakePrefix(rest, "GET INFO")) {
        if (!ParseUnsigned(rest, number) || number >= m_codecs.size()) return "ERROR";
        const SKvVideoCodecRow& row = *m_codecs[number];
        // Type, component (the codec's place in the table), name, version, revision, smallest picture, then
        // whether it limits its data rate, compresses over time and keeps every sample, the depths it takes, and
        // last the containers it goes into, so that each preset page offers only what its movies can hold.
        std::uint32_t component = 0;
        while (&VideoCodecTable()[component] != &row) ++component;
        const char* containers = row.mov && row.avi ? " \"mov,avi\"" : row.mov ? " \"mov\"" : " \"avi\"";
        return std::to_string(row.fourCc) + " " + std::to_string(component) + " \"" + row.name + "\" 0 0 16 16 " +
               (LimitsDataRate(row) ? "1 " : "0 ") + (row.temporal ? "1 " : "0 ") + (row.lossless ? "1" : "0") +
               (row.alphaPixels ? " \"24,32\"" : " \"24\"") + containers;
    }
    if (TakePrefix(rest, "CAN CONFIGURE")) return ParseUnsigned(rest, number) ? "0" : "ERROR";
    if (TakePrefix(rest, "CONFIGURE")) {
        // No codec has a dialog: the settings come back as they were given, always in hexadecimal; a text that
        // is no binary text gives none.
        const std::size_t blank = rest.find(' ');
        if (!ParseUnsigned(rest.substr(0, blank), number)) return "ERROR";
        const CKvString given(blank == std::string::npos ? std::string() : Trim(rest.substr(blank)));
        std::vector<std::uint8_t> bytes(std::size_t(given.BinaryLength()));
        if (bytes.empty() || !given.ToBinary(bytes.data(), int(bytes.size()))) return {};
        CKvString settings;
        settings.SetBinary(bytes.data(), int(bytes.size()), true);
        return settings.Str();
    }
    return "ERROR";
}
