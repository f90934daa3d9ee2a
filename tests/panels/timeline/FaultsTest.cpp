#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "core/undo/UndoManager.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/ThumbnailStrip.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"

TEST(TimelineViewCopy, ACopyKeepsWhatTheTimelineCarriesBesidesItsName) {
    EditorRig rig;
    CKvTimeline& source = rig.AddTimeline({{0, 24}, {24, 48}}, "Graded");
    source.SetComment(CKvString("final"));
    ASSERT_TRUE(source.SetOrigin(86400));
    source.SetCalibration({CKvString("/luts/show.cube")});
    source.SetThumbnails(true);
    source.SetCompositing(false);
    source.GetProperties().Add(CKvString("Show"), CKvString("Reel 3"));
    rig.Attach();
    const std::unique_ptr<CKvTimelineView> copy = rig.View().Duplicate();
    ASSERT_NE(copy, nullptr);
    const CKvTimeline& made = copy->GetTimeline();
    EXPECT_NE(&made, &source);
    EXPECT_EQ(made.GetTitle(), CKvString("Graded"));
    EXPECT_EQ(made.GetComment(), CKvString("final"));
    EXPECT_EQ(made.GetOrigin(), 86400);
    ASSERT_EQ(made.GetCalibration().size(), 1u);
    EXPECT_EQ(made.GetCalibration()[0], CKvString("/luts/show.cube"));
    EXPECT_TRUE(made.HasThumbnails());
    EXPECT_FALSE(made.IsCompositing());
    EXPECT_EQ(made.GetProperties().GetString(CKvString("Show")), CKvString("Reel 3"));
}

TEST(TimelineThumbnails, KeysAreBuiltWhenRequestedAndAskForSmallRgbPictures) {
    EditorRig rig;
    rig.AddTimeline({{0, 100}});
    rig.Attach();
    CKvThumbnailStrip strip(rig.View());
    const std::string key = strip.BuildKey(10).GetText();
    EXPECT_NE(key.find("::RGBOnly::{"), std::string::npos) << key;
    EXPECT_EQ(key.find("::AnyCS"), std::string::npos) << key;
    EXPECT_NE(key.find("W54 H36"), std::string::npos) << key;
    EXPECT_TRUE(strip.BuildKey(500).IsEmpty()) << "no clip covers frame 500";
}

TEST(TimelineThumbnails, TheStripAsksForItsSlotsAndForgetsThemWhenTheCompositionGoes) {
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 2400}});
    timeline.SetThumbnails(true);
    rig.Attach();
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
    // The placeholder cache never delivers: the worker keeps asking until it is stopped, which an undo does before
    // the composition it read keys from goes.
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Rename"));
        rig.Composition().GetTimeline(0)->SetTitle(CKvString("Renamed"));
    }
    rig.player.undo.Undo(false);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    rig.Render();
}

TEST(TimelineThumbnails, AfterAnEditEverySlotIsMadeForWhatItsFrameNowShows) {
    // A shot, a gap, a shot: the strip's slots over the gap are made with no picture to ask for.
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 240}, {480, 720}});
    timeline.SetThumbnails(true);
    rig.Attach();
    rig.Settle();
    const auto gapSlots = [&] {
        int count = 0;
        for (const auto& [frame, key] : rig.View().GetThumbnails().GetKeys())
            count += frame >= 240 && frame < 480 && key.IsEmpty();
        return count;
    };
    ASSERT_GT(gapSlots(), 0);
    // The second shot slid into the gap, then its end trimmed, each in an edit as the gestures make them.
    CKvTrack& track = rig.Track().GetTrack();
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Shot editing"));
        track.GetClip(1)->MoveTo(240);
    }
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Shot editing"));
        track.GetClip(1)->SetDuration(120);
    }
    const auto madeForWhatShows = [&](const char* after) {
        rig.Settle();
        CKvThumbnailStrip& strip = rig.View().GetThumbnails();
        const std::vector<std::pair<std::int64_t, CKvString>> keys = strip.GetKeys();
        ASSERT_FALSE(keys.empty()) << after;
        for (const auto& [frame, key] : keys)
            EXPECT_EQ(key, strip.BuildKey(std::int32_t(frame))) << "frame " << frame << " after " << after;
    };
    madeForWhatShows("the slide and trim");
    EXPECT_EQ(gapSlots(), 0);
    // Undone and redone, the clip goes back into the gap's place and out again; the view may be made anew.
    rig.player.undo.Undo(false);
    rig.player.undo.Undo(false);
    ASSERT_EQ(rig.Track().GetTrack().GetClip(1)->GetPosition(), 480);
    madeForWhatShows("the undo");
    EXPECT_GT(gapSlots(), 0);
    rig.player.undo.Redo(false);
    madeForWhatShows("the redo");
}

TEST(TimelineThumbnails, AViewMadeAnewKeepsTheSlotsThatStillShowWhatTheyWereMadeForAndAsksForTheRest) {
    // A shot, a gap, a shot; the second shot slides left and the slide is undone, which makes the view anew.
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 240}, {480, 720}});
    timeline.SetThumbnails(true);
    rig.Attach();
    // Paints, then waits until every slot with a source has its picture (the placeholder cache gives them all).
    const auto loaded = [&] {
        rig.Settle();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            CKvThumbnailStrip& strip = rig.View().GetThumbnails();
            std::size_t asked = 0;
            for (const auto& [frame, key] : strip.GetKeys()) asked += !key.IsEmpty();
            if (strip.GetPictureCount() == asked) return;
            if (std::chrono::steady_clock::now() > deadline) return ADD_FAILURE() << "pictures not loaded";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    loaded();
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Shot editing"));
        rig.Track().GetTrack().GetClip(1)->MoveTo(300);
    }
    loaded();
    const std::vector<std::pair<std::int64_t, CKvString>> slid = rig.View().GetThumbnails().GetKeys();
    rig.player.undo.Undo(false);
    ASSERT_EQ(rig.Track().GetTrack().GetClip(1)->GetPosition(), 480);
    // Before any paint: the first shot's slots and the gap's are there with their pictures, the slid shot's are not.
    CKvThumbnailStrip& strip = rig.View().GetThumbnails();
    std::vector<std::pair<std::int64_t, CKvString>> unchanged;
    std::size_t pictures = 0;
    for (const auto& [frame, key] : slid) {
        if (key != strip.BuildKey(std::int32_t(frame))) continue;
        unchanged.emplace_back(frame, key);
        pictures += !key.IsEmpty();
    }
    ASSERT_GT(pictures, 0u);
    ASSERT_LT(unchanged.size(), slid.size());
    EXPECT_EQ(strip.GetKeys(), unchanged);
    EXPECT_EQ(strip.GetPictureCount(), pictures);
    EXPECT_EQ(strip.GetRequestCount(), 0u);
    // Painted, the slots the undo changed are asked for anew, each for what its frame now shows.
    loaded();
    std::size_t anew = 0;
    for (const auto& [frame, key] : rig.View().GetThumbnails().GetKeys()) {
        EXPECT_EQ(key, rig.View().GetThumbnails().BuildKey(std::int32_t(frame))) << "frame " << frame;
        anew += frame >= 480 && !key.IsEmpty();
    }
    EXPECT_GT(anew, 0u);
}

TEST(TimelineThumbnails, ASlotInAShotIsNeverServedByASlotOfTheGapBesideIt) {
    // Slots are kept by frame and serve any slot within half a slot's frames of them. Zoomed in after a first
    // paint, the slots just inside a shot lie nearer to slots made for the gap before it than to any of the shot's.
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 240}, {485, 725}});
    timeline.SetThumbnails(true);
    rig.Attach();
    rig.Settle();
    for (const double span : {20.0, 12.0, 25.0}) {
        rig.editor->SetVisibleRange(0, span);
        rig.Settle();
        CKvThumbnailStrip& strip = rig.View().GetThumbnails();
        const std::vector<std::pair<std::int64_t, CKvString>> keys = strip.GetKeys();
        const CKvTimelineEditor& editor = *rig.editor;
        const std::int64_t tolerance = std::max(1, editor.PixelsToFrames(CKvThumbnailStrip::kSlotWidth)) / 2 + 1;
        // Each slot's frame, as the strip places them: 54 pixels apart from the timeline's first frame.
        for (std::int32_t x = editor.FrameToX(0); x < editor.FrameToX(timeline.GetPictureEnd()); x += 54) {
            const std::int64_t frame = editor.XToFrame(x + 26);
            if (frame < 485 || frame >= 725 || editor.FrameToX(std::int32_t(frame)) > rig.View().GetRect().Width())
                continue;
            const auto nearest = std::min_element(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
                return std::llabs(a.first - frame) < std::llabs(b.first - frame);
            });
            ASSERT_NE(nearest, keys.end());
            if (std::llabs(nearest->first - frame) > tolerance) continue;
            EXPECT_FALSE(nearest->second.IsEmpty())
                << "the slot at frame " << frame << " shows the gap's slot at " << nearest->first << ", span " << span;
        }
    }
}

TEST(TimelineInOut, TheCacheAreaOfACacheOverItsLimitHasNoRoom) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    const struct {
        std::uint64_t limit, cached, inUse;
        std::int64_t budget;
    } cases[] = {{8 * kGiB, kGiB, 2 * kGiB, std::int64_t(5 * kGiB)},
                 {8 * kGiB, kGiB, 8 * kGiB, -std::int64_t(kGiB)},
                 {0, 0, 0, 0},
                 {UINT64_MAX, 0, 0, INT64_MAX / 4}};
    for (const auto& c : cases)
        EXPECT_EQ(CKvTimelineEditor::CacheBudget(c.limit, c.cached, c.inUse), c.budget) << c.limit << " " << c.inUse;
}

TEST(TimelineInOut, PointsToggleAndFollowTheSelectedClip) {
    EditorRig rig;
    rig.AddTimeline({{0, 100}, {100, 150}});
    rig.Attach();
    CKvComposition& composition = rig.Composition();
    rig.editor->ToggleInPoint(composition.GetRangeStart());
    EXPECT_EQ(composition.GetInPoint(), CKvComposition::kNone) << "the range start is the unset in point";
    rig.editor->ToggleOutPoint(40);
    EXPECT_EQ(composition.GetOutPoint(), 41);
    rig.editor->ToggleOutPoint(40);
    EXPECT_EQ(composition.GetOutPoint(), CKvComposition::kNone);
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    rig.editor->InOutToClip();
    EXPECT_EQ(composition.GetInPoint(), 100);
    EXPECT_EQ(composition.GetOutPoint(), 150);
    rig.editor->InOutToClip();
    EXPECT_EQ(composition.GetInPoint(), CKvComposition::kNone);
    EXPECT_EQ(composition.GetOutPoint(), CKvComposition::kNone);
}

TEST(TimelineInOut, EveryChangeOfThePointsIsOneUndoStepThatRestoresThemExactly) {
    EditorRig rig;
    rig.AddTimeline({{0, 100}, {100, 150}});
    rig.Attach();
    CKvComposition& composition = rig.Composition();
    rig.player.engine->Seek(20);
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    CKvUndoManager& undo = rig.player.undo;
    const std::function<void()> changes[] = {
        [&] { rig.editor->ToggleInPoint(5); }, [&] { rig.editor->ToggleOutPoint(40); },
        [&] { rig.editor->InOutToClip(); },    [&] { rig.editor->InOutToCacheArea(); },
        [&] { rig.editor->ClearInOut(); },     [&] { rig.editor->ToggleOutPoint(60, 7); }};
    std::vector<std::pair<std::int32_t, std::int32_t>> before;
    for (const auto& change : changes) {
        before.emplace_back(composition.GetInPoint(), composition.GetOutPoint());
        const std::int32_t steps = undo.GetEntryCount();
        change();
        EXPECT_EQ(undo.GetEntryCount(), steps + 1) << before.size();
        EXPECT_NE(std::make_pair(composition.GetInPoint(), composition.GetOutPoint()), before.back()) << before.size();
    }
    for (auto point = before.rbegin(); point != before.rend(); ++point) {
        undo.Undo(false);
        CKvComposition& restored = rig.Composition();  // undo installs a copy
        EXPECT_EQ(std::make_pair(restored.GetInPoint(), restored.GetOutPoint()), *point)
            << std::distance(point, before.rend());
    }
}

TEST(TimelineInOut, TheLaterPointsOfADragRecordAStepOfTheirOwnOnceTheCompositionWasReplaced) {
    // A handle's drag joins its points into the step its first one recorded. A file opened meanwhile starts the
    // history afresh without that step, and an undo of it puts the points back: the drag's points that still
    // come must record a step of their own, or undoing everything could not take them back.
    for (const bool undone : {false, true}) {
        EditorRig rig;
        rig.AddTimeline({{0, 100}});
        rig.Attach();
        CKvUndoManager& undo = rig.player.undo;
        rig.editor->ToggleOutPoint(40, 7);
        if (undone) {
            undo.Undo(false);
        } else {
            rig.player.engine->SetComposition(*rig.player.engine->CopyComposition());  // as an opened file does
            undo.Disable();
            undo.Enable(CKvString("Remote command line"));
        }
        const std::int32_t before = rig.Composition().GetOutPoint();
        rig.editor->ToggleOutPoint(44, 7);
        EXPECT_EQ(rig.Composition().GetOutPoint(), 45) << undone;
        EXPECT_FALSE(undo.CanRedo()) << "a redo would put another out point over this one: " << undone;
        ASSERT_TRUE(undo.CanUndo()) << undone;
        undo.Undo(false);
        EXPECT_EQ(rig.Composition().GetOutPoint(), before) << undone;
    }
}

TEST(TimelineGestures, AGestureEditClosesWhenTheCompositionIsReplaced) {
    EditorRig rig;
    rig.AddTimeline({{0, 100}});
    rig.Attach();
    rig.editor->BeginGestureEdit(CKvString("Drag"), true);
    ASSERT_EQ(rig.player.engine->GetEditNesting(), 1);
    // A remote command replaces the composition while the drag holds its edit.
    rig.player.engine->SetComposition(*rig.player.engine->CopyComposition());
    EXPECT_FALSE(rig.editor->IsGestureEditOpen());
    EXPECT_EQ(rig.player.engine->GetEditNesting(), 0);
    // Later edits record their undo steps again.
    const auto steps = rig.player.undo.GetEntryCount();
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Rename"));
        rig.Composition().GetTimeline(0)->SetTitle(CKvString("Renamed"));
    }
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
}

TEST(TimelineDrawing, LargeSmallNarrowAndEmptyTimelinesDraw) {
    for (const std::int32_t width : {0, 1, 300, 1920}) {
        EditorRig rig(width);
        rig.AddTimeline({{0, 1}});
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            for (int i = 0; i < 10'000; ++i) track->InsertClip(i * 3, TestShot(0, 3));
            timeline->AddTrack(std::move(track));
            timeline->SetThumbnails(true);
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.AddTimeline({});
        rig.Attach();
        rig.editor->GetRootElement().RunUpdatePass();
        rig.Render();
        rig.editor->FitAll();
        rig.Render();
        EXPECT_EQ(rig.editor->GetTimelineViews().size(), 3u) << width;
    }
}

// Unnamed grading and mask clips show a name of their own: drawing them leaves the saved composition as it was, and
// the grading that the undo history shares stays the one the clip holds.
TEST(TimelineDrawing, DrawingUnnamedGradingAndMaskClipsChangesNothingSaved) {
    EditorRig rig;
    CKvGradingClip* grading = nullptr;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
        grading = static_cast<CKvGradingClip*>(
            gradings->InsertClip(0, std::make_unique<CKvGradingClip>(0, 48, nullptr, nullptr)));
        auto masks = std::make_unique<CKvTrack>(EKvClipKind::Mask);
        (void)masks->InsertClip(0, std::make_unique<CKvMaskClip>(0, 48, nullptr));
        timeline->AddTrack(std::move(gradings));
        timeline->AddTrack(std::move(masks));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 48}}));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    {
        // A step, so that the history shares the clip's grading.
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Rename"));
        rig.Composition().GetTimeline(0)->SetTitle(CKvString("Renamed"));
    }
    const CKvKeyframedGrading* held = &grading->GetKeyframedGrading();
    const std::string saved = rig.SavedText();
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
    EXPECT_EQ(rig.SavedText(), saved);
    EXPECT_EQ(&grading->GetKeyframedGrading(), held);
}

TEST(TimelineThumbnails, TheCurrentFramePictureIsTheSourceAtThePlayheadFittedWhenASizeIsGiven) {
    EditorRig rig;
    rig.AddTimeline({{0, 100}});
    rig.Attach();
    rig.player.engine->Seek(10);
    IKvFrameCache& cache = rig.player.engine->GetFrameCache();
    CKvFrameCacheEntry* fitted = rig.View().GetThumbnailFrame(nullptr, nullptr, 54, 36);
    ASSERT_NE(fitted, nullptr);
    const std::string key = fitted->GetKey().GetText();
    EXPECT_NE(key.find("::RGBOnly::{"), std::string::npos) << key;
    EXPECT_NE(key.find("W54 H36"), std::string::npos) << key;
    (void)cache.Unlock(fitted->GetKey());
    CKvFrameCacheEntry* whole = rig.View().GetThumbnailFrame(&rig.Track(), &rig.Clip(0, 0, 0), 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(whole->GetKey().GetText()).find("::{"), std::string::npos);
    (void)cache.Unlock(whole->GetKey());
    // Outside the clip asked about, and with no track of the view given, there is no picture.
    rig.player.engine->Seek(500);
    EXPECT_EQ(rig.View().GetThumbnailFrame(nullptr, &rig.Clip(0, 0, 0), 54, 36), nullptr);
}
