#include <gtest/gtest.h>

#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "media/assets/ReelTable.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/EditorRig.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"

namespace {

std::unique_ptr<CKvGradingClip> GradingClip(std::int32_t position, std::int32_t duration) {
    return std::make_unique<CKvGradingClip>(position, duration, MakeRef<CKvKeyframedGrading>(), MakeRef<CKvMask>());
}

/// A look of `layers` lift layers.
CKvRef<CKvGrading> Look(std::size_t layers) {
    auto grading = MakeRef<CKvGrading>();
    for (std::size_t i = 0; i < layers; ++i) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Korvex.Lift");
        (void)layer->SetNumber("lift", 0.125, CKvString());
        (void)grading->AddLayer(std::move(layer));
    }
    return grading;
}

std::size_t LayersOf(const CKvGrading* grading) {
    return grading != nullptr ? grading->GetLayerCount() : 0;
}

CKvShotClip& ShotOf(EditorRig& rig, std::int32_t track, std::int32_t clip) {
    return dynamic_cast<CKvShotClip&>(*rig.Composition().GetTimeline(0)->GetTrack(track)->GetClip(clip));
}

/// A group holding a shot under a grading clip, and a grading clip above the group; every clip covers 0 to 30.
void AddGroupedStack(EditorRig& rig) {
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(std::make_unique<CKvTrack>(EKvClipKind::GroupBegin));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}}));
        auto inside = std::make_unique<CKvTrack>(EKvClipKind::Grading);
        inside->InsertClip(0, GradingClip(0, 30));
        timeline->AddTrack(std::move(inside));
        timeline->AddTrack(std::make_unique<CKvTrack>(EKvClipKind::GroupEnd));
        auto outside = std::make_unique<CKvTrack>(EKvClipKind::Grading);
        outside->InsertClip(0, GradingClip(0, 30));
        timeline->AddTrack(std::move(outside));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
}

}  // namespace

TEST(TrackOps, ASplitGoesUpThroughTheStackedClipsButNotOutOfTheGroup) {
    EditorRig rig;
    AddGroupedStack(rig);
    CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(rig.View().GetTrackViews().size(), 5u);
    CKvClipView& shot = *rig.Track(0, 1).GetClipViews()[0];
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    // The first and the last frame split nothing.
    EXPECT_FALSE(rig.View().SplitStack(shot, 0));
    EXPECT_FALSE(rig.View().SplitStack(*rig.Track(0, 1).GetClipViews()[0], 29));
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);
    EXPECT_TRUE(rig.View().SplitStack(*rig.Track(0, 1).GetClipViews()[0], 10));
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    CKvTimeline& split = *rig.Composition().GetTimeline(0);
    EXPECT_EQ(split.GetTrack(1)->GetClipCount(), 2);
    EXPECT_EQ(split.GetTrack(2)->GetClipCount(), 2);
    EXPECT_EQ(split.GetTrack(4)->GetClipCount(), 1);
    (void)timeline;
    rig.player.undo.Undo(false);
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTrack(2)->GetClipCount(), 1);
}

TEST(TrackOps, SplitClipSplitsTheSelectedClipAloneAndSplitClipsTheStackOverIt) {
    // Per stack's track: the clip count after "Timeline.ClipsSplitHere", then after "Timeline.ClipsSplitAboveHere".
    const struct {
        bool above;
        std::int32_t shot, inside, outside;
    } cases[] = {{false, 2, 1, 1}, {true, 2, 2, 1}};
    for (const auto& c : cases) {
        EditorRig rig;
        AddGroupedStack(rig);
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        rig.editor->SelectClip(nullptr, rig.Track(0, 1).GetClipViews()[0].get());
        rig.player.engine->SetPosition(10);
        if (c.above)
            rig.editor->SplitCurrentClipAndAbove();
        else
            rig.editor->SplitCurrentClip();
        const CKvTimeline& split = *rig.Composition().GetTimeline(0);
        EXPECT_EQ(split.GetTrack(1)->GetClipCount(), c.shot) << c.above;
        EXPECT_EQ(split.GetTrack(2)->GetClipCount(), c.inside) << c.above;
        EXPECT_EQ(split.GetTrack(4)->GetClipCount(), c.outside) << c.above;
        EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1) << c.above;
        rig.player.undo.Undo(false);
        EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTrack(1)->GetClipCount(), 1) << c.above;
        EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTrack(2)->GetClipCount(), 1) << c.above;
    }
}

TEST(TrackOps, AGradingTrackForAVideoTrackCopiesTheGradingForEveryShotAboveIt) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 30}, {30, 35}});
    rig.Attach();
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    const CKvRef<CKvGrading> look = Look(2);
    ASSERT_NE(rig.View().CreateGradingTrack(rig.Track(), *look), nullptr);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Create grading track for video"));
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    const CKvTrack& made = *timeline.GetTrack(1);
    ASSERT_EQ(made.GetKind(), EKvClipKind::Grading);
    ASSERT_EQ(made.GetClipCount(), 3);
    const std::pair<int, int> places[] = {{0, 10}, {10, 20}, {30, 5}};
    const CKvGrading* first = nullptr;
    for (std::int32_t i = 0; i < 3; ++i) {
        const auto& clip = dynamic_cast<const CKvGradingClip&>(*made.GetClip(i));
        EXPECT_EQ(clip.GetPosition(), places[i].first) << i;
        EXPECT_EQ(clip.GetDuration(), places[i].second) << i;
        const CKvGrading* grading = clip.GetKeyframedGrading().GetKeyframes().GetAt(0);
        EXPECT_EQ(LayersOf(grading), 2u) << i;
        EXPECT_NE(grading, look.Get()) << "each clip starts from a copy";
        EXPECT_NE(grading, first) << i;
        first = grading;
    }
    ASSERT_EQ(rig.View().GetTrackViews().size(), 2u);
    EXPECT_EQ(&rig.Track(0, 1).GetTrack(), &made);
}

TEST(TrackOps, PasteForReconformReplacesTheTimelineAfterItsViewsLetGoAndUndoBringsItBack) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 20}}, "Edit");
    rig.AddTimeline({{0, 20}}, "Graded");
    rig.Attach();
    CKvTimelineEditor& editor = *rig.editor;
    EXPECT_FALSE(rig.View(0).PasteForReconform()) << "nothing was copied";
    editor.SetReconformSource(&rig.View(1));
    EXPECT_FALSE(rig.View(1).PasteForReconform()) << "not onto the view copied";
    editor.SelectClip(&rig.View(0), &rig.Clip(0, 0, 0));
    editor.StartGradingPreview(*Look(1), nullptr);
    ASSERT_TRUE(editor.IsPreviewing());
    const CKvTimeline* old = rig.Composition().GetTimeline(0);
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    ASSERT_TRUE(rig.View(0).PasteForReconform());
    EXPECT_FALSE(editor.IsPreviewing());
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Timeline reconform"));
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 2);
    const CKvTimeline* fresh = rig.Composition().GetTimeline(0);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(&rig.View(0).GetTimeline(), fresh);
    for (const auto& track : rig.View(0).GetTrackViews())
        EXPECT_EQ(track->GetTrack().GetTimeline(), static_cast<const IKvTrackTimeline*>(fresh));
    rig.Render();
    rig.player.undo.Undo(false);
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTitle(), CKvString("Edit"));
}

TEST(Previews, AGradingPreviewShowsInPlaceOfTheClipsOwnAndCommitsAsOneStep) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 20}});
    rig.Attach();
    CKvTimelineEditor& editor = *rig.editor;
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    editor.CommitPreview();
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps) << "nothing to commit";

    editor.SelectClip(&rig.View(), &rig.Clip(0, 0, 1));
    CKvGrading* own = ShotOf(rig, 0, 1).GetKeyframedGrading().GetKeyframes().GetAt(0);
    editor.StartGradingPreview(*Look(3), nullptr);
    ASSERT_TRUE(editor.IsPreviewing());
    EXPECT_EQ(LayersOf(ShotOf(rig, 0, 1).GetCurrentGrading()), 3u);
    EXPECT_EQ(ShotOf(rig, 0, 1).GetKeyframedGrading().GetKeyframes().GetAt(0), own) << "the clip is untouched";
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps);

    editor.CommitPreview();
    EXPECT_FALSE(editor.IsPreviewing());
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Commit grading preview"));
    EXPECT_EQ(LayersOf(ShotOf(rig, 0, 1).GetKeyframedGrading().GetKeyframes().GetAt(0)), 3u);
    rig.player.undo.Undo(false);
    EXPECT_EQ(LayersOf(ShotOf(rig, 0, 1).GetCurrentGrading()), 0u);
}

TEST(Previews, AMaskPreviewCancelsTheGradingPreviewAndARemovedTrackEndsIt) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}});
    rig.Attach();
    CKvTimelineEditor& editor = *rig.editor;
    editor.SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    editor.StartGradingPreview(*Look(2), nullptr);
    editor.StartMaskPreview(*MakeRef<CKvMask>());
    ASSERT_TRUE(editor.IsPreviewing());
    EXPECT_EQ(LayersOf(ShotOf(rig, 0, 0).GetCurrentGrading()), 0u) << "the grading preview is gone";

    editor.StartGradingPreview(*Look(2), nullptr);
    ASSERT_TRUE(editor.IsPreviewing());
    // The track goes with the clip the preview shows on: the preview ends first.
    rig.View().RemoveTrackView(rig.Track());
    EXPECT_FALSE(editor.IsPreviewing());
    rig.Render();
}

TEST(Previews, CopyGradeFromTheClipBeforePreviewsItsLastKeyframe) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 20}});
    rig.Attach();
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        ShotOf(rig, 0, 0).SetGrading(Look(4));
    }
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 1));
    rig.editor->CopyGradeFromNeighbour(false, 1);
    ASSERT_TRUE(rig.editor->IsPreviewing());
    EXPECT_EQ(LayersOf(ShotOf(rig, 0, 1).GetCurrentGrading()), 4u);
    rig.editor->CancelPreview(0);
    EXPECT_EQ(LayersOf(ShotOf(rig, 0, 1).GetCurrentGrading()), 0u);
    // No clip further back: nothing starts.
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    rig.editor->CopyGradeFromNeighbour(false, 1);
    EXPECT_FALSE(rig.editor->IsPreviewing());
}

TEST(TrackOps, AMovedProjectFolderReloadsEveryTimelineAsOneStep) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}}, "A");
    rig.AddTimeline({{0, 20}, {20, 30}}, "B");
    rig.Attach();
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    rig.editor->ProjectPathChanged();
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Project path changed"));
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 2u);
    EXPECT_EQ(rig.Track(1).GetClipViews().size(), 2u);
    rig.Render();
}

TEST(TrackOps, AReelReplacedInEveryShotSetsBothEyesOrEachEyeThatShowedIt) {
    for (const bool perEye : {false, true}) {
        CKvReelTable elsewhere;
        EditorRig rig;
        CKvTimelineReel* left = nullptr;
        CKvTimelineReel* right = nullptr;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            CKvReelTable& table = *timeline->GetReelTable();
            left = table.GetOrCreateReel(CKvString("/gone/left.#.dpx"));
            right = table.GetOrCreateReel(CKvString("/gone/right.#.dpx"));
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            // A stereo shot of both reels, and a shot that shows the right eye's reel alone.
            auto pair = std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(left), 0,
                                                      kKvUnlimitedFrames, 10);
            pair->SetReel(CKvRef<CKvTimelineReel>::Retain(right), true);
            track->InsertClip(0, std::move(pair));
            track->InsertClip(20, std::make_unique<CKvShotClip>(0, 24.0, CKvRef<CKvTimelineReel>::Retain(right), 0,
                                                                kKvUnlimitedFrames, 10));
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        // The reel found for the missing one, in no table of the timeline until a shot takes it.
        CKvTimelineReel& found = *elsewhere.GetOrCreateReel(CKvString("/found/right.#.dpx"));
        CKvGuid identity;
        ASSERT_TRUE(identity.FromText(CKvString("0f8fad5b-d9cb-469f-a165-70867728950e")));
        right->SetGuid(identity);
        ASSERT_FALSE(found.GetGuid() == identity);
        CKvString before;
        rig.Composition().Save(before);
        rig.View().ReplaceReel(*right, found, nullptr, perEye);
        EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Load / replace reel"));
        // The timeline's table holds a reel of its own for the file, which every shot shares.
        const CKvTimelineReel* taken =
            rig.Composition().GetTimeline(0)->GetReelTable()->FindReel(CKvString("/found/right.#.dpx"));
        ASSERT_NE(taken, nullptr);
        const CKvShotClip& pair = ShotOf(rig, 0, 0);
        const CKvShotClip& single = ShotOf(rig, 0, 1);
        EXPECT_EQ(pair.GetReel(), perEye ? left : taken) << perEye;
        EXPECT_EQ(pair.GetRightReel(), perEye ? taken : nullptr) << perEye;
        EXPECT_EQ(single.GetReel(), taken) << perEye;
        EXPECT_TRUE(taken->GetGuid() == identity) << "the new reel keeps the old one's identity";
        rig.player.undo.Undo(false);
        CKvString after;
        rig.Composition().Save(after);
        EXPECT_EQ(std::string(after.GetText()), before.GetText()) << perEye;
    }
}

TEST(TrackOps, ASoundFileReplacedInEveryClipLeavesTheClipsOfOtherFiles) {
    EditorRig rig;
    auto missing = MakeRef<TestSound>(CKvString("/gone/take.wav"), 48000, true);
    auto other = MakeRef<TestSound>(CKvString("/media/room.wav"), 48000);
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Sound);
        track->InsertClip(0, std::make_unique<CKvSoundClip>(0, missing, 24.0, 24));
        track->InsertClip(30, std::make_unique<CKvSoundClip>(30, other, 24.0, 24));
        track->InsertClip(60, std::make_unique<CKvSoundClip>(60, missing, 24.0, 24));
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    CKvGuid identity;
    ASSERT_TRUE(identity.FromText(CKvString("6b29fc40-ca47-1067-b31d-00dd010662da")));
    missing->SetGuid(identity);
    auto found = MakeRef<TestSound>(CKvString("/found/take.wav"), 48000);
    ASSERT_FALSE(found->GetGuid() == identity);
    rig.View().ReplaceSoundSource(*missing, *found);
    EXPECT_TRUE(found->GetGuid() == identity) << "the new file keeps the old one's identity";
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Load / replace audio reel"));
    const CKvTrack& track = *rig.Composition().GetTimeline(0)->GetTrack(0);
    const auto sourceOf = [&](std::int32_t i) {
        return &static_cast<const CKvSoundClip*>(track.GetClip(i))->GetSource();
    };
    EXPECT_EQ(sourceOf(0), found.Get());
    EXPECT_EQ(sourceOf(1), other.Get());
    EXPECT_EQ(sourceOf(2), found.Get());
}

TEST(TrackOps, RemovingATrackRefitsTheTimeAxisToWhatIsLeft) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 48}}));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 4800}}));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    rig.editor->ZoomToFit(true);
    const double wide = rig.editor->GetSpan();
    EXPECT_GT(wide, 100.0) << "200 seconds show";
    rig.View().RemoveTrackView(rig.Track(0, 1));
    ASSERT_EQ(rig.View().GetTrackViews().size(), 1u);
    EXPECT_LT(rig.editor->GetSpan(), wide / 10) << "the two seconds left fill the views";
}

TEST(TrackOps, TheUsageReportHearsOfEveryClipAddedMovedOrRemoved) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 20}});
    rig.Attach();
    CKvTrackView& track = rig.Track();
    CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Edits"));
    track.InsertClipView(50, CKvClipView::CreateOwning(track, TestShot(0, 10)), nullptr);
    track.MoveClipView(70, *track.GetClipViews()[2]);
    track.RemoveClipView(*track.GetClipViews()[0]);
    using E = EKvClipEdit;
    EXPECT_EQ(rig.clipEdits,
              (std::vector<EditorRig::SClipEdit>{{50, 3, E::Added}, {70, 3, E::Moved}, {0, 2, E::Removed}}));
}
