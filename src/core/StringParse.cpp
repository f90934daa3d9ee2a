// Text to values: whole-text decimal integers and doubles, booleans, the comma forms of points, rectangles and
// double pairs, and dotted IPv4 addresses. A To operation writes its output only on success.

#include <cerrno>
#include <cstdlib>

#include "core/NumericLocale.h"
#include "core/String.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A whole-text decimal: leading blanks and one sign, then digits to the end. The magnitude must fit 64 bits.
bool ParseDecimal(const char* text, bool& negative, std::uint64_t& magnitude) {
    while (IsBlank(*text)) ++text;
    negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!IsDigit(*text)) return false;
    char* end = nullptr;
    errno = 0;
    magnitude = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

/// The parts between commas, exactly `commas` + 1 of them, untrimmed.
bool SplitCommas(const CKvString& text, int commas, CKvString* parts) {
    if (text.Count(',') != commas) return false;
    int from = 0;
    for (int i = 0; i <= commas; ++i) {
        const int comma = i < commas ? text.FindChar(',', from) : text.GetLength();
        parts[i] = text.Mid(from, comma - from);
        from = comma + 1;
    }
    return true;
}

}  // namespace

bool CKvString::ToInt(std::int32_t& out, std::int32_t min, std::int32_t max) const {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(GetText(), negative, magnitude)) return false;
    // Values beyond 32 bits fail rather than saturate.
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    if (value < min || value > max) return false;
    out = std::int32_t(value);
    return true;
}

bool CKvString::ToUInt(std::uint32_t& out, std::uint32_t min, std::uint32_t max) const {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(GetText(), negative, magnitude) || magnitude > 0xFFFFFFFFull) return false;
    // Like strtoul, a minus sign negates in unsigned arithmetic: "-1" is 4294967295.
    const std::uint32_t value = negative ? std::uint32_t(0u - std::uint32_t(magnitude)) : std::uint32_t(magnitude);
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool CKvString::ToByte(std::uint8_t& out, std::uint8_t min, std::uint8_t max) const {
    std::uint32_t value = 0;
    if (!ToUInt(value, min, max)) return false;
    out = std::uint8_t(value);
    return true;
}

bool CKvString::ToInt64(std::int64_t& out, std::int64_t min, std::int64_t max) const {
    // Leading digits only: "12abc" is 12 and a text without digits is 0.
    const std::int64_t value = std::strtoll(GetText(), nullptr, 10);
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool CKvString::ToUInt64(std::uint64_t& out, std::uint64_t min, std::uint64_t max) const {
    // Leading digits as for ToInt64, but over the whole unsigned range, so that every text of SetUInt64 reads back;
    // a minus sign negates in unsigned arithmetic ("-1" is the largest value).
    const std::uint64_t value = std::strtoull(GetText(), nullptr, 10);
    if (value < min || value > max) return false;
    out = value;
    return true;
}

bool CKvString::ToDouble(double& out, double min, double max) const {
    const char* text = GetText();
    char* end = nullptr;
    const double value = strtod_l(text, &end, NumericLocale());  // a point, whatever the user's locale
    if (end == text || *end != '\0') return false;
    if (!(value >= min && value <= max)) return false;  // NaN fails too
    out = value;
    return true;
}

bool CKvString::ToBool(bool& out) const {
    static constexpr const char* kTrue[] = {"true", "on", "yes"};
    static constexpr const char* kFalse[] = {"false", "off", "no"};
    if (*this == "1") {
        out = true;
        return true;
    }
    if (*this == "0") {
        out = false;
        return true;
    }
    for (const char* word : kTrue) {
        if (EqualsNoCase(word)) {
            out = true;
            return true;
        }
    }
    for (const char* word : kFalse) {
        if (EqualsNoCase(word)) {
            out = false;
            return true;
        }
    }
    return false;
}

bool CKvString::ToPoint(std::int32_t& x, std::int32_t& y) const {
    CKvString parts[2];
    std::int32_t values[2];
    if (!SplitCommas(*this, 1, parts) || !parts[0].ToInt(values[0]) || !parts[1].ToInt(values[1])) return false;
    x = values[0];
    y = values[1];
    return true;
}

bool CKvString::ToRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom) const {
    CKvString parts[4];
    std::int32_t values[4];
    if (!SplitCommas(*this, 3, parts)) return false;
    for (int i = 0; i < 4; ++i) {
        if (!parts[i].ToInt(values[i])) return false;
    }
    left = values[0];
    top = values[1];
    right = values[2];
    bottom = values[3];
    return true;
}

bool CKvString::ToDouble2(double& a, double& b) const {
    CKvString parts[2];
    double values[2];
    if (!SplitCommas(*this, 1, parts) || !parts[0].ToDouble(values[0]) || !parts[1].ToDouble(values[1])) return false;
    a = values[0];
    b = values[1];
    return true;
}

bool CKvString::ToDouble3(double& a, double& b, double& c) const {
    CKvString parts[3];
    double values[3];
    if (!SplitCommas(*this, 2, parts)) return false;
    for (int i = 0; i < 3; ++i) {
        if (!parts[i].ToDouble(values[i])) return false;
    }
    a = values[0];
    b = values[1];
    c = values[2];
    return true;
}

bool CKvString::ToIPv4(std::uint8_t* bytes) const {
    CKvString rest(*this);
    CKvString part;
    std::uint8_t values[4];
    for (std::uint8_t& value : values) {
        if (!rest.NextToken(".", part)) return false;
        part.Trim("\n\t \r");
        if (part.GetLength() > 3 || !part.ToByte(value)) return false;
    }
    if (bytes != nullptr) std::copy(values, values + 4, bytes);
    return true;
}

bool CKvString::NormalizeIPv4() {
    std::uint8_t bytes[4];
    if (!ToIPv4(bytes)) return false;
    Format("%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

namespace {

/// The value that `parse` reads, or zero when it fails.
template <typename T, typename Parse>
T ValueOrZero(Parse parse) {
    T value{};
    return parse(value) ? value : T{};
}

}  // namespace

std::int32_t CKvString::AsInt() const {
    return ValueOrZero<std::int32_t>([this](auto& v) { return ToInt(v); });
}
std::uint32_t CKvString::AsUInt() const {
    return ValueOrZero<std::uint32_t>([this](auto& v) { return ToUInt(v); });
}
std::uint8_t CKvString::AsByte() const {
    return ValueOrZero<std::uint8_t>([this](auto& v) { return ToByte(v); });
}
std::int64_t CKvString::AsInt64() const {
    return ValueOrZero<std::int64_t>([this](auto& v) { return ToInt64(v); });
}
std::uint64_t CKvString::AsUInt64() const {
    return ValueOrZero<std::uint64_t>([this](auto& v) { return ToUInt64(v); });
}
double CKvString::AsDouble() const {
    return ValueOrZero<double>([this](auto& v) { return ToDouble(v); });
}
bool CKvString::AsBool() const {
    return ValueOrZero<bool>([this](auto& v) { return ToBool(v); });
}
