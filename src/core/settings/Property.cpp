#include "core/settings/Property.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// Settings store doubles with five decimals, redundant zeros trimmed: 24, 1.5, and 0 for 0.000001.
constexpr int kDoubleDecimals = 5;

}  // namespace

CKvProperty::CKvProperty(const CKvString& name) : m_name(name) {}
CKvProperty::CKvProperty(const CKvString& name, std::uint32_t value) : m_name(name) {
    SetUInt(value);
}
CKvProperty::CKvProperty(const CKvString& name, std::int32_t value) : m_name(name) {
    SetInt(value);
}
CKvProperty::CKvProperty(const CKvString& name, std::uint8_t value) : m_name(name) {
    SetByte(value);
}
CKvProperty::CKvProperty(const CKvString& name, bool value) : m_name(name) {
    SetBool(value);
}
CKvProperty::CKvProperty(const CKvString& name, std::uint64_t value) : m_name(name) {
    SetUInt64(value);
}
CKvProperty::CKvProperty(const CKvString& name, double value) : m_name(name) {
    SetDouble(value);
}
CKvProperty::CKvProperty(const CKvString& name, const CKvPoint& value) : m_name(name) {
    SetPoint(value);
}
CKvProperty::CKvProperty(const CKvString& name, const CKvRect& value) : m_name(name) {
    SetRect(value);
}
CKvProperty::CKvProperty(const CKvString& name, const CKvTimeCode& value) : m_name(name) {
    SetTimeCode(value);
}
CKvProperty::CKvProperty(const CKvString& name, const CKvString& value) : m_name(name), m_text(value) {}
CKvProperty::CKvProperty(const CKvString& name, const char* value) : m_name(name), m_text(value) {}
CKvProperty::CKvProperty(const CKvString& name, const std::uint8_t* bytes, std::uint32_t size) : m_name(name) {
    SetBinary(bytes, size);
}

CKvProperty::CKvProperty(const CKvString& name, const CKvProperty& other) : CKvProperty(other) {
    m_name = name;
}

void CKvProperty::AssignValue(const CKvProperty& other) {
    m_text = other.GetString();
    m_numeric = other.m_numeric;
    m_number = other.m_number;
}

const CKvString& CKvProperty::GetString() const {
    return m_text;
}

namespace {

// A whole-text decimal as strtol reads it (leading blanks, one sign), saturated to [min, max].
template <class T>
std::optional<T> SaturatedDecimal(const CKvString& text, bool wrapNegative) {
    const char* p = text.GetText();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    bool huge = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude > (UINT64_MAX - 9) / 10) huge = true;
        if (!huge) magnitude = magnitude * 10 + std::uint64_t(*p - '0');
    }
    if (*p != 0) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<T>::max();
    if (std::is_unsigned_v<T>) {
        // Like strtoul, a minus sign negates in unsigned arithmetic ("-1" is the largest value).
        if (huge || magnitude > kMax) return T(kMax);
        return negative && wrapNegative ? T(-T(magnitude)) : T(magnitude);
    }
    if (negative) {
        if (huge || magnitude > kMax + 1) return std::numeric_limits<T>::min();
        return T(-std::int64_t(magnitude));
    }
    return huge || magnitude > kMax ? T(kMax) : T(magnitude);
}

}  // namespace

std::optional<std::uint32_t> CKvProperty::ParseUInt() const {
    return SaturatedDecimal<std::uint32_t>(GetString(), true);
}

std::optional<std::int32_t> CKvProperty::ParseInt() const {
    return SaturatedDecimal<std::int32_t>(GetString(), false);
}

std::optional<std::uint8_t> CKvProperty::ParseByte() const {
    const auto value = ParseUInt();
    if (!value || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint64_t> CKvProperty::ParseUInt64() const {
    // A text of digits alone reads whole, so that every value written by SetUInt64 reads back; anything else by its
    // leading digits as before, which makes every text a number.
    const CKvString& text = GetString();
    if (!text.IsEmpty() && text.ContainsOnly("0123456789")) return SaturatedDecimal<std::uint64_t>(text, false);
    std::uint64_t value = 0;
    return text.ToUInt64(value) ? std::optional<std::uint64_t>(value) : std::nullopt;
}

std::optional<bool> CKvProperty::ParseBool() const {
    bool value = false;
    return GetString().ToBool(value) ? std::optional<bool>(value) : std::nullopt;
}

std::optional<double> CKvProperty::ParseDouble() const {
    double value = 0;
    return GetString().ToDouble(value) && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<std::uint32_t> CKvProperty::ParseColor() const {
    std::uint32_t value = 0;
    return GetString().ToColor(value) ? std::optional<std::uint32_t>(value) : std::nullopt;
}

std::optional<CKvPoint> CKvProperty::ParsePoint() const {
    CKvPoint value;
    return GetString().ToPoint(value.x, value.y) ? std::optional<CKvPoint>(value) : std::nullopt;
}

std::optional<CKvRect> CKvProperty::ParseRect() const {
    CKvRect value;
    return GetString().ToRect(value.left, value.top, value.right, value.bottom) ? std::optional<CKvRect>(value)
                                                                                : std::nullopt;
}

std::optional<CKvTimeCode> CKvProperty::ParseTimeCode(double fps, bool dropFrame) const {
    CKvTimeCode value = CKvTimeCode::FromText(GetString(), fps, dropFrame);
    return value.IsValid() ? std::optional<CKvTimeCode>(std::move(value)) : std::nullopt;
}

CKvTimeCode CKvProperty::GetTimeCode(const CKvTimeCode& fallback) const {
    const bool hasRate = fallback.HasFps();
    return ParseTimeCode(hasRate ? fallback.GetFps() : 0.0, hasRate && fallback.IsDropFrame()).value_or(fallback);
}

std::uint32_t CKvProperty::GetBinarySize() const {
    return static_cast<std::uint32_t>(GetString().BinaryLength());
}

bool CKvProperty::GetBinary(std::uint8_t* buffer, std::uint32_t size, std::uint8_t fill) const {
    for (std::uint32_t i = 0; i < size; ++i) buffer[i] = fill;
    const CKvString& text = GetString();
    const int length = text.BinaryLength();
    if (length == 0 || static_cast<std::uint32_t>(length) > size) return false;
    return text.ToBinary(buffer, static_cast<int>(size));
}

void CKvProperty::SetText(const CKvString& text) {
    m_text = text;
    m_numeric = false;
}

void CKvProperty::SetString(const CKvString& value) {
    SetText(value);
}
void CKvProperty::SetUInt(std::uint32_t value) {
    SetText(CKvString::FromUInt(value));
}
void CKvProperty::SetInt(std::int32_t value) {
    SetText(CKvString::FromInt(value));
}
void CKvProperty::SetByte(std::uint8_t value) {
    SetText(CKvString::FromByte(value));
}
void CKvProperty::SetUInt64(std::uint64_t value) {
    SetText(CKvString::FromUInt64(value));
}
void CKvProperty::SetBool(bool value) {
    SetText(CKvString::FromBool(value));
}
void CKvProperty::SetColor(std::uint32_t color) {
    SetText(CKvString::FromRgba(color));
}
void CKvProperty::SetPoint(const CKvPoint& value) {
    SetText(CKvString::FromPoint(value.x, value.y));
}
void CKvProperty::SetRect(const CKvRect& value) {
    SetText(CKvString::FromRect(value.left, value.top, value.right, value.bottom));
}
void CKvProperty::SetTimeCode(const CKvTimeCode& value) {
    SetText(value.Format(1));
}

void CKvProperty::SetBinary(const std::uint8_t* bytes, std::uint32_t size) {
    CKvString text;
    text.SetBinary(bytes, static_cast<int>(size), true);
    SetText(text);
}

void CKvProperty::SetDouble(double value) {
    // The text is made here rather than when it is read: copies share their parameters until one of them
    // changes, and another thread (the autosave's) reads them meanwhile.
    m_text.SetDouble(value, kDoubleDecimals, false, true);
    m_numeric = true;
    m_number = value;
}

void CKvProperty::SetDefaultString(const CKvString& text) {
    m_defaultText = text;
    m_defaultNumeric = false;
}

void CKvProperty::SetDefaultDouble(double value) {
    m_defaultText = "";
    m_defaultNumeric = true;
    m_defaultNumber = value;
}

CKvString CKvProperty::Describe() const {
    CKvString text;
    text.Format("Name=\"%s\" Value=\"%s\" IsDouble=%d dValue=%g | Default=\"%s\" IsDefaultDouble=%d dDefault=%g",
                m_name.GetText(), m_text.GetText(), m_numeric ? 1 : 0, m_number, m_defaultText.GetText(),
                m_defaultNumeric ? 1 : 0, m_defaultNumber);
    return text;
}
