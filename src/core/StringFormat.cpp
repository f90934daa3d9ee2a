// printf-style formatting and the text forms of values: integers, booleans, fixed-decimal doubles, points,
// rectangles and packed colours. These texts are what settings, XML and metadata files store.

#include <algorithm>
#include <cstdio>

#include "core/NumericLocale.h"
#include "core/String.h"

void CKvString::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

void CKvString::FormatV(const char* format, va_list arguments) {
    if (format == nullptr) {
        Assign("");
        return;
    }
    const CKvNumericLocaleScope numbers;  // "%f" and "%g" write a point whatever the user's locale
    std::string text(1024, '\0');
    va_list attempt;
    va_copy(attempt, arguments);
    const int needed = std::vsnprintf(text.data(), text.size(), format, attempt);
    va_end(attempt);
    if (needed < 0) {
        // An encoding error: keep what the formatter wrote before it.
        text.resize(std::char_traits<char>::length(text.c_str()));
    } else if (std::size_t(needed) >= text.size()) {
        text.assign(std::size_t(needed) + 1, '\0');
        va_copy(attempt, arguments);
        std::vsnprintf(text.data(), text.size(), format, attempt);
        va_end(attempt);
        text.resize(std::size_t(needed));
    } else {
        text.resize(std::size_t(needed));
    }
    Assign(text.c_str(), int(text.size()));
}

void CKvString::SetInt(std::int32_t value) {
    Format("%d", value);
}
void CKvString::SetUInt(std::uint32_t value) {
    Format("%u", value);
}
void CKvString::SetInt64(std::int64_t value) {
    Format("%lld", static_cast<long long>(value));
}
void CKvString::SetUInt64(std::uint64_t value) {
    Format("%llu", static_cast<unsigned long long>(value));
}
void CKvString::SetByte(std::uint8_t value) {
    Format("%u", unsigned(value));
}
void CKvString::SetBool(bool value) {
    Assign(value ? "1" : "0");
}

void CKvString::SetDouble(double value, int decimals, bool dropLeadingZero, bool trim) {
    Format("%.*f", std::max(decimals, 0), value);
    if (trim) {
        // Leading zeros go, except the one before the point; with a point, trailing zeros and then the point go.
        std::string_view text = View();
        while (!text.empty() && text[0] == '0' && !(text.size() > 1 && text[1] == '.')) text.remove_prefix(1);
        if (text.find('.') != std::string_view::npos) {
            while (text.back() == '0') text.remove_suffix(1);
            if (text.back() == '.') text.remove_suffix(1);
        }
        const std::string trimmed = text.empty() ? std::string("0") : std::string(text);
        Assign(trimmed.c_str(), int(trimmed.size()));
    }
    if (dropLeadingZero && GetLength() > 1 && GetAt(0) == '0') RemoveLeft(1);
}

void CKvString::SetPoint(std::int32_t x, std::int32_t y) {
    Format("%i,%i", x, y);
}

void CKvString::SetRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    Format("%i,%i,%i,%i", left, top, right, bottom);
}

void CKvString::SetDouble2(double a, double b) {
    Format("%g,%g", a, b);
}
void CKvString::SetDouble3(double a, double b, double c) {
    Format("%g,%g,%g", a, b, c);
}

void CKvString::SetFloat4(float a, float b, float c, float d) {
    Format("%g, %g, %g, %g", double(a), double(b), double(c), double(d));
}

void CKvString::SetRgba(std::uint32_t color) {
    const int red = int(color & 0xFF), green = int((color >> 8) & 0xFF), blue = int((color >> 16) & 0xFF);
    const int alpha = int(color >> 24);
    if (alpha == 255) {
        Format("%i,%i,%i", red, green, blue);
    } else {
        Format("%i,%i,%i,%i", red, green, blue, alpha);
    }
}

namespace {

template <typename Setter>
CKvString Made(Setter set) {
    CKvString text;
    set(text);
    return text;
}

}  // namespace

CKvString CKvString::FromInt(std::int32_t value) {
    return Made([&](CKvString& s) { s.SetInt(value); });
}
CKvString CKvString::FromUInt(std::uint32_t value) {
    return Made([&](CKvString& s) { s.SetUInt(value); });
}
CKvString CKvString::FromInt64(std::int64_t value) {
    return Made([&](CKvString& s) { s.SetInt64(value); });
}
CKvString CKvString::FromUInt64(std::uint64_t value) {
    return Made([&](CKvString& s) { s.SetUInt64(value); });
}
CKvString CKvString::FromByte(std::uint8_t value) {
    return Made([&](CKvString& s) { s.SetByte(value); });
}
CKvString CKvString::FromBool(bool value) {
    return Made([&](CKvString& s) { s.SetBool(value); });
}
CKvString CKvString::FromDouble(double value, int decimals, bool dropLeadingZero, bool trim) {
    return Made([&](CKvString& s) { s.SetDouble(value, decimals, dropLeadingZero, trim); });
}
CKvString CKvString::FromPoint(std::int32_t x, std::int32_t y) {
    return Made([&](CKvString& s) { s.SetPoint(x, y); });
}
CKvString CKvString::FromRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return Made([&](CKvString& s) { s.SetRect(left, top, right, bottom); });
}
CKvString CKvString::FromDouble2(double a, double b) {
    return Made([&](CKvString& s) { s.SetDouble2(a, b); });
}
CKvString CKvString::FromDouble3(double a, double b, double c) {
    return Made([&](CKvString& s) { s.SetDouble3(a, b, c); });
}
CKvString CKvString::FromFloat4(float a, float b, float c, float d) {
    return Made([&](CKvString& s) { s.SetFloat4(a, b, c, d); });
}
CKvString CKvString::FromRgba(std::uint32_t color) {
    return Made([&](CKvString& s) { s.SetRgba(color); });
}
