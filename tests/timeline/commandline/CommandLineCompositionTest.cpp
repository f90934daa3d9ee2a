#include "timeline/commandline/CommandLineComposition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/Environment.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "formats/DpxHeader.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/commandline/CommandLineTestSupport.h"

using namespace cmdtest;

namespace {

struct SBuilt {
    bool ok = false;
    CKvString text;
    std::unique_ptr<CKvError> error;
    std::unique_ptr<SLoadedComposition> loaded;
};

class CommandLine : public ::testing::Test {
protected:
    CommandLine() {
        folder.WriteSequence("a", 1001, 1010, 4);
        folder.WriteSequence("b", 1, 5, 4);
        folder.WriteFile("x.cube", "LUT_3D_SIZE 2\n");
        folder.WriteFile("clip.mov");
        folder.WriteFile("fast.mov");
        folder.WriteFile("tone.wav");
        media.movies["clip.mov"] = {48, 25.0};
        media.movies["fast.mov"] = {100, 60.0};
        media.sounds["tone.wav"] = {48000, 48000};  // one second
    }

    SBuilt Build(const std::vector<std::string>& arguments, bool stereo = false) {
        std::vector<CKvString> list{CKvString("Tintara")};
        for (const std::string& argument : arguments) list.emplace_back(argument.c_str());
        SBuilt built;
        built.ok = builder.BuildComposition(list, built.text, built.error, stereo);
        if (built.ok) built.loaded = LoadComposition(built.text, media);
        return built;
    }

    /// The shots of a track as (position, duration, source in, source out).
    static std::vector<std::vector<int>> ShotsOf(const CKvTrack& track) {
        std::vector<std::vector<int>> shots;
        for (int i = 0; i < track.GetClipCount(); ++i) {
            const auto* shot = dynamic_cast<const CKvShotClip*>(track.GetClip(i));
            if (shot)
                shots.push_back({shot->GetPosition(), shot->GetDuration(), shot->GetSourceIn(), shot->GetSourceOut()});
        }
        return shots;
    }

    CCurrentFolder folder;
    CFakeMedia media;
    CKvCommandLineComposition builder{&media};
};

// The shader and file of a grading's single layer.
std::string LutOf(const CKvKeyframedGrading& grading) {
    const CKvGrading* current = grading.GetCurrentGrading();
    if (!current || current->GetLayerCount() != 1) return "no single layer";
    const CKvGradingLayer& layer = *current->FindLayer(0);
    const CKvProperty* file = layer.Find("LUT");
    return layer.GetShaderId().Str() + " " + (file ? file->GetString().Str() : "without a file");
}

using ShotList = std::vector<std::vector<int>>;

TEST_F(CommandLine, LoadsAsTimelinesOfShots) {
    const struct {
        std::vector<std::string> arguments;
        double frameRate;
        std::vector<ShotList> tracks;  // of the first timeline
    } cases[] = {
        // One frame names its whole sequence, numbered from 1001.
        {{"a.1005.dpx"}, 24, {{{0, 10, 1001, 1011}}}},
        {{"a.####.dpx"}, 24, {{{0, 10, 1001, 1011}}}},
        {{"a.%04d.dpx"}, 24, {{{0, 10, 1001, 1011}}}},
        {{"a.????.dpx"}, 24, {{{0, 10, 1001, 1011}}}},
        // A range before or after its source; one backwards; one past the end clamps.
        {{"a.1001.dpx", "1003-1005"}, 24, {{{0, 3, 1003, 1006}}}},
        {{"1003-1005", "a.1001.dpx"}, 24, {{{0, 3, 1003, 1006}}}},
        {{"a.1001.dpx", "1005-1003"}, 24, {{{0, 3, 1005, 1002}}}},
        {{"a.1001.dpx", "2000-3000"}, 24, {{{0, 1, 1010, 1011}}}},
        {{"-f", "25", "a.1001.dpx"}, 25, {{{0, 10, 1001, 1011}}}},
        {{"-f30", "a.1001.dpx"}, 30, {{{0, 10, 1001, 1011}}}},
        {{"-f", "0.5", "a.1001.dpx"}, 1, {{{0, 10, 1001, 1011}}}},
        // A movie's rate becomes the composition's, unless "-f" came first or it is above 30.
        {{"clip.mov"}, 25, {{{0, 48, 0, 48}}}},
        {{"-f", "24", "clip.mov"}, 24, {{{0, 48, 0, 48}}}},
        {{"fast.mov"}, 24, {{{0, 100, 0, 100}}}},
        // Groups: shots follow each other on a track; each track starts at 0.
        {{"Q[", "a.1001.dpx", "]Q", "Q[", "b.0001.dpx", "1-2", "]Q"}, 24, {{{0, 10, 1001, 1011}, {10, 2, 1, 3}}}},
        {{"L[", "Q[", "a.1001.dpx", "]Q", "]L", "L[", "Q[", "b.0001.dpx", "]Q", "]L"},
         24,
         {{{0, 10, 1001, 1011}}, {{0, 5, 1, 6}}}},
        // An empty group takes one frame and names nothing.
        {{"Q[", "]Q", "Q[", "b.0001.dpx", "]Q"}, 24, {{{1, 5, 1, 6}}}},
        // A wildcard: every sequence it finds, one shot each.
        {{"*.dpx"}, 24, {{{0, 10, 1001, 1011}, {10, 5, 1, 6}}}},
        {{"b.*", "a.*"}, 24, {{{0, 5, 1, 6}, {5, 10, 1001, 1011}}}},
        // One that finds nothing adds nothing.
        {{"*.exr", "-recursive", "a.1001.dpx"}, 24, {{{0, 10, 1001, 1011}}}},
    };
    for (const auto& [arguments, frameRate, tracks] : cases) {
        std::string name;
        for (const std::string& argument : arguments) name += argument + " ";
        SBuilt built = Build(arguments);
        ASSERT_TRUE(built.ok) << name << (built.error ? built.error->GetMessage().Str() : "");
        ASSERT_FALSE(built.loaded->error) << name << built.loaded->error->GetMessage().Str();
        EXPECT_EQ(built.loaded->version, 3) << name;
        EXPECT_DOUBLE_EQ(built.loaded->frameRate, frameRate) << name;
        ASSERT_EQ(built.loaded->timelines.size(), 1u) << name;
        const SLoadedTimeline& timeline = built.loaded->timelines[0];
        EXPECT_EQ(timeline.timeline->GetTitle(), "Command Line");
        const std::vector<const CKvTrack*> shots = timeline.Tracks(EKvClipKind::Shot);
        ASSERT_EQ(shots.size(), tracks.size()) << name;
        for (std::size_t t = 0; t < tracks.size(); ++t) EXPECT_EQ(ShotsOf(*shots[t]), tracks[t]) << name;
    }
}

TEST_F(CommandLine, ShotsShowTheFramesTheyName) {
    SBuilt built = Build({"a.1001.dpx", "1003-1004"});
    ASSERT_TRUE(built.ok);
    const CKvTrack& track = *built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0);
    auto* shot = dynamic_cast<CKvShotClip*>(track.GetClip(0));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->GetReel()->GetPath(), folder.Path("a.#.dpx"));
    CKvString term;
    shot->BuildCompositionString(term, 1, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
    EXPECT_NE(term.Find(folder.Path("a.1004.dpx").GetText()), -1) << term.Str();
}

TEST_F(CommandLine, ASourceInsideTheProjectFolderIsFoundFromTheFolderTheTimelineNames) {
    // Its folder is written relative to the project; read from another current folder, the shot still finds it.
    CKvEnvironment& environment = CKvEnvironment::Instance();
    const CKvString previous = environment.GetRelativePathBase();
    ASSERT_TRUE(environment.SetProjectPath(CKvString(folder.Folder().Path().c_str())));
    SBuilt built = Build({"a.1001.dpx"});
    EXPECT_EQ(ValueOf(built.text, "basefolder").substr(0, 1), ".");
    const TempFolder elsewhere;
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.Path());
    built.loaded = LoadComposition(built.text, media);
    std::filesystem::current_path(current);
    (void)environment.SetProjectPath(previous);
    ASSERT_TRUE(built.ok);
    const CKvTrack& track = *built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0);
    auto* shot = dynamic_cast<CKvShotClip*>(track.GetClip(0));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->GetReel()->GetPath().Str(), folder.Path("a.#.dpx").Str());
    EXPECT_EQ(ShotsOf(track), (ShotList{{0, 10, 1001, 1011}}));
}

TEST_F(CommandLine, ASequenceWithAGapKeepsItsLastFrames) {
    // c.0001 to c.0006 without c.0004: the shot counts by the frames' numbers, so it runs to c.0006, and the
    // gap is a frame without a picture.
    folder.WriteSequence("c", 1, 6, 4);
    std::filesystem::remove(folder.Path("c.0004.dpx").Str());
    SBuilt built = Build({"c.0001.dpx"});
    ASSERT_TRUE(built.ok) << (built.error ? built.error->GetMessage().Str() : "");
    const CKvTrack& track = *built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0);
    EXPECT_EQ(ShotsOf(track), (ShotList{{0, 6, 1, 7}}));
    auto* shot = dynamic_cast<CKvShotClip*>(track.GetClip(0));
    ASSERT_TRUE(shot);
    CKvString last;
    shot->BuildCompositionString(last, 5, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
    EXPECT_NE(last.Find(folder.Path("c.0006.dpx").GetText()), -1) << last.Str();
}

TEST_F(CommandLine, SeparateTimelinesAndTimeCodeRanges) {
    SBuilt built = Build({"A[", "Q[", "a.1001.dpx", "]Q", "]A", "B[", "Q[", "b.0001.dpx", "]Q", "]B"});
    ASSERT_TRUE(built.ok);
    ASSERT_EQ(built.loaded->timelines.size(), 2u);
    EXPECT_EQ(ShotsOf(*built.loaded->timelines[1].Tracks(EKvClipKind::Shot).at(0)), (ShotList{{0, 5, 1, 6}}));

    // Without time code in the frames, a time-code range clamps into the sequence numbers.
    built = Build({"-f", "25", "b.0001.dpx", "00:00:00:02-00:00:00:03"});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(ValueOf(built.text, "timebase"), "1");
    EXPECT_EQ(ShotsOf(*built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0)), (ShotList{{0, 2, 2, 4}}));

    // Frames that carry time code from 01:00:00:00 at 25 fps: a time-code range counts in it, and the sixth
    // frame is the one at 01:00:00:05.
    for (int frame = 1; frame <= 40; ++frame) {
        CKvDpxHeader header;
        char text[32];
        std::snprintf(text, sizeof text, "01:00:%02d:%02d", (frame - 1) / 25, (frame - 1) % 25);
        ASSERT_TRUE(header.SetTimeCodeText(text));
        const std::vector<std::uint8_t> bytes = header.Serialize();
        std::snprintf(text, sizeof text, "tc.%04d.dpx", frame);
        folder.WriteFile(text, std::string(bytes.begin(), bytes.end()));
    }
    built = Build({"-f", "25", "tc.0001.dpx", "01:00:00:05-01:00:00:09"});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(ValueOf(built.text, "timebase"), "2");
    EXPECT_EQ(ValueOf(built.text, "startframe"), "90005");
    EXPECT_EQ(ValueOf(built.text, "endframe"), "90009");
    auto* shot = dynamic_cast<CKvShotClip*>(built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0)->GetClip(0));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->GetDuration(), 5);
    CKvString term;
    shot->BuildCompositionString(term, 0, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
    EXPECT_NE(term.Find(folder.Path("tc.0006.dpx").GetText()), -1) << term.Str();
}

TEST_F(CommandLine, SoundsStartWithTheirShotAtUnityGain) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::vector<int>> sounds;  // per sound track: position and duration of each clip
        std::size_t shotTracks;
    } cases[] = {
        {{"clip.mov", "-s", "tone.wav"}, {{0, 25}}, 1},
        {{"Q[", "a.1001.dpx", "]Q", "Q[", "clip.mov", "-stone.wav", "-o", "2s", "]Q"}, {{10 + 50, 25}}, 1},
        {{"Q[", "a.1001.dpx", "]Q", "Q[", "clip.mov", "-s", "tone.wav", "-o", "500ms", "]Q"}, {{10 + 12, 26}}, 1},
        // Two sounds that overlap go to two tracks.
        {{"clip.mov", "-s", "tone.wav", "-s", "tone.wav", "-o", "10"}, {{0, 25}, {10, 25}}, 1},
        // A third that begins where the first ends goes back to the first track.
        {{"-s", "tone.wav", "-s", "tone.wav", "-o", "10", "-s", "tone.wav", "-o", "1s"},
         {{0, 24, 24, 24}, {10, 24}},
         0},
        // A movie that sets the rate after the sound: its length and its offset in seconds are measured at it.
        {{"-s", "tone.wav", "-o", "2s", "clip.mov"}, {{50, 25}}, 1},
        // A sound with no picture: only the sound track.
        {{"-s", "tone.wav"}, {{0, 24}}, 0},
    };
    for (const auto& [arguments, sounds, shotTracks] : cases) {
        SBuilt built = Build(arguments);
        ASSERT_TRUE(built.ok) << arguments.back() << (built.error ? built.error->GetMessage().Str() : "");
        ASSERT_FALSE(built.loaded->error) << built.loaded->error->GetMessage().Str();
        const SLoadedTimeline& timeline = built.loaded->timelines.at(0);
        EXPECT_EQ(timeline.Tracks(EKvClipKind::Shot).size(), shotTracks) << arguments.back();
        // The reader lays the sound tracks below the picture in its own order: compare them as a set.
        std::vector<std::vector<int>> read;
        for (const CKvTrack* track : timeline.Tracks(EKvClipKind::Sound)) {
            std::vector<int>& clips = read.emplace_back();
            for (int i = 0; i < track->GetClipCount(); ++i) {
                const auto* sound = dynamic_cast<const CKvSoundClip*>(track->GetClip(i));
                ASSERT_TRUE(sound);
                clips.insert(clips.end(), {sound->GetPosition(), sound->GetDuration()});
                EXPECT_EQ(sound->GetVolume(), 0.0);
                EXPECT_EQ(sound->GetSource().GetPath(), folder.Path("tone.wav"));
            }
        }
        std::sort(read.begin(), read.end());
        EXPECT_EQ(read, sounds) << arguments.back();
    }
}

TEST_F(CommandLine, WritesLutsAndLooksForTheShotAndTheTimeline) {
    // A LUT after a simple source grades the whole timeline; one inside a group grades its shot.
    SBuilt built = Build({"a.1001.dpx", "-lut", "x.cube"});
    ASSERT_TRUE(built.ok);
    EXPECT_NE(built.text.Find("<globalgrading>"), -1);
    EXPECT_EQ(ValueOf(built.text, "BaseLUT"), folder.Path("x.cube").Str());
    ASSERT_FALSE(built.loaded->error) << built.loaded->error->ToText().Str();
    const std::vector<const CKvTrack*> gradings = built.loaded->timelines.at(0).Tracks(EKvClipKind::Grading);
    ASSERT_EQ(gradings.size(), 1u);
    const auto* global = dynamic_cast<const CKvGradingClip*>(gradings[0]->GetClip(0));
    ASSERT_TRUE(global);
    EXPECT_EQ(global->GetDuration(), 10);
    EXPECT_EQ(LutOf(global->GetKeyframedGrading()), "LUT " + folder.Path("x.cube").Str());

    // The timeline's grading follows its tracks, also one that a wildcard left open.
    built = Build({"-lut", "x.cube", "*.dpx"});
    ASSERT_TRUE(built.ok);
    EXPECT_LT(built.text.Find("</track>"), built.text.Find("<globalgrading>"));

    built = Build({"L[", "Q[", "a.1001.dpx", "-lut", "luts/show.cube", "]Q", "]L"});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.text.Find("<globalgrading>"), -1);
    const auto* shot =
        dynamic_cast<const CKvShotClip*>(built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0)->GetClip(0));
    ASSERT_TRUE(shot);
    EXPECT_EQ(LutOf(shot->GetKeyframedGrading()), "LUT " + folder.Path("luts/show.cube").Str());
    // A bare name that the current folder does not hold is a LUT of the LUT folders.
    built = Build({"L[", "Q[", "a.1001.dpx", "-lut", "show.cube", "]Q", "]L"});
    EXPECT_EQ(ValueOf(built.text, "BaseLUT"), "show.cube");

    // A look becomes its grading, named after it.
    std::filesystem::copy_file(std::string(TINTARA_SOURCE_DIR) + "/data/looks/Golden Hour.look",
                               folder.Folder().File("warm.look"));
    built = Build({"L[", "Q[", "a.1001.dpx", "-lut", "warm.look", "]Q", "]L"});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(ValueOf(built.text, "name"), "warm");
    EXPECT_EQ(built.text.Find("BaseLUT"), -1) << built.text.Str();
    shot = dynamic_cast<const CKvShotClip*>(built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0)->GetClip(0));
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->GetKeyframedGrading().GetName(), "warm");
    EXPECT_EQ(LutOf(shot->GetKeyframedGrading()), "Primary without a file");
    EXPECT_FALSE(shot->GetKeyframedGrading().GetCurrentGrading()->IsNeutral());
    // A look's mask comes with its grading, for the shot and for the whole timeline.
    std::filesystem::copy_file(std::string(TINTARA_SOURCE_DIR) + "/data/looks/Vignette.look",
                               folder.Folder().File("round.look"));
    built = Build({"L[", "Q[", "a.1001.dpx", "-lut", "round.look", "]Q", "]L"});
    ASSERT_TRUE(built.ok);
    shot = dynamic_cast<const CKvShotClip*>(built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0)->GetClip(0));
    ASSERT_TRUE(shot && shot->GetMask());
    EXPECT_FALSE(shot->GetMask()->IsEmpty());
    EXPECT_EQ(shot->GetMask()->GetName(), "round");
    built = Build({"a.1001.dpx", "-lut", "round.look"});
    ASSERT_TRUE(built.ok);
    const auto* masked = dynamic_cast<const CKvGradingClip*>(
        built.loaded->timelines.at(0).Tracks(EKvClipKind::Grading).at(0)->GetClip(0));
    ASSERT_TRUE(masked && masked->GetMask());
    EXPECT_FALSE(masked->GetMask()->IsEmpty());
    // A look that does not read is taken as a LUT.
    built = Build({"a.1001.dpx", "-lut", "missing.look"});
    EXPECT_EQ(ValueOf(built.text, "BaseLUT"), "missing.look");

    built = Build({"-calibration", "x.cube", "a.1001.dpx"});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.loaded->timelines.at(0).timeline->GetCalibration(), std::vector<CKvString>{folder.Path("x.cube")});
    EXPECT_TRUE(builder.GetCalibrationLut().IsEmpty());
}

TEST_F(CommandLine, CollectsFramingAndPoints) {
    SBuilt built =
        Build({"-in", "100", "-out", "50", "-r", "50%", "-c", "L10", "T20", "-aspect", "16:9", "-fill", "a.1001.dpx"});
    ASSERT_TRUE(built.ok) << (built.error ? built.error->GetMessage().Str() : "");
    EXPECT_EQ(builder.GetInPoint(), 100);
    EXPECT_EQ(builder.GetOutPoint(), 101);
    EXPECT_EQ(ValueOf(built.text, "inpoint"), "100");
    const CKvRef<CKvFraming>& framing = builder.GetFraming();
    ASSERT_TRUE(framing);
    EXPECT_TRUE(framing->enabled);
    EXPECT_FALSE(framing->resample.IsIdentity());
    EXPECT_TRUE(framing->crop.IsActive());
    EXPECT_DOUBLE_EQ(framing->pixelAspectX, 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(framing->pixelAspectY, 1.0);
    EXPECT_EQ(framing->fit, CKvFraming::EFit::Outside);
    EXPECT_EQ(builder.GetFrameRate(), 24.0);
    EXPECT_FALSE(builder.IsFrameRateFixed());

    const struct {
        std::vector<std::string> arguments;
        bool resample, outputSize, crop;
        double aspectX, aspectY;
        CKvFraming::EFit fit;
    } cases[] = {
        {{"a.1001.dpx", "-r50%"}, true, false, false, 1, 1, CKvFraming::EFit::Crop},
        {{"-r", "fit", "1920", "1080", "a.1001.dpx"}, true, false, false, 1, 1, CKvFraming::EFit::Crop},
        {{"-outputres", "1920", "1080", "a.1001.dpx"}, false, true, false, 1, 1, CKvFraming::EFit::Crop},
        {{"-outputsize", "1920", "1080", "a.1001.dpx"}, false, true, false, 1, 1, CKvFraming::EFit::Crop},
        // Four crop tokens, then the source.
        {{"-c", "L10", "T20", "R10", "B5", "a.1001.dpx"}, false, false, true, 1, 1, CKvFraming::EFit::Crop},
        {{"-aspect", "2:1", "-fit", "a.1001.dpx"}, false, false, false, 2, 1, CKvFraming::EFit::Inside},
        {{"-aspect1:2", "-inside", "a.1001.dpx"}, false, false, false, 1, 2, CKvFraming::EFit::Inside},
        {{"-outside", "a.1001.dpx"}, false, false, false, 1, 1, CKvFraming::EFit::Outside},
        {{"-STRETCH", "a.1001.dpx"}, false, false, false, 1, 1, CKvFraming::EFit::Stretch},
    };
    for (const auto& [arguments, resample, outputSize, crop, aspectX, aspectY, fit] : cases) {
        built = Build(arguments);
        ASSERT_TRUE(built.ok) << arguments[0] << (built.error ? built.error->GetMessage().Str() : "");
        ASSERT_TRUE(builder.GetFraming()) << arguments[0];
        const CKvFraming& options = *builder.GetFraming();
        EXPECT_EQ(!options.resample.IsIdentity(), resample) << arguments[0];
        EXPECT_EQ(!options.outputSize.IsIdentity(), outputSize) << arguments[0];
        EXPECT_EQ(options.crop.IsActive(), crop) << arguments[0];
        EXPECT_DOUBLE_EQ(options.pixelAspectX, aspectX) << arguments[0];
        EXPECT_DOUBLE_EQ(options.pixelAspectY, aspectY) << arguments[0];
        EXPECT_EQ(options.fit, fit) << arguments[0];
        EXPECT_EQ(built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).size(), 1u) << arguments[0];
    }
    // A fifth number after four crop tokens is an argument of its own: here a file that is not there.
    built = Build({"-c", "L10", "T20", "R10", "B5", "1001"});
    ASSERT_TRUE(built.error);
    const std::string message = built.error->GetMessage().Str();
    EXPECT_TRUE(message.starts_with("The sequence / video file " + folder.Folder().Path()) &&
                message.ends_with(" could not be found."))
        << message;
}

TEST_F(CommandLine, MirroringChangesTheDefaultBeforeASourceAndTheShotAfterIt) {
    SBuilt built = Build({"-flipleft:h", "Q[", "a.1001.dpx", "-mirrorright:vert", "]Q", "Q[", "b.0001.dpx", "]Q"});
    ASSERT_TRUE(built.ok);
    ASSERT_FALSE(built.loaded->error) << built.loaded->error->GetMessage().Str();
    const CKvTrack& track = *built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0);
    const struct {
        int shot;
        bool leftH, leftV, rightH, rightV;
    } cases[] = {{0, true, false, false, true}, {1, true, false, false, false}};
    for (const auto& [shot, leftH, leftV, rightH, rightV] : cases) {
        const auto* clip = dynamic_cast<const CKvShotClip*>(track.GetClip(shot));
        ASSERT_TRUE(clip);
        const CKvAsset& asset = *clip->GetReel()->GetAsset();
        EXPECT_EQ(asset.GetFlip(0), leftH) << shot;
        EXPECT_EQ(asset.GetFlop(0), leftV) << shot;
        EXPECT_EQ(asset.GetFlip(1), rightH) << shot;
        EXPECT_EQ(asset.GetFlop(1), rightV) << shot;
    }
}

TEST_F(CommandLine, PairsTheEyesOfACameraStereoRecording) {
    for (const char* name : {"A001_C002_L_001.R3D", "A001_C002_R_001.R3D", "B001-left.r3d", "B001-right.r3d",
                             "Solo_L.R3D", "C_LR_1.R3D"}) {
        folder.WriteFile(name);
        media.movies[name] = {40, 24.0};
    }
    media.movies["A001_C002_R_001.R3D"] = {42, 24.0};
    const struct {
        std::string argument;
        bool stereo;
        std::string left, right;  // file names of the shot's reels
        int duration;
    } cases[] = {
        // Either eye's file gives the pair, left eye first; the pair lasts as long as its longer eye.
        {"A001_C002_L_001.R3D", true, "A001_C002_L_001.R3D", "A001_C002_R_001.R3D", 42},
        {"A001_C002_R_001.R3D", true, "A001_C002_L_001.R3D", "A001_C002_R_001.R3D", 42},
        {"B001-right.r3d", true, "B001-left.r3d", "B001-right.r3d", 40},
        // Mono timelines, files without a partner and marks inside a word stay single.
        {"A001_C002_R_001.R3D", false, "A001_C002_R_001.R3D", "", 42},
        {"Solo_L.R3D", true, "Solo_L.R3D", "", 40},
        {"C_LR_1.R3D", true, "C_LR_1.R3D", "", 40},
        {"clip.mov", true, "clip.mov", "", 48},
    };
    for (const auto& [argument, stereo, left, right, duration] : cases) {
        SBuilt built = Build({argument}, stereo);
        ASSERT_TRUE(built.ok) << argument;
        ASSERT_FALSE(built.loaded->error) << argument << built.loaded->error->GetMessage().Str();
        const CKvTrack& track = *built.loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0);
        const auto* shot = dynamic_cast<const CKvShotClip*>(track.GetClip(0));
        ASSERT_TRUE(shot) << argument;
        EXPECT_EQ(GetFileName(shot->GetReel()->GetAsset()->GetPath()).Str(), left) << argument;
        const CKvTimelineReel* rightReel = shot->GetRightReel();
        EXPECT_EQ(rightReel ? GetFileName(rightReel->GetAsset()->GetPath()).Str() : "", right) << argument;
        if (rightReel) {
            EXPECT_FALSE(rightReel->IsPlaceholder()) << argument;
        }
        EXPECT_EQ(shot->GetDuration(), duration) << argument;
    }

    // A composition whose right eye's file went missing finds the camera's partner of its left eye.
    SBuilt built = Build({"A001_C002_L_001.R3D"}, true);
    ASSERT_TRUE(built.ok);
    CKvString text = built.text;
    ASSERT_TRUE(text.Replace("<sequence>\"A001_C002_R_001.R3D\"", "<sequence>\"Gone_R_001.R3D\""));
    auto loaded = LoadComposition(text, media);
    ASSERT_FALSE(loaded->error) << loaded->error->GetMessage().Str();
    const auto* shot =
        dynamic_cast<const CKvShotClip*>(loaded->timelines.at(0).Tracks(EKvClipKind::Shot).at(0)->GetClip(0));
    ASSERT_TRUE(shot && shot->GetRightReel());
    EXPECT_EQ(GetFileName(shot->GetRightReel()->GetAsset()->GetPath()).Str(), "A001_C002_R_001.R3D");
}

TEST_F(CommandLine, LoadsCompositionAndPlaylistFiles) {
    folder.WriteFile("show.kvcp", "<KorvexComposition>\n</KorvexComposition>\n");
    SBuilt built = Build({"show.kvcp", "-lut", "x.cube", "-in", "10"});
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.text, "<KorvexComposition>\n</KorvexComposition>\n");
    EXPECT_TRUE(builder.IsCompositionLoaded());
    EXPECT_EQ(builder.GetCalibrationLut(), folder.Path("x.cube"));
    EXPECT_EQ(builder.GetInPoint(), 10);

    // An edit list is named for the owner to conform, with the options around it; a later build forgets it.
    folder.WriteFile("cut.edl", "TITLE: cut\n001  A001 V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n");
    built = Build({"cut.edl", "-in", "5", "-out", "20"});
    ASSERT_TRUE(built.ok) << (built.error ? built.error->GetMessage().Str() : "");
    EXPECT_EQ(builder.GetEditList(), folder.Path("cut.edl"));
    EXPECT_EQ(builder.GetInPoint(), 5);
    EXPECT_EQ(builder.GetOutPoint(), 20);
    ASSERT_TRUE(Build({"a.1001.dpx"}).ok);
    EXPECT_TRUE(builder.GetEditList().IsEmpty());

    std::filesystem::create_directories(CKvEnvironment::Instance().GetSettingsFolder().Str());
    folder.WriteFile("list.kvpl", "a.1001.dpx\t1002\t1003\n\r\nclip.mov\ttone.wav\n");
    built = Build({"list.kvpl", "-f", "25"});
    ASSERT_TRUE(built.ok) << (built.error ? built.error->GetMessage().Str() : "");
    ASSERT_EQ(built.loaded->timelines.size(), 1u);
    const SLoadedTimeline& timeline = built.loaded->timelines[0];
    EXPECT_EQ(timeline.timeline->GetTitle(), "Playlist");
    EXPECT_DOUBLE_EQ(built.loaded->frameRate, 25);  // the pre-pass fixed it before the conversion
    ASSERT_EQ(timeline.timeline->GetTrackCount(), 2);
    EXPECT_EQ(ShotsOf(*timeline.Tracks(EKvClipKind::Shot).at(0)), (ShotList{{0, 2, 1002, 1004}, {2, 48, 0, 48}}));
    EXPECT_EQ(timeline.Tracks(EKvClipKind::Sound).at(0)->GetClip(0)->GetPosition(), 2);

    // The last document is kept for the user.
    CKvString kept;
    ASSERT_TRUE(LoadFromFile(kept, CKvEnvironment::Instance().GetSettingsFolder() + "LastCommandLine.kvcp", false));
    EXPECT_NE(kept.Find("Playlist"), -1);
}

TEST_F(CommandLine, ReportsTheFirstWrongArgument) {
    const std::string a = folder.Path("a.1001.dpx").Str();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"-f"}, "Frame rate argument (-f) without a numerical value."},
        {{"A[", "-f", "25"}, "Frame rate argument (-f) inside a timeline definition."},
        {{"A[", "-IN", "5"}, "In point argument (-IN) inside a timeline definition."},
        {{"-out", "x"}, "Out point argument (-out) without a numerical value."},
        {{"-flipup:h"}, "Unknown argument: -flipup:h"},
        {{"-flipleft:sideways"}, "Expected 'horz' or 'vert' after -flipleft"},
        {{"-lut"}, "Timeline / clip LUT (-lut) expects a file name in the following argument."},
        {{"-calibration"}, "Calibration LUT (-calibration) expects a file name in the following argument."},
        {{"-outputsize", "50%", "-outputres", "25%"}, "Unexpected second -outputres argument."},
        {{"L[", "-outputsize", "1920", "1080"}, "-outputres argument inside a track definition."},
        {{"-r", "fit", "a.1001.dpx"}, "-r argument without parameters."},
        {{"-c", "L10", "-c", "T5"}, "Unexpected second crop (-c) argument."},
        {{"-c", "x.cube"}, "Crop argument (-c) without parameters."},
        {{"-aspect"}, "Pixel aspect ratio argument (-aspect) without parameters."},
        {{"a.1001.dpx", "-o"}, "Offset argument (-o) without a numerical value."},
        {{"-r", "50%", "-r", "10%"}, "Unexpected second -r argument."},
        {{"-r"}, "-r argument without parameters."},
        {{"L[", "-c", "L10"}, "Crop (-c) inside a track definition."},
        {{"-aspect", "16", ":", "9"}, "Invalid parameter for -aspect, use -aspect W:H with no whitespace around :"},
        {{"-d"}, "Deinterlacing (-d) is currently not supported."},
        {{"-recursive"}, "The -recursive switch is only valid after a wildcard."},
        {{"-x"}, "Unknown argument: -x"},
        // A name without an extension is a frame: the message names its sequence.
        {{"1-2-3"}, "The sequence / video file " + folder.Path("1-2-#").Str() + " could not be found."},
        {{"10x-20"}, "The sequence / video file " + folder.Path("10x-#").Str() + " could not be found."},
        {{"a.1001.dpx", "1:00-2"}, "Invalid range: 1:00-2"},
        {{"-s"}, "Sound file argument (-s) without a file name."},
        {{"-s", "none.wav"}, "Sound file none.wav could not be loaded."},
        {{"-s", "tone.wav", "-o", "2S"},
         "Sound offset (-o) expects a numerical parameter with optional #, ms, f, or s suffix."},
        {{"-s", "tone.wav", "-lut", "x.cube"},
         "The sequence / video file " + folder.Path("-lut").Str() + " could not be found."},
        // An offset that moves the sound off the frames a timeline can hold.
        {{"-s", "tone.wav", "-o", "1e12"},
         "Sound offset (-o) expects a numerical parameter with optional #, ms, f, or s suffix."},
        {{"-s", "tone.wav", "-o", "-1e300s"},
         "Sound offset (-o) expects a numerical parameter with optional #, ms, f, or s suffix."},
        {{"a.1001.dpx", "-o", "1.5"}, "Integer value expected as parameter for frame offset (-o)."},
        // The second path is named as it stands: a printf pattern in it is not a format.
        {{"a.1001.dpx", "b.%04d.dpx"},
         "The sequence / video file " + folder.Path("b.%04d.dpx").Str() + " needs to be enclosed in Q[ ]Q tags."},
        {{"a.1001.dpx", "Q["}, "Opening Q[ tag after a simple sequence / video file. Use Q[ ]Q for all sequences."},
        {{"A[", "A["}, "Opening A[ tag with the previous timeline definition not terminated."},
        {{"a.1001.dpx", "B["}, "Unexpected opening B[ tag."},
        {{"]C"}, "Closing ]C tag without a matching opening tag."},
        {{"L[", "L["}, "Opening L[ tag with the previous track definition not terminated."},
        {{"]L"}, "Closing ]L tag without a matching opening tag."},
        {{"M["}, "Unknown parameter: M["},
        {{"a["}, "Unknown parameter: a["},
        {{"-lut", "x.cube", "show.kvcp"}, "The -lut argument can't be used together with an KVCP/KVPL file."},
        {{"a.1001.dpx", "show.kvcp"}, "An KVCP/KVPL file can't be loaded together with other files or sequences."},
        {{"none.kvcp"}, "The file " + folder.Path("none.kvcp").Str() + " could not be found."},
        {{"bad.kvpl"}, "Error while parsing " + folder.Path("bad.kvpl").Str() + "."},
        {{"none.dpx"}, "The sequence / video file " + folder.Path("none.dpx").Str() + " could not be found."},
        {{"-xyz"}, "The sequence / video file " + folder.Path("-xyz").Str() + " could not be found."},
        // A letter after "-f" makes it no frame rate.
        {{"-fps", "25"}, "The sequence / video file " + folder.Path("-fps").Str() + " could not be found."},
        {{"bad\"name.dpx"}, "needs"},
        {{"-lut", "x.cube", "cut.EDL"}, "The -lut argument can't be used together with an edit list."},
        {{"a.*.dpx", "cut.EDL"}, "An edit list can't be loaded together with other files or sequences."},
        {{"cut.EDL", "a.1001.dpx"},
         "The " + folder.Path("a.1001.dpx").Str() + " argument can't be used together with an edit list."},
    };
    folder.WriteFile("show.kvcp", "<KorvexComposition>\n</KorvexComposition>\n");
    folder.WriteFile("cut.EDL", "TITLE: cut\n001  A001 V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n");
    folder.WriteFile("bad.kvpl", "a.1001.dpx\t1\tword\tmore\n");
    for (const auto& [arguments, message] : cases) {
        SBuilt built = Build(arguments);
        EXPECT_FALSE(built.ok) << arguments.back();
        EXPECT_TRUE(built.text.IsEmpty());
        ASSERT_TRUE(built.error) << arguments.back();
        if (message == "needs")
            EXPECT_NE(built.error->GetMessage().Find("\""), -1) << built.error->GetMessage().Str();
        else
            EXPECT_EQ(built.error->GetMessage().Str(), message);
        EXPECT_EQ(built.error->GetSeverity(), EKvSeverity::Error);
    }
    // A composition file followed by a source names the source's absolute path.
    SBuilt built = Build({"show.kvcp", "a.1001.dpx"});
    ASSERT_TRUE(built.error);
    EXPECT_EQ(built.error->GetMessage().Str(), "The " + a + " argument can't be used together with an KVCP file.");

    // What was built up to the error is kept for the user, its open elements closed.
    std::filesystem::create_directories(CKvEnvironment::Instance().GetSettingsFolder().Str());
    built = Build({"A[", "Q[", "a.1001.dpx", "]Q", "L[", "-x"});
    ASSERT_TRUE(built.error);
    CKvString kept;
    ASSERT_TRUE(LoadFromFile(kept, CKvEnvironment::Instance().GetSettingsFolder() + "LastCommandLine.kvcp", false));
    EXPECT_EQ(kept.Find("%ASSETTABLE%"), -1);
    const std::unique_ptr<SLoadedComposition> partial = LoadComposition(kept, media);
    ASSERT_FALSE(partial->error) << partial->error->ToText().Str();
    ASSERT_EQ(partial->timelines.size(), 1u);
    EXPECT_EQ(ShotsOf(*partial->timelines[0].Tracks(EKvClipKind::Shot).at(0)), (ShotList{{0, 10, 1001, 1011}}));
    EXPECT_TRUE(kept.Str().ends_with("</KorvexComposition>\n")) << kept.Str();

    // A build asked to save later leaves the file as it was and hands over the same document, once.
    const CKvString path = CKvEnvironment::Instance().GetSettingsFolder() + "LastCommandLine.kvcp";
    std::filesystem::remove(path.Str());
    builder.SetSaveLater(true);
    built = Build({"A[", "Q[", "a.1001.dpx", "]Q", "L[", "-x"});
    builder.SetSaveLater(false);
    EXPECT_FALSE(std::filesystem::exists(path.Str()));
    const std::optional<CKvCommandLineComposition::SDocument> unsaved = builder.TakeUnsavedDocument();
    ASSERT_TRUE(unsaved);
    EXPECT_EQ(unsaved->text.Str(), kept.Str());
    EXPECT_FALSE(builder.TakeUnsavedDocument());
    CKvCommandLineComposition::SaveLastCommandLine(*unsaved);
    CKvString saved;
    ASSERT_TRUE(LoadFromFile(saved, path, false));
    EXPECT_EQ(saved.Str(), kept.Str());

    // Saved late, it does not replace the document of a build that ended after it.
    builder.SetSaveLater(true);
    built = Build({"A[", "Q[", "a.1001.dpx", "]Q", "L[", "-x"});
    builder.SetSaveLater(false);
    const std::optional<CKvCommandLineComposition::SDocument> late = builder.TakeUnsavedDocument();
    ASSERT_TRUE(late);
    built = Build({"a.1001.dpx"});
    ASSERT_TRUE(built.ok);
    CKvCommandLineComposition::SaveLastCommandLine(*late);
    ASSERT_TRUE(LoadFromFile(saved, path, false));
    EXPECT_EQ(saved.Str(), built.text.Str());
}

TEST_F(CommandLine, AnyMixOfArgumentsBuildsOrSaysWhy) {
    const std::vector<std::string> words = {"a.1001.dpx",
                                            "b.%04d.dpx",
                                            "*.dpx",
                                            "clip.mov",
                                            "-s",
                                            "tone.wav",
                                            "-o",
                                            "2s",
                                            "-o5",
                                            "1-3",
                                            "3-1",
                                            "00:00:00:01-00:00:00:02",
                                            "Q[",
                                            "]Q",
                                            "L[",
                                            "]L",
                                            "A[",
                                            "]A",
                                            "B[",
                                            "]K",
                                            "-lut",
                                            "x.cube",
                                            "-calibration",
                                            "-f",
                                            "25",
                                            "-in",
                                            "-out",
                                            "7",
                                            "-r",
                                            "50%",
                                            "fit",
                                            "-c",
                                            "L10",
                                            "16:9",
                                            "-aspect",
                                            "-fill",
                                            "-flipleft:h",
                                            "-mirrorright:v",
                                            "-stereo",
                                            "-recursive",
                                            "show.kvcp",
                                            "list.kvpl",
                                            "-d",
                                            "-x",
                                            "",
                                            "[",
                                            "-"};
    folder.WriteFile("show.kvcp", "<KorvexComposition>\n</KorvexComposition>\n");
    folder.WriteFile("list.kvpl", "a.1001.dpx\t2\nclip.mov\n");
    std::mt19937 random(1228);
    int builds = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> arguments(1 + random() % 8);
        for (std::string& argument : arguments) argument = words[random() % words.size()];
        SBuilt built = Build(arguments);
        std::string line;
        for (const std::string& argument : arguments) line += argument + " ";
        if (built.ok) {
            ++builds;
            EXPECT_FALSE(built.error) << line;
            ASSERT_TRUE(built.loaded && !built.text.IsEmpty()) << line;
            // What the builder writes, the reader reads without a word.
            EXPECT_FALSE(built.loaded->error) << line << built.loaded->error->ToText().Str();
        } else {
            ASSERT_TRUE(built.error) << line;
            EXPECT_FALSE(built.error->GetMessage().IsEmpty()) << line;
        }
    }
    EXPECT_GT(builds, 10);  // the mix reaches documents, not only errors
}

TEST_F(CommandLine, NothingToBuildLeavesTheResult) {
    CKvString result = "kept";
    std::unique_ptr<CKvError> error;
    EXPECT_FALSE(builder.BuildComposition({CKvString("Tintara")}, result, error, false));
    EXPECT_EQ(result, "kept");
    EXPECT_FALSE(error);
}

}  // namespace
