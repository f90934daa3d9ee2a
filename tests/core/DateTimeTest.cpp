#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Local time in Central Europe, written as a rule so that no zone database is needed.
class DateTimeTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) m_saved = tz, m_hadZone = true;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadZone)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_saved;
    bool m_hadZone = false;
};

}  // namespace

TEST_F(DateTimeTest, UtcTextRoundTrips) {
    const CKvDateTime time(1700000000);  // `date -u -d @1700000000`
    EXPECT_EQ(time.FormatUtc(), "2023-11-14 22:13:20");
    EXPECT_EQ(CKvDateTime::ParseUtc(" 2023-11-14 22:13:20\n"), time);
    CKvString text;
    text.SetTime(time);
    EXPECT_EQ(text, "2023-11-14 22:13:20");
    CKvDateTime back = CKvDateTime::Invalid();
    ASSERT_TRUE(text.ToTime(back));
    EXPECT_EQ(back, time);
    EXPECT_EQ(CKvString::FromTime(time, false), text);
    EXPECT_FALSE(CKvString("2023-11-14").ToTime(back));

    for (const char* bad : {"2023-13-14 22:13:20", "2023-11-14 24:00:00", "2023-11-14 22:13", "2023-11-14 22:13:2x",
                            "2023-11-00 22:13:20", ""})
        EXPECT_FALSE(CKvDateTime::ParseUtc(bad).IsValid()) << bad;
}

TEST_F(DateTimeTest, LocalFieldsFollowTheZone) {
    const CKvDateTime time(1700000000);  // 23:13:20 in Central European winter time
    EXPECT_EQ(time.GetYear(), 2023);
    EXPECT_EQ(time.GetMonth(), 11);
    EXPECT_EQ(time.GetDay(), 14);
    EXPECT_EQ(time.GetHour(), 23);
    EXPECT_EQ(time.GetMinute(), 13);
    EXPECT_EQ(time.GetSecond(), 20);
    EXPECT_EQ(time.GetWeekDay(), 2);
    EXPECT_EQ(time.GetYearDay(), 317);
    EXPECT_EQ(time.GetQuarter(), 4);
    EXPECT_EQ(time.FormatDate(true), "2023-11-14");
    EXPECT_EQ(time.FormatTime(true, true), "23:13:20");
    EXPECT_EQ(time.FormatTime(true, false), "22:13:20");
    EXPECT_EQ(time.FormatLocal(), "Tue Nov 14 23:13:20 2023");  // the C locale's "%c"
    EXPECT_EQ(time.FormatLocalDate(), "11/14/23");
    EXPECT_EQ(time.FormatLocalTime(), "23:13:20");

    const CKvDateTime summer = CKvDateTime::FromLocal(2023, 7, 1, 15, 30, 0);
    EXPECT_EQ(summer.FormatUtc(), "2023-07-01 13:30:00") << "daylight saving applies";
    EXPECT_EQ(summer.FormatTime(false, true), "03:30:00:PM");
    EXPECT_EQ(CKvDateTime::ParseDate("2023-07-01"), CKvDateTime::FromLocal(2023, 7, 1, 0, 0, 0));
}

TEST_F(DateTimeTest, SettingAFieldCarries) {
    CKvDateTime time = CKvDateTime::FromLocal(2023, 11, 14, 15, 30, 0);
    time.SetMonth(13);
    EXPECT_EQ(time.FormatDate(true), "2024-01-14");
    time.SetDay(32);
    EXPECT_EQ(time.FormatDate(true), "2024-02-01");
    time.SetHour(25);
    EXPECT_EQ(time.FormatUtc(), "2024-02-02 00:30:00");
    time.SetYear(2020);
    time.SetMinute(0);
    time.SetSecond(-1);
    EXPECT_EQ(time.FormatUtc(), "2020-02-01 23:59:59");
}

// On 2023-10-29 Central Europe sets its clocks back from 03:00 to 02:00, so 02:30 happens twice: once in summer
// time (00:30 UTC) and once in winter time (01:30 UTC). Setting a field keeps the time on its side of the change.
TEST_F(DateTimeTest, SettingAFieldKeepsTheSideOfAClockChange) {
    for (const std::int64_t seconds : {1698539400, 1698543000}) {
        CKvDateTime time(seconds);
        ASSERT_EQ(time.GetHour(), 2);
        time.SetSecond(0);
        EXPECT_EQ(time.GetSeconds(), seconds) << "an unchanged field leaves the time as it is";
        time.SetMinute(45);
        EXPECT_EQ(time.GetSeconds(), seconds + 15 * 60);
    }
    // Into another season the local fields stay and the offset follows the date: 15:30 in July is 15:30 in January.
    CKvDateTime summer = CKvDateTime::FromLocal(2023, 7, 1, 15, 30, 0);
    summer.SetMonth(1);
    EXPECT_EQ(summer.FormatUtc(), "2023-01-01 14:30:00");
    summer.SetMonth(7);
    EXPECT_EQ(summer.FormatUtc(), "2023-07-01 13:30:00");
    // 02:30 on the day that clocks go forward does not exist; it is read as 03:30 summer time.
    EXPECT_EQ(CKvDateTime::FromLocal(2023, 3, 26, 2, 30, 0).FormatUtc(), "2023-03-26 01:30:00");
}

TEST_F(DateTimeTest, LeapDaysFollowTheGregorianRules) {
    // `date -u -d "2024-02-29 12:00:00" +%s`, and 2000 (divisible by 400) is a leap year too.
    EXPECT_EQ(CKvDateTime::ParseUtc("2024-02-29 12:00:00").GetSeconds(), 1709208000);
    EXPECT_EQ(CKvDateTime(951782400).FormatUtc(), "2000-02-29 00:00:00");
    EXPECT_EQ(CKvDateTime::FromLocal(2024, 2, 29, 12, 0, 0).GetYearDay(), 59);
    // 2100 is not: its day after February 28 is March 1. A leap day moved to a common year carries the same way.
    EXPECT_EQ(CKvDateTime(4107542400 - 86400).FormatUtc(), "2100-02-28 00:00:00");
    CKvDateTime leapDay = CKvDateTime::FromLocal(2024, 2, 29, 12, 0, 0);
    leapDay.SetYear(2023);
    EXPECT_EQ(leapDay.FormatDate(true), "2023-03-01");
}

TEST_F(DateTimeTest, InvalidTimesAndDates) {
    CKvDateTime time(1700000000);
    time.SetInvalid();
    EXPECT_FALSE(time.IsValid());
    for (const CKvString& text : {time.FormatLocal(), time.FormatLocalDate(), time.FormatLocalTime(), time.FormatUtc(),
                                  time.FormatDate(true), time.FormatTime(false, false)})
        EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(time.GetMonth(), 1);
    EXPECT_EQ(time.GetQuarter(), 1);
    EXPECT_EQ(time.GetYear(), 0);
    time.SetMonth(5);
    EXPECT_FALSE(time.IsValid());

    for (const char* bad : {"2023-13-01", "2023-01-00", "2023-01-01x", "2023-01", "x-01-01"})
        EXPECT_FALSE(CKvDateTime::ParseDate(bad).IsValid()) << bad;
    EXPECT_TRUE(CKvDateTime::ParseDate(" 2023-1-5 ").IsValid());
    EXPECT_LE(std::abs(CKvDateTime::Now().GetSeconds() - static_cast<std::int64_t>(std::time(nullptr))), 1);
}

TEST_F(DateTimeTest, MonthNamesComeFromTheDictionary) {
    EXPECT_EQ(CKvDateTime::MonthName(1), "January");
    EXPECT_EQ(CKvDateTime::MonthName(12), "December");
    EXPECT_EQ(CKvDateTime::MonthName(0), "Invalid Month");
    EXPECT_EQ(CKvDateTime::MonthName(13), "Invalid Month");
}
