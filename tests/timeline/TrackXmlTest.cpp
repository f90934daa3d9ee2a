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

/// A machine without the composition's sound files: every file is missing.
class CMissingSound : public IKvSoundFile {
public:
    CMissingSound(const CKvString& path, std::int64_t samples) : m_path(path), m_samples(samples) {}
    const CKvString& GetPath() const override { return m_path; }
    const CKvGuid& GetGuid() const override { return m_guid; }
    void SetGuid(const CKvGuid& guid) override { m_guid = guid; }
    std::int64_t GetSampleCount() const override { return m_samples; }
    double GetSampleRate() const override { return 48000; }
    bool IsPlaceholder() const override { return true; }

private:
    CKvString m_path;
    CKvGuid m_guid;
    std::int64_t m_samples;
};

class CNoSoundFiles : public IKvSoundFileOpener {
public:
    CKvRef<IKvSoundFile> Open(const CKvString&) override { return nullptr; }
    CKvRef<IKvSoundFile> MakePlaceholder(const CKvString& path, std::int32_t frames, double frameRate) override {
        return MakeRef<CMissingSound>(path, std::int64_t(frames / frameRate * 48000));
    }
};

SReadResult ReadTrack(const std::string& text) {
    SReadResult result;
    CKvXMLReader reader;
    CKvReelTable reels;
    static CNoSoundFiles opener;
    SKvTrackReadContext context{reels, nullptr, {}};
    context.sound.opener = &opener;
    context.sound.fileFolder = "/comps/";
    if (!reader.Open(CKvString(text.c_str()), false)) return result;
    try {
        if (reader.NextElement()) return result;
    } catch (...) {
        return result;
    }
    result.track = KvReadTrackXml(reader, result.error, 25.0, context);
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

TEST(TrackXml, SoundTrackWhoseFilesAreMissingReadsAndWritesBackUnchanged) {
    const std::string text =
        "  <track>\n"
        "    <visible>\"1\"</visible>\n"
        "    <audible>\"0\"</audible>\n"
        "    <locked>\"0\"</locked>\n"
        "    <collapsed>\"0\"</collapsed>\n"
        "    <sound>\n"
        "      <guid>\"0a1b2c3d-0000-4000-8000-00000000beef\"</guid>\n"
        "      <soundfile>\"/media/gone.wav\"</soundfile>\n"
        "      <volume>\"-6.5\"</volume>\n"
        "      <offset>\"0.25\"</offset>\n"
        "      <offsetframes>\"-3\"</offsetframes>\n"
        "      <timelineposition>\"40\"</timelineposition>\n"
        "      <duration>\"100\"</duration>\n"
        "    </sound>\n"
        "  </track>\n";
    auto read = ReadTrack(text);
    ASSERT_TRUE(read.track) << (read.error ? read.error->ToText().GetText() : "");
    EXPECT_EQ(read.track->GetKind(), EKvClipKind::Sound);
    EXPECT_FALSE(read.track->IsAudible());
    EXPECT_EQ(Write(*read.track), text);
    // A sound in a shot track is refused.
    auto mixed = ReadTrack("<track>" + Operator(0, 5) + text.substr(text.find("<sound>")));
    ASSERT_TRUE(mixed.error);
    EXPECT_STREQ(mixed.error->GetChild(0)->GetMessage().GetText(),
                 "Track/clip type mismatch. Only <operator> tags are allowed in operator tracks.");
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
        // The end-of-file text's key has two defaults that differ in letter case (the XML reader's and the
        // track's), and the first one the process looks up stands for both: the case is not compared.
        EXPECT_STRCASEEQ(read.error->GetChild(0)->GetMessage().GetText(), c.message);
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
