#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/String.h"

namespace {

std::string Bytes(const CKvString& s) {
    return s.Str();
}

TEST(StringUtf8, SequenceLengthsFollowTheLeadByte) {
    const struct {
        const char* bytes;
        int length;
    } cases[] = {
        {"a", 1},
        {"", 1},
        {"\x80", 0},
        {"\xC3\xA9", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xF8\x80\x80\x80\x80", 5},
        {"\xC3", 0},
        {"\xE2\x82", 0},  // cut by the terminator
    };
    for (const auto& [bytes, length] : cases) EXPECT_EQ(CKvString::Utf8CharLength(bytes), length) << bytes;
    EXPECT_EQ(CKvString("a\xC3\xA9").Utf8CharLengthAt(1), 2);
    EXPECT_EQ(CKvString("a").Utf8CharLengthAt(1), 0);
}

TEST(StringUtf8, DecodesAndEncodesCodePoints) {
    const char* in = "\xE2\x82\xAC!";
    EXPECT_EQ(CKvString::NextUtf8CodePoint(in), 0x20ACu);
    EXPECT_EQ(*in, '!');
    const char* invalid = "\x80x";
    EXPECT_EQ(CKvString::NextUtf8CodePoint(invalid), 0u);
    EXPECT_EQ(*invalid, '\x80');  // an invalid start does not advance
    const char* fiveBytes = "\xF8\x81\x82\x83\x84z";
    EXPECT_EQ(CKvString::NextUtf8CodePoint(fiveBytes), 0u);
    EXPECT_EQ(*fiveBytes, 'z');

    char buffer[8];
    for (const std::uint32_t codePoint : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) {
        char* out = buffer;
        CKvString::PutUtf8(codePoint, out);
        const char* back = buffer;
        EXPECT_EQ(CKvString::NextUtf8CodePoint(back), codePoint);
        EXPECT_EQ(back, out);
    }
}

TEST(StringUtf8, ConvertsFromAndToUtf16) {
    const char16_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(Bytes(CKvString(pair, -1)), "\xF0\x9F\x98\x80");
    const char16_t unpaired[] = {0xD83D, u'A', 0};
    EXPECT_EQ(Bytes(CKvString(unpaired, -1)), "");
    const char16_t loneLow[] = {0xDE00, 0};
    EXPECT_EQ(Bytes(CKvString(loneLow, -1)), "\xED\xB8\x80");
    const char16_t counted[] = {u'a', u'b', u'c'};
    EXPECT_EQ(Bytes(CKvString(counted, 2)), "ab");
    EXPECT_EQ(Bytes(CKvString(static_cast<const char16_t*>(nullptr), 3)), "");

    EXPECT_EQ(CKvString("a\xC3"
                        "b")
                  .ToUtf16(),
              std::u16string({u'a', char16_t(0xE2)}));  // C3 62 read as one
    EXPECT_EQ(CKvString("a\x80"
                        "b")
                  .ToUtf16(),
              u"a");
    EXPECT_EQ(CKvString("x\xF0\x9F\x98\x80").ToUtf16(), std::u16string({u'x', 0xD83D, 0xDE00}));
    EXPECT_EQ(CKvString("\xE2\x82\xAC\xF0\x9F\x98\x80").ToUtf32(), std::u32string({0x20AC, 0x1F600}));

    CKvString s;
    const char32_t points[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0};
    s.AssignUtf32(points);
    EXPECT_EQ(Bytes(s), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
}

TEST(StringFormat, FormatsLongOutputWhole) {
    const std::string big(5000, 'q');
    CKvString s;
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(s.View(), "<" + big + ">");
    s.Format("%s and %s", s.GetText(), "more");  // formatting from its own text
    EXPECT_EQ(s.GetLength(), 5011);
}

TEST(StringFormat, ValueTexts) {
    EXPECT_EQ(CKvString::FromInt(-42), "-42");
    EXPECT_EQ(CKvString::FromUInt(4294967295u), "4294967295");
    EXPECT_EQ(CKvString::FromInt64(-9000000000LL), "-9000000000");
    EXPECT_EQ(CKvString::FromUInt64(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(CKvString::FromByte(200), "200");
    EXPECT_EQ(CKvString::FromBool(true), "1");
    EXPECT_EQ(CKvString::FromBool(false), "0");
    EXPECT_EQ(CKvString::FromPoint(-1, 2), "-1,2");
    EXPECT_EQ(CKvString::FromRect(0, 1, 1920, 1080), "0,1,1920,1080");
    EXPECT_EQ(CKvString::FromDouble2(0.5, 2), "0.5,2");
    EXPECT_EQ(CKvString::FromDouble3(1e-7, 100000, 1234567), "1e-07,100000,1.23457e+06");
    EXPECT_EQ(CKvString::FromFloat4(1, 0.25f, 0, 1), "1, 0.25, 0, 1");
    EXPECT_EQ(CKvString::FromRgba(0xFF0080FFu), "255,128,0");
    EXPECT_EQ(CKvString::FromRgba(0x800080FFu), "255,128,0,128");
}

TEST(StringFormat, DoublesWithFixedDecimalsAndTrimming) {
    const struct {
        double value;
        int decimals;
        bool dropLeadingZero;
        bool trim;
        const char* text;
    } cases[] = {
        {0.5, 3, false, false, "0.500"}, {0.5, 3, false, true, "0.5"},    {0.5, 3, true, true, ".5"},
        {2, 3, false, true, "2"},        {0, 3, true, true, "0"},         {10, 0, false, true, "10"},
        {100, 2, false, true, "100"},    {-0.25, 4, true, true, "-0.25"}, {1.005, 1, false, false, "1.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKvString::FromDouble(c.value, c.decimals, c.dropLeadingZero, c.trim), c.text) << c.value;
    }
}

TEST(StringParse, IntegersReadTheWholeText) {
    std::int32_t i = 99;
    EXPECT_TRUE(CKvString(" -7").ToInt(i));
    EXPECT_EQ(i, -7);
    for (const char* bad : {"12 ", "0x10", "", "-", "2147483648", "99999999999999999999"}) {
        i = 99;
        EXPECT_FALSE(CKvString(bad).ToInt(i)) << bad;
        EXPECT_EQ(i, 99) << bad;
    }
    EXPECT_TRUE(CKvString("-2147483648").ToInt(i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_FALSE(CKvString("11").ToInt(i, 0, 10));

    std::uint32_t u = 0;
    EXPECT_TRUE(CKvString("-1").ToUInt(u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(CKvString("-1").ToUInt(u, 0, 100));
    EXPECT_FALSE(CKvString("4294967296").ToUInt(u));
    std::uint8_t byte = 0;
    EXPECT_TRUE(CKvString("255").ToByte(byte));
    EXPECT_EQ(byte, 255);
    EXPECT_FALSE(CKvString("256").ToByte(byte));
    EXPECT_EQ(CKvString("300").AsByte(), 0);

    std::int64_t big = 1;
    EXPECT_TRUE(CKvString("12abc").ToInt64(big));
    EXPECT_EQ(big, 12);
    EXPECT_TRUE(CKvString("abc").ToInt64(big));
    EXPECT_EQ(big, 0);
    EXPECT_FALSE(CKvString("abc").ToInt64(big, 1, 5));
    EXPECT_EQ(CKvString("-9000000000").AsInt64(), -9000000000LL);
    EXPECT_EQ(CKvString("-1").AsUInt64(), 18446744073709551615ull);
    // What SetUInt64 writes above 2^63 reads back as it was.
    for (const std::uint64_t value : {9223372036854775808ull, 18446744073709551615ull}) {
        EXPECT_EQ(CKvString::FromUInt64(value).AsUInt64(), value);
    }
    EXPECT_EQ(CKvString("oops").AsInt(), 0);
}

TEST(StringParse, DoublesBooleansAndCommaForms) {
    double d = 0;
    EXPECT_TRUE(CKvString(" 2.5e1").ToDouble(d));
    EXPECT_EQ(d, 25.0);
    EXPECT_FALSE(CKvString("2.5 ").ToDouble(d));
    EXPECT_FALSE(CKvString("").ToDouble(d));
    EXPECT_FALSE(CKvString("nan").ToDouble(d));
    EXPECT_FALSE(CKvString("3").ToDouble(d, 0, 1));
    EXPECT_EQ(CKvString("0.125").AsDouble(), 0.125);

    const struct {
        const char* text;
        bool parses;
        bool value;
    } booleans[] = {{"1", true, true},   {"YES", true, true}, {"Off", true, false}, {"true", true, true},
                    {"no", true, false}, {"2", false, false}, {"", false, false},   {" 1", false, false}};
    for (const auto& [text, parses, value] : booleans) {
        bool b = !value;
        EXPECT_EQ(CKvString(text).ToBool(b), parses) << text;
        if (parses) {
            EXPECT_EQ(b, value) << text;
        }
    }

    std::int32_t l = 0, t = 0, r = 0, b = 0;
    EXPECT_FALSE(CKvString("1,2,3").ToRect(l, t, r, b));
    EXPECT_TRUE(CKvString("1, 2, 3, 4").ToRect(l, t, r, b));
    EXPECT_EQ(r, 3);
    EXPECT_FALSE(CKvString("1 ,2,3,4").ToRect(l, t, r, b));  // no blank before a comma
    EXPECT_TRUE(CKvString("-5,6").ToPoint(l, t));
    EXPECT_EQ(l, -5);
    EXPECT_FALSE(CKvString("5,6,7").ToPoint(l, t));
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(CKvString("0.5, -1").ToDouble2(x, y));
    EXPECT_EQ(y, -1.0);
    EXPECT_TRUE(CKvString("1,2,3").ToDouble3(x, y, z));
    EXPECT_EQ(z, 3.0);
    EXPECT_FALSE(CKvString("1,,3").ToDouble3(x, y, z));
}

TEST(StringParse, PackedColours) {
    const struct {
        const char* text;
        bool parses;
        std::uint32_t color;
    } cases[] = {
        {"Red", true, 0xFF0000FFu},
        {"dark red", true, 0xFF000080u},
        {"light blue", true, 0xFFFF8080u},
        {"transparent white", true, 0x80FFFFFFu},
        {"dark light medium green", true, 0xFF00FF00u},
        {"dark", false, 0},
        {"purple", false, 0},
        {"255,128,0", true, 0xFF0080FFu},
        {"1.0,0.5,0", true, 0xFF007FFFu},
        {"0x80,0x40,0x20", true, 0xFF204080u},
        {"300,0,0", true, 0xFF0000FFu},
        {"10,20,30,40", true, 0x281E140Au},
        {"-1,0,0", true, 0xFF000000u},  // a negative component ends at 0
        {"1,zz,0", false, 0},
        {"FF8000", true, 0xFF0080FFu},
        {"11223344", true, 0x44332211u},
        {"1234", true, 0xFF003412u},       // an even count of digits reads as hex bytes
        {"100000000", true, 0x05F5E100u},  // an odd count of digits is a packed decimal
        {"123", true, 123u},
        {"0011223344", false, 0},  // five bytes
        {"  ", false, 0},
    };
    for (const auto& [text, parses, color] : cases) {
        std::uint32_t out = 7;
        EXPECT_EQ(CKvString(text).ToColor(out), parses) << text;
        EXPECT_EQ(out, parses ? color : 7u) << text;
    }
}

TEST(StringParse, FloatColours) {
    const struct {
        const char* text;
        bool parses;
        float rgba[4];
    } cases[] = {
        {"0.5", true, {0.5f, 0.5f, 0.5f, 1}},
        {"0.5, 0.25", true, {0.5f, 0.5f, 0.5f, 0.25f}},
        {" 1 , 0 , 0 ", true, {1, 0, 0, 1}},
        {"1,0,0,0.5", true, {1, 0, 0, 0.5f}},
        {"1,0,0,", true, {1, 0, 0, 1}},
        {"1,0,0,0,0", false, {}},
        {"1,x,0", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        float out[4] = {9, 9, 9, 9};
        EXPECT_EQ(CKvString(c.text).ToColorF(out), c.parses) << c.text;
        for (int i = 0; c.parses && i < 4; ++i) EXPECT_EQ(out[i], c.rgba[i]) << c.text << " " << i;
    }
}

TEST(StringParse, IPv4Addresses) {
    std::uint8_t bytes[4] = {};
    EXPECT_TRUE(CKvString(" 10. 0.0.1").ToIPv4(bytes));
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_FALSE(CKvString("10.0.0.256").ToIPv4(nullptr));
    EXPECT_FALSE(CKvString("10.0.0").ToIPv4(nullptr));
    EXPECT_FALSE(CKvString("10.0.0.0001").ToIPv4(nullptr));
    CKvString address("010.000.000.001");
    EXPECT_TRUE(address.NormalizeIPv4());
    EXPECT_EQ(address, "10.0.0.1");
    CKvString notAddress("host.local");
    EXPECT_FALSE(notAddress.NormalizeIPv4());
    EXPECT_EQ(notAddress, "host.local");
}

TEST(StringBinary, HexAndSixBitFormsRoundTrip) {
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0xFE, 0xFF};
    CKvString hex;
    hex.SetBinary(bytes, 5, true);
    EXPECT_EQ(hex, "010203FEFF");

    // By hand: 01 02 03 is the 24-bit value 0x030201; its six-bit digits from the low end are 1, 8, 48, 0,
    // the alphabet's characters '-', '6', 'k', '+'.
    CKvString six;
    six.SetBinary(bytes, 3, false);
    EXPECT_EQ(six, "X-6k+");
    std::uint8_t back[5] = {};
    EXPECT_TRUE(six.ToBinary(back, 3));
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[2], 3);
    EXPECT_FALSE(six.ToBinary(back, 2));

    for (int count = 0; count <= 5; ++count) {
        CKvString text;
        text.SetBinary(bytes, count, false);
        EXPECT_EQ(text.GetLength(), 1 + 4 * (count / 3) + (count % 3 ? 1 + count % 3 : 0)) << count;
        EXPECT_EQ(text.BinaryLength(), count) << count;
        std::uint8_t decoded[5] = {};
        if (count > 0) {
            EXPECT_TRUE(text.ToBinary(decoded, 5)) << count;
            EXPECT_EQ(std::string(decoded, decoded + count), std::string(bytes, bytes + count)) << count;
        }
    }

    const struct {
        const char* text;
        int length;
    } lengths[] = {{"ABC", 0}, {"abcd", 2}, {"0g", 0}, {"", 0}, {"X12", 1}, {"X12345", 0}, {"X1234", 3}};
    for (const auto& [text, length] : lengths) EXPECT_EQ(CKvString(text).BinaryLength(), length) << text;
    std::uint8_t two[2] = {};
    EXPECT_TRUE(CKvString("a0Ff").ToBinary(two, 2));
    EXPECT_EQ(two[0], 0xA0);
    EXPECT_EQ(two[1], 0xFF);
}

TEST(StringPattern, NumberPatternsOfFileNames) {
    const struct {
        const char* name;
        const char* pattern;
        std::uint32_t number;
    } cases[] = {
        {"shot_0042.dpx", "shot_%04i.dpx", 42},
        {"shot_42.dpx", "shot_%i.dpx", 42},
        {"take0", "take%01i", 0},
        {"v2_frame_0007.exr", "v2_frame_%04i.exr", 7},
        {"frame", "frame", 0},
        // A '%' of the name must survive printf: "100%_0001.tif" formats back to itself.
        {"100%_0001.tif", "100%%_%04i.tif", 1},
        {"50%", "%i%%", 50},
    };
    for (const auto& [name, pattern, number] : cases) {
        std::uint32_t found = 99;
        const CKvString result = CKvString(name).ToNumberPattern(found);
        EXPECT_EQ(result, pattern) << name;
        EXPECT_EQ(found, number) << name;
        CKvString formatted;
        formatted.Format(result.GetText(), number);  // NOLINT: a pattern made for this purpose
        EXPECT_EQ(formatted, name) << name;
    }
}

TEST(StringPattern, HashPatternsSuffixesAndTimeCodes) {
    CKvString name("a_%04d.dpx %012d %0d");
    name.ReplaceNumberFormats();
    EXPECT_EQ(name, "a_#.dpx # %0d");

    CKvString take("clip_12");
    EXPECT_TRUE(take.RemoveNumberSuffix('_'));
    EXPECT_EQ(take, "clip");
    CKvString named("clip_final");
    EXPECT_FALSE(named.RemoveNumberSuffix('_'));
    EXPECT_EQ(named, "clip_final");

    EXPECT_EQ(CKvString::FramesToTimecodeText(25, 90061 * 25 + 3), "25:01:01:03");
    EXPECT_EQ(CKvString::FramesToTimecodeText(24, 0), "00:00:00:00");
    EXPECT_EQ(CKvString::FramesToTimecodeText(29.97, 1800), "00:01:00:02");  // 1800 / 29.97 = 60.06 s
}

}  // namespace
