#include <gtest/gtest.h>

#include "core/TextLayout.h"

namespace {

TEST(TextLayout, ConvertLineEndsTreatsPairsAsOneLineEnd) {
    const struct {
        const char* text;
        ELineEnds ends;
        const char* result;
    } cases[] = {
        {"a\r\nb\rc\n\rd", ELineEnds::LineFeed, "a\nb\nc\nd"},
        {"a\n\n\r\r", ELineEnds::LineFeed, "a\n\n\n"},  // LF, then the pair LF CR, then a lone CR
        {"a\nb\r\nc", ELineEnds::CarriageReturn, "a\r\nb\r\nc"},
        {"\r\r\n\n\r", ELineEnds::CarriageReturn, "\r\n\r\n\r\n"},
        {"", ELineEnds::CarriageReturn, ""},
    };
    for (const auto& [text, ends, result] : cases) {
        CKvString converted = text;
        ConvertLineEnds(converted, ends);
        EXPECT_EQ(converted, result) << text;
    }
}

TEST(TextLayout, HtmlParagraphsEscapeAndBalance) {
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"a<b\nc", "<p>a&lt;b</p><p>c</p>"},
        {"&lt; > &", "<p>&amp;lt; &gt; &amp;</p>"},  // the ampersand is escaped first, so only once
        {"a\n", "<p>a</p>"},
        {"a\n\nb", "<p>a</p><p></p><p>b</p>"},
        {"", "<p></p>"},
    };
    for (const auto& [text, html] : cases) {
        CKvString paragraphs = text;
        ToHtmlParagraphs(paragraphs);
        EXPECT_EQ(paragraphs, html) << text;
    }
}

TEST(TextLayout, HtmlPageHeaderLinksTheStyleSheetOnlyWhenGiven) {
    EXPECT_EQ(HtmlPageHeader("Report", ""),
              "<HTML><HEAD><TITLE>Report</TITLE>\n<body topmargin=\"20\" leftmargin=\"20\" bgcolor=\"#FFFFFF\">\n");
    EXPECT_EQ(HtmlPageHeader("R", "s.css"),
              "<HTML><HEAD><TITLE>R</TITLE>\n<link REL=\"stylesheet\" HREF=\"s.css\" TYPE=\"text/css\">\n"
              "<body topmargin=\"20\" leftmargin=\"20\" bgcolor=\"#FFFFFF\">\n");
}

TEST(TextLayout, IndentAndExpandTabs) {
    CKvString text = "a\nb\n";
    IndentLines(text, 2);
    EXPECT_EQ(text, "  a\n  b\n  ");
    IndentLines(text, 0);
    EXPECT_EQ(text, "  a\n  b\n  ");
    EXPECT_EQ(MakeIndent(3), "   ");

    const struct {
        const char* text;
        std::uint32_t width;
        const char* result;
        bool replaced;
    } cases[] = {
        {"ab\tc", 4, "ab  c\n", true},
        {"abcd\te", 4, "abcd    e\n", true},  // a tab on a tab stop still moves to the next one
        {"\t\tx\n\n\ty", 3, "      x\n   y\n", true},
        {"no tabs\n\n", 4, "no tabs\n", false},
        {"a\tb", 0, "a b\n", true},  // a width of 0 counts as 1
    };
    for (const auto& [input, width, result, replaced] : cases) {
        CKvString expanded = input;
        EXPECT_EQ(ExpandTabs(expanded, width), replaced) << input;
        EXPECT_EQ(expanded, result) << input;
    }
}

TEST(TextLayout, CsvLineSplitsAtTabsAndRunsOfBlanks) {
    const struct {
        const char* text;
        const char* csv;
    } cases[] = {
        {"a b  c\td", "a b,c,d\n"},
        {"x \t\ty,z\r\n", "x,y z\n"},
        {"one   two", "one, two\n"},  // three blanks: one run of two becomes a tab, the third blank stays
        {"", "\n"},
    };
    for (const auto& [text, csv] : cases) {
        CKvString line = text;
        ToCsvLine(line);
        EXPECT_EQ(line, csv) << text;
    }
}

TEST(TextLayout, CutElementRemovesTheWholeLine) {
    CKvString text = "<a>\r\n    <look>x</look>\r\n<b/>";
    CKvString cut;
    CutElement(text, "Look", &cut);
    EXPECT_EQ(text, "<a>\r\n<b/>");
    EXPECT_EQ(cut, "    <look>x</look>\r\n");

    CKvString unchanged = "<Look>open only";
    CutElement(unchanged, "look", nullptr);
    EXPECT_EQ(unchanged, "<Look>open only");
    CutElement(unchanged, "other", nullptr);
    EXPECT_EQ(unchanged, "<Look>open only");
}

}  // namespace
