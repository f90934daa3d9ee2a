#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>

#include "core/Error.h"
#include "core/Metadata.h"
#include "core/XMLReader.h"
#include "core/settings/Property.h"
#include "core/settings/Settings.h"
#include "support/Mutations.h"

namespace {

std::unique_ptr<CKvProperty> Text(const char* name, const char* value, bool weak) {
    auto property = std::make_unique<CKvProperty>(CKvString(name), CKvString(value));
    property->SetWeak(weak);
    return property;
}

TEST(Metadata, NamesIgnoreCaseAndValuesReadAsNumbers) {
    CKvMetadata metadata;
    metadata.Add("Src.FrameNumber", "12");
    metadata.Add("SRC.framenumber", "13");
    metadata.Add("Bad", "12abc");
    EXPECT_EQ(metadata.GetCount(), 2u);
    EXPECT_EQ(metadata.GetString("src.FRAMENUMBER"), "13");
    EXPECT_EQ(metadata.GetInt("Src.FrameNumber"), 13);
    EXPECT_EQ(metadata.GetInt("Bad"), 0);
    EXPECT_EQ(metadata.GetUInt("Missing"), 0u);
    EXPECT_EQ(metadata.GetString("Missing"), "");
    EXPECT_EQ(metadata.Find("Missing"), nullptr);
    ASSERT_NE(metadata.Find("src.framenumber"), nullptr);
    EXPECT_EQ(metadata.Find("src.framenumber")->GetName(), "SRC.framenumber");

    metadata.Remove("BAD");
    metadata.Add("Empty", "");
    metadata.RemoveEmpty();
    EXPECT_EQ(metadata.GetCount(), 1u);
    metadata.Clear();
    EXPECT_EQ(metadata.GetCount(), 0u);
}

TEST(Metadata, MergeTakesAValueOnlyWhenItOutranksTheOneHeld) {
    // Held: absent, weak or strong; incoming weak or strong, with and without force.
    enum Held { None, Weak, Strong };
    const struct {
        Held held;
        bool incomingWeak;
        bool force;
        bool replaced;
    } cases[] = {
        {None, true, false, true},    {None, false, false, true},    {Weak, true, false, false},
        {Weak, false, false, true},   {Weak, true, true, true},      {Weak, false, true, true},
        {Strong, true, false, false}, {Strong, false, false, false}, {Strong, true, true, false},
        {Strong, false, true, true},
    };
    for (const auto& [held, incomingWeak, force, replaced] : cases) {
        CKvMetadata target;
        if (held != None) target.Add(Text("Asset.ISO", "800", held == Weak));
        CKvMetadata source;
        source.Add(Text("asset.iso", "1600", incomingWeak));
        target.Merge(source, force);
        EXPECT_EQ(target.GetString("Asset.ISO"), replaced ? "1600" : "800")
            << held << " " << incomingWeak << " " << force;
    }
}

TEST(Metadata, MergeSelectsNamesByPrefix) {
    CKvMetadata source;
    source.Add("Asset.R3D.ISO", "800");
    source.Add("Src.FileName", "a.dpx");
    const struct {
        const char* prefix;
        bool exclude;
        int count;
        bool hasR3d;
    } cases[] = {
        {"Asset.R3D.", false, 1, true}, {"asset.r3d.", true, 1, false}, {"", true, 2, true}, {"", false, 2, true}};
    for (const auto& [prefix, exclude, count, hasR3d] : cases) {
        CKvMetadata target;
        target.Merge(source, false, prefix, exclude);
        EXPECT_EQ(target.GetCount(), static_cast<std::uint32_t>(count)) << prefix << exclude;
        EXPECT_EQ(target.Contains("Asset.R3D.ISO"), hasR3d) << prefix << exclude;
    }

    CKvMetadata common;
    common.Add(Text("Src.FileName", "old.dpx", true));
    common.Add("Other", "x");
    common.UpdateCommon(source, false);
    EXPECT_EQ(common.GetCount(), 2u);
    EXPECT_EQ(common.GetString("Src.FileName"), "a.dpx");
    EXPECT_FALSE(common.Contains("Asset.R3D.ISO"));
}

TEST(Metadata, OppositeMergesOnTwoThreadsFinish) {
    CKvMetadata a;
    CKvMetadata b;
    for (int i = 0; i < 20; ++i) {
        a.Add(CKvString("A") + CKvString::FromInt(i), CKvString::FromInt(i));
        b.Add(CKvString("B") + CKvString::FromInt(i), CKvString::FromInt(i));
    }
    std::thread one([&] {
        for (int i = 0; i < 2000; ++i) a.Merge(b, true);
    });
    std::thread two([&] {
        for (int i = 0; i < 2000; ++i) b.UpdateCommon(a, true);
    });
    std::thread three([&] {
        for (int i = 0; i < 2000; ++i) b.Merge(a, false);
    });
    one.join();
    two.join();
    three.join();
    a.Merge(a, true);  // a set merged into itself stays as it is
    EXPECT_EQ(a.GetCount(), 40u);
    EXPECT_EQ(b.GetCount(), 40u);
}

TEST(Metadata, ChecksumCoversNamesAndValuesUnderThePrefix) {
    CKvMetadata metadata;
    EXPECT_EQ(metadata.GetChecksum(""), 0xFFFFFFFFu);
    // The register over "123456789" is the complement of its published CRC-32, 0xCBF43926.
    metadata.Add("Asset.R3D.1234", "56789");
    metadata.Add("Src.FileName", "a.dpx");
    EXPECT_EQ(metadata.GetChecksum(""), metadata.GetChecksum(""));
    metadata.Remove("Src.FileName");
    const std::uint32_t whole = metadata.GetChecksum("");
    CKvMetadata reference;
    reference.Add("Asset.R3D.1234", "56789");
    EXPECT_EQ(whole, reference.GetChecksum(""));
    EXPECT_EQ(reference.GetChecksum("No.Such."), 0xFFFFFFFFu);
    CKvMetadata nine;
    nine.Add("1234", "56789");
    EXPECT_EQ(nine.GetChecksum(""), ~0xCBF43926u);
    EXPECT_EQ(nine.GetChecksum("12"), ~0xCBF43926u);
    nine.Add("1234", "5678");
    EXPECT_NE(nine.GetChecksum("12"), ~0xCBF43926u);  // a change drops the cached value
}

TEST(Metadata, SetWeakMarksThePrefix) {
    CKvMetadata metadata;
    metadata.Add("Asset.ISO", "800");
    metadata.Add("Src.FileName", "a.dpx");
    metadata.SetWeak("asset.");
    EXPECT_TRUE(metadata.Find("Asset.ISO")->IsWeak());
    EXPECT_FALSE(metadata.Find("Src.FileName")->IsWeak());
    metadata.SetWeak("");
    EXPECT_TRUE(metadata.Find("Src.FileName")->IsWeak());
}

std::unique_ptr<CKvMetadata> ReadList(const std::string& xml, std::unique_ptr<CKvError>& error) {
    CKvXMLReader reader;
    EXPECT_TRUE(reader.Open(CKvString(xml), false));
    reader.NextElement();  // on <properties>
    auto metadata = ReadMetadata(reader, error);
    return metadata;
}

TEST(Metadata, PropertyListsRoundTripWithQuotesInValues) {
    CKvMetadata metadata;
    metadata.Add(Text("Note", "say \"hi\"</value><weak>1</weak>", false));
    metadata.Add(Text("Asset.ISO", "800", true));
    metadata.Add("Empty", "");
    CKvString xml("<properties>\n");
    metadata.WriteXml(xml, 2);
    xml += "</properties>\n";

    std::unique_ptr<CKvError> error;
    const auto read = ReadList(xml.Str(), error);
    ASSERT_NE(read, nullptr) << xml.GetText();
    EXPECT_EQ(read->GetCount(), 2u);  // the empty value is dropped
    EXPECT_EQ(read->GetString("Note"), "say \"hi\"</value><weak>1</weak>");
    EXPECT_FALSE(read->Find("Note")->IsWeak());
    EXPECT_TRUE(read->Find("Asset.ISO")->IsWeak());
}

TEST(Metadata, PropertyListsAreWrittenOneValuePerLine) {
    CKvMetadata metadata;
    metadata.Add(Text("Asset.ISO", "800", true));
    CKvString xml;
    metadata.WriteXml(xml, 2);
    EXPECT_EQ(xml,
              "  <property>\n"
              "    <name>\"Asset.ISO\"</name>\n"
              "    <value>\"800\"</value>\n"
              "    <weak>\"1\"</weak>\n"
              "  </property>\n");

    // A double quote inside a value is doubled, so it can neither end the value nor open an element.
    CKvMetadata quoted;
    quoted.Add("Note", "a\"b");
    CKvString quotedXml;
    quoted.WriteXml(quotedXml, 0);
    EXPECT_NE(quotedXml.Find("  <value>\"a\"\"b\"</value>\n"), -1) << quotedXml.GetText();
}

TEST(Metadata, UnknownTagsFailWithTheirMessage) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<properties><item>1</item></properties>", "Unknown tag in property list definition"},
        {"<properties><property><name>a</name><colour>1</colour></property></properties>",
         "Unknown tag in property definition"},
    };
    for (const auto& [xml, message] : cases) {
        std::unique_ptr<CKvError> error;
        EXPECT_EQ(ReadList(xml, error), nullptr) << xml;
        ASSERT_NE(error, nullptr) << xml;
        EXPECT_EQ(error->GetMessage(), message) << xml;
    }
}

TEST(Metadata, SectionsTravelBetweenSettingsAndMetadata) {
    CKvString text;
    CKvSettings settings(&text, CKvString("values"), false);
    settings.Set(CKvString("Asset.R3D.ISO"), 800u);
    settings.Set(CKvString("Asset.R3D.Kelvin"), 5600.0);
    settings.Set(CKvString("Asset.R3DX"), CKvString("outside"));
    CKvMetadata metadata;
    EXPECT_TRUE(ExportSection(settings, metadata, CKvString("asset.r3d"), CKvString("Decode.")));
    EXPECT_EQ(metadata.GetCount(), 2u);
    EXPECT_EQ(metadata.GetString("Decode.ISO"), "800");
    EXPECT_EQ(metadata.GetString("Decode.Kelvin"), "5600");
    EXPECT_FALSE(ExportSection(settings, metadata, CKvString("Nothing"), CKvString("X.")));

    metadata.Add("Other", "x");
    CKvString otherText;
    CKvSettings other(&otherText, CKvString("values"), false);
    ImportMetadata(other, metadata, CKvString("Clip.Decode."), CKvString("decode."));
    EXPECT_EQ(other.GetCount(), 2u);
    EXPECT_EQ(other.GetUInt(CKvString("Clip.Decode.ISO"), 0), 800u);
    EXPECT_EQ(other.GetDouble(CKvString("Clip.Decode.Kelvin"), 0), 5600.0);
}

// Random edits of a written property list: reading gives a set or a report, never both and never neither.
TEST(Metadata, MutatedPropertyListsGiveASetOrAReport) {
    CKvMetadata metadata;
    metadata.Add(Text("Note", "say \"hi\"", true));
    metadata.Add("Asset.ISO", "800");
    CKvString xml("<properties>\n");
    metadata.WriteXml(xml, 2);
    xml += "</properties>\n";
    std::mt19937 random(20261228);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = Mutated(xml.Str(), random, std::string_view("<>/\" \n", 6));
        CKvXMLReader reader;
        if (!reader.Open(CKvString(text), false)) continue;
        std::unique_ptr<CKvError> error;
        std::unique_ptr<CKvMetadata> read;
        try {
            reader.NextElement();
            read = ReadMetadata(reader, error);
        } catch (const CKvXMLParseError&) {
            continue;  // the list's own start tag was broken
        }
        EXPECT_NE(read == nullptr, error == nullptr) << text;
    }
}

}  // namespace
