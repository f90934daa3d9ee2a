#include <gtest/gtest.h>

#include "core/XMLReader.h"
#include "core/XMLWriter.h"

namespace {

TEST(XMLWriter, KindsStartTheDocument) {
    CKvString xml = "old text";
    CKvXMLWriter xmlWriter(&xml, CKvXMLWriter::EKind::Xml);
    EXPECT_EQ(xml, "<?xml version=\"1.0\" ?>\n\n");

    CKvString html = "old";
    CKvXMLWriter htmlWriter(&html, CKvXMLWriter::EKind::Html);
    EXPECT_EQ(html, "<html>\n<head>\n\n");

    CKvString fragment = "kept\n";
    CKvXMLWriter fragmentWriter(&fragment, CKvXMLWriter::EKind::Fragment);
    fragmentWriter.WriteValue("Path", "");
    EXPECT_EQ(fragment, "kept\n<Path>\"\"</Path>\n");

    CKvXMLWriter nowhere(nullptr, CKvXMLWriter::EKind::Xml);
    nowhere.OpenElement("a");
    nowhere.WriteValue("b", "c");
    nowhere.CloseElement("a");
    EXPECT_EQ(nowhere.GetDepth(), 0u);
}

TEST(XMLWriter, ScopesNestAndIndentEveryLine) {
    CKvString text;
    CKvXMLWriter writer(&text, CKvXMLWriter::EKind::Xml);
    {
        CKvXMLElementScope composition(writer, "Composition");
        {
            CKvXMLElementScope track(writer, "Track");
            writer.WriteLine("one\ntwo");
            writer.WriteValue("Name", "A");
        }
        writer.WriteValue("Fps", "25");
    }
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" ?>\n\n"
              "<Composition>\n"
              "  <Track>\n"
              "    one\n"
              "    two\n"
              "    <Name>\"A\"</Name>\n"
              "  </Track>\n"
              "  <Fps>\"25\"</Fps>\n"
              "</Composition>\n");
}

TEST(XMLWriter, QuotesInValuesSurviveTheReader) {
    CKvString text;
    CKvXMLWriter writer(&text, CKvXMLWriter::EKind::Xml);
    {
        CKvXMLElementScope root(writer, "Root");
        writer.WriteValue("Title", "say \"cut\"");
        writer.WriteValue("Quote", "\"");
        writer.WriteValue("Inject", "x\"</Title><Evil>\"1");
        {
            CKvXMLElementScope shot(writer, "Shot");  // deeper, so that a line break inside a value meets indenting
            writer.WriteValue("Note", "line one\nline two");
            writer.WriteValue("Signs", "a < b && c > d");
            writer.WriteValue("Name", "Grüße — 色");
        }
    }
    EXPECT_NE(text.Find("<Title>\"say \"\"cut\"\"\"</Title>"), -1);

    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open(text, false));
    EXPECT_FALSE(reader.NextElement());
    EXPECT_EQ(reader.GetTagName(), "Root");
    const char* const expected[] = {"say \"cut\"",    "\"",        "x\"</Title><Evil>\"1", "line one\nline two",
                                    "a < b && c > d", "Grüße — 色"};
    for (const char* value : expected) {
        EXPECT_FALSE(reader.NextElement());
        if (reader.GetTagName() == "Shot") {
            EXPECT_FALSE(reader.NextElement());
        }
        EXPECT_STREQ(reader.GetValue(), value);
        EXPECT_TRUE(reader.NextElement());
    }
    EXPECT_TRUE(reader.NextElement());  // Shot
    EXPECT_TRUE(reader.NextElement());
    reader.NextElement();
    EXPECT_TRUE(reader.IsAtEnd());
}

}  // namespace
