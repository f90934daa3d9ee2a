#include "core/TimeCode.h"

#include <gtest/gtest.h>

#include <ltc.h>
#include <cstdint>

#include <cstring>

namespace {

struct Fields {
    unsigned hours, minutes, seconds, frames;
    bool negative;
};

void ExpectFields(const CKvTimeCode& tc, const Fields& f, const char* what) {
    EXPECT_EQ(tc.GetHours(), f.hours) << what;
    EXPECT_EQ(tc.GetMinutes(), f.minutes) << what;
    EXPECT_EQ(tc.GetSeconds(), f.seconds) << what;
    EXPECT_EQ(tc.GetFrames(), f.frames) << what;
    EXPECT_EQ(tc.IsNegative(), f.negative) << what;
}

std::uint64_t LtcWord(const LTCFrame& frame) {
    std::uint64_t word = 0;
    std::memcpy(&word, &frame, sizeof word);  // the 64 data bits precede the sync word
    return word;
}

}  // namespace

// Every frame of a day, counted by libltc's own frame increment, must match our frame-count conversion both
// ways and the fields read from the LTC word.
TEST(TimeCode, WholeDayMatchesLibltc) {
    const struct {
        double fps;
        int ltcFps;
        bool dropFrame;
        LTC_TV_STANDARD standard;
    } rates[] = {
        {24.0, 24, false, LTC_TV_FILM_24},
        {25.0, 25, false, LTC_TV_625_50},
        {29.97, 30, true, LTC_TV_525_60},
    };
    for (const auto& rate : rates) {
        LTCFrame frame;
        ltc_frame_reset(&frame);
        frame.dfbit = rate.dropFrame;
        const std::int64_t perDay = CKvTimeCode::FramesPerDay(rate.fps, rate.dropFrame);
        int wrapped = 0;
        std::int64_t mismatches = 0;
        for (std::int64_t n = 0; n < perDay; ++n) {
            ASSERT_EQ(wrapped, 0) << "libltc's day ended at frame " << n << " at " << rate.fps;
            SMPTETimecode reference;
            ltc_frame_to_time(&reference, &frame, 0);
            const CKvTimeCode tc = CKvTimeCode::FromFrames(n, rate.fps, rate.dropFrame);
            const CKvTimeCode fromWord = CKvTimeCode::FromLtcBits(LtcWord(frame), rate.fps, rate.dropFrame);
            const bool same = tc.GetHours() == reference.hours && tc.GetMinutes() == reference.mins &&
                              tc.GetSeconds() == reference.secs && tc.GetFrames() == reference.frame && tc.IsValid() &&
                              tc.ToFrames() == n && fromWord.ToBcd() == tc.ToBcd() && fromWord.IsValid();
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << rate.fps << " fps frame " << n << ": " << tc.Format(1).GetText() << " vs "
                              << int(reference.hours) << ":" << int(reference.mins) << ":" << int(reference.secs) << ":"
                              << int(reference.frame) << " " << tc.GetErrorText().GetText();
            wrapped = ltc_frame_increment(&frame, rate.ltcFps, rate.standard, 0);
        }
        EXPECT_EQ(wrapped, 1) << "a day at " << rate.fps << " has " << perDay << " frames";
        EXPECT_EQ(mismatches, 0) << rate.fps;
    }
}

TEST(TimeCode, LtcWordUserBitsPackInGroupOrder) {
    LTCFrame frame;
    ltc_frame_reset(&frame);
    SMPTETimecode time{};
    time.hours = 23, time.mins = 59, time.secs = 58, time.frame = 29;
    ltc_time_to_frame(&frame, &time, LTC_TV_525_60, 0);
    frame.user1 = 1, frame.user2 = 2, frame.user3 = 3, frame.user4 = 4;
    frame.user5 = 5, frame.user6 = 6, frame.user7 = 7, frame.user8 = 8;
    frame.dfbit = 1;  // the word's own flag is not read: the argument decides
    std::uint32_t userBits = 0;
    const CKvTimeCode tc = CKvTimeCode::FromLtcBits(LtcWord(frame), 30.0, false, &userBits);
    ExpectFields(tc, {23, 59, 58, 29, false}, "LTC word");
    EXPECT_FALSE(tc.IsDropFrame());
    EXPECT_EQ(userBits, 0x87654321u);
}

TEST(TimeCode, ConstructionReportsEachBadField) {
    const struct {
        Fields fields;
        double fps;
        bool dropFrame;
        bool valid;
        const char* errors;
    } cases[] = {
        {{24, 0, 0, 0, false}, 25, false, false, "TimeCode's Hour value exceeds 23 (24)\n"},
        {{0, 0, 0, 25, false}, 25, false, false, "TimeCode's Frame value outside range 0..24(25)\n"},
        {{300, 60, 61, 0, false},
         0,
         false,
         false,
         "TimeCode's Hour value exceeds 23 (300)\nTimeCode's Minute value exceeds 59 (60)\n"
         "TimeCode's Second value exceeds 59 (61)\n"},
        {{0, 0, 0, 99, false}, 0, false, true, ""},  // no rate: any frame number
        {{0, 0, 0, 0, false}, -5, false, false, "TimeCode's fps value is < 0 - invalid\n"},
        {{0, 1, 0, 0, false},
         30,
         true,
         false,
         "TimeCode's Frame value outside range valid for drop frame TimeCode (0)\n"},
        {{0, 1, 0, 2, false}, 30, true, true, ""},
        {{0, 10, 0, 0, false}, 30, true, true, ""},
        {{0, 0, 0, 0, false}, 25, true, true, "Drop frame unspecified for FPS values other than 30\n"},
    };
    for (const auto& c : cases) {
        const auto& f = c.fields;
        const CKvTimeCode tc(f.hours, f.minutes, f.seconds, f.frames, c.fps, c.dropFrame);
        EXPECT_EQ(tc.IsValid(), c.valid) << c.errors;
        EXPECT_EQ(tc.GetErrorText(), c.errors);
    }
    CKvTimeCode tc(1, 0, 0, 0, 1e-12);
    EXPECT_EQ(tc.GetFps(), 0.0) << "a rate within the tolerance of 0 is unset";
    EXPECT_EQ(tc.GetRoundedFps(), 1u);
    tc.SetFps(300, true);
    EXPECT_TRUE(tc.IsInvalid());
    EXPECT_EQ(tc.GetErrorText(), "FPS > 256 is not supported\nDrop frame unspecified for FPS values other than 30\n");
}

TEST(TimeCode, FrameCountsAndTheDay) {
    EXPECT_EQ(CKvTimeCode::FramesPerDay(30, true), 2589408);
    EXPECT_EQ(CKvTimeCode::FramesPerDay(25, false), 2160000);
    EXPECT_EQ(CKvTimeCode(1, 0, 0, 0, 30, true).ToFrames(), 107892);
    EXPECT_EQ(CKvTimeCode(0, 0, 2, 5).ToFrames(), 7) << "an unset rate counts one frame a second";

    const struct {
        std::int64_t count;
        double fps;
        bool dropFrame;
        Fields fields;
    } cases[] = {
        {1800, 30, true, {0, 1, 0, 2, false}},     {17982, 30, true, {0, 10, 0, 0, false}},
        {3600, 30, true, {0, 2, 0, 4, false}},     {1799, 30, true, {0, 0, 59, 29, false}},
        {-25, 25, false, {0, 0, 1, 0, true}},      {2160000, 25, false, {0, 0, 0, 0, false}},
        {2160001, 25, false, {0, 0, 0, 1, false}}, {-2160001, 25, false, {0, 0, 0, 1, true}},
    };
    for (const auto& c : cases) {
        const CKvTimeCode tc = CKvTimeCode::FromFrames(c.count, c.fps, c.dropFrame);
        ExpectFields(tc, c.fields, std::to_string(c.count).c_str());
        EXPECT_EQ(tc.IsDropFrame(), c.dropFrame);
    }
    const CKvTimeCode bad = CKvTimeCode::FromFrames(100, 0, true);
    EXPECT_TRUE(bad.IsInvalid());
    EXPECT_FALSE(bad.IsDropFrame());
    EXPECT_EQ(bad.GetErrorText(), "Invalid frames per second value (must be greater than 0)\n");
}

TEST(TimeCode, ArithmeticAndComparison) {
    CKvTimeCode tc(0, 0, 59, 29, 30, true);
    tc.AddFrames(1);
    ExpectFields(tc, {0, 1, 0, 2, false}, "next label after a drop");
    tc.SubtractFrames(2);
    ExpectFields(tc, {0, 0, 59, 28, false}, "back two");
    CKvTimeCode unset(0, 0, 10, 0);
    unset.AddSeconds(2);  // counts at rounded rate 1, then rebuilds at 24
    ExpectFields(unset, {0, 0, 0, 12, false}, "unset rate");
    EXPECT_EQ(unset.GetFps(), 24.0);

    CKvTimeCode a(0, 0, 2, 0, 25), b(0, 0, 3, 5);
    const CKvTimeCode difference = CKvTimeCode::Difference(a, b);
    EXPECT_EQ(b.GetFps(), 25.0) << "the operand without a rate took the other's";
    ExpectFields(difference, {0, 0, 1, 5, true}, "difference");
    CKvTimeCode c(0, 0, 1, 0, 25), d(0, 0, 0, 24, 25, false);
    ExpectFields(CKvTimeCode::Sum(c, d), {0, 0, 1, 24, false}, "sum");

    // Counts past the 64-bit range still wrap at the day: 2^63 frames at 25 fps are 55,808 frames into a day.
    CKvTimeCode far(0, 0, 0, 1, 25);
    far.AddFrames(INT64_MAX);
    ExpectFields(far, {0, 37, 12, 8, false}, "beyond the 64-bit range");
    CKvTimeCode before(0, 0, 0, 0, 25);
    before.SubtractFrames(INT64_MAX);
    ExpectFields(before, {0, 37, 12, 7, true}, "below it");

    EXPECT_TRUE(CKvTimeCode(0, 0, 0, 5).Equals(CKvTimeCode(0, 0, 0, 5, 24))) << "an unset rate equals 24";
    EXPECT_TRUE(CKvTimeCode(0, 0, 1, 0, 25).NotEquals(CKvTimeCode(0, 0, 1, 0, 24)));
    // Equality counts frames; the ordering looks at the fields alone.
    EXPECT_TRUE(CKvTimeCode(0, 0, 1, 0, 25).Equals(CKvTimeCode(0, 0, 0, 25, 25)));
    EXPECT_TRUE(CKvTimeCode(0, 0, 1, 0, 25).IsGreater(CKvTimeCode(0, 0, 0, 25, 25)));
    EXPECT_TRUE(CKvTimeCode(0, 0, 0, 1, 25, false, true).IsLess(CKvTimeCode(0, 0, 0, 0, 25)));
    EXPECT_TRUE(CKvTimeCode(1, 2, 3, 4, 24).IsLessOrEqual(CKvTimeCode(1, 2, 3, 4, 60)));
}

TEST(TimeCode, FormatModes) {
    const struct {
        CKvTimeCode tc;
        int mode;
        const char* text;
    } cases[] = {
        {CKvTimeCode(1, 2, 3, 4, 25), 1, "01:02:03:04 (25 fps)"},
        {CKvTimeCode(1, 2, 3, 4, 25), 0, "01:02:03:04"},
        {CKvTimeCode(0, 1, 0, 2, 29.97, true), 1, "00:01:00:02 (29.969999999999999 fps, DropFrame)"},
        {CKvTimeCode(0, 0, 5, 10), 2, "05:10"},
        {CKvTimeCode(0, 3, 5, 10), 2, "03:05:10"},
        {CKvTimeCode(0, 0, 10, 0, 0, false, true), 1, "-00:00:10:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tc.Format(c.mode), c.text);
}

TEST(TimeCode, ParsesItsOwnTextForm) {
    const struct {
        const char* text;
        Fields fields;
        double fps;
        bool dropFrame;
    } cases[] = {
        {"01:02:03:04", {1, 2, 3, 4, false}, 0, false},
        {" -00:00:10:00\n", {0, 0, 10, 0, true}, 0, false},
        {"10:00:00:00 (25 fps)", {10, 0, 0, 0, false}, 25, false},
        {"00:01:00:02 (29.97 fps, DropFrame)", {0, 1, 0, 2, false}, 29.97, true},
        {"00:00:01:00 (24)", {0, 0, 1, 0, false}, 24, false},
        {"00:00:01:00 (24FPS)", {0, 0, 1, 0, false}, 24, false},
    };
    for (const auto& c : cases) {
        const CKvTimeCode tc = CKvTimeCode::FromText(c.text);
        ExpectFields(tc, c.fields, c.text);
        EXPECT_EQ(tc.GetFps(), c.fps) << c.text;
        EXPECT_EQ(tc.IsDropFrame(), c.dropFrame) << c.text;
        EXPECT_TRUE(tc.IsValid()) << c.text << ": " << tc.GetErrorText().GetText();
        EXPECT_TRUE(CKvTimeCode::FromText(tc.Format(1)).Equals(tc)) << c.text;
    }
    const CKvTimeCode defaults = CKvTimeCode::FromText("00:00:01:00", 30, true);
    EXPECT_EQ(defaults.GetFps(), 30.0);
    EXPECT_TRUE(defaults.IsDropFrame());
}

TEST(TimeCode, TextErrorsKeepWhatWasRead) {
    const struct {
        const char* text;
        Fields fields;
        const char* error;
    } cases[] = {
        {"1:2:3", {1, 2, 3, 0, false}, "Invalid timecode format string (frames): '1:2:3'\n"},
        {"", {0, 0, 0, 0, false}, "Invalid timecode format string: ''\n"},
        {"xx:00:00:00", {0, 0, 0, 0, false}, "Invalid timecode format string (hours): 'xx:00:00:00'\n"},
        {"-01:yy:00:00", {1, 0, 0, 0, true}, "Invalid timecode format string (minutes): '-01:yy:00:00'\n"},
        {"01:02", {1, 2, 0, 0, false}, "Invalid timecode format string: '01:02'\n"},
        {"01:02:03:04 (abc)",
         {1, 2, 3, 4, false},
         "Invalid fps specification in timecode format string: '01:02:03:04 (abc)'\n"},
        {"01:02:03:04 (25 fps, Drop)",
         {1, 2, 3, 4, false},
         "Invalid drop frame specification in timecode format string - expected DropFrame instead of 'Drop'\n"},
    };
    for (const auto& c : cases) {
        const CKvTimeCode tc = CKvTimeCode::FromText(c.text);
        EXPECT_TRUE(tc.IsInvalid()) << c.text;
        EXPECT_EQ(tc.GetErrorText(), c.error) << c.text;
        ExpectFields(tc, c.fields, c.text);
    }
}

// DPX, EXR and AVI frames mark drop frame with a semicolon before the frames; the text form above takes colons only.
TEST(TimeCode, FrameTextMarksDropFrameWithASemicolonBeforeTheFrames) {
    const struct {
        const char* text;
        Fields fields;
        bool dropFrame;
        bool valid;
        std::int64_t frames;  // at 29.97 fps an hour holds 107,892 drop-frame frames, 108,000 non-drop
    } cases[] = {
        {"01:00:00;00", {1, 0, 0, 0, false}, true, true, 107892},
        {"00:01:00;02", {0, 1, 0, 2, false}, true, true, 1800},
        {"01:00:00:00", {1, 0, 0, 0, false}, false, true, 108000},
        {"00:01:00;00", {0, 1, 0, 0, false}, true, false, 1798},  // a label that drop frame skips
        {"01;00:00:00", {}, false, false, -1},                    // only the separator before the frames may be one
        {"01:00:00;;00", {}, false, false, -1},
    };
    for (const auto& c : cases) {
        const CKvTimeCode tc = CKvTimeCode::FromFrameText(c.text, 29.97);
        EXPECT_EQ(tc.IsValid(), c.valid) << c.text << ": " << tc.GetErrorText().GetText();
        if (c.frames < 0) continue;  // not read as a time code at all
        ExpectFields(tc, c.fields, c.text);
        EXPECT_EQ(tc.IsDropFrame(), c.dropFrame) << c.text;
        EXPECT_EQ(tc.GetFps(), 29.97) << c.text;
        EXPECT_EQ(tc.ToFrames(), c.frames) << c.text;
        EXPECT_EQ(tc.FormatFrameText(), c.text) << c.text;
    }
    EXPECT_EQ(CKvTimeCode::FromFrames(107892 + 1800, 29.97, true).FormatFrameText(), "01:01:00;02");
    EXPECT_EQ(CKvTimeCode::FromFrames(-25, 25, false).FormatFrameText(), "-00:00:01:00");
}

TEST(TimeCode, DigitDecimalBcdAndPackedForms) {
    ExpectFields(CKvTimeCode::FromDigits("123", 25, false), {0, 0, 1, 23, false}, "123");
    ExpectFields(CKvTimeCode::FromDigits("-1000000", 25, false), {1, 0, 0, 0, true}, "-1000000");
    ExpectFields(CKvTimeCode::FromDigits("+0102030499", 0, false), {1, 2, 3, 4, false}, "first eight digits");
    const CKvTimeCode empty = CKvTimeCode::FromDigits("-", 25, true);
    EXPECT_EQ(empty.GetErrorText(), "Empty timecode\n");
    EXPECT_FALSE(empty.IsDropFrame());

    ExpectFields(CKvTimeCode::FromDecimal(1020304, 25, false), {1, 2, 3, 4, false}, "1020304");
    ExpectFields(CKvTimeCode::FromDecimal(-20304, 25, false), {0, 2, 3, 4, true}, "-20304");
    ExpectFields(CKvTimeCode::FromDecimalText("10203", 25, false), {0, 1, 2, 3, false}, "text");
    ExpectFields(CKvTimeCode::FromDecimalText("junk", 25, false), {0, 0, 0, 0, false}, "junk");
    EXPECT_TRUE(CKvTimeCode::FromDecimal(-2147483647 - 1, 25, false).IsInvalid()) << "2147 hours";

    const CKvTimeCode tc(12, 34, 56, 23, 25);
    EXPECT_EQ(tc.ToBcd(), 0x12345623u);
    EXPECT_EQ(tc.ToBcdBytes(), 0x23563412u);
    ExpectFields(CKvTimeCode::FromBcd(0x12345623), {12, 34, 56, 23, false}, "BCD");
    EXPECT_FALSE(CKvTimeCode::FromBcd(0x12345623).HasFps());
    ExpectFields(CKvTimeCode::FromBcdBytes(0x23563412, 25, false), {12, 34, 56, 23, false}, "BCD bytes");

    const struct {
        CKvTimeCode tc;
        std::uint32_t packed;
        double readBack;
    } packed[] = {
        {CKvTimeCode(0, 0, 1, 0, 24), 24 | 1u << 24, 24},
        {CKvTimeCode(0, 1, 0, 2, 30, true), 1800 | 2u << 24 | 1u << 28, 30},
        {CKvTimeCode(0, 0, 1, 0, 60, false, true), 60 | 3u << 24, 60},  // the sign is lost
        {CKvTimeCode(0, 0, 1, 0, 29.97), 30, 25},                       // 29.97 has no code: read as 25
    };
    for (const auto& p : packed) {
        EXPECT_EQ(p.tc.ToPackedFrames(), p.packed) << p.tc.Format(1).GetText();
        const CKvTimeCode back = CKvTimeCode::FromPackedFrames(p.packed);
        EXPECT_EQ(back.GetFps(), p.readBack);
        EXPECT_EQ(back.ToFrames(), p.packed & 0xFFFFFF);
    }

    CKvTimeCode converted(0, 0, 1, 12, 24);
    converted.ConvertFps(48, false);
    ExpectFields(converted, {0, 0, 1, 24, false}, "24 to 48");
    EXPECT_EQ(converted.GetRoundedFps(), 48u);
}
