#pragma once

#include <string>
#include <string_view>

// Case mapping in the C locale: only A-Z and a-z change; every other byte, UTF-8 included, stays as it is.

[[nodiscard]] constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
[[nodiscard]] constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
[[nodiscard]] constexpr bool IsAsciiLetter(char c) {
    return AsciiUpper(c) != AsciiLower(c);
}

[[nodiscard]] inline std::string AsciiUpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpper(c);
    return upper;
}
