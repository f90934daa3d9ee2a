#include <gtest/gtest.h>

#include <string>

#include "composition/CompositionSnapshot.h"
#include "composition/PlayheadTestSupport.h"
#include "core/XMLReader.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "imaging/RenderQuality.h"
#include "support/TempFolder.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"

using namespace playheadtest;

namespace {

std::string Str(const CKvString& text) {
    return text.GetText();
}

// A timeline with the player's playhead and one 1,000-frame shot of the reel on a shot track.
struct LongShot {
    explicit LongShot(bool stills) : timeline(NewTimeline()), playhead(PlayheadOf(*timeline)) {
        playhead.SetPlayer(&player);
        AddTrack(*timeline, EKvClipKind::Shot)
            .InsertClip(
                0, std::make_unique<CKvShotClip>(
                       0, 24.0, stills ? StillsReel("/s/long", 1000) : MovieReel(*timeline, "/m/long.mov", 1000), 0,
                       1000, 1000));
    }
    FakePlayer player;
    FakeCache cache;
    std::unique_ptr<CKvTimeline> timeline;
    CKvPlayhead& playhead;
};

// Shot A (frames 0-9) dissolves into shot B (frames 6-15) over frames 6-9; a grading track covers 0-15 and a
// mask track 12-15. Tracks from the bottom: A, the dissolve, B, the grading, the mask.
struct DissolveTimeline {
    DissolveTimeline() : timeline(NewTimeline()), playhead(PlayheadOf(*timeline)) {
        playhead.SetPlayer(&player);
        AddTrack(*timeline, EKvClipKind::Shot)
            .InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, MovieReel(*timeline, "/m/a.mov", 100), 0, 10, 10));
        AddTrack(*timeline, EKvClipKind::Operator)
            .InsertClip(6, std::make_unique<CKvOperatorClip>(6, 4, CKvOperatorClip::Fade, CKvOperatorClip::LinearUp,
                                                             CKvOperatorClip::Fade, CKvOperatorClip::ConstantUp));
        AddTrack(*timeline, EKvClipKind::Shot)
            .InsertClip(6, std::make_unique<CKvShotClip>(6, 24.0, MovieReel(*timeline, "/m/b.mov", 100), 0, 10, 10));
        AddTrack(*timeline, EKvClipKind::Grading)
            .InsertClip(0, std::make_unique<CKvGradingClip>(0, 16, MakeRef<CKvKeyframedGrading>(grading), nullptr));
        AddTrack(*timeline, EKvClipKind::Mask).InsertClip(12, std::make_unique<CKvMaskClip>(12, 4, mask));
    }

    // Asks for the frame until every picture arrived, the way the player's ticks do, and shows it.
    void Show(std::int32_t frame) {
        player.frame = frame;
        bool ready = false;
        (void)playhead.RequestFrame(cache, {}, ready);
        for (const CKvString& key : InputsOf(playhead.GetPendingSetup()))
            cache.Arrive(Str(key), {{"Src.FileFormat", "MOV"}});
        (void)playhead.RequestFrame(cache, {}, ready);
        ASSERT_TRUE(ready) << frame;
        playhead.Prepare();
    }

    static std::vector<CKvString> InputsOf(const CKvRenderSetup& setup) {
        std::vector<CKvString> keys;
        for (const auto& entry : setup.inputs) keys.push_back(entry.key);
        return keys;
    }

    CKvRef<CKvGrading> grading = VisibleGrading();
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    FakePlayer player;
    FakeCache cache;
    std::unique_ptr<CKvTimeline> timeline;
    CKvPlayhead& playhead;
};

}  // namespace

// The strings are worked out by hand from the tracks: the dissolve's level is (frame - 6 + 0.5) / 4, before the
// dissolve its track holds "*fade 0.0", after it "*fade 1.0"; a track without a clip under the frame shows "?".
TEST(Playhead, ComposesDissolveGradingAndMaskFrameByFrame) {
    TempFolder folder;
    DissolveTimeline t;
    const CKvString g = t.grading->GetOpName();
    const CKvString m = t.mask->GetOpName();
    const struct {
        std::int32_t frame;
        std::string text;
        std::vector<std::string> inputs;
    } cases[] = {
        {3, "Video::/m/a.mov::3::RGBOnly|?|*fade 0.0|" + Str(g), {"Video::/m/a.mov::3::RGBOnly"}},
        {7,
         "Video::/m/a.mov::7::RGBOnly|Video::/m/b.mov::1::RGBOnly|*fade! 0.375|" + Str(g),
         {"Video::/m/a.mov::7::RGBOnly", "Video::/m/b.mov::1::RGBOnly"}},
        {9,
         "Video::/m/a.mov::9::RGBOnly|Video::/m/b.mov::3::RGBOnly|*fade! 0.875|" + Str(g),
         {"Video::/m/a.mov::9::RGBOnly", "Video::/m/b.mov::3::RGBOnly"}},
        {12, "?|Video::/m/b.mov::6::RGBOnly|*fade 1.0|" + Str(g) + "|" + Str(m), {"Video::/m/b.mov::6::RGBOnly"}},
        {16, "?|?|*fade 1.0|*noop", {}},
    };
    for (const auto& c : cases) {
        t.Show(c.frame);
        EXPECT_EQ(t.playhead.GetShownPosition(), c.frame);
        EXPECT_EQ(Str(t.playhead.GetCompositionString(true, 0, true)), c.text) << c.frame;
        EXPECT_EQ(Str(t.playhead.GetCompositionString(true, 1, true)), c.text) << c.frame;  // mono: the same
        EXPECT_EQ(t.playhead.GetCurrentSetup().inputs.GetCount(), c.inputs.size()) << c.frame;
        for (const std::string& key : c.inputs) {
            CKvFrameBuffer* picture = t.playhead.GetInputImage(CKvString(key.c_str()));
            ASSERT_NE(picture, nullptr) << key;
            EXPECT_EQ(picture, t.cache.PictureOf(key));
            EXPECT_EQ(picture->GetMetadata().GetInt("TimeLine.Position"), c.frame) << key;
            EXPECT_FALSE(picture->GetMetadata().GetString("Internal.EditUID").IsEmpty()) << key;
        }
        EXPECT_EQ(t.playhead.GetGrading(g), c.frame < 16 ? t.grading.Get() : nullptr) << c.frame;
        EXPECT_EQ(t.playhead.GetMask(m), c.frame == 12 ? t.mask.Get() : nullptr) << c.frame;
    }
    // A shown set-up keeps its pictures locked until the next one replaces it.
    EXPECT_EQ(t.cache.LocksOf("Video::/m/b.mov::6::RGBOnly"), 0);
    t.Show(12);
    EXPECT_EQ(t.cache.LocksOf("Video::/m/b.mov::6::RGBOnly"), 1);
    EXPECT_TRUE(t.playhead.UsesGrading(t.grading.Get()));
    EXPECT_FALSE(t.playhead.UsesGrading(VisibleGrading().Get()));
    // Emptying the frame cache: the shown set-up lets its pictures go and the next request starts afresh.
    t.playhead.FlushRenderSetups();
    EXPECT_EQ(t.cache.LocksOf("Video::/m/b.mov::6::RGBOnly"), 0);
    EXPECT_FALSE(t.playhead.IsValid());
    EXPECT_TRUE(t.playhead.GetCompositionString(false, 0, true).IsEmpty());
}

TEST(Playhead, WithoutCompositingOnlyTheTopmostShotShows) {
    TempFolder folder;
    DissolveTimeline t;
    t.timeline->SetCompositing(false);
    t.playhead.Invalidate();
    t.Show(7);
    // B lies above A and covers frame 7: A and the dissolve below B give nothing.
    EXPECT_EQ(Str(t.playhead.GetCompositionString(false, 0, true)),
              "Video::/m/b.mov::1::RGBOnly|" + Str(t.grading->GetOpName()));
    EXPECT_EQ(t.playhead.GetInputImage("Video::/m/a.mov::7::RGBOnly"), nullptr);
}

TEST(Playhead, SwitchesQualityAndTheFormatColourSpace) {
    TempFolder folder;
    DissolveTimeline t;
    t.player.grading = false;
    t.Show(3);
    // Grading off: the shot gives its source alone and the grading track a no-op; no grading is held.
    EXPECT_EQ(Str(t.playhead.GetCompositionString(false, 0, true)), "Video::/m/a.mov::3::RGBOnly|?|*fade 0.0|*noop");
    EXPECT_EQ(t.playhead.GetCurrentSetup().gradings.GetCount(), 0u);

    // The same position asked for again, with a size that differs only in its size, does not rebuild.
    CKvRenderQuality half(1, EDepthKind::Bits8, CKvString(), false);
    CKvRenderQuality halfOtherSize(1, EDepthKind::Bits8, "50%", false);
    t.player.grading = true;
    t.player.frame = 4;
    CKvFrameRequest request;
    request.quality = &half;
    t.playhead.BuildRenderSetup(request);
    const CKvString built = t.playhead.GetCompositionString(false, 0, false);
    EXPECT_EQ(Str(built), "Video::/m/a.mov::4::RGBOnly::{" + Str(half.ToText()) + "}|*formatcs|?|*fade 0.0|" +
                              Str(t.grading->GetOpName()));
    request.quality = &halfOtherSize;
    t.cache.requests.clear();
    t.playhead.BuildRenderSetup(request);
    EXPECT_EQ(t.playhead.GetCompositionString(false, 0, false), built);

    // A non-neutral colour-space grading for the pictures' file format takes the place of "*formatcs".
    CKvGrading* colourSpace = t.timeline->GetColorSpaceGrading("MOV");
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Korvex.Blur");
    (void)colourSpace->AddLayer(std::move(layer));
    t.playhead.Invalidate();
    t.Show(5);
    EXPECT_EQ(
        Str(t.playhead.GetCompositionString(false, 0, true)),
        "Video::/m/a.mov::5::RGBOnly|" + Str(colourSpace->GetOpName()) + "|?|*fade 0.0|" + Str(t.grading->GetOpName()));
    EXPECT_EQ(t.playhead.GetGrading(colourSpace->GetOpName()), colourSpace);
}

TEST(Playhead, ReadoutAndCalibrationFollowTheString) {
    TempFolder folder;
    DissolveTimeline t;
    EXPECT_FALSE(t.playhead.IsValid());
    EXPECT_TRUE(t.playhead.GetCompositionString(true, 0, true).IsEmpty());
    t.timeline->SetCalibration({"/luts/room.cube"});
    t.playhead.Invalidate();
    t.player.readout = true;
    t.player.current = &t.playhead;
    t.Show(3);
    EXPECT_TRUE(t.playhead.IsValid());
    const std::string base = "Video::/m/a.mov::3::RGBOnly|?|*fade 0.0|" + Str(t.grading->GetOpName());
    EXPECT_EQ(Str(t.playhead.GetCompositionString(true, 0, true)), base + "|*readout|/luts/room.cube|*lut");
    EXPECT_EQ(Str(t.playhead.GetCompositionString(false, 0, true)), base + "|*readout");
    // The picture was stamped while its set-up was built: before "*formatcs" was resolved, with the calibration.
    const CKvFrameBuffer* picture = t.playhead.GetInputImage("Video::/m/a.mov::3::RGBOnly");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Str(picture->GetMetadata().GetString("Internal.CompositionString")),
              "Video::/m/a.mov::3::RGBOnly|*formatcs|?|*fade 0.0|" + Str(t.grading->GetOpName()) +
                  " (+|/luts/room.cube|*lut)");
    t.player.current = nullptr;
    EXPECT_EQ(Str(t.playhead.GetCompositionString(false, 0, true)), base);
}

// The player seeks while the set-up of the old frame is complete but not yet shown: that set-up must never be
// shown as the picture of the new frame.
TEST(Playhead, ASeekNeverShowsTheOldPictureAtTheNewPosition) {
    TempFolder folder;
    DissolveTimeline t;
    t.Show(3);
    const CKvString three = t.playhead.GetCompositionString(false, 0, true);

    t.player.frame = 7;
    bool ready = false;
    (void)t.playhead.RequestFrame(t.cache, {}, ready);
    for (const CKvString& key : DissolveTimeline::InputsOf(t.playhead.GetPendingSetup())) t.cache.Arrive(Str(key));
    (void)t.playhead.RequestFrame(t.cache, {}, ready);
    ASSERT_TRUE(ready);  // frame 7 is complete, not yet shown

    for (const bool invalidated : {true, false}) {
        t.player.frame = invalidated ? 12 : 13;
        if (invalidated) t.playhead.Invalidate();  // what the player does when it seeks
        t.playhead.Prepare();
        EXPECT_EQ(t.playhead.GetCompositionString(false, 0, true), three) << invalidated;
        EXPECT_NE(t.playhead.GetShownPosition(), t.player.frame) << invalidated;

        (void)t.playhead.RequestFrame(t.cache, {}, ready);
        EXPECT_FALSE(ready) << "the new frame's pictures have not arrived";
        t.playhead.Prepare();
        EXPECT_EQ(t.playhead.GetCompositionString(false, 0, true), three) << invalidated;
    }
    t.Show(13);
    EXPECT_EQ(t.playhead.GetShownPosition(), 13);
    EXPECT_EQ(
        Str(t.playhead.GetCompositionString(false, 0, true)),
        "?|Video::/m/b.mov::7::RGBOnly|*fade 1.0|" + Str(t.grading->GetOpName()) + "|" + Str(t.mask->GetOpName()));
}

TEST(Playhead, AFailedPictureIsReportedAndKept) {
    TempFolder folder;
    DissolveTimeline t;
    t.player.frame = 7;
    t.cache.Arrive("Video::/m/a.mov::7::RGBOnly", {}, true);
    t.cache.Arrive("Video::/m/b.mov::1::RGBOnly");
    bool ready = false;
    EXPECT_FALSE(t.playhead.RequestFrame(t.cache, {}, ready));
    EXPECT_TRUE(ready);  // every input has its entry, failed or not
    t.playhead.Prepare();
    EXPECT_TRUE(t.playhead.HasFailedInputs());
    EXPECT_FALSE(t.playhead.HasErrorFrames());
    EXPECT_EQ(Str(t.playhead.GetCurrentSetup().FindInput("Video::/m/a.mov::7::RGBOnly")->errorText),
              "Cannot read the file");
    // The next call at the shown position touches nothing.
    const std::size_t locks = t.cache.locked.size();
    EXPECT_TRUE(t.playhead.RequestFrame(t.cache, {}, ready));
    EXPECT_EQ(t.cache.locked.size(), locks);
}

TEST(Playhead, ReadAheadWindowsFollowDirectionRangeAndLoop) {
    TempFolder folder;
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    FakePlayer player;
    playhead.SetPlayer(&player);
    AddTrack(*timeline, EKvClipKind::Shot)
        .InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, StillsReel("/s/long", 1000), 0, 1000, 1000));
    AddTrack(*timeline, EKvClipKind::Shot)
        .InsertClip(0,
                    std::make_unique<CKvShotClip>(0, 24.0, MovieReel(*timeline, "/m/long.mov", 1000), 0, 1000, 1000));
    timeline->GetTrack(1)->SetVisible(false);  // the movie on top is hidden: only the stills are read ahead
    FakeCache cache;

    const auto distances = [](const std::vector<CKvPrefetchRequest>& list) {
        std::vector<std::int32_t> d;
        for (const CKvPrefetchRequest& request : list) d.push_back(request.distance);
        return d;
    };
    const auto range = [](std::int32_t first, std::int32_t count) {
        std::vector<std::int32_t> d;
        for (std::int32_t i = 0; i < count; ++i) d.push_back(first + (first < 0 ? -i : i));
        return d;
    };

    player.frame = 500;
    bool ready = false;
    CKvFrameRequest forward;
    (void)playhead.RequestFrame(cache, forward, ready);
    EXPECT_EQ(distances(playhead.GetReadAhead().GetAfter()), range(1, 39));
    EXPECT_EQ(distances(playhead.GetReadAhead().GetBefore()), range(-1, 10));
    EXPECT_EQ(playhead.GetReadAhead().GetAfter().front().key, (StillKey("/s/long", 501) + "::RGBOnly").c_str());
    EXPECT_EQ(playhead.GetReadAhead().GetBefore().back().frame, 490);
    EXPECT_EQ(cache.requests.size(), 49u);  // the window; the frame itself is locked

    // Moving on by one frame slides the window: 50 frames stay known, one entered.
    player.frame = 501;
    (void)playhead.RequestFrame(cache, forward, ready);
    EXPECT_EQ(playhead.GetReadAhead().GetAfter().front().frame, 502);
    EXPECT_EQ(playhead.GetReadAhead().GetBefore().front().frame, 500);
    EXPECT_EQ(playhead.GetReadAhead().GetKeptFrameCount(), 49u);

    // Backward: the long side is below the position, and distances count in the play direction.
    CKvFrameRequest backward;
    backward.forward = false;
    (void)playhead.RequestFrame(cache, backward, ready);
    EXPECT_EQ(distances(playhead.GetReadAhead().GetBefore()), range(1, 40));
    EXPECT_EQ(distances(playhead.GetReadAhead().GetAfter()), range(-1, 9));

    // 60 loader threads raise the read-ahead to 62 frames.
    cache.ticketThreads = 60;
    player.frame = 400;
    (void)playhead.RequestFrame(cache, forward, ready);
    EXPECT_EQ(playhead.GetReadAheadFrames(), 62u);
    EXPECT_EQ(playhead.GetReadAhead().GetAfter().size(), 61u);
    cache.ticketThreads = 4;

    // At the end of a play range: looping carries on at its first frame; a single run stops.
    player.range = CKvPlayRange{0, 100};
    player.frame = 99;
    player.loopMode = EKvLoopMode::Loop;
    playhead.Invalidate();
    (void)playhead.RequestFrame(cache, forward, ready);
    ASSERT_FALSE(playhead.GetReadAhead().GetAfter().empty());
    EXPECT_EQ(playhead.GetReadAhead().GetAfter().front().frame, 0);
    EXPECT_EQ(playhead.GetReadAhead().GetAfter().front().distance, 1);
    player.loopMode = EKvLoopMode::SingleRun;
    playhead.Invalidate();
    (void)playhead.RequestFrame(cache, forward, ready);
    EXPECT_TRUE(playhead.GetReadAhead().GetAfter().empty());
}

TEST(Playhead, MovieFramesAreNotReadBehindWhilePlayingForward) {
    TempFolder folder;
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    FakePlayer player;
    playhead.SetPlayer(&player);
    AddTrack(*timeline, EKvClipKind::Shot)
        .InsertClip(0,
                    std::make_unique<CKvShotClip>(0, 24.0, MovieReel(*timeline, "/m/long.mov", 1000), 0, 1000, 1000));
    FakeCache cache;
    player.frame = 500;
    bool ready = false;
    (void)playhead.RequestFrame(cache, {}, ready);
    EXPECT_TRUE(playhead.GetReadAhead().GetBefore().empty());
    EXPECT_EQ(playhead.GetReadAhead().GetAfter().size(), 39u);
    CKvFrameRequest backward;
    backward.forward = false;
    (void)playhead.RequestFrame(cache, backward, ready);
    EXPECT_EQ(playhead.GetReadAhead().GetBefore().size(), 40u);
    EXPECT_EQ(Str(playhead.GetReadAhead().GetBefore().front().key), "Video::/m/long.mov::499::RGBOnly");
}

TEST(Playhead, ASnapshotSurvivesTheTimelineChangingUnderIt) {
    TempFolder folder;
    auto t = std::make_unique<DissolveTimeline>();
    t->Show(12);
    const std::string shown = Str(t->playhead.GetCompositionString(true, 0, true));
    std::unique_ptr<CKvCompositionSnapshot> snapshot = t->playhead.TakeSnapshot(true);

    // The snapshot names copies of the objects, not the timeline's.
    const std::string expected = "?|Video::/m/b.mov::6::RGBOnly|*fade 1.0|";
    const std::string text = Str(snapshot->GetCompositionString(true, 0, true));
    ASSERT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_EQ(text.find(Str(t->grading->GetOpName())), std::string::npos);
    EXPECT_EQ(text.find(Str(t->mask->GetOpName())), std::string::npos);

    // The timeline goes on changing, then goes away with its playhead and gradings.
    t->timeline->RemoveTrackAt(3);
    t->timeline.reset();
    t->grading = nullptr;
    t->mask = nullptr;
    snapshot->Prepare();
    const std::size_t bar = text.find('|', expected.size());
    const CKvString gradingName(text.substr(expected.size(), bar - expected.size()).c_str());
    const CKvString maskName(text.substr(bar + 1).c_str());
    ASSERT_NE(snapshot->GetGrading(gradingName), nullptr) << text;
    EXPECT_FALSE(snapshot->GetGrading(gradingName)->IsNeutral());
    EXPECT_NE(snapshot->GetMask(maskName), nullptr) << text;
    EXPECT_EQ(snapshot->GetInputImage("Video::/m/b.mov::6::RGBOnly"),
              t->cache.PictureOf("Video::/m/b.mov::6::RGBOnly"));
    EXPECT_NE(shown, text);
}

TEST(Playhead, ASnapshotNeverCarriesTheGrayOutOfTheLayerBeingShown) {
    TempFolder folder;
    DissolveTimeline t;
    // The look panel shows the grading's layer in gray-out while a render takes its snapshot.
    (void)t.grading->GetLayer(0)->SetNumber(CKvString("GrayOut"), 2, CKvString("0"));
    t.Show(12);
    std::unique_ptr<CKvCompositionSnapshot> snapshot = t.playhead.TakeSnapshot(true);
    const std::string text = Str(snapshot->GetCompositionString(true, 0, true));
    const std::size_t start = text.find("*grading");
    ASSERT_NE(start, std::string::npos) << text;
    const CKvString name(text.substr(start, text.find('|', start) - start).c_str());
    const CKvGrading* copy = snapshot->GetGrading(name);
    ASSERT_NE(copy, nullptr) << text;
    EXPECT_EQ(copy->FindLayer(0)->Find(CKvString("GrayOut"))->GetDouble(-1), 0);
    EXPECT_EQ(t.grading->FindLayer(0)->Find(CKvString("GrayOut"))->GetDouble(-1), 2);
}

TEST(Playhead, WritesAndReadsItsElement) {
    TempFolder folder;
    FakePlayer player;
    player.frame = 100;
    CKvPlayhead playhead;
    playhead.SetPlayer(&player);
    playhead.SetFollowsPlayer(false);
    playhead.SetOffset(-20);
    CKvString xml;
    playhead.WriteXml(xml, 2);
    EXPECT_EQ(Str(xml), "  <playhead>\n    <playing>\"0\"</playing>\n    <offset>\"80\"</offset>\n  </playhead>\n");

    const auto read = [](const CKvString& text) {
        CKvXMLReader reader;
        EXPECT_TRUE(reader.Open(text, false));
        EXPECT_FALSE(reader.NextElement());
        std::unique_ptr<CKvError> error;
        return CKvPlayhead::ReadXml(reader, error);
    };
    const std::unique_ptr<CKvPlayhead> back = read(xml);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetOffset(), 80);
    EXPECT_FALSE(back->FollowsPlayer());
    EXPECT_EQ(back->GetPosition(), 80);  // no player yet
    EXPECT_EQ(read("<playhead></playhead>"), nullptr);
}

// The timeline writes its playheads inside its element and reads them back through the installed factory: the
// first one read replaces the playhead a new timeline starts with.
TEST(Playhead, TravelsInsideTheTimelineElement) {
    TempFolder folder;
    auto timeline = NewTimeline();
    PlayheadOf(*timeline).SetOffset(12);
    auto second = std::make_unique<CKvPlayhead>();
    second->SetFollowsPlayer(false);
    second->SetOffset(300);
    (void)timeline->AddPlayhead(std::move(second));
    CKvString text;
    timeline->WriteXml(text, 0);

    CKvXMLReader reader;
    ASSERT_TRUE(reader.Open(text, false));
    ASSERT_FALSE(reader.NextElement());
    SKvTimelineReadContext context;
    std::unique_ptr<CKvError> error;
    const std::unique_ptr<CKvTimeline> back = CKvTimeline::ReadXml(reader, error, context);
    ASSERT_NE(back, nullptr) << (error ? error->GetMessage().GetText() : "");
    ASSERT_EQ(back->GetPlayheadCount(), 2);
    const auto& first = dynamic_cast<const CKvPlayhead&>(*back->GetPlayhead(0));
    const auto& other = dynamic_cast<const CKvPlayhead&>(*back->GetPlayhead(1));
    EXPECT_EQ(first.GetOffset(), 12);
    EXPECT_TRUE(first.FollowsPlayer());
    EXPECT_EQ(first.GetTimeline(), back.get());
    EXPECT_EQ(other.GetOffset(), 300);
    EXPECT_FALSE(other.FollowsPlayer());
}

TEST(Playhead, CursorsFindTheClipUnderThePosition) {
    TempFolder folder;
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    CKvTrack& track = AddTrack(*timeline, EKvClipKind::Shot);
    for (const std::int32_t start : {10, 20, 40})
        track.InsertClip(start,
                         std::make_unique<CKvShotClip>(start, 24.0, MovieReel(*timeline, "/m/a.mov", 100), 0, 5, 5));
    // Clips start at 10, 20 and 40, five frames each.
    const struct {
        std::int32_t frame;
        std::uint32_t modes[5];  // StartsAt, FirstAfter, FirstAtOrAfter, LastBefore, LastAtOrBefore
        bool covered;
    } cases[] = {
        {5, {kKvNoClip, 0, 0, kKvNoClip, kKvNoClip}, false},
        {10, {0, 1, 0, kKvNoClip, 0}, true},
        {14, {kKvNoClip, 1, 1, 0, 0}, true},
        {15, {kKvNoClip, 1, 1, 0, 0}, false},
        {20, {1, 2, 1, 0, 1}, true},
        {40, {2, kKvNoClip, 2, 1, 2}, true},
        {41, {kKvNoClip, kKvNoClip, kKvNoClip, 2, 2}, true},
        {45, {kKvNoClip, kKvNoClip, kKvNoClip, 2, 2}, false},
    };
    for (const auto& c : cases) {
        for (int mode = 0; mode < 5; ++mode)
            EXPECT_EQ(KvFindClipIndex(track, c.frame, static_cast<EKvClipSearch>(mode)), c.modes[mode])
                << c.frame << " mode " << mode;
        EXPECT_EQ(KvFindCoveringClip(track, c.frame) != nullptr, c.covered) << c.frame;
    }
    // Stepping cursors agree with a fresh search wherever the position jumps.
    CKvTrackCursor stepping;
    for (const std::int32_t frame : {0, 12, 13, 45, 41, 19, 20, 9, 50, 10}) {
        CKvTrackCursor fresh;
        fresh.Update(track, frame, true);
        stepping.Update(track, frame, false);
        EXPECT_EQ(stepping.clipIndex, fresh.clipIndex) << frame;
        EXPECT_EQ(stepping.pastEnd, fresh.pastEnd) << frame;
    }
    std::vector<CKvClip*> clips;
    playhead.SetOffset(15);  // exactly at the end of the first clip: it is not under the playhead
    playhead.GetCurrentClips(clips);
    EXPECT_TRUE(clips.empty());
    playhead.SetOffset(22);
    playhead.Invalidate();
    playhead.GetCurrentClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], track.GetClip(1));
}

TEST(Playhead, AnActivePanAndScanCropChainsInFrontOfTheOutputFraming) {
    TempFolder folder;
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    EXPECT_EQ(playhead.GetFraming(), nullptr);
    FakePlayer player;
    player.framing = MakeRef<CKvFraming>();
    ASSERT_TRUE(player.framing->crop.Parse("W50%"));
    playhead.SetPlayer(&player);
    EXPECT_EQ(playhead.GetFraming(), player.framing.Get());

    auto crop = std::make_unique<CKvCropSpec>();
    ASSERT_TRUE(crop->Parse("L10 R10"));
    AddTrack(*timeline, EKvClipKind::PanScan).InsertClip(0, std::make_unique<CKvPanScanClip>(nullptr, std::move(crop)));
    AddTrack(*timeline, EKvClipKind::Sound);  // sound tracks above do not hide it
    CKvFraming* framing = playhead.GetFraming();
    ASSERT_NE(framing, player.framing.Get());
    EXPECT_TRUE(framing->enabled);
    EXPECT_EQ(Str(framing->crop.ToText()), "L10 R10");
    ASSERT_NE(framing->crop.GetNext(), nullptr);
    EXPECT_EQ(Str(framing->crop.GetNext()->ToText()), "W50%");
    AddTrack(*timeline, EKvClipKind::Shot);  // a picture track on top: no crop track any more
    EXPECT_EQ(playhead.GetFraming(), player.framing.Get());
}

TEST(Playhead, AStereoTimelineBuildsEachEyeFromTheTracksThatServeIt) {
    TempFolder folder;
    DissolveTimeline t;
    t.timeline->SetStereo(true, false);
    t.timeline->GetTrack(2)->SetStereoEye(1);    // shot B serves the right eye only
    t.timeline->GetTrack(1)->SetVisible(false);  // no dissolve: A and B simply composite
    t.playhead.Invalidate();
    t.Show(7);
    EXPECT_TRUE(t.playhead.IsStereo());
    const std::string g = Str(t.grading->GetOpName());
    EXPECT_EQ(Str(t.playhead.GetCompositionString(false, 0, true)), "Video::/m/a.mov::7::RGBOnly|" + g);
    EXPECT_EQ(Str(t.playhead.GetCompositionString(false, 1, true)),
              "Video::/m/a.mov::7::RGBOnly|Video::/m/b.mov::1::RGBOnly|" + g + "|*over 1");
}

namespace {

// Shows the frame once its pictures have arrived.
void ShowOnceArrived(CKvPlayhead& playhead, FakePlayer& player, FakeCache& cache, std::int32_t frame) {
    player.frame = frame;
    playhead.Invalidate();
    bool ready = false;
    (void)playhead.RequestFrame(cache, {}, ready);
    for (const auto& entry : playhead.GetPendingSetup().inputs) cache.Arrive(Str(entry.key), {});
    (void)playhead.RequestFrame(cache, {}, ready);
    ASSERT_TRUE(ready) << frame;
    playhead.Prepare();
}

}  // namespace

TEST(Playhead, TheSourcesGeometryCorrectionOfTheEyeJoinsTheShotAndItsSnapshot) {
    TempFolder folder;
    FakeCache cache;  // outlives the playhead, which unlocks its pictures when it goes
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    FakePlayer player;
    playhead.SetPlayer(&player);
    CKvRef<CKvTimelineReel> reel = MovieReel(*timeline, "/m/keystone.mov", 100);
    AddTrack(*timeline, EKvClipKind::Shot).InsertClip(10, std::make_unique<CKvShotClip>(10, 24.0, reel, 0, 50, 50));
    const auto show = [&](std::int32_t frame) { ShowOnceArrived(playhead, player, cache, frame); };
    show(20);
    EXPECT_EQ(Str(playhead.GetCompositionString(false, 0, true)), "Video::/m/keystone.mov::10::RGBOnly");

    // An identity keyframe at the shot's start blends into a keystone at its frame 5: at the start the stack
    // changes nothing and gives no term, later it does.
    CKvTransformationStack& stack = reel->GetAsset()->GetTransformationStack(0);
    CKvStackGeometry identity, corner;
    corner.time = 5;
    corner.keystone[0] = 12;
    stack.SetKeyframe(identity);
    stack.SetKeyframe(corner);
    show(10);
    EXPECT_EQ(Str(playhead.GetCompositionString(false, 0, true)), "Video::/m/keystone.mov::0::RGBOnly");
    show(30);
    const std::string mesh = Str(stack.GetOpName());
    EXPECT_EQ(Str(playhead.GetCompositionString(false, 0, true)), "Video::/m/keystone.mov::20::RGBOnly|" + mesh);
    ASSERT_EQ(playhead.GetGeometry(CKvString(mesh.c_str())), &stack);

    // A render's snapshot names a copy, which keeps the keystone when the source's stack changes.
    std::unique_ptr<CKvCompositionSnapshot> snapshot = playhead.TakeSnapshot(true);
    const std::string text = Str(snapshot->GetCompositionString(false, 0, true));
    const std::size_t bar = text.find('|');
    ASSERT_NE(bar, std::string::npos) << text;
    CKvTransformationStack* copy = snapshot->GetGeometry(CKvString(text.substr(bar + 1).c_str()));
    ASSERT_NE(copy, nullptr) << text;
    EXPECT_NE(copy, &stack);
    stack.RemoveKeyframe(5);
    EXPECT_EQ(copy->GetCurrentGeometry().keystone[0], 12.0);

    // Every shot of the source sees the correction at the source's own frames: a shot cut in at source frame 2
    // reaches the keystone at its fourth frame, source frame 5.
    stack.SetKeyframe(corner);
    timeline->GetTrack(0)->InsertClip(100, std::make_unique<CKvShotClip>(100, 24.0, reel, 2, 22, 20));
    show(103);
    const std::string later = Str(stack.GetOpName());
    EXPECT_EQ(Str(playhead.GetCompositionString(false, 0, true)), "Video::/m/keystone.mov::5::RGBOnly|" + later);
    CKvTransformationStack* shown = playhead.GetGeometry(CKvString(later.c_str()));
    ASSERT_EQ(shown, &stack);
    EXPECT_EQ(shown->GetCurrentGeometry().keystone[0], 12.0);
}

TEST(Playhead, TheGradeKeptWithTheSourcesReelJoinsTheShot) {
    TempFolder folder;
    FakeCache cache;  // outlives the playhead, which unlocks its pictures when it goes
    auto timeline = NewTimeline();
    CKvPlayhead& playhead = PlayheadOf(*timeline);
    FakePlayer player;
    playhead.SetPlayer(&player);
    CKvRef<CKvTimelineReel> reel = StillsReel("/s/graded", 20);
    AddTrack(*timeline, EKvClipKind::Shot).InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, reel, 0, 20, 20));
    const auto show = [&](std::int32_t frame) { ShowOnceArrived(playhead, player, cache, frame); };
    show(3);
    const std::string plain = Str(playhead.GetCompositionString(false, 0, true));

    // The reel's metadata holds a grade: the shot's string names it, and the set-up hands it to the engines.
    auto grade = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Primary");
    layer->SetNumber("saturation", 0.4, CKvString());
    grade->AddLayer(std::move(layer));
    CKvGradingKeyframes& keys = reel->GetAsset()->GetReel()->GetGrading().MakeUnique();
    keys.Clear();
    keys.Append(grade);
    show(4);
    const std::string graded = Str(playhead.GetCompositionString(false, 0, true));
    const std::string name = Str(grade->GetOpName());
    EXPECT_NE(graded.find("|" + name), std::string::npos) << graded << " (before: " << plain << ")";
    EXPECT_EQ(plain.find("*grading"), std::string::npos) << plain;
    EXPECT_EQ(playhead.GetGrading(CKvString(name.c_str())), grade.Get());
}

TEST(Playhead, AShotShowsTheReelGradeOfTheKeyframeGroupOfItsFrame) {
    TempFolder folder;
    CKvRef<CKvTimelineReel> reel = TwoGradedGroupsReel(folder.File("keyed"), 20);
    CKvReel& scanned = *reel->GetAsset()->GetReel();
    const CKvGradingKeyframes& keys = scanned.GetGrading().GetKeyframes();
    ASSERT_EQ(keys.GetCount(), 2u);
    // Source frames 5 to 19 from timeline frame 100, forwards and backwards.
    CKvShotClip forwards(100, 24.0, reel, 5, 20, 15);
    CKvShotClip backwards(100, 24.0, reel, 19, 4, 15);
    const struct {
        CKvShotClip* shot;
        std::int32_t frame;
        std::uint32_t keyframe;
    } cases[] = {{&forwards, 100, 0},  {&forwards, 104, 0},  {&forwards, 105, 1},  {&forwards, 114, 1},
                 {&backwards, 100, 1}, {&backwards, 109, 1}, {&backwards, 110, 0}, {&backwards, 114, 0}};
    for (const auto& [shot, frame, keyframe] : cases) {
        EXPECT_EQ(shot->GetReelGrading(frame), keys.GetAt(keyframe)) << frame;
        CKvString text;
        shot->BuildCompositionString(text, frame, CKvString(), CKvShotClip::EMode::Full, false, nullptr);
        // The string names the group's grade as a whole term, and not the other group's.
        const CKvString terms = "|" + text + "|";
        EXPECT_GE(terms.Find(("|" + keys.GetAt(keyframe)->GetOpName() + "|").GetText()), 0) << Str(text);
        EXPECT_LT(terms.Find(("|" + keys.GetAt(1 - keyframe)->GetOpName() + "|").GetText()), 0) << Str(text);
    }
}

TEST(Playhead, AShotsOwnCopyOfASharedReelKeepsTheReelsGradesAndMask) {
    TempFolder folder;
    CKvRef<CKvTimelineReel> reel = TwoGradedGroupsReel(folder.File("shared"), 20);
    CKvReel& scanned = *reel->GetAsset()->GetReel();
    const CKvGradingKeyframes& keys = scanned.GetGrading().GetKeyframes();
    ASSERT_EQ(keys.GetCount(), 2u);
    auto mask = MakeRef<CKvMask>();
    mask->SetName("Sky");
    scanned.SelectMaskNode(mask.Get());
    CKvShotClip shot(100, 24.0, reel, 5, 20, 15);
    // The reel table and the undo history hold the asset as it was: the Clip tab's aspect ratio copies it.
    const CKvRef<CKvAsset> before = CKvRef<CKvAsset>::Retain(reel->GetAsset());
    shot.GetReel()->MakeAssetUnique()->SetAspectRatioCorrection("2.0");
    ASSERT_NE(shot.GetReel()->GetAsset(), before.Get());

    const struct {
        std::int32_t frame;
        double saturation;
    } cases[] = {{100, 0.2}, {104, 0.2}, {105, 0.5}, {114, 0.5}};
    for (const auto& [frame, saturation] : cases) {
        const CKvGrading* shown = shot.GetReelGrading(frame);
        ASSERT_TRUE(shown) << frame;
        ASSERT_TRUE(shown->FindLayer(0)) << frame;
        EXPECT_EQ(shown->FindLayer(0)->Find("saturation")->ParseDouble(), saturation) << frame;
        // The copy's own grade: a change to it leaves the shared reel's, which undo puts back, as it was.
        EXPECT_NE(shown, keys.GetAt(0));
        EXPECT_NE(shown, keys.GetAt(1));
        CKvString text;
        shot.BuildCompositionString(text, frame, CKvString(), CKvShotClip::EMode::Full, false, nullptr);
        EXPECT_GE(text.Find(shown->GetOpName().GetText()), 0) << Str(text);
    }
    ASSERT_TRUE(shot.GetReelMask());
    EXPECT_EQ(shot.GetReelMask()->GetName(), "Sky");
    EXPECT_NE(shot.GetReelMask(), mask.Get());
}

// The reel's mask limits the reel's grade in the frames where it has a shape, wherever its editor last showed it.
TEST(Playhead, AReelMaskTakesPartInTheFramesWhereItHasAShape) {
    TempFolder folder;
    CKvRef<CKvTimelineReel> reel = StillsReel(folder.File("masked"), 20);
    CKvReel& scanned = *reel->GetAsset()->GetReel();
    scanned.LoadMetadata(1);
    const CKvGradingKeyframes& keys = scanned.GetGrading().GetKeyframes();
    ASSERT_GE(keys.GetCount(), 1u);
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Primary");
    layer->SetNumber("saturation", 0.2, CKvString());
    keys.GetAt(0)->AddLayer(std::move(layer));
    const CKvRef<CKvMask> mask = TriangleKeyedEmptyFromFrame10();
    scanned.SelectMaskNode(mask.Get());
    CKvShotClip shot(100, 24.0, reel, 0, 20, 15);
    for (const std::int32_t frame : {100, 109, 110, 114}) {
        CKvString text;
        shot.BuildCompositionString(text, frame, CKvString(), CKvShotClip::EMode::Full, false, nullptr);
        ASSERT_TRUE(shot.GetReelMask());
        EXPECT_EQ(text.Find(shot.GetReelMask()->GetOpName().GetText()) >= 0, frame < 110) << Str(text);
    }
}
