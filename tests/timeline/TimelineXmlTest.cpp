#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "core/XMLReader.h"
#include "grading/KeyframedGrading.h"
#include "media/reels/Reel.h"
#include "support/Mutations.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"

namespace {

struct SRead {
    std::unique_ptr<CKvTimeline> timeline;
    std::unique_ptr<CKvError> error;
    bool reached = false;  // the text began with an element for the timeline reader to stand on
};

SRead ReadTimeline(const std::string& text, EKvCompatibilityMode mode = EKvCompatibilityMode::Current,
                   IKvSoundFileOpener* opener = nullptr) {
    SRead result;
    CKvXMLReader reader;
    if (!reader.Open(CKvString(text.c_str()), false)) return result;
    try {
        if (reader.NextElement() || reader.IsAtEnd()) return result;
    } catch (const CKvXMLParseError&) {
        return result;
    }
    SKvTimelineReadContext context;
    context.frameRate = 24;
    context.compatibility = mode;
    context.sound.opener = opener;
    result.reached = true;
    result.timeline = CKvTimeline::ReadXml(reader, result.error, context);
    return result;
}

std::string Write(const CKvTimeline& timeline) {
    CKvString out;
    timeline.WriteXml(out, 2);
    return out.Str();
}

std::string Report(const std::unique_ptr<CKvError>& error) {
    return error ? error->ToText().Str() : "no report";
}

// Every message of a report tree, depth first.
void Messages(const CKvError& error, std::vector<std::string>& out) {
    for (std::uint32_t i = 0; i < error.GetChildCount(); ++i) {
        const CKvError* child = error.GetChild(i);
        if (child->GetChildCount() == 0) out.push_back(child->GetMessage().Str());
        Messages(*child, out);
    }
}
std::vector<std::string> Messages(const std::unique_ptr<CKvError>& error) {
    std::vector<std::string> out;
    if (error) Messages(*error, out);
    return out;
}

std::string Value(const char* tag, const std::string& value) {
    return std::string("<") + tag + ">\"" + value + "\"</" + tag + ">";
}
std::string Value(const char* tag, int value) {
    return Value(tag, std::to_string(value));
}

// A shot over frames [in, out] of the plate sequence, in the element's own terms.
std::string ShotElement(const std::string& folder, int position, int in, int out, const std::string& extra = "") {
    return "<shot>" + Value("basefolder", folder) + Value("sequence", "plate.#.dpx") + Value("timebase", 1) +
           Value("startframe", in) + Value("endframe", out) + Value("timelineposition", position) + extra + "</shot>";
}

std::string OperatorElement(int position, int duration) {
    return "<operator>" + Value("operator", "BuiltIn.Fade") + Value("envelope", "linear up") +
           Value("operatorafter", "BuiltIn.BlendForeground") + Value("envelopeafter", "constant down") +
           Value("timelineposition", position) + Value("duration", duration) + "</operator>";
}

std::string SoundTrack(const std::string& file, int position) {
    return "<track><sound>" + Value("soundfile", file) + Value("volume", "-6") + Value("timelineposition", position) +
           Value("duration", 48) + "</sound></track>";
}

// A mask clip's element as the mask model writes it.
std::string MaskElement(int position, int duration) {
    CKvMaskClip clip(position, duration, MakeRef<CKvMask>());
    CKvString out;
    clip.WriteXml(out, 0);
    return out.Str();
}

CKvString ShotTerm(const CKvTimeline& timeline, int track, int clip, int frame, bool rightEye = false) {
    auto* shot = static_cast<CKvShotClip*>(timeline.GetTrack(track)->GetClip(clip));
    CKvString term;
    shot->BuildCompositionString(term, frame, CKvString(), CKvShotClip::EMode::SourceOnly, rightEye, nullptr);
    return term;
}

/// A plate of 100 DPX frames numbered 1001 to 1100 (the reel only lists the files), and the timeline tests'
/// settings.
class TimelineXmlTest : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        for (int i = 1; i <= 100; ++i) m_folder.WriteFile("plate/plate." + std::to_string(1000 + i) + ".dpx", "x");
        m_plate = m_folder.Path() + "plate/";
    }
    [[nodiscard]] std::string Frame(int number) const { return m_plate + "plate." + std::to_string(number) + ".dpx"; }
    /// The frame's key: without a display the shots ask their sources for RGB.
    [[nodiscard]] std::string Key(int number) const { return Frame(number) + "::RGBOnly"; }

    std::string m_plate;
    TestSoundOpener m_sounds;
};

}  // namespace

TEST_F(TimelineXmlTest, AVersionFiveFileGivesItsSourceFramesTransitionsAndTrackOrder) {
    m_sounds.files["/audio/a.wav"] = 48000 * 4;
    const std::string text =
        "<timeline>" + Value("origin", 0) + Value("title", "Reel 1") + Value("stereo", 0) +
        Value("calibration", "a||b") + Value("defaulttimebase", 1) + Value("alternatetimebase", 1) + "<track>" +
        ShotElement(m_plate, 0, 1011, 1020) +
        // Reverse play: frames 1040 down to 1031.
        ShotElement(m_plate, 10, 1031, 1040, Value("reverse", 1)) +
        // A speed change: 20 source frames over 10 frames of the clip.
        ShotElement(m_plate, 20, 1051, 1070, Value("duration", 10)) + "</track>" + SoundTrack("/audio/a.wav", 0) +
        "<track>" + Value("defaultoperator", "BuiltIn.Fade") + OperatorElement(8, 4) + "</track>" + "<track><grading>" +
        Value("timelineposition", 0) + Value("duration", 30) +
        "<keyframe><time>\"0\"</time><shader><name>\"Primary\"</name><parameters><saturation>\"0.5\"</saturation>"
        "</parameters></shader></keyframe></grading></track>" +
        "<track>" + MaskElement(5, 10) + "</track>" + SoundTrack("/audio/missing.wav", 12) +
        "<unknown><deep>\"1\"</deep></unknown>" + "<playhead>" + Value("offset", 7) + Value("playing", 0) +
        "</playhead></timeline>";
    SRead read = ReadTimeline(text, EKvCompatibilityMode::Current, &m_sounds);
    ASSERT_TRUE(read.timeline) << Report(read.error);
    const CKvTimeline& timeline = *read.timeline;
    EXPECT_EQ(Messages(read.error), std::vector<std::string>{"Unexpected tag <unknown> encountered."});

    // Sound tracks above others move down: the topmost lands lowest.
    const EKvClipKind kinds[] = {EKvClipKind::Sound,    EKvClipKind::Sound,   EKvClipKind::Shot,
                                 EKvClipKind::Operator, EKvClipKind::Grading, EKvClipKind::Mask};
    ASSERT_EQ(timeline.GetTrackCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(timeline.GetTrack(i)->GetKind(), kinds[i]) << i;
    EXPECT_EQ(timeline.GetTrack(0)->GetClip(0)->GetPosition(), 12);
    EXPECT_TRUE(static_cast<CKvSoundClip*>(timeline.GetTrack(0)->GetClip(0))->IsSourceMissing());
    EXPECT_FALSE(static_cast<CKvSoundClip*>(timeline.GetTrack(1)->GetClip(0))->IsSourceMissing());
    EXPECT_EQ(timeline.GetSoundSources().sources.size(), 2u);

    const CKvTrack& shots = *timeline.GetTrack(2);
    ASSERT_EQ(shots.GetClipCount(), 3);
    const struct {
        int clip, frame, source;
    } frames[] = {{0, 0, 1011}, {0, 9, 1020}, {1, 10, 1040}, {1, 19, 1031}, {2, 20, 1051}, {2, 29, 1070}};
    for (const auto& f : frames) {
        EXPECT_EQ(static_cast<CKvShotClip*>(shots.GetClip(f.clip))->TimelineToSourceFrame(f.frame), f.source)
            << f.frame;
        EXPECT_EQ(ShotTerm(timeline, 2, f.clip, f.frame).Str(), Key(f.source)) << f.frame;
    }
    // Between its ends the speed change falls between source frames: 1051 + 19/9 is 1053 and a ninth, a blend.
    EXPECT_EQ(static_cast<CKvShotClip*>(shots.GetClip(2))->TimelineToSourceFrame(21), 1053);
    EXPECT_TRUE(ShotTerm(timeline, 2, 2, 21)
                    .StartsWith(CKvString((Key(1053) + "|" + Key(1054) + "|*fade 0.11111111111").c_str())))
        << ShotTerm(timeline, 2, 2, 21).Str();
    // The dissolve steps through the middle of each of its frames; outside it the defaults hold.
    auto* dissolve = static_cast<CKvOperatorClip*>(timeline.GetTrack(3)->GetClip(0));
    EXPECT_EQ(dissolve->BuildCompositionString(7), "*fade 0.0");
    EXPECT_EQ(dissolve->BuildCompositionString(8), "*fade! 0.125");
    EXPECT_EQ(dissolve->BuildCompositionString(11), "*fade! 0.875");
    EXPECT_EQ(dissolve->BuildCompositionString(12), "*over 0.0");
    auto* grading = static_cast<CKvGradingClip*>(timeline.GetTrack(4)->GetClip(0));
    EXPECT_TRUE(grading->BuildCompositionString(3).StartsWith("*grading"));

    EXPECT_EQ(timeline.GetTitle(), "Reel 1");
    EXPECT_EQ(timeline.GetCalibration(), (std::vector<CKvString>{"a", "b"}));
    EXPECT_EQ(timeline.GetPictureEnd(), 30);
    EXPECT_EQ(timeline.GetFullEnd(), 60);
    EXPECT_EQ(timeline.GetReelTable().GetTimeCodeScanMode(), ETimeBase::SequenceNumber);
    // The alternate time base equal to the primary one is kept as 0.
    EXPECT_EQ(timeline.GetReelTable().GetSecondaryTimeCodeScanMode(), ETimeBase::FrameIndex);
    ASSERT_EQ(timeline.GetPlayheadCount(), 1);
    EXPECT_EQ(static_cast<CKvStoredPlayhead*>(timeline.GetPlayhead(0))->GetOffset(), 7);

    // What it writes reads back into the same text, missing sound file and all.
    const std::string written = Write(timeline);
    SRead again = ReadTimeline(written, EKvCompatibilityMode::Current, &m_sounds);
    ASSERT_TRUE(again.timeline) << Report(again.error);
    EXPECT_EQ(Write(*again.timeline), written);
    EXPECT_NE(written.find("/audio/missing.wav"), std::string::npos);
}

TEST_F(TimelineXmlTest, StereoShotsServeEachEyeFromItsOwnFileAndTheFlagIsTheFilesWord) {
    for (int i = 1; i <= 100; ++i) m_folder.WriteFile("right/plate." + std::to_string(1000 + i) + ".dpx", "x");
    const std::string right = "<righteye>" + Value("basefolder", m_folder.Path() + "right/") +
                              Value("sequence", "plate.#.dpx") + Value("timebase", 1) + "</righteye>";
    const std::string text = "<timeline>" + Value("stereo", 1) + "<track>" + Value("stereoeye", 2) +
                             ShotElement(m_plate, 0, 1001, 1010, right) + "</track></timeline>";
    SRead read = ReadTimeline(text);
    ASSERT_TRUE(read.timeline) << Report(read.error);
    EXPECT_TRUE(read.timeline->IsStereo());
    EXPECT_EQ(ShotTerm(*read.timeline, 0, 0, 3).Str(), Key(1004));
    EXPECT_EQ(ShotTerm(*read.timeline, 0, 0, 3, true).Str(), (m_folder.Path() + "right/plate.1004.dpx::RGBOnly"));
    const std::string written = Write(*read.timeline);
    SRead again = ReadTimeline(written);
    ASSERT_TRUE(again.timeline);
    EXPECT_EQ(Write(*again.timeline), written);

    // A left-eye track raises the flag while reading, but the file's own "stereo" has the last word.
    const std::string mono =
        "<timeline><track>" + Value("stereoeye", 0) + ShotElement(m_plate, 0, 1001, 1010) + "</track></timeline>";
    SRead eye = ReadTimeline(mono);
    ASSERT_TRUE(eye.timeline);
    EXPECT_FALSE(eye.timeline->IsStereo());
    EXPECT_EQ(eye.timeline->GetTrack(0)->GetStereoEye(), 0);
}

TEST_F(TimelineXmlTest, OlderVersionsMoveCorrectionKeysByTheHeadRoomAndVersionThreeGradingKeysByTheHandle) {
    auto correction = MakeRef<CKvPanScan>();
    for (double time : {20.0, 40.0}) {
        correction->SetCurrentTime(time);
        correction->ToggleKeyframe();
    }
    CKvString correctionText;
    correction->WriteXml(correctionText, 0, true, nullptr);
    const std::string grading =
        "<grading><keyframe><time>\"0\"</time></keyframe><keyframe><time>\"30\"</time>"
        "</keyframe></grading>";
    const auto shotWith = [&](int inHandle, bool reverse) {
        return "<timeline><track>" +
               ShotElement(m_plate, 0, 1021, 1060,
                           Value("inhandle", inHandle) + Value("reverse", int(reverse)) + "<stereo><correction>" +
                               correctionText.Str() + "</correction></stereo>" + grading) +
               "</track></timeline>";
    };
    const auto keys = [](const CKvShotClip& shot) {
        std::vector<double> out;
        const auto& grading = shot.GetKeyframedGrading().GetKeyframes();
        for (std::uint32_t i = 0; i < grading.GetCount(); ++i) out.push_back(grading.GetAt(i)->GetTime());
        int kind = 0;
        out.push_back(shot.GetCorrection().FirstKeyframeTime(&kind));
        return out;
    };
    const auto read = [&](int inHandle, bool reverse, EKvCompatibilityMode mode) {
        SRead result = ReadTimeline(shotWith(inHandle, reverse), mode);
        EXPECT_TRUE(result.timeline) << Report(result.error);
        return result;
    };
    for (const auto& [handle, reverse] : {std::pair{0, false}, {10, false}, {0, true}, {10, true}}) {
        SRead current = read(handle, reverse, EKvCompatibilityMode::Current);
        SRead four = read(handle, reverse, EKvCompatibilityMode::Version4);
        SRead three = read(handle, reverse, EKvCompatibilityMode::Version3);
        ASSERT_TRUE(current.timeline && four.timeline && three.timeline);
        const auto& shot = *static_cast<CKvShotClip*>(current.timeline->GetTrack(0)->GetClip(0));
        // The plate starts at 1001 and the shot's in point (after its handle) is 1021 + handle, or 1060 - handle
        // backwards: the frames before it are the room the correction was keyed from, whichever way it plays.
        const double headRoom = reverse ? 59 - handle : 20 + handle;
        EXPECT_EQ(shot.GetForwardHeadRoom(), headRoom);
        EXPECT_EQ(shot.GetSourceIn(), reverse ? 1060 - handle : 1021 + handle);
        EXPECT_EQ(shot.GetSourceOut(), reverse ? 1020 : 1061);
        const std::vector<double> base = keys(shot);
        ASSERT_EQ(base.size(), 3u);
        const std::vector<double> v4 = keys(*static_cast<CKvShotClip*>(four.timeline->GetTrack(0)->GetClip(0)));
        const std::vector<double> v3 = keys(*static_cast<CKvShotClip*>(three.timeline->GetTrack(0)->GetClip(0)));
        EXPECT_EQ(v4, (std::vector<double>{base[0], base[1], base[2] - headRoom})) << handle;
        EXPECT_EQ(v3, (std::vector<double>{base[0] + handle, base[1] + handle, base[2] - headRoom})) << handle;
    }
    EXPECT_EQ(KvCompatibilityModeForVersion(5), EKvCompatibilityMode::Current);
    EXPECT_EQ(KvCompatibilityModeForVersion(4), EKvCompatibilityMode::Version4);
    EXPECT_EQ(KvCompatibilityModeForVersion(3), EKvCompatibilityMode::Version3);
    EXPECT_EQ(KvCompatibilityModeForVersion(2), EKvCompatibilityMode::Version3);
}

TEST_F(TimelineXmlTest, ColourSpaceBlocksKeepOnlyWhatChangesThePicture) {
    const auto block = [](const std::string& body) {
        return "<timeline><colorspace>" + body + "</colorspace></timeline>";
    };
    const std::string unity =
        "<bayerwb>" + Value("red", 1) + Value("green1", 1) + Value("green2", 1) + Value("blue", 1) + "</bayerwb>";
    SRead neutral = ReadTimeline(block(Value("fileformat", "ARRIRAW") + unity));
    ASSERT_TRUE(neutral.timeline) << Report(neutral.error);
    EXPECT_EQ(neutral.timeline->GetFormatCount(), 0u);

    SRead warm = ReadTimeline(block(Value("fileformat", "ARRIRAW") + "<bayerwb>" + Value("red", "0.9") + "</bayerwb>"));
    ASSERT_TRUE(warm.timeline);
    ASSERT_NE(warm.timeline->FindBayerWhiteBalance("arriraw"), nullptr);
    EXPECT_EQ(*warm.timeline->FindBayerWhiteBalance("arriraw"), (std::array<double, 4>{0.9, 1.0, 1.0, 1.0}));
    ASSERT_NE(warm.timeline->FindColorSpaceGrading("ARRIRAW"), nullptr);
    EXPECT_TRUE(warm.timeline->FindColorSpaceGrading("ARRIRAW")->IsNeutral());
    const std::string written = Write(*warm.timeline);
    EXPECT_NE(written.find("<red>\"0.9\"</red>"), std::string::npos);
    SRead again = ReadTimeline(written);
    ASSERT_TRUE(again.timeline);
    EXPECT_EQ(Write(*again.timeline), written);

    const struct {
        std::string body;
        const char* message;
    } refused[] = {
        {unity, "Incomplete <colorspace> definition"},
        {Value("fileformat", "DPX") + Value("fileformat", "EXR"),
         "Duplicate <fileformat> tag in color space definition"},
        {Value("fileformat", "DPX") + "<shader><name>\"A\"</name></shader><shader><name>\"B\"</name></shader>",
         "Duplicate <shader> tag in color space definition"},
    };
    for (const auto& r : refused) {
        SRead result = ReadTimeline(block(r.body));
        EXPECT_FALSE(result.timeline) << r.message;
        EXPECT_EQ(Messages(result.error), std::vector<std::string>{r.message});
    }
}

TEST_F(TimelineXmlTest, EmptyElementsAndTracksWithoutClipsGiveNothing) {
    SRead empty = ReadTimeline("<timeline></timeline>");
    EXPECT_FALSE(empty.timeline);
    EXPECT_FALSE(empty.error);

    SRead flagsOnly = ReadTimeline("<timeline>" + Value("origin", 500) + "<track>" + Value("visible", 0) +
                                   "</track><groupbegin></groupbegin><groupend></groupend></timeline>");
    ASSERT_TRUE(flagsOnly.timeline);
    EXPECT_FALSE(flagsOnly.error);  // nothing to say: the report is dropped
    ASSERT_EQ(flagsOnly.timeline->GetTrackCount(), 2);
    EXPECT_EQ(flagsOnly.timeline->GetTrack(0)->GetKind(), EKvClipKind::GroupBegin);
    EXPECT_EQ(flagsOnly.timeline->GetOrigin(), 500);
    EXPECT_EQ(flagsOnly.timeline->GetFullStart(), 500);

    // Without tracks no origin is written, and reading keeps the constructor's.
    CKvTimeline bare(24);
    ASSERT_TRUE(bare.SetOrigin(86400));
    const std::string written = Write(bare);
    EXPECT_EQ(written.find("<origin>"), std::string::npos);
    SRead back = ReadTimeline(written);
    ASSERT_TRUE(back.timeline);
    EXPECT_EQ(back.timeline->GetOrigin(), 0);
}

TEST_F(TimelineXmlTest, OlderLayerElementsBecomeAShotTrackAndAGradingTrack) {
    const std::string entry = "<sequence>" + Value("name", m_plate + "plate.%04d.dpx") + Value("startframe", 1001) +
                              Value("endframe", 1011) +
                              "<gradingpreset><name>\"Day\"</name><modified>\"1\"</modified></gradingpreset>"
                              "<shader><name>\"Primary\"</name><opacity>\"0.5\"</opacity></shader>"
                              "<stray>\"x\"</stray></sequence>";
    const std::string plain = "<sequence>" + Value("name", m_plate + "plate.#.dpx") + Value("startframe", 1050) +
                              Value("endframe", 1055) + "</sequence>";
    // Frame numbers are sequence numbers under this time base.
    SRead read =
        ReadTimeline("<timeline>" + Value("defaulttimebase", 1) + "<layer>" + entry + plain + "</layer></timeline>");
    ASSERT_TRUE(read.timeline) << Report(read.error);
    EXPECT_EQ(Messages(read.error), std::vector<std::string>{"Unexpected tag <stray> encountered."});
    ASSERT_EQ(read.timeline->GetTrackCount(), 2);
    const CKvTrack& shots = *read.timeline->GetTrack(0);
    ASSERT_EQ(shots.GetClipCount(), 2);
    // The out frame is exclusive in this element: 1001 to 1010, then 1050 to 1054.
    EXPECT_EQ(shots.GetClip(0)->GetDuration(), 10);
    EXPECT_EQ(shots.GetClip(1)->GetPosition(), 10);
    EXPECT_EQ(ShotTerm(*read.timeline, 0, 1, 10).Str(), Key(1050));
    const CKvTrack& gradings = *read.timeline->GetTrack(1);
    ASSERT_EQ(gradings.GetClipCount(), 1);
    EXPECT_EQ(gradings.GetClip(0)->GetDuration(), 10);
    EXPECT_EQ(static_cast<CKvGradingClip*>(gradings.GetClip(0))->GetKeyframedGrading().GetName(), "Day");

    const struct {
        std::string entry;
        std::string message;
    } refused[] = {
        {"<sequence>" + Value("startframe", 1) + "</sequence>", "Encountered a <layer> tag without a <name> tag."},
        {"<sequence>" + Value("name", " ") + "</sequence>", "Empty file name specified in <name>"},
        {"<sequence><name><a>\"1\"</a></name></sequence>", "Unexpected subhierarchy using <a>"},
        {"<sequence>" + Value("name", "/nowhere/x.dpx") + "</sequence>",
         "The sequence /nowhere/x.dpx could not be loaded."},
    };
    for (const auto& r : refused) {
        SRead result = ReadTimeline("<timeline><layer>" + r.entry + "</layer></timeline>");
        EXPECT_FALSE(result.timeline) << r.message;
        EXPECT_EQ(Messages(result.error), std::vector<std::string>{r.message});
    }
}

TEST_F(TimelineXmlTest, AGlobalLutOrAShotLutInTheShortFormGradesThePicture) {
    const std::string lut = "<keyframe>" + Value("time", 0) + Value("tween", 0) + "<base>" + Value("visible", 1) +
                            "<sublayer0>" + Value("opacity", 1) + "<parameters>" + Value("BaseLUT", "/luts/show.cube") +
                            "</parameters></sublayer0></base></keyframe>";
    const std::string text =
        "<timeline>" + Value("title", "Command Line") + "<track>" +
        ShotElement(m_plate, 0, 1001, 1010, "<grading>" + Value("name", "shot") + lut + "</grading>") +
        ShotElement(m_plate, 10, 1011, 1030) + "</track><playhead>" + Value("playing", 1) + Value("offset", 0) +
        "</playhead><globalgrading>" + Value("name", "") + lut + "</globalgrading></timeline>";
    SRead read = ReadTimeline(text);
    ASSERT_TRUE(read.timeline) << Report(read.error);
    EXPECT_FALSE(read.error);
    const CKvTimeline& timeline = *read.timeline;
    const auto lutOf = [](const CKvKeyframedGrading& grading) -> std::string {
        const CKvGrading* current = grading.GetCurrentGrading();
        if (!current || current->GetLayerCount() != 1) return "no single layer";
        const CKvGradingLayer& layer = *current->FindLayer(0);
        const CKvProperty* file = layer.Find("LUT");
        return layer.GetShaderId().Str() + " " + (file ? file->GetString().Str() : "without a file");
    };
    // The shot's own LUT.
    const auto& shot = *static_cast<CKvShotClip*>(timeline.GetTrack(0)->GetClip(0));
    EXPECT_EQ(lutOf(shot.GetKeyframedGrading()), "LUT /luts/show.cube");
    EXPECT_FALSE(shot.GetKeyframedGrading().GetCurrentGrading()->IsNeutral());
    // The timeline's: a grading track over the whole picture.
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    const CKvTrack& global = *timeline.GetTrack(1);
    ASSERT_EQ(global.GetKind(), EKvClipKind::Grading);
    ASSERT_EQ(global.GetClipCount(), 1);
    auto& clip = *static_cast<CKvGradingClip*>(global.GetClip(0));
    EXPECT_EQ(clip.GetPosition(), 0);
    EXPECT_EQ(clip.GetDuration(), 30);
    EXPECT_EQ(lutOf(clip.GetKeyframedGrading()), "LUT /luts/show.cube");
    EXPECT_TRUE(clip.BuildCompositionString(29).StartsWith("*grading"));
    EXPECT_TRUE(static_cast<CKvStoredPlayhead*>(timeline.GetPlayhead(0))->IsPlaying());

    // Saved, the LUTs stand as ordinary layers that read back the same.
    const std::string written = Write(timeline);
    EXPECT_EQ(written.find("globalgrading"), std::string::npos);
    SRead again = ReadTimeline(written);
    ASSERT_TRUE(again.timeline) << Report(again.error);
    EXPECT_EQ(Write(*again.timeline), written);
    EXPECT_EQ(lutOf(static_cast<CKvGradingClip*>(again.timeline->GetTrack(1)->GetClip(0))->GetKeyframedGrading()),
              "LUT /luts/show.cube");
}

TEST_F(TimelineXmlTest, MissingMediaOpensAndSavesAgainWithNothingLost) {
    const std::string text = "<timeline>" + Value("defaulttimebase", 1) + "<track>" +
                             ShotElement("/gone/", 0, 1001, 1024, Value("originalname", "A001")) +
                             ShotElement(m_plate, 24, 1001, 1010) + "</track></timeline>";
    SRead read = ReadTimeline(text);
    ASSERT_TRUE(read.timeline) << Report(read.error);
    const CKvTrack& shots = *read.timeline->GetTrack(0);
    ASSERT_EQ(shots.GetClipCount(), 2);
    EXPECT_TRUE(static_cast<CKvShotClip*>(shots.GetClip(0))->GetReel()->IsPlaceholder());
    EXPECT_EQ(shots.GetClip(0)->GetDuration(), 24);
    EXPECT_EQ(shots.GetClip(1)->GetPosition(), 24);
    const std::string written = Write(*read.timeline);
    EXPECT_NE(written.find("<basefolder>\"/gone/\"</basefolder>"), std::string::npos);
    EXPECT_NE(written.find("<originalname>\"A001\"</originalname>"), std::string::npos);
    SRead again = ReadTimeline(written);
    ASSERT_TRUE(again.timeline) << Report(again.error);
    EXPECT_EQ(Write(*again.timeline), written);
}

TEST_F(TimelineXmlTest, TruncatedOrGarbledFilesGiveAnErrorWithItsLineAndNeverACrash) {
    m_sounds.files["/audio/a.wav"] = 48000 * 4;
    CKvTimeline source(24);
    std::string text;
    {
        SRead read = ReadTimeline(
            "<timeline>" + Value("defaulttimebase", 1) + "<track>" + ShotElement(m_plate, 0, 1011, 1020) +
                ShotElement(m_plate, 10, 1031, 1040, Value("reverse", 1)) + "</track>" + SoundTrack("/audio/a.wav", 0) +
                "<track>" + OperatorElement(8, 4) + "</track>" + "<colorspace>" + Value("fileformat", "DPX") +
                "<bayerwb>" + Value("red", "0.9") + "</bayerwb></colorspace></timeline>",
            EKvCompatibilityMode::Current, &m_sounds);
        ASSERT_TRUE(read.timeline) << Report(read.error);
        text = Write(*read.timeline);
    }
    // Cut anywhere inside the element: no timeline, and an error that says where the text ended.
    const std::size_t lines = std::count(text.begin(), text.end(), '\n');
    for (std::size_t cut = 20; cut < text.size() - 2; cut += 97) {
        SRead read = ReadTimeline(text.substr(0, cut), EKvCompatibilityMode::Current, &m_sounds);
        EXPECT_FALSE(read.timeline) << cut;
        ASSERT_TRUE(read.error) << cut;
        std::int32_t deepest = 0;
        std::function<void(const CKvError&)> walk = [&](const CKvError& error) {
            deepest = std::max(deepest, error.GetLine());
            for (std::uint32_t i = 0; i < error.GetChildCount(); ++i) walk(*error.GetChild(i));
        };
        walk(*read.error);
        EXPECT_GT(deepest, 0) << cut;
        EXPECT_LE(deepest, static_cast<std::int32_t>(lines) + 1) << cut;
    }
    // Cut just before its end tag: the XML reader names the tag it was looking for, on the last line.
    const std::string unfinished = text.substr(0, text.rfind("  </timeline>"));
    SRead open = ReadTimeline(unfinished, EKvCompatibilityMode::Current, &m_sounds);
    EXPECT_FALSE(open.timeline);
    ASSERT_TRUE(open.error);
    ASSERT_EQ(open.error->GetChildCount(), 1u);
    // (The one key has two default texts that differ in case; whichever is translated first stands.)
    EXPECT_TRUE(
        open.error->GetChild(0)->GetMessage().EqualsNoCase("Unexpected end of file while looking for </timeline>"))
        << open.error->GetChild(0)->GetMessage().Str();
    EXPECT_EQ(open.error->GetChild(0)->GetLine(), static_cast<std::int32_t>(lines));
    // Garbled bytes: whatever comes back is a timeline that writes, or a report.
    std::mt19937 random(0x7A11);
    for (int round = 0; round < 400; ++round) {
        SRead read = ReadTimeline(Mutated(text, random, "<>/\"\n01-"), EKvCompatibilityMode::Current, &m_sounds);
        if (read.timeline) {
            (void)Write(*read.timeline);
        } else if (read.reached) {
            EXPECT_TRUE(read.error) << round;
        }
    }
}

TEST_F(TimelineXmlTest, TakesAreNumberedFromTheEarliestAndUncircledOnesCutFromEveryTrack) {
    SRead read =
        ReadTimeline("<timeline>" + Value("defaulttimebase", 1) + "<track>" + ShotElement(m_plate, 0, 1001, 1100) +
                     "</track><track>" + OperatorElement(0, 100) + "</track></timeline>");
    ASSERT_TRUE(read.timeline) << Report(read.error);
    CKvTimeline& timeline = *read.timeline;
    auto& shot = static_cast<CKvShotClip&>(*timeline.GetTrack(0)->GetClip(0));
    CKvReel* reel = shot.GetReel()->GetAsset()->GetReel();
    ASSERT_NE(reel, nullptr);
    ASSERT_EQ(reel->GetSequenceCount(), 100u);
    // Three takes: from 1001, 1031 and 1061; the first and the last circled.
    ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(30)));
    ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(60)));
    for (std::uint32_t entry : {0u, 60u}) {
        CKvReelSequence* start = reel->GetSequence(entry);
        reel->SetMetadataValue(start, "Frame" + CKvString::FromInt(start->GetFrameNumber()) + ".CircleTake")
            ->SetBool(true);
    }
    const auto takeOf = [&](std::uint32_t entry) -> std::string {
        CKvReelSequence* start = reel->GetSequence(entry);
        const CKvProperty* take =
            reel->GetMetadataValue(start, "Frame" + CKvString::FromInt(start->GetFrameNumber()) + ".TakeUID");
        return take ? take->GetString().Str() : "none";
    };

    timeline.CollectTakeProperties(false);
    EXPECT_EQ(takeOf(0), "1");
    EXPECT_EQ(takeOf(30), "2");
    EXPECT_EQ(takeOf(60), "3");
    EXPECT_EQ(timeline.GetFullEnd(), 100);

    timeline.CollectTakeProperties(true);
    EXPECT_EQ(takeOf(30), "2");  // the cut take keeps its number
    const CKvTrack& shots = *timeline.GetTrack(0);
    ASSERT_EQ(shots.GetClipCount(), 2);
    EXPECT_EQ(shots.GetEndFrame(), 70);
    EXPECT_EQ(ShotTerm(timeline, 0, 0, 29).Str(), Key(1030));
    EXPECT_EQ(ShotTerm(timeline, 0, 1, 30).Str(), Key(1061));
    EXPECT_EQ(timeline.GetTrack(1)->GetClipCount(), 2);  // every track loses the take's frames
    EXPECT_EQ(timeline.GetTrack(1)->GetEndFrame(), 70);
}

// A shot that shows only part of its reel loses the frames of the uncircled takes that it shows, and nothing else:
// neither a circled take nor the shot that follows on the track. Takes from 1001, 1031 and 1061.
TEST_F(TimelineXmlTest, UncircledTakesAreCutWhereATrimmedShotShowsThem) {
    struct SShown {
        int clip, frame, number;
    };
    const struct {
        std::vector<std::uint32_t> circled;  // the entries that start a circled take
        bool reverse;                        // the first shot plays 1090 down to 1021
        int clips, end;
        std::vector<SShown> shown;
    } cases[] = {
        {{0, 60},
         false,
         3,
         55,
         {{0, 5, 1021}, {0, 14, 1030}, {1, 15, 1061}, {1, 44, 1090}, {2, 45, 1001}, {2, 54, 1010}}},
        {{0}, false, 2, 25, {{0, 5, 1021}, {0, 14, 1030}, {1, 15, 1001}, {1, 24, 1010}}},
        // Backwards the latest take comes first, and each piece left keeps its frames in the order they played.
        {{0, 60},
         true,
         3,
         55,
         {{0, 5, 1090}, {0, 34, 1061}, {1, 35, 1030}, {1, 44, 1021}, {2, 45, 1001}, {2, 54, 1010}}},
        {{0}, true, 2, 25, {{0, 5, 1030}, {0, 14, 1021}, {1, 15, 1001}, {1, 24, 1010}}},
    };
    for (const auto& c : cases) {
        SRead read = ReadTimeline("<timeline>" + Value("defaulttimebase", 1) + "<track>" +
                                  ShotElement(m_plate, 5, 1021, 1090, Value("reverse", int(c.reverse))) +
                                  ShotElement(m_plate, 75, 1001, 1010) + "</track></timeline>");
        ASSERT_TRUE(read.timeline) << Report(read.error);
        CKvTimeline& timeline = *read.timeline;
        CKvReel* reel = static_cast<CKvShotClip&>(*timeline.GetTrack(0)->GetClip(0)).GetReel()->GetAsset()->GetReel();
        ASSERT_NE(reel, nullptr);
        ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(30)));
        ASSERT_TRUE(reel->AddKeyframe(reel->GetSequence(60)));
        for (std::uint32_t entry : {0u, 30u, 60u}) {
            CKvReelSequence* start = reel->GetSequence(entry);
            reel->SetMetadataValue(start, "Frame" + CKvString::FromInt(start->GetFrameNumber()) + ".CircleTake")
                ->SetBool(std::find(c.circled.begin(), c.circled.end(), entry) != c.circled.end());
        }
        timeline.CollectTakeProperties(true);
        const CKvTrack& shots = *timeline.GetTrack(0);
        ASSERT_EQ(shots.GetClipCount(), c.clips) << c.circled.size();
        EXPECT_EQ(shots.GetEndFrame(), c.end) << c.circled.size();
        for (const auto& [clip, frame, number] : c.shown)
            EXPECT_EQ(ShotTerm(timeline, 0, clip, frame).Str(), Key(number))
                << c.circled.size() << " circled, reversed " << c.reverse << ", frame " << frame;
    }
}

TEST_F(TimelineXmlTest, RandomEditsKeepTracksOrderedAndLeaveASharedCopyAsItWasSaved) {
    m_sounds.files["/audio/a.wav"] = 48000 * 20;
    const std::string grading = "<grading><keyframe>" + Value("time", 0) +
                                "<shader><name>\"Primary\"</name><parameters><saturation>\"0.8\"</saturation>"
                                "</parameters></shader></keyframe></grading>";
    std::string text = "<timeline>" + Value("defaulttimebase", 1) + "<track>";
    for (int i = 0; i < 12; ++i) text += ShotElement(m_plate, i * 10, 1001 + i * 5, 1010 + i * 5, grading);
    text += "</track>" + SoundTrack("/audio/a.wav", 0) + "<track>" + OperatorElement(8, 4) + OperatorElement(40, 6) +
            "</track><track>" + MaskElement(0, 30) + "</track></timeline>";
    SRead read = ReadTimeline(text, EKvCompatibilityMode::Current, &m_sounds);
    ASSERT_TRUE(read.timeline) << Report(read.error);
    CKvTimeline& timeline = *read.timeline;
    const std::string saved = Write(timeline);
    // What the undo history keeps of a timeline: a copy sharing every clip's data until one side changes it.
    const auto snapshot = CKvTimeline::CopyConstruct(timeline, true, true, 0);

    std::mt19937 random(0x5EED);
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    for (int step = 0; step < 300; ++step) {
        CKvTrack& track = *timeline.GetTrack(pick(timeline.GetTrackCount()));
        CKvClip* clip = track.GetClip(pick(std::max(track.GetClipCount(), 1)));
        const int kind = clip ? pick(9) : 8;
        switch (kind) {
            case 0:
                clip->MoveTo(clip->GetPosition() + pick(41) - 20);
                break;
            case 1:
                clip->SetDuration(clip->GetDuration() + pick(9) - 4);
                break;
            case 2:
                clip->SetDurationFromEnd(clip->GetDuration() + pick(9) - 4);
                break;
            case 3:
                track.InsertClip(pick(timeline.GetFullEnd() + 20), clip->Clone(pick(2) == 0));
                break;
            case 4:
                if (track.GetClipCount() > 1) (void)track.RemoveClip(clip);
                break;
            case 5:
                if (clip->GetKind() == EKvClipKind::Shot) {
                    auto& shot = static_cast<CKvShotClip&>(*clip);
                    (void)shot.GetEditableData();  // what an editor does before it changes a clip's grading
                    shot.GetKeyframedGrading().GetCurrentGrading()->GetLayer(0)->SetNumber(
                        "saturation", pick(100) / 100.0, CKvString());
                    shot.SetMirrorV(pick(2) == 0);
                }
                break;
            case 6:
                // A start typed on the Clip tab: past other clips along the track, or back before them.
                track.MoveClip(clip->GetPosition() + pick(81) - 40, clip);
                break;
            case 7:
                if (auto* media = dynamic_cast<CKvMediaClip*>(clip)) {
                    if (pick(2) == 0)
                        media->SetSourceIn(media->GetSourceIn() + pick(9) - 4);
                    else
                        media->SetSourceOut(media->GetSourceOut() + pick(9) - 4);
                }
                break;
            default:
                timeline.RemoveRange(pick(std::max(timeline.GetFullEnd(), 1)), 1 + pick(6));
                if (pick(8) == 0) (void)timeline.SetOrigin(timeline.GetOrigin() + pick(21) - 10);
                break;
        }
        // After every edit: each track in position order without overlaps, numbered, with its true extent.
        for (std::int32_t t = 0; t < timeline.GetTrackCount(); ++t) {
            const CKvTrack& checked = *timeline.GetTrack(t);
            for (std::int32_t c = 0; c < checked.GetClipCount(); ++c) {
                ASSERT_EQ(checked.GetClip(c)->GetEditNumber(), c + 1) << step;
                ASSERT_GE(checked.GetClip(c)->GetDuration(), 1) << step;
                if (c > 0) {
                    ASSERT_GE(checked.GetClip(c)->GetPosition(), checked.GetClip(c - 1)->GetEnd()) << step;
                }
            }
            if (checked.GetClipCount() == 0) continue;
            ASSERT_EQ(checked.GetFirstFrame(), checked.GetClip(0)->GetPosition()) << step;
            ASSERT_EQ(checked.GetEndFrame(), checked.GetClip(checked.GetClipCount() - 1)->GetEnd()) << step;
            ASSERT_LE(timeline.GetFullStart(), checked.GetFirstFrame()) << step;
            ASSERT_GE(timeline.GetFullEnd(), checked.GetEndFrame()) << step;
        }
    }
    // The shared copy still writes what was saved, and the edited timeline saves, loads and saves the same.
    EXPECT_EQ(Write(*snapshot), saved);
    const std::string edited = Write(timeline);
    EXPECT_NE(edited, saved);
    SRead again = ReadTimeline(edited, EKvCompatibilityMode::Current, &m_sounds);
    ASSERT_TRUE(again.timeline) << Report(again.error);
    EXPECT_EQ(Write(*again.timeline), edited);
}

TEST_F(TimelineXmlTest, AClipOrTrackThatFailsInsideItsElementLosesNothingAfterIt) {
    const std::string wipe = "<operator>" + Value("operator", "BuiltIn.Wipe") + Value("envelope", "linear up") +
                             Value("operatorafter", "BuiltIn.Fade") + Value("timelineposition", 0) +
                             Value("duration", 5) + "</operator>";
    SRead read =
        ReadTimeline("<timeline><track>" + wipe + OperatorElement(10, 5) + "</track><track>" +
                     Value("defaultoperator", "BuiltIn.Wipe") + Value("visible", 0) + OperatorElement(0, 5) +
                     "</track><track>" + OperatorElement(20, 6) + "</track>" + Value("title", "after") + "</timeline>");
    ASSERT_TRUE(read.timeline) << Report(read.error);
    EXPECT_EQ(Messages(read.error),
              (std::vector<std::string>{"Unsupported operator: BuiltIn.Wipe", "Unsupported operator: BuiltIn.Wipe"}));
    EXPECT_STREQ(read.timeline->GetTitle().GetText(), "after");
    ASSERT_EQ(read.timeline->GetTrackCount(), 2);
    ASSERT_EQ(read.timeline->GetTrack(0)->GetClipCount(), 1);
    EXPECT_EQ(read.timeline->GetTrack(0)->GetClip(0)->GetPosition(), 10);
    ASSERT_EQ(read.timeline->GetTrack(1)->GetClipCount(), 1);
    EXPECT_EQ(read.timeline->GetTrack(1)->GetClip(0)->GetPosition(), 20);
}

TEST_F(TimelineXmlTest, ShotsSavedInsideTheProjectFolderOpenAgainFromItWhereverTheProgramRuns) {
    CKvEnvironment& environment = CKvEnvironment::Instance();
    environment.SetProjectPath(CKvString(m_folder.Path().c_str()));
    const struct SReset {
        ~SReset() { CKvEnvironment::Instance().SetProjectPath(CKvString()); }
    } reset;
    SRead read = ReadTimeline("<timeline><track>" + ShotElement(m_plate, 0, 1001, 1010) + "</track></timeline>");
    ASSERT_TRUE(read.timeline) << Report(read.error);
    const std::string written = Write(*read.timeline);
    environment.SetProjectPath(CKvString());
    EXPECT_NE(written.find("<basefolder>\"./plate/\"</basefolder>"), std::string::npos) << written;

    SRead again = ReadTimeline(written);
    ASSERT_TRUE(again.timeline) << Report(again.error);
    const auto* shot = static_cast<CKvShotClip*>(again.timeline->GetTrack(0)->GetClip(0));
    EXPECT_FALSE(shot->GetReel()->IsPlaceholder());
    EXPECT_EQ(ShotTerm(*again.timeline, 0, 0, 0).Str(), ShotTerm(*read.timeline, 0, 0, 0).Str());
}

TEST_F(TimelineXmlTest, AShotOfItsOwnTimeBaseLoadsItsReelsKeyframeGroupsInThatOrder) {
    // Timebase 1 counts by sequence number: the scanned reel keys its groups in frame order as the shot is read.
    SRead read = ReadTimeline("<timeline><track>" + ShotElement(m_plate, 0, 1001, 1010) + "</track></timeline>");
    ASSERT_TRUE(read.timeline) << Report(read.error);
    const auto* shot = static_cast<CKvShotClip*>(read.timeline->GetTrack(0)->GetClip(0));
    CKvReel* scanned = shot->GetReel()->GetAsset()->GetReel();
    ASSERT_NE(scanned, nullptr);
    EXPECT_EQ(scanned->GetGrading().GetKeyframes().GetCount(), 1u);
    EXPECT_EQ(shot->GetReelGrading(5), scanned->GetGrading().GetKeyframes().GetAt(0));
}

TEST_F(TimelineXmlTest, AMissingFrameModeAboveOneCountsAsOne) {
    const struct {
        const char* text;
        std::int32_t mode;
    } cases[] = {{"0", 0}, {"1", 1}, {"7", 1}, {"2147483648", 1}, {"4294967295", 1}};
    for (const auto& [text, mode] : cases) {
        SRead read =
            ReadTimeline("<timeline><track>" + ShotElement(m_plate, 0, 1001, 1010, Value("missingframemode", text)) +
                         "</track></timeline>");
        ASSERT_TRUE(read.timeline) << Report(read.error);
        const auto* shot = static_cast<CKvShotClip*>(read.timeline->GetTrack(0)->GetClip(0));
        EXPECT_EQ(shot->GetReel()->GetAsset()->GetMissingFrameMode(), mode) << text;
    }
}
