#pragma once

#include "core/String.h"

#include <cstdint>

/// Calendar time: signed seconds since 1970-01-01 00:00:00 UTC, -1 when no time is known. Local forms follow
/// the C library's time zone and daylight-saving rules and the locale's time category. A plain 8-byte value.
class CKvDateTime {
public:
    static constexpr std::int64_t kInvalid = -1;

    /// The current time.
    CKvDateTime();
    explicit constexpr CKvDateTime(std::int64_t seconds) : m_seconds(seconds) {}

    [[nodiscard]] static CKvDateTime Now() { return CKvDateTime(); }
    [[nodiscard]] static constexpr CKvDateTime Invalid() { return CKvDateTime(kInvalid); }
    /// The local calendar time (month 1-12); out-of-range fields carry into the next ones.
    [[nodiscard]] static CKvDateTime FromLocal(int year, int month, int day, int hour, int minute, int second);
    /// "year-month-day" as local midnight; invalid on any error.
    [[nodiscard]] static CKvDateTime ParseDate(const CKvString& text);
    /// The form of `FormatUtc` ("2023-11-14 22:13:20") as UTC; invalid on any error.
    [[nodiscard]] static CKvDateTime ParseUtc(const CKvString& text);

    [[nodiscard]] bool IsValid() const { return m_seconds != kInvalid; }
    void SetInvalid() { m_seconds = kInvalid; }
    [[nodiscard]] std::int64_t GetSeconds() const { return m_seconds; }

    // Local fields. A time that cannot be converted reads year 0, month 1, day 1 and zeros; setting a field of
    // it does nothing. Setting converts back, so out-of-range values carry (month 13 is January of next year).
    [[nodiscard]] int GetYear() const;
    [[nodiscard]] int GetMonth() const;
    [[nodiscard]] int GetDay() const;
    [[nodiscard]] int GetHour() const;
    [[nodiscard]] int GetMinute() const;
    [[nodiscard]] int GetSecond() const;
    /// 0 Sunday to 6 Saturday.
    [[nodiscard]] int GetWeekDay() const;
    /// 0 to 365.
    [[nodiscard]] int GetYearDay() const;
    /// 1 to 4; 1 for an invalid time.
    [[nodiscard]] int GetQuarter() const { return (GetMonth() + 2) / 3; }
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);

    // Text forms; each is empty for an invalid time.
    /// The locale's date and time ("%c").
    [[nodiscard]] CKvString FormatLocal() const;
    /// The locale's date ("%x").
    [[nodiscard]] CKvString FormatLocalDate() const;
    /// The locale's time ("%X").
    [[nodiscard]] CKvString FormatLocalTime() const;
    /// "%Y-%m-%d %H:%M:%S" in UTC: the form that settings and XML files store.
    [[nodiscard]] CKvString FormatUtc() const;
    /// "%Y-%m-%d".
    [[nodiscard]] CKvString FormatDate(bool local) const;
    /// "%H:%M:%S", or "%I:%M:%S:%p" (03:30:00:PM) in 12-hour form.
    [[nodiscard]] CKvString FormatTime(bool twentyFourHours, bool local) const;
    /// The localised name of month 1-12, "Invalid Month" for any other number.
    [[nodiscard]] static CKvString MonthName(int month);

    friend bool operator==(const CKvDateTime& a, const CKvDateTime& b) = default;

private:
    std::int64_t m_seconds;
};
