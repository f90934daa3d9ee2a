#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/XMLReader.h"
#include "support/Mutations.h"
#include "support/TempFolder.h"

namespace {

// Reads the whole document, giving the error's message and position, or "" when it reads to the end. With
// `skipping`, the elements named Track are skipped whole, as a caller skips the elements it does not know.
struct Outcome {
    std::string message;
    std::int32_t line = -1;
    std::int32_t column = -1;
};

Outcome ReadAll(const std::string& document, bool skipping = false) {
    CKvXMLReader reader;
    if (!reader.Open(CKvString(std::string_view(document)), false)) return {"not opened"};
    try {
        for (int guard = 0; !reader.IsAtEnd(); ++guard) {
            const bool endTag = reader.NextElement();
            (void)reader.Text();
            if (skipping && !endTag && reader.GetTagName().EqualsNoCase("Track")) (void)reader.SkipElement();
            (void)reader.TagHash();
            if (guard > 100000) return {"no progress"};
        }
    } catch (const CKvXMLParseError& error) {
        return {error.GetMessage().Str(), error.GetLine(), error.GetColumn()};
    }
    return {};
}

TEST(XMLReader, ReadsDeclarationCommentsAndQuotedValuesOverLines) {
    CKvXMLReader reader;
    ASSERT_TRUE(
        reader.Open("<?xml version=\"1.0\" ?>\n<!-- settings -->\n<values>\n"
                    "  <a>1</a>\n  <b>\"one\ntwo\"</b>\n  <c></c>\n</values>\n",
                    false));
    EXPECT_FALSE(reader.NextElement());
    EXPECT_EQ(reader.GetTagName(), "values");
    EXPECT_STREQ(reader.GetValue(), "");  // a child follows: no value

    EXPECT_FALSE(reader.NextElement());
    EXPECT_EQ(reader.GetTagName(), "a");
    EXPECT_EQ(reader.Text(), "1");  // a bare value of one character, directly before its end tag
    EXPECT_TRUE(reader.NextElement());
    EXPECT_EQ(reader.GetTagName(), "values");  // after an end tag: the enclosing element

    EXPECT_FALSE(reader.NextElement());
    EXPECT_STREQ(reader.GetValue(), "one\ntwo");
    EXPECT_TRUE(reader.NextElement());
    EXPECT_FALSE(reader.NextElement());
    EXPECT_EQ(reader.GetTagName(), "c");
    EXPECT_STREQ(reader.GetValue(), "");
    EXPECT_TRUE(reader.NextElement());
    EXPECT_TRUE(reader.NextElement());
    EXPECT_EQ(reader.GetTagName(), "");
    EXPECT_FALSE(reader.NextElement());
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(XMLReader, BareValuesAreTrimmedAndQuotedOnesKeptAsWritten) {
    CKvXMLReader reader;
    ASSERT_TRUE(
        reader.Open("<r><a> \t x y \t</a><b>\" padded \"</b><c>\"say \"\"hi\"\"\"</c><d>\"\"\"\"</d></r>", false));
    reader.NextElement();
    const char* const values[] = {"x y", " padded ", "say \"hi\"", "\""};
    for (const char* value : values) {
        EXPECT_FALSE(reader.NextElement());
        EXPECT_STREQ(reader.GetValue(), value);
        EXPECT_TRUE(reader.NextElement());
    }
}

TEST(XMLReader, SyntaxErrorsNameTheReasonAndThePosition) {
    const struct {
        const char* document;
        const char* message;
        std::int32_t line;
        std::int32_t column;
    } cases[] = {
        {"<values>\n  <a b>1</a>", "Whitespace unexpected in < > brackets.", 2, 4},
        {"<a\n>", "Newline unexpected in < > brackets.", 1, 2},
        {"<a>12\n</a>", "Unexpected newline in value. Use \" \" to enclose values with newlines.", 1, 5},
        {"<a>1</b>", "Unexpected end tag at root level: </b>", 1, 8},
        {"</x>", "Unexpected end tag at root level: </x>", 1, 4},
        {"<a>\"x\" y</a>", "Expected <", 1, 7},  // text after a quoted value
        {"<a><b>1</b>text</a>", "Expected <", 1, 11},
        {"<a><b>1</b>", "Unexpected end of file while looking for </a>", 1, 11},
        {"<a>\"open", "Unexpected end of file while looking for '\"'", 1, 8},
        {"<a>open", "Unexpected end of file while looking for '<'", 1, 7},
        {"<a", "Unexpected end of file while looking for >", 1, 2},
        {"\r\n<!-- one\r\ntwo -->\r\n<r>\r\n<v>\"p\r\nq\"</v>\n\r<w x>", "Whitespace unexpected in < > brackets.", 7,
         2},
    };
    for (const auto& [document, message, line, column] : cases) {
        const Outcome outcome = ReadAll(document);
        // The end-of-file texts share one localised key whose two defaults differ in case; the first one used wins.
        EXPECT_TRUE(CKvString(outcome.message.c_str()).EqualsNoCase(message)) << document << ": " << outcome.message;
        EXPECT_EQ(outcome.line, line) << document;
        EXPECT_EQ(outcome.column, column) << document;
    }
}

TEST(XMLReader, EndTagsMatchWithoutRegardToCaseAndSkipElementStopsAtItsEnd) {
    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open("<Root><Unknown><x>1</x><y><z>2</z></y></UNKNOWN><Known>3</known></root>", false));
    reader.NextElement();
    reader.NextElement();
    EXPECT_TRUE(reader.SkipElement());
    EXPECT_EQ(reader.GetTagName(), "Root");
    EXPECT_FALSE(reader.NextElement());
    EXPECT_EQ(reader.Text(), "3");
    EXPECT_TRUE(reader.NextElement());
    EXPECT_TRUE(reader.NextElement());
    EXPECT_FALSE(reader.SkipElement());  // the document ends first
}

TEST(XMLReader, TagHashIsTheRegisterOfTheUpperCasedName) {
    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open("<manual><data>1</data></manual>", false));
    reader.NextElement();
    EXPECT_EQ(reader.TagHash(), 0x1FDC86BDu);
    EXPECT_EQ(reader.GetTagName(), "MANUAL");
    reader.NextElement();
    EXPECT_EQ(reader.TagHash(), 0x6499E128u);
}

TEST(XMLReader, OpenFailsQuietlyAndAClosedReaderThrows) {
    TempFolder folder;
    folder.WriteFile("empty.xml", "");
    folder.WriteFile("doc.xml", "<a>\"1\"</a>");
    CKvXMLReader reader;
    EXPECT_FALSE(reader.Open(folder.File("empty.xml").c_str(), true));
    EXPECT_FALSE(reader.Open(folder.File("missing.xml").c_str(), true));
    try {
        reader.NextElement();
        FAIL() << "no error";
    } catch (const CKvXMLParseError& error) {
        EXPECT_EQ(error.ToText(), "XML file is not open.\nLine: 0 Column: 0");
    }

    ASSERT_TRUE(reader.Open(folder.File("doc.xml").c_str(), true));
    EXPECT_EQ(reader.GetPath(), folder.File("doc.xml").c_str());
    reader.NextElement();
    EXPECT_EQ(reader.Text(), "1");
}

const char kDocument[] =
    "<?xml version=\"1.0\" ?>\r\n\r\n<Composition>\r\n  <!-- a comment -->\r\n  <Name>\"Reel \"\"A\"\"\"</Name>\r\n"
    "  <Fps>25</Fps>\r\n  <Track>\r\n    <Clip>\"x\r\ny\"</Clip>\r\n    <In>01:00:00:00</In>\r\n  </Track>\r\n"
    "  <Empty></Empty>\r\n</Composition>\r\n";

TEST(XMLReader, EveryTruncationReadsOrFailsWithAParseError) {
    ASSERT_EQ(ReadAll(kDocument).message, "");
    ASSERT_EQ(ReadAll(kDocument, true).message, "");
    const std::string document = kDocument;
    const std::size_t rootOpened = document.find("<Composition>") + 1;
    const std::size_t rootClosed = document.rfind('>') + 1;
    for (std::size_t length = 0; length < document.size(); ++length) {
        const Outcome outcome = ReadAll(document.substr(0, length));
        // Once the root element is open, only its end tag ends the document without an error.
        if (length >= rootOpened && length < rootClosed) {
            EXPECT_NE(outcome.message, "") << length;
        }
        EXPECT_NE(outcome.message, "no progress") << length;
    }
}

// Random byte flips, insertions and deletions of a valid document, from a fixed seed.
TEST(XMLReader, MutatedDocumentsNeverCrashOrHang) {
    std::mt19937 random(20261228);
    const std::string original = kDocument;
    for (int round = 0; round < 3000; ++round) {
        const std::string document = Mutated(original, random, std::string_view("<>/\"!? \t\r\n\0a", 12));
        EXPECT_NE(ReadAll(document, round % 2 == 1).message, "no progress") << round;
    }
}

}  // namespace
