#include "timeline/xml/TrackXml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/XMLReader.h"
#include "support/Mutations.h"

namespace {

struct SReadResult {
    std::unique_ptr<CKvTrack> track;
    std::unique_ptr<CKvError> error;
};

SReadResult ReadTrack(const std::string& text) {
    SReadResult result;
    CKvXMLReader reader;
    CKvReelTable reels;
    if (!reader.Open(CKvString(text.c_str()), false)) return result;
    try {
        if (reader.NextElement()) return result;
    } catch (...) {
        return result;
    }
    result.track = KvReadTrackXml(reader, result.error, 25.0, reels);
    return result;
}

std::string Operator(int position, int duration) {
    return "    <operator>\n"
           "      <operator>\"BuiltIn.Fade\"</operator>\n"
           "      <envelope>\"linear up\"</envelope>\n"
           "      <operatorafter>\"BuiltIn.BlendForeground\"</operatorafter>\n"
           "      <envelopeafter>\"constant down\"</envelopeafter>\n"
           "      <timelineposition>\"" +
           std::to_string(position) + "\"</timelineposition>\n      <duration>\"" + std::to_string(duration) +
           "\"</duration>\n    </operator>\n";
}

std::string Write(const CKvTrack& track) {
    CKvString out;
    KvWriteTrackXml(track, out, 2);
    return out.GetText();
}

const std::string kOperatorTrack =
    "  <track>\n"
    "    <visible>\"0\"</visible>\n"
    "    <audible>\"1\"</audible>\n"
    "    <locked>\"1\"</locked>\n"
    "    <collapsed>\"1\"</collapsed>\n"
    "    <defaultoperator>\"BuiltIn.BlendForeground\"</defaultoperator>\n"
    "    <defaultenvelope>\"constant up\"</defaultenvelope>\n"
    "    <stereoeye>\"1\"</stereoeye>\n" +
    Operator(10, 5) + Operator(40, 8) + "  </track>\n";

}  // namespace

TEST(TrackXml, OperatorTrackWritesBackTheBytesItWasReadFrom) {
    auto read = ReadTrack(kOperatorTrack);
    ASSERT_TRUE(read.track);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.track->GetKind(), EKvClipKind::Operator);
    EXPECT_FALSE(read.track->IsVisible());
    EXPECT_TRUE(read.track->IsLocked());
    EXPECT_EQ(read.track->GetStereoEye(), 1);
    ASSERT_EQ(read.track->GetClipCount(), 2);
    EXPECT_EQ(read.track->GetClip(1)->GetPosition(), 40);
    EXPECT_EQ(Write(*read.track), kOperatorTrack);
}

TEST(TrackXml, ClipsReadOutOfOrderAreLaidEndToEnd) {
    auto read = ReadTrack("<track>" + Operator(40, 8) + Operator(10, 5) + "</track>");
    ASSERT_TRUE(read.track);
    ASSERT_EQ(read.track->GetClipCount(), 2);
    EXPECT_EQ(read.track->GetClip(1)->GetPosition(), 48);
    EXPECT_EQ(read.track->GetClip(1)->GetDuration(), 5);
}

TEST(TrackXml, GroupMarkersAreSingleLines) {
    EXPECT_EQ(Write(CKvTrack(EKvClipKind::GroupBegin)), "  <groupbegin></groupbegin>\n");
    EXPECT_EQ(Write(CKvTrack(EKvClipKind::GroupEnd)), "  <groupend></groupend>\n");
}

TEST(TrackXml, RefusalsNameTheReasonAndTheLine) {
    struct Case {
        std::string text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"<track>\n" + Operator(0, 5) + "<grading></grading></track>",
         "Track/clip type mismatch. Only <operator> tags are allowed in operator tracks.", 10},
        {"<track>\n<panandscan></panandscan>\n<panandscan></panandscan></track>",
         "Only one <panandscan> tag allowed in each pan & scan track.", 3},
        {"<track>\n<defaultoperator>\"BuiltIn.Wipe\"</defaultoperator>" + Operator(0, 5) + "</track>",
         "Unsupported operator: BuiltIn.Wipe", 2},
        {"<track>\n\n<defaultenvelope>\"linear up\"</defaultenvelope></track>", "Unsupported envelope: linear up", 3},
        {"<track>\n" + Operator(0, 5), "Unexpected End of File while looking for </track>", 10},
    };
    for (const auto& c : cases) {
        auto read = ReadTrack(c.text);
        EXPECT_FALSE(read.track) << c.message;
        ASSERT_TRUE(read.error) << c.message;
        ASSERT_EQ(read.error->GetChildCount(), 1u) << c.message;
        EXPECT_STREQ(read.error->GetChild(0)->GetMessage().GetText(), c.message);
        EXPECT_EQ(read.error->GetChild(0)->GetLine(), c.line) << c.message;
    }
}

TEST(TrackXml, UnknownChildIsAWarningAndTheTrackIsKept) {
    auto read = ReadTrack("<track><colour><a>1</a></colour>" + Operator(0, 5) + "</track>");
    ASSERT_TRUE(read.track);
    ASSERT_TRUE(read.error);
    ASSERT_EQ(read.error->GetChildCount(), 1u);
    EXPECT_EQ(read.error->GetChild(0)->GetSeverity(), EKvSeverity::Warning);
    EXPECT_STREQ(read.error->GetChild(0)->GetMessage().GetText(), "Unexpected tag <colour> encountered.");
    EXPECT_EQ(read.track->GetClipCount(), 1);
}

TEST(TrackXml, TrackWithoutClipsGivesNoTrackAndNoError) {
    auto read = ReadTrack("<track><visible>\"0\"</visible></track>");
    EXPECT_FALSE(read.track);
    EXPECT_FALSE(read.error);
}

TEST(TrackXml, GarbledTracksFailWithAReportNeverACrash) {
    std::mt19937 random(20261228);
    for (int i = 0; i < 2000; ++i) {
        auto read = ReadTrack(Mutated(kOperatorTrack, random, "<>/\"\n"));
        if (read.error) {
            EXPECT_GT(read.error->GetChildCount(), 0u);
        }
        if (read.track && read.track->GetClipCount() > 0) {
            EXPECT_LE(read.track->GetClipCount(), 3);
            // Whatever was read writes back as a track that reads again (one whose clips all failed is dropped).
            const std::string written = Write(*read.track);
            auto again = ReadTrack(written);
            ASSERT_TRUE(again.track) << written << (again.error ? again.error->ToText().GetText() : "");
        }
    }
}
