#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "core/settings/Property.h"

namespace {

CKvProperty Text(const char* text) {
    return CKvProperty("p", text);
}

TEST(Property, DoublesStayNumbersAndRenderWithFiveDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{24, "24"}, {1.25, "1.25"}, {0.000001, "0"}, {-0.5, "-0.5"}, {123456.789014, "123456.78901"}};
    for (const auto& [value, text] : cases) {
        CKvProperty property("p", value);
        EXPECT_TRUE(property.IsNumeric());
        EXPECT_EQ(property.GetString(), text) << value;
        EXPECT_EQ(property.GetDouble(-1), value);  // the number itself, not its text
    }
    CKvProperty property("p", 2.5);
    property.SetString("abc");
    EXPECT_FALSE(property.IsNumeric());
    EXPECT_EQ(property.GetDouble(7), 7);
}

// Copies of a parameter set share their properties until one of them changes, and the autosave's thread writes
// its copy while the panels read the open composition's: reading a number's text changes nothing.
TEST(Property, ANumberReadsAsTextOnTwoThreadsAtOnce) {
    const CKvProperty gain(CKvString("gain"), 1.25);
    std::string seen;
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) seen = gain.GetString().Str();
    });
    for (int i = 0; i < 200; ++i) EXPECT_EQ(gain.GetString().Str(), "1.25");
    other.join();
    EXPECT_EQ(seen, "1.25");
}

TEST(Property, TypedReadsAcceptOnlyTheirForms) {
    EXPECT_EQ(Text("12abc").GetInt(-9), -9);
    EXPECT_EQ(Text("").GetInt(-9), -9);
    EXPECT_EQ(Text(" -7").GetInt(-9), -7);
    EXPECT_EQ(Text("3000000000").GetInt(-9), 2147483647);
    EXPECT_EQ(Text("-3000000000").GetInt(-9), -2147483647 - 1);
    EXPECT_EQ(Text("4294967295").GetUInt(9), 4294967295u);
    EXPECT_EQ(Text("-1").GetUInt(9), 4294967295u);
    EXPECT_EQ(Text("255").GetByte(9), 255);
    EXPECT_EQ(Text("300").GetByte(9), 9);
    EXPECT_EQ(Text("abc").GetUInt64(9), 0u);  // every text reads as a 64-bit number
    EXPECT_EQ(Text("12abc").GetUInt64(9), 12u);
    EXPECT_EQ(Text("18446744073709551615").GetUInt64(9), 18446744073709551615u);
    EXPECT_TRUE(Text("Yes").GetBool(false));
    EXPECT_FALSE(Text("OFF").GetBool(true));
    EXPECT_TRUE(Text("2").GetBool(true));
    EXPECT_FALSE(Text("2").GetBool(false));
    EXPECT_EQ(Text("1.5e3").GetDouble(0), 1500);
    EXPECT_EQ(Text("inf").GetDouble(3), 3);  // a value must be finite
    EXPECT_EQ(Text("1.5x").GetDouble(3), 3);
    EXPECT_EQ(Text("dark red").GetColor(0), 0xFF000080u);
    EXPECT_EQ(Text("no colour").GetColor(5), 5u);
}

TEST(Property, CompositeValuesReadWholeOrNotAtAll) {
    const CKvPoint fallback{7, 8};
    EXPECT_EQ(Text("5,x").GetPoint(fallback), fallback);
    EXPECT_EQ(Text("5,6,7").GetPoint(fallback), fallback);
    EXPECT_EQ(Text("5,6").GetPoint(fallback), (CKvPoint{5, 6}));
    const CKvRect rect{1, 2, 3, 4};
    EXPECT_EQ(Text("10,20,30").GetRect(rect), rect);
    EXPECT_EQ(Text("10, 20, 30, x").GetRect(rect), rect);
    EXPECT_EQ(Text("10,20,30,40").GetRect(rect), (CKvRect{10, 20, 30, 40}));

    CKvProperty property("p");
    property.SetColor(0xFF0080FF);
    EXPECT_EQ(property.GetString(), "255,128,0");
    property.SetColor(0x0A0080FF);
    EXPECT_EQ(property.GetString(), "255,128,0,10");
    property.SetPoint({-3, 4});
    EXPECT_EQ(property.GetString(), "-3,4");
    property.SetRect({0, 0, 1920, 1080});
    EXPECT_EQ(property.GetString(), "0,0,1920,1080");
}

TEST(Property, BinaryValuesFillTheRest) {
    std::uint8_t buffer[4] = {};
    EXPECT_TRUE(Text("0A0B").GetBinary(buffer, 4, 0xFF));
    EXPECT_EQ(buffer[0], 0x0A);
    EXPECT_EQ(buffer[1], 0x0B);
    EXPECT_EQ(buffer[2], 0xFF);
    EXPECT_EQ(buffer[3], 0xFF);
    EXPECT_FALSE(Text("0A0B").GetBinary(buffer, 1, 0xFF));
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_FALSE(Text("ABC").GetBinary(buffer, 4, 0));  // an odd count of digits is no binary text
    EXPECT_EQ(Text("0a0b0c").GetBinarySize(), 3u);

    const std::uint8_t bytes[] = {0x00, 0x7F, 0xA5};
    const CKvProperty property("p", bytes, 3);
    EXPECT_EQ(property.GetString(), "007FA5");
}

TEST(Property, TimeCodesTakeTheDefaultRateWhenTheTextHasNone) {
    const CKvTimeCode at25(0, 0, 1, 0, 25.0);
    const CKvTimeCode read = Text("10:00:00:00").GetTimeCode(at25);
    EXPECT_EQ(read.GetHours(), 10u);
    EXPECT_DOUBLE_EQ(read.GetFps(), 25.0);
    EXPECT_DOUBLE_EQ(Text("10:00:00:00 (24 fps)").GetTimeCode(at25).GetFps(), 24.0);
    EXPECT_EQ(Text("no time code").GetTimeCode(at25).GetSeconds(), 1u);

    CKvProperty property("p");
    property.SetTimeCode(CKvTimeCode(1, 0, 0, 0, 25.0));
    EXPECT_EQ(property.GetString(), "01:00:00:00 (25 fps)");
}

TEST(Property, CopiesCarryValueDefaultAndWeakFlag) {
    CKvProperty source("source", 1.5);
    source.SetDefaultString("2");
    source.SetWeak(true);

    const CKvProperty renamed("renamed", source);
    EXPECT_EQ(renamed.GetName(), "renamed");
    EXPECT_TRUE(renamed.IsNumeric());
    EXPECT_EQ(renamed.GetDefaultString(), "2");
    EXPECT_TRUE(renamed.IsWeak());

    CKvProperty target("target", "x");
    target.SetDefaultString("d");
    target.AssignValue(source);
    EXPECT_EQ(target.GetName(), "target");
    EXPECT_EQ(target.GetDouble(0), 1.5);
    EXPECT_EQ(target.GetDefaultString(), "d");
    EXPECT_FALSE(target.IsWeak());

    EXPECT_EQ(CKvProperty("n", "v").Describe(),
              "Name=\"n\" Value=\"v\" IsDouble=0 dValue=0 | Default=\"\" IsDefaultDouble=0 dDefault=0");
}

}  // namespace
