// The UTF-8 rules of the string and its conversions to and from UTF-16 and UTF-32. Decoding is lenient:
// continuation bytes are not checked beyond "not NUL", over-long forms and surrogates pass as they come.

#include <bit>

#include "core/String.h"

namespace {

constexpr std::uint32_t kNoPair = 0xFFFFFFFFu;

bool IsHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(std::string& text, std::uint32_t codePoint) {
    char bytes[4];
    char* out = bytes;
    CKvString::PutUtf8(codePoint, out);
    text.append(bytes, std::size_t(out - bytes));
}

}  // namespace

int CKvString::Utf8CharLength(const char* p) {
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    const int length = std::countl_one(lead);
    for (int i = 1; i < length; ++i) {
        if (p[i] == '\0') return 0;
    }
    return length;
}

int CKvString::Utf8CharLengthAt(int index) const {
    return index >= 0 && index < GetLength() ? Utf8CharLength(GetText() + index) : 0;
}

void CKvString::PutUtf8(std::uint32_t codePoint, char*& out) {
    if (codePoint < 0x80) {
        *out++ = char(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = char(0xC0 | (codePoint >> 6));
        *out++ = char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = char(0xE0 | (codePoint >> 12));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = char(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = char(0xF0 | ((codePoint >> 18) & 0x07));
        *out++ = char(0x80 | ((codePoint >> 12) & 0x3F));
        *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
        *out++ = char(0x80 | (codePoint & 0x3F));
    }
}

std::uint32_t CKvString::NextUtf8CodePoint(const char*& in) {
    const int length = Utf8CharLength(in);
    if (length == 0) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    in += length;
    if (length > 4) return 0;
    static constexpr unsigned char kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::uint32_t value = bytes[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i) value = value << 6 | (bytes[i] & 0x3Fu);
    return value;
}

void CKvString::AssignUtf16(const char16_t* units, int count) {
    std::string text;
    if (units != nullptr) {
        const std::size_t limit = count < 0 ? std::string_view::npos : std::size_t(count);
        for (std::size_t i = 0; i < limit && units[i] != 0; ++i) {
            std::uint32_t codePoint = units[i];
            if (IsHighSurrogate(codePoint)) {
                // A high unit needs its low partner; without one the conversion ends here.
                const std::uint32_t low = i + 1 < limit ? std::uint32_t(units[i + 1]) : kNoPair;
                if (!IsLowSurrogate(low)) break;
                codePoint = 0x10000 + (codePoint - 0xD800) * 1024 + (low - 0xDC00);
                ++i;
            }
            AppendUtf8(text, codePoint);
        }
    }
    m_text.swap(text);
    m_start = 0;
}

void CKvString::AssignUtf32(const char32_t* codePoints, int count) {
    std::string text;
    if (codePoints != nullptr) {
        const std::size_t limit = count < 0 ? std::string_view::npos : std::size_t(count);
        for (std::size_t i = 0; i < limit && codePoints[i] != 0; ++i) AppendUtf8(text, codePoints[i]);
    }
    m_text.swap(text);
    m_start = 0;
}

std::u16string CKvString::ToUtf16() const {
    std::u16string units;
    for (const char* in = GetText();;) {
        const std::uint32_t value = NextUtf8CodePoint(in);
        if (value == 0) break;
        if (value < 0x10000) {
            units += char16_t(value);
        } else {
            units += char16_t(0xD7C0 + (value >> 10));
            units += char16_t(0xDC00 | (value & 0x3FF));
        }
    }
    return units;
}

std::u32string CKvString::ToUtf32() const {
    std::u32string codePoints;
    for (const char* in = GetText();;) {
        const std::uint32_t value = NextUtf8CodePoint(in);
        if (value == 0) break;
        codePoints += char32_t(value);
    }
    return codePoints;
}
