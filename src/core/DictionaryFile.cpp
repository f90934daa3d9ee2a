// Reading ".zdct" dictionary files: one "$$$/Key=Text" line per translation, in UTF-8, UTF-16 or UTF-32.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/AsciiCase.h"
#include "core/Dictionary.h"

namespace {

constexpr std::uint64_t kMaxFileBytes = 200ull * 1024 * 1024;
constexpr std::string_view kLiteralPrefix = "$$$/";

std::uint8_t Byte(const std::string& bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// Units of `unitBytes` little-endian bytes after a mark of `markBytes`, swapped first when big-endian.
template <typename Unit>
std::vector<Unit> ReadUnits(std::string& bytes, std::size_t markBytes, bool bigEndian) {
    if (bigEndian) {
        for (std::size_t i = 0; i + sizeof(Unit) <= bytes.size(); i += sizeof(Unit))
            for (std::size_t a = i, b = i + sizeof(Unit) - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
    }
    std::vector<Unit> units((bytes.size() - markBytes) / sizeof(Unit));
    for (std::size_t u = 0; u < units.size(); ++u) {
        Unit value = 0;
        for (std::size_t b = 0; b < sizeof(Unit); ++b)
            value |= static_cast<Unit>(Byte(bytes, markBytes + u * sizeof(Unit) + b)) << (8 * b);
        units[u] = value;
    }
    units.push_back(0);  // the conversions stop at a zero unit
    return units;
}

// The text of a dictionary file as UTF-8, by its byte-order mark.
std::string DecodeText(std::string bytes) {
    const auto b = [&](std::size_t i) { return Byte(bytes, i); };
    CKvString text;
    if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return bytes.substr(3);
    if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) {
        const auto units = ReadUnits<char32_t>(bytes, 4, false);
        text.AssignUtf32(units.data(), -1);
    } else if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) {
        const auto units = ReadUnits<char32_t>(bytes, 4, true);
        text.AssignUtf32(units.data(), -1);
    } else if (b(0) == 0xFF && b(1) == 0xFE) {
        const auto units = ReadUnits<char16_t>(bytes, 2, false);
        text.AssignUtf16(units.data(), -1);
    } else if (b(0) == 0xFE && b(1) == 0xFF) {
        const auto units = ReadUnits<char16_t>(bytes, 2, true);
        text.AssignUtf16(units.data(), -1);
    } else {
        return bytes;
    }
    return std::string(text.GetText(), text.GetLength());
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Replaces the backslash escapes of a translation: \" \\ \n \r \t \xHH, and \c for any other c.
std::string Unescape(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            text += raw[i];  // a final backslash stays
            continue;
        }
        const char c = raw[++i];
        switch (c) {
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'x': {
                // The two characters after \x are dropped even when they are no hexadecimal byte.
                const std::string_view digits = raw.substr(i + 1, 2);
                i += digits.size();
                if (digits.size() == 2 && HexDigit(digits[0]) >= 0 && HexDigit(digits[1]) >= 0) {
                    const int value = HexDigit(digits[0]) * 16 + HexDigit(digits[1]);
                    if (value != 0) text += static_cast<char>(value);
                }
                break;
            }
            default:
                text += c;
                break;  // \" and \\ among them
        }
    }
    return text;
}

std::string_view Trim(std::string_view line) {
    constexpr std::string_view blanks = "\n\t \r";
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool CKvDictionary::Load(const CKvString& path) {
    std::ifstream file(path.GetText(), std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff size = file.tellg();
    if (size < 4 || static_cast<std::uint64_t>(size) > kMaxFileBytes) return false;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), size)) return false;
    return LoadFromBytes(std::move(bytes));
}

bool CKvDictionary::LoadFromBytes(std::string bytes) {
    if (bytes.size() < 4 || bytes.size() > kMaxFileBytes) return false;
    const std::string text = DecodeText(std::move(bytes));

    TextMap translations;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            line = line.substr(1, line.size() - 2);
        else if (line == "\"")
            line = {};
        if (!line.starts_with(kLiteralPrefix)) continue;
        const std::size_t equals = line.find('=', kLiteralPrefix.size());
        if (equals == std::string_view::npos) continue;
        const std::string translated = Unescape(line.substr(equals + 1));
        translations.insert_or_assign(AsciiUpperCopy(line.substr(0, equals)),
                                      CKvString(translated.data(), static_cast<int>(translated.size())));
    }

    std::lock_guard lock(m_mutex);
    m_guarded.literals.clear();
    m_guarded.translations = std::move(translations);
    return true;
}
