// Colours as text. Packed colours are 0xAABBGGRR (red in the lowest byte); float colours are red, green, blue
// and alpha.

#include <cstdlib>

#include "core/String.h"

namespace {

constexpr const char* kBlanks = "\n\t \r";

struct NamedColor {
    const char* name;
    std::uint32_t packed;
};

constexpr NamedColor kNamedColors[] = {
    {"black", 0xFF000000u}, {"white", 0xFFFFFFFFu}, {"red", 0xFF0000FFu},     {"green", 0xFF00FF00u},
    {"blue", 0xFFFF0000u},  {"cyan", 0xFFFFFF00u},  {"magenta", 0xFFFF00FFu}, {"yellow", 0xFF00FFFFu},
};

enum class EShade { Plain, Dark, Light };

/// Removes `word` and the blanks after it when the text starts with it, ignoring case.
bool TakeWord(CKvString& text, const char* word) {
    if (!text.RemovePrefix(word, false)) return false;
    while (text.GetAt(0) == ' ') text.RemoveLeft(1);
    return true;
}

bool ParseNamedColor(CKvString text, std::uint32_t& out) {
    std::uint32_t alpha = 0xFF;
    EShade shade = EShade::Plain;
    for (bool more = true; more;) {
        if (TakeWord(text, "transparent")) {
            alpha = 0x80;
        } else if (TakeWord(text, "dark")) {
            shade = EShade::Dark;
        } else if (TakeWord(text, "light")) {
            shade = EShade::Light;
        } else if (TakeWord(text, "medium")) {
            shade = EShade::Plain;
        } else {
            more = false;
        }
    }
    for (const auto& [name, packed] : kNamedColors) {
        if (!text.EqualsNoCase(name)) continue;
        std::uint32_t color = (packed & 0x00FFFFFFu) | alpha << 24;
        if (shade == EShade::Dark) color &= 0xFF808080u;
        if (shade == EShade::Light) color |= 0x00808080u;
        out = color;
        return true;
    }
    return false;
}

/// One component of "r,g,b,a": "0x" and a hex byte, a whole number, or a fraction of 255; limited to 0..255.
bool ParseComponent(const CKvString& part, std::uint32_t& out) {
    if (part.StartsWith("0x", false)) {
        const CKvString digits = part.Mid(2);
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits.GetText(), &end, 16);
        if (digits.IsEmpty() || *end != '\0' || digits.GetAt(0) == '-' || digits.GetAt(0) == '+') return false;
        out = value > 255 ? 255 : std::uint32_t(value);
        return true;
    }
    std::uint32_t whole = 0;
    // A negative number would wrap in unsigned reading: it takes the fraction path and ends at 0.
    if (part.GetAt(0) != '-' && part.ToUInt(whole)) {
        out = whole > 255 ? 255 : whole;
        return true;
    }
    double fraction = 0;
    if (!part.ToDouble(fraction)) return false;
    const double scaled = fraction * 255.0;
    out = scaled <= 0 ? 0 : scaled >= 255 ? 255 : std::uint32_t(scaled);
    return true;
}

}  // namespace

bool CKvString::ToColorF(float* rgba) const {
    const int commas = Count(',');
    if (commas > 3) return false;
    CKvString rest(*this);
    CKvString part;
    double values[4];
    const int needed = commas == 3 ? 3 : commas + 1;
    int read = 0;
    for (; read < 4 && rest.NextToken(",", part); ++read) {
        part.Trim(kBlanks);
        if (!part.ToDouble(values[read])) return false;
    }
    if (read < needed) return false;
    switch (commas) {
        case 0:
            values[1] = values[2] = values[0];
            values[3] = 1;
            break;
        case 1:
            values[3] = values[1];
            values[1] = values[2] = values[0];
            break;
        default:
            if (read < 4) values[3] = 1;
            break;
    }
    for (int i = 0; i < 4; ++i) rgba[i] = float(values[i]);
    return true;
}

bool CKvString::ToColor(std::uint32_t& out) const {
    CKvString text(*this);
    text.Trim(kBlanks);
    if (text.IsEmpty()) return false;

    if (text.FindChar(',') < 0) {
        if (const int bytes = text.BinaryLength(); bytes != 0) {
            // Hex bytes from red up; a colour without alpha bytes is opaque.
            std::uint8_t decoded[4] = {0, 0, 0, 0xFF};
            if (bytes > 4 || !text.ToBinary(decoded, 4)) return false;
            out = std::uint32_t(decoded[0]) | std::uint32_t(decoded[1]) << 8 | std::uint32_t(decoded[2]) << 16 |
                  std::uint32_t(decoded[3]) << 24;
            return true;
        }
        std::uint32_t packed = 0;
        if (text.ToUInt(packed)) {
            out = packed;
            return true;
        }
        return ParseNamedColor(text, out);
    }

    std::uint32_t components[4] = {0, 0, 0, 255};
    CKvString part;
    for (int i = 0; i < 4 && text.NextToken(",", part); ++i) {
        part.Trim(kBlanks);
        if (!ParseComponent(part, components[i])) return false;
    }
    out = components[0] | components[1] << 8 | components[2] << 16 | components[3] << 24;
    return true;
}

std::uint32_t CKvString::AsColor() const {
    std::uint32_t color = 0;
    return ToColor(color) ? color : 0;
}
