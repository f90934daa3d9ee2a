#include "core/DateTime.h"

#include "core/Dictionary.h"

#include <ctime>
#include <cwchar>

namespace {

bool ToLocal(std::int64_t seconds, std::tm& fields) {
    if (seconds == CKvDateTime::kInvalid) return false;
    const std::time_t t = static_cast<std::time_t>(seconds);
    return localtime_r(&t, &fields) != nullptr;
}

bool ToUtc(std::int64_t seconds, std::tm& fields) {
    if (seconds == CKvDateTime::kInvalid) return false;
    const std::time_t t = static_cast<std::time_t>(seconds);
    return gmtime_r(&t, &fields) != nullptr;
}

std::int64_t FromLocalFields(std::tm fields) {
    fields.tm_isdst = -1;  // the library decides whether daylight saving applies
    return static_cast<std::int64_t>(std::mktime(&fields));
}

CKvString FormatWide(std::int64_t seconds, const wchar_t* format) {
    std::tm fields{};
    if (!ToLocal(seconds, fields)) return CKvString();
    wchar_t text[256];
    const std::size_t length = std::wcsftime(text, 256, format, &fields);
    CKvString result;
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide text is UTF-32 here");
    result.AssignUtf32(reinterpret_cast<const char32_t*>(text), static_cast<int>(length));
    return result;
}

CKvString FormatNarrow(std::int64_t seconds, bool local, const char* format) {
    std::tm fields{};
    if (!(local ? ToLocal(seconds, fields) : ToUtc(seconds, fields))) return CKvString();
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &fields);
    return CKvString(text, static_cast<int>(length));
}

// The next part of `rest` up to `separator` as a whole unsigned number within [min, max]; an empty separator
// takes all that is left.
bool NextNumber(CKvString& rest, const char* separator, std::uint32_t min, std::uint32_t max, int& out) {
    CKvString part;
    if (*separator == '\0') {
        part = rest;
        rest = CKvString();
    } else if (!rest.NextToken(separator, part)) {
        return false;
    }
    std::uint32_t value = 0;
    if (part.IsEmpty() || part.StartsWith("-") || part.StartsWith("+") || !part.ToUInt(value, min, max)) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

CKvDateTime::CKvDateTime() : m_seconds(static_cast<std::int64_t>(std::time(nullptr))) {}

CKvDateTime CKvDateTime::FromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return CKvDateTime(FromLocalFields(fields));
}

CKvDateTime CKvDateTime::ParseDate(const CKvString& text) {
    CKvString rest = text;
    rest.Trim(" \t\r\n");
    int year, month, day;
    if (!NextNumber(rest, "-", 0, UINT32_MAX, year) || !NextNumber(rest, "-", 1, 12, month) ||
        !NextNumber(rest, "", 1, 31, day))
        return Invalid();
    return FromLocal(year, month, day, 0, 0, 0);
}

CKvDateTime CKvDateTime::ParseUtc(const CKvString& text) {
    CKvString rest = text;
    rest.Trim(" \t\r\n");
    int year, month, day, hour, minute, second;
    if (!NextNumber(rest, "-", 0, 1000000, year) || !NextNumber(rest, "-", 1, 12, month) ||
        !NextNumber(rest, " ", 1, 31, day) || !NextNumber(rest, ":", 0, 23, hour) ||
        !NextNumber(rest, ":", 0, 59, minute) || !NextNumber(rest, "", 0, 59, second))
        return Invalid();
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return CKvDateTime(static_cast<std::int64_t>(timegm(&fields)));
}

namespace {

int LocalField(std::int64_t seconds, int std::tm::*field, int offset, int fallback) {
    std::tm fields{};
    return ToLocal(seconds, fields) ? fields.*field + offset : fallback;
}

void SetLocalField(std::int64_t& seconds, int std::tm::*field, int value) {
    std::tm fields{};
    if (!ToLocal(seconds, fields)) return;
    fields.*field = value;
    // In the hour that the change back to standard time repeats, the fields name two times, and left to itself the
    // library may pick the other one: setting the minute would move the time by an hour. The time keeps the side of
    // the change that it stood on, unless that side does not hold at the new fields (another season).
    std::tm sameSide = fields;
    const std::time_t kept = std::mktime(&sameSide);
    std::tm check{};
    if (kept != -1 && localtime_r(&kept, &check) != nullptr && check.tm_isdst == fields.tm_isdst) {
        seconds = static_cast<std::int64_t>(kept);
        return;
    }
    seconds = FromLocalFields(fields);
}

}  // namespace

int CKvDateTime::GetYear() const {
    return LocalField(m_seconds, &std::tm::tm_year, 1900, 0);
}
int CKvDateTime::GetMonth() const {
    return LocalField(m_seconds, &std::tm::tm_mon, 1, 1);
}
int CKvDateTime::GetDay() const {
    return LocalField(m_seconds, &std::tm::tm_mday, 0, 1);
}
int CKvDateTime::GetHour() const {
    return LocalField(m_seconds, &std::tm::tm_hour, 0, 0);
}
int CKvDateTime::GetMinute() const {
    return LocalField(m_seconds, &std::tm::tm_min, 0, 0);
}
int CKvDateTime::GetSecond() const {
    return LocalField(m_seconds, &std::tm::tm_sec, 0, 0);
}
int CKvDateTime::GetWeekDay() const {
    return LocalField(m_seconds, &std::tm::tm_wday, 0, 0);
}
int CKvDateTime::GetYearDay() const {
    return LocalField(m_seconds, &std::tm::tm_yday, 0, 0);
}

void CKvDateTime::SetYear(int year) {
    SetLocalField(m_seconds, &std::tm::tm_year, year - 1900);
}
void CKvDateTime::SetMonth(int month) {
    SetLocalField(m_seconds, &std::tm::tm_mon, month - 1);
}
void CKvDateTime::SetDay(int day) {
    SetLocalField(m_seconds, &std::tm::tm_mday, day);
}
void CKvDateTime::SetHour(int hour) {
    SetLocalField(m_seconds, &std::tm::tm_hour, hour);
}
void CKvDateTime::SetMinute(int minute) {
    SetLocalField(m_seconds, &std::tm::tm_min, minute);
}
void CKvDateTime::SetSecond(int second) {
    SetLocalField(m_seconds, &std::tm::tm_sec, second);
}

CKvString CKvDateTime::FormatLocal() const {
    return FormatWide(m_seconds, L"%c");
}
CKvString CKvDateTime::FormatLocalDate() const {
    return FormatWide(m_seconds, L"%x");
}
CKvString CKvDateTime::FormatLocalTime() const {
    return FormatWide(m_seconds, L"%X");
}
CKvString CKvDateTime::FormatUtc() const {
    return FormatNarrow(m_seconds, false, "%Y-%m-%d %H:%M:%S");
}
CKvString CKvDateTime::FormatDate(bool local) const {
    return FormatNarrow(m_seconds, local, "%Y-%m-%d");
}

CKvString CKvDateTime::FormatTime(bool twentyFourHours, bool local) const {
    return FormatNarrow(m_seconds, local, twentyFourHours ? "%H:%M:%S" : "%I:%M:%S:%p");
}

CKvString CKvDateTime::MonthName(int month) {
    static constexpr const char* kMonths[12] = {
        "$$$/Months/January=January", "$$$/Months/February=February", "$$$/Months/March=March",
        "$$$/Months/April=April",     "$$$/Months/May=May",           "$$$/Months/June=June",
        "$$$/Months/July=July",       "$$$/Months/August=August",     "$$$/Months/September=September",
        "$$$/Months/October=October", "$$$/Months/November=November", "$$$/Months/December=December"};
    const char* literal = month >= 1 && month <= 12 ? kMonths[month - 1] : "$$$/Months/Invalid=Invalid Month";
    return CKvDictionary::Instance().Translate(CKvString(literal));
}

// The string's calendar-time forms live here, beside the class they convert.
void CKvString::SetTime(const CKvDateTime& time) {
    *this = time.FormatUtc();
}

bool CKvString::ToTime(CKvDateTime& out) const {
    const CKvDateTime parsed = CKvDateTime::ParseUtc(*this);
    if (!parsed.IsValid()) return false;
    out = parsed;
    return true;
}

CKvString CKvString::FromTime(const CKvDateTime& time, bool local) {
    return local ? time.FormatLocal() : time.FormatUtc();
}
