#include <gtest/gtest.h>

#include <string>

#include "composition/PlayheadTestSupport.h"
#include "core/XMLReader.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/ShotClip.h"

using namespace playheadtest;

namespace {

std::string Value(const char* tag, const std::string& value) {
    return std::string("<") + tag + ">\"" + value + "\"</" + tag + ">";
}
std::string Value(const char* tag, int value) {
    return Value(tag, std::to_string(value));
}

// Hand-written files of three versions over one plate (frames 1001 to 1100): shot A shows 1011 to 1020 on frames 0
// to 9 and dissolves over frames 6 to 9 into shot B, which plays 1040 down to 1031 on frames 6 to 15; a grading
// covers frames 0 to 15 and a mask frames 12 to 15. Tracks from the bottom: A, the dissolve, B, grading, mask.
class TimelineVersions : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        for (int i = 1; i <= 100; ++i) m_folder.WriteFile("plate/plate." + std::to_string(1000 + i) + ".dpx", "x");
        m_plate = m_folder.Path() + "plate/";
    }

    [[nodiscard]] std::string Shot(int position, int in, int out, const std::string& extra) const {
        return "<shot>" + Value("basefolder", m_plate) + Value("sequence", "plate.#.dpx") + Value("timebase", 1) +
               Value("startframe", in) + Value("endframe", out) + Value("timelineposition", position) + extra +
               "</shot>";
    }

    // Versions 3 and 4 wrote the handles that version 5 trims away on reading as well: A carries 4 frames of
    // head, which moves its first shown frame, and the times of its keys, on.
    [[nodiscard]] std::string Text(int version) const {
        const std::string handle = version == 5 ? "" : Value("inhandle", 4);
        const int aIn = version == 5 ? 1011 : 1007;
        const std::string dissolve = "<operator>" + Value("operator", "BuiltIn.Fade") + Value("envelope", "linear up") +
                                     Value("operatorafter", "BuiltIn.Fade") + Value("envelopeafter", "constant up") +
                                     Value("timelineposition", 6) + Value("duration", 4) + "</operator>";
        const std::string grading = "<grading>" + Value("timelineposition", 0) + Value("duration", 16) + "<keyframe>" +
                                    Value("time", 0) +
                                    "<shader><name>\"Korvex.Blur\"</name></shader></keyframe></grading>";
        CKvMaskClip mask(12, 4, MakeRef<CKvMask>());
        CKvString maskText;
        mask.WriteXml(maskText, 0);
        return "<timeline>" + Value("defaulttimebase", 1) + "<track>" +
               Shot(0, aIn, 1020, handle + (version == 5 ? "" : Value("duration", 14))) + "</track><track>" + dissolve +
               "</track><track>" + Shot(6, 1031, 1040, Value("reverse", 1)) + "</track><track>" + grading +
               "</track><track>" + maskText.Str() + "</track></timeline>";
    }

    std::unique_ptr<CKvTimeline> Read(int version) { return Read(Text(version), version); }

    std::unique_ptr<CKvTimeline> Read(const std::string& text, int version) {
        (void)NewTimeline();  // installs the player's playheads
        CKvXMLReader reader;
        if (!reader.Open(CKvString(text.c_str()), false) || reader.NextElement()) return nullptr;
        SKvTimelineReadContext context;
        context.compatibility = KvCompatibilityModeForVersion(version);
        std::unique_ptr<CKvError> error;
        auto timeline = CKvTimeline::ReadXml(reader, error, context);
        EXPECT_FALSE(error) << error->ToText().Str();
        return timeline;
    }

    // Without a display the shots ask their sources for RGB.
    [[nodiscard]] std::string Frame(int number) const {
        return m_plate + "plate." + std::to_string(number) + ".dpx::RGBOnly|*formatcs";
    }

    std::string m_plate;
};

std::string Written(const CKvTimeline& timeline) {
    CKvString out;
    timeline.WriteXml(out, 0);
    return out.Str();
}

}  // namespace

TEST_F(TimelineVersions, EveryVersionComposesTheSameFramesFromTheSameSourceFrames) {
    for (int version : {3, 4, 5}) {
        const auto older = Read(version);
        ASSERT_TRUE(older) << version;
        // Whatever version it was read as, the timeline saves in the current one; that text reads back to the same
        // bytes, and to the same frames below (the older versions' shifts are not applied twice).
        const std::string saved = Written(*older);
        const auto reread = Read(saved, 5);
        ASSERT_TRUE(reread) << version;
        EXPECT_EQ(Written(*reread), saved) << version;
        for (CKvTimeline* timeline : {older.get(), reread.get()}) {
            ASSERT_EQ(timeline->GetTrackCount(), 5);
            FakePlayer player;
            CKvPlayhead& playhead = PlayheadOf(*timeline);
            playhead.SetPlayer(&player);
            const std::string g = timeline->GetTrack(3)->GetClip(0) != nullptr
                                      ? static_cast<CKvGradingClip*>(timeline->GetTrack(3)->GetClip(0))
                                            ->GetCurrentGrading()
                                            ->GetOpName()
                                            .Str()
                                      : "";
            const std::string m = static_cast<CKvMaskClip*>(timeline->GetTrack(4)->GetClip(0))->GetMaskOpName().Str();
            // The dissolve's level is (frame - 6 + 0.5) / 4; before it its track holds "*fade 0.0", after it
            // "*fade 1.0"; B plays backwards from 1040, one frame down per frame from frame 6.
            const struct {
                std::int32_t frame;
                std::string text;
            } cases[] = {
                {3, Frame(1014) + "|?|*fade 0.0|" + g},
                {7, Frame(1018) + "|" + Frame(1039) + "|*fade! 0.375|" + g},
                {9, Frame(1020) + "|" + Frame(1037) + "|*fade! 0.875|" + g},
                {12, "?|" + Frame(1034) + "|*fade 1.0|" + g + "|" + m},
                {15, "?|" + Frame(1031) + "|*fade 1.0|" + g + "|" + m},
            };
            for (const auto& c : cases) {
                player.frame = c.frame;
                playhead.BuildRenderSetup({});
                EXPECT_EQ(playhead.GetCompositionString(false, 0, false).Str(), c.text)
                    << version << (timeline == older.get() ? " read " : " saved and read again ") << c.frame;
            }
            playhead.SetPlayer(nullptr);
        }
    }
}
