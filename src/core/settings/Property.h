#pragma once

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"
#include "core/TimeCode.h"

#include <cstdint>
#include <memory>
#include <optional>

/// One named value: a text that also reads as each typed value of the settings, metadata and parameter sets, in
/// the text forms that the settings files store. A double set as a number stays a number; its text (five decimals,
/// redundant zeros trimmed) is rendered only when asked for. A default and a weak flag travel with the value for
/// owners that keep them (parameter sets, metadata). No lock of its own: its owner guards it.
class CKvProperty {
public:
    CKvProperty() = default;
    explicit CKvProperty(const CKvString& name);
    CKvProperty(const CKvString& name, std::uint32_t value);
    CKvProperty(const CKvString& name, std::int32_t value);
    CKvProperty(const CKvString& name, std::uint8_t value);
    CKvProperty(const CKvString& name, bool value);
    CKvProperty(const CKvString& name, std::uint64_t value);
    CKvProperty(const CKvString& name, double value);
    CKvProperty(const CKvString& name, const CKvPoint& value);
    CKvProperty(const CKvString& name, const CKvRect& value);
    CKvProperty(const CKvString& name, const CKvTimeCode& value);
    CKvProperty(const CKvString& name, const CKvString& value);
    CKvProperty(const CKvString& name, const char* value);
    CKvProperty(const CKvString& name, const std::uint8_t* bytes, std::uint32_t size);
    /// The other's value, default and weak flag under a new name.
    CKvProperty(const CKvString& name, const CKvProperty& other);

    [[nodiscard]] std::unique_ptr<CKvProperty> Clone() const { return std::make_unique<CKvProperty>(*this); }
    /// Copies every field.
    void Assign(const CKvProperty& other) { *this = other; }
    /// Copies the value only; name, default and weak flag stay.
    void AssignValue(const CKvProperty& other);

    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    void SetName(const CKvString& name) { m_name = name; }

    /// The value text; a numeric value is rendered anew from its number on every call.
    [[nodiscard]] const CKvString& GetString() const;
    [[nodiscard]] bool IsNumeric() const { return m_numeric; }

    // The value text read by each type's rule; nothing when it does not parse. Decimal integers are whole texts,
    // saturated to the type's range ("3000000000" reads as 2147483647 for i32); a byte must lie from 0 to 255;
    // a u64 reads its leading digits (every text reads, one without digits as 0); a double must be finite.
    [[nodiscard]] std::optional<std::uint32_t> ParseUInt() const;
    [[nodiscard]] std::optional<std::int32_t> ParseInt() const;
    [[nodiscard]] std::optional<std::uint8_t> ParseByte() const;
    [[nodiscard]] std::optional<std::uint64_t> ParseUInt64() const;
    [[nodiscard]] std::optional<bool> ParseBool() const;
    /// The rendered text, also for a numeric value.
    [[nodiscard]] std::optional<double> ParseDouble() const;
    [[nodiscard]] std::optional<std::uint32_t> ParseColor() const;
    [[nodiscard]] std::optional<CKvPoint> ParsePoint() const;
    [[nodiscard]] std::optional<CKvRect> ParseRect() const;
    /// A text without a rate takes `fps` and `dropFrame`; an invalid time code does not parse.
    [[nodiscard]] std::optional<CKvTimeCode> ParseTimeCode(double fps, bool dropFrame) const;

    // Typed reads: the default when the text does not parse.
    [[nodiscard]] std::uint32_t GetUInt(std::uint32_t fallback) const { return ParseUInt().value_or(fallback); }
    [[nodiscard]] std::int32_t GetInt(std::int32_t fallback) const { return ParseInt().value_or(fallback); }
    [[nodiscard]] std::uint8_t GetByte(std::uint8_t fallback) const { return ParseByte().value_or(fallback); }
    [[nodiscard]] std::uint64_t GetUInt64(std::uint64_t fallback) const { return ParseUInt64().value_or(fallback); }
    [[nodiscard]] bool GetBool(bool fallback) const { return ParseBool().value_or(fallback); }
    /// The number itself when numeric.
    [[nodiscard]] double GetDouble(double fallback) const {
        return m_numeric ? m_number : ParseDouble().value_or(fallback);
    }
    [[nodiscard]] std::uint32_t GetColor(std::uint32_t fallback) const { return ParseColor().value_or(fallback); }
    [[nodiscard]] CKvPoint GetPoint(const CKvPoint& fallback) const { return ParsePoint().value_or(fallback); }
    [[nodiscard]] CKvRect GetRect(const CKvRect& fallback) const { return ParseRect().value_or(fallback); }
    /// A text without a rate takes the fallback's rate (and drop flag) when it has one.
    [[nodiscard]] CKvTimeCode GetTimeCode(const CKvTimeCode& fallback) const;
    /// Bytes that the text decodes to as hexadecimal or six-bit text; 0 when it is neither.
    [[nodiscard]] std::uint32_t GetBinarySize() const;
    /// Fills the buffer with `fill`, then decodes the text into it; false when it decodes to nothing or does not fit.
    [[nodiscard]] bool GetBinary(std::uint8_t* buffer, std::uint32_t size, std::uint8_t fill) const;

    // Typed writes: the text forms of the settings files. Only `SetDouble` makes the value numeric.
    void SetString(const CKvString& value);
    void SetString(const char* value) { SetString(CKvString(value)); }
    void SetUInt(std::uint32_t value);
    void SetInt(std::int32_t value);
    void SetByte(std::uint8_t value);
    void SetUInt64(std::uint64_t value);
    void SetBool(bool value);
    void SetDouble(double value);
    /// "r,g,b" of a packed 0xAABBGGRR colour, "r,g,b,a" when it is not opaque.
    void SetColor(std::uint32_t color);
    void SetPoint(const CKvPoint& value);
    void SetRect(const CKvRect& value);
    void SetTimeCode(const CKvTimeCode& value);
    /// Upper-case hexadecimal, high nibble first.
    void SetBinary(const std::uint8_t* bytes, std::uint32_t size);

    // The default an owner keeps with the value.
    [[nodiscard]] const CKvString& GetDefaultString() const { return m_defaultText; }
    void SetDefaultString(const CKvString& text);
    void SetDefaultDouble(double value);
    [[nodiscard]] bool IsDefaultNumeric() const { return m_defaultNumeric; }
    [[nodiscard]] double GetDefaultNumber() const { return m_defaultNumber; }

    /// A weak value is only a default that a merge of metadata may replace.
    [[nodiscard]] bool IsWeak() const { return m_weak; }
    void SetWeak(bool weak) { m_weak = weak; }

    /// A diagnostic line of every field, the value text as stored (a numeric value not rendered first).
    [[nodiscard]] CKvString Describe() const;

private:
    void SetText(const CKvString& text);

    CKvString m_name;
    mutable CKvString m_text;  // for a numeric value only the cache of its rendered number
    bool m_numeric = false;
    double m_number = 0;
    CKvString m_defaultText;
    bool m_defaultNumeric = false;
    double m_defaultNumber = 0;
    bool m_weak = false;
};
