// Binary values as text, as settings store them and digests are shown: upper-case hexadecimal, two digits per
// byte, or 'X' and a six-bit form that packs three bytes into four characters.

#include <array>

#include "core/String.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kSixBitAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr std::array<std::uint8_t, 256> MakeSixBitIndex() {
    std::array<std::uint8_t, 256> index{};  // characters outside the alphabet read as 0
    for (std::uint8_t i = 0; i < 64; ++i) index[static_cast<unsigned char>(kSixBitAlphabet[i])] = i;
    return index;
}

constexpr auto kSixBitIndex = MakeSixBitIndex();

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsHexText(std::string_view text) {
    if (text.size() % 2 != 0) return false;
    for (char c : text) {
        if (HexValue(c) < 0) return false;
    }
    return true;
}

/// Bytes carried by `characters` six-bit characters after the 'X', or -1 when no whole number of bytes fits.
int SixBitBytes(std::size_t characters) {
    static constexpr int kTail[4] = {0, -1, 1, 2};
    const int tail = kTail[characters % 4];
    return tail < 0 ? -1 : int(characters / 4 * 3) + tail;
}

}  // namespace

void CKvString::SetBinary(const void* bytes, int count, bool hex) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    const std::size_t n = in == nullptr || count < 0 ? 0 : std::size_t(count);
    std::string text;
    if (hex) {
        text.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            text += kHexDigits[in[i] >> 4];
            text += kHexDigits[in[i] & 0xF];
        }
    } else {
        text.reserve(1 + (n + 2) / 3 * 4);
        text += 'X';
        for (std::size_t i = 0; i < n; i += 3) {
            const std::size_t group = std::min<std::size_t>(3, n - i);
            std::uint32_t value = in[i];
            if (group > 1) value |= std::uint32_t(in[i + 1]) << 8;
            if (group > 2) value |= std::uint32_t(in[i + 2]) << 16;
            // One byte takes two characters, two take three, three take four; six bits each, low bits first.
            for (std::size_t c = 0; c <= group; ++c) text += kSixBitAlphabet[(value >> (6 * c)) & 0x3F];
        }
    }
    Assign(text.c_str(), int(text.size()));
}

int CKvString::BinaryLength() const {
    const std::string_view text = View();
    if (IsHexText(text)) return int(text.size() / 2);
    if (!text.empty() && text[0] == 'X') return std::max(SixBitBytes(text.size() - 1), 0);
    return 0;
}

bool CKvString::ToBinary(void* buffer, int size) const {
    const int length = BinaryLength();
    if (length == 0 || length > size || buffer == nullptr) return false;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::string_view text = View();
    if (IsHexText(text)) {
        for (int i = 0; i < length; ++i) out[i] = std::uint8_t(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
        return true;
    }
    const std::string_view digits = text.substr(1);
    for (std::size_t group = 0, written = 0; written < std::size_t(length); group += 4) {
        std::uint32_t value = 0;
        for (std::size_t c = 0; c < 4 && group + c < digits.size(); ++c)
            value |= std::uint32_t(kSixBitIndex[static_cast<unsigned char>(digits[group + c])]) << (6 * c);
        for (int b = 0; b < 3 && written < std::size_t(length); ++b) out[written++] = std::uint8_t(value >> (8 * b));
    }
    return true;
}
