#include <gtest/gtest.h>

#include "core/XMLElementLine.h"
#include "core/XMLReader.h"

namespace {

TEST(XMLElementLine, EachValueTypeInItsTextForm) {
    const struct {
        CKvString line;
        const char* expected;
    } cases[] = {
        {XMLElementLine(4, "Port", 8800), "    <Port>\"8800\"</Port>\n"},
        {XMLElementLine(0, "Offset", -12), "<Offset>\"-12\"</Offset>\n"},
        {XMLElementLine(0, "Mask", 4294967295u), "<Mask>\"4294967295\"</Mask>\n"},
        {XMLElementLine(0, "Byte", std::uint8_t(200)), "<Byte>\"200\"</Byte>\n"},
        {XMLElementLine(0, "On", true), "<On>\"1\"</On>\n"},
        {XMLElementLine(0, "Gain", 0.25, 3, true), "<Gain>\".25\"</Gain>\n"},
        {XMLElementLine(0, "Gain", 2.0, 3, false), "<Gain>\"2\"</Gain>\n"},
        {XMLElementLine(0, "At", 3, -4), "<At>\"3,-4\"</At>\n"},
        {XMLElementLine(0, "Box", 0, 0, 1920, 1080), "<Box>\"0,0,1920,1080\"</Box>\n"},
        {XMLElementLine(0, "Pair", 0.5, 2.0), "<Pair>\"0.5,2\"</Pair>\n"},
        {XMLElementLine(0, "Triple", 1.0, 0.5, 1e-7), "<Triple>\"1,0.5,1e-07\"</Triple>\n"},
        {XMLElementLine(0, "Rgba", 1.f, 0.5f, 0.f, 1.f), "<Rgba>\"1, 0.5, 0, 1\"</Rgba>\n"},
        {XMLColorElementLine(0, "Colour", 0x800080FFu), "<Colour>\"255,128,0,128\"</Colour>\n"},
        {XMLElementLine(2, "Name", CKvString("")), "  <Name>\"\"</Name>\n"},
        {XMLElementLine(0, "In", CKvTimeCode(1, 2, 3, 4, 25.0)), "<In>\"01:02:03:04\"</In>\n"},
        {XMLElementLine(0, "Saved", CKvDateTime(1700000000)), "<Saved>\"2023-11-14 22:13:20\"</Saved>\n"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(line, expected);
}

TEST(XMLElementLine, AQuoteInAValueIsDoubledAndReadBackAsOne) {
    const CKvString line = XMLElementLine(2, "Name", "a \"b\"</Name><X>\"");
    EXPECT_EQ(line, "  <Name>\"a \"\"b\"\"</Name><X>\"\"\"</Name>\n");
    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open(line, false));
    reader.NextElement();
    EXPECT_STREQ(reader.GetValue(), "a \"b\"</Name><X>\"");
    EXPECT_TRUE(reader.NextElement());
    reader.NextElement();
    EXPECT_TRUE(reader.IsAtEnd());
}

}  // namespace
