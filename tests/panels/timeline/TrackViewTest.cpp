#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "core/CommandMessage.h"
#include "core/undo/UndoManager.h"
#include "grading/KeyframedGrading.h"
#include "grading/PanScan.h"
#include "media/cache/FrameCache.h"
#include "media/movies/FileUsage.h"
#include "panels/timeline/ClipViewKinds.h"
#include "panels/timeline/DissolveToggle.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/InOutHandle.h"
#include "panels/timeline/TimeRuler.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TrackDragButton.h"
#include "panels/timeline/TrackGroupBrackets.h"
#include "panels/timeline/TrackViewKinds.h"
#include "raster/UIPreferences.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/PanScanClip.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"

TEST(ClipViews, AClickSelectsTheClipAndItDrawsInTheSelectionColours) {
    EditorRig rig;
    rig.AddTimeline({{0, 48}, {48, 96}});
    rig.Attach();
    rig.Settle();
    CKvClipView& first = rig.Clip(0, 0, 0);
    CKvClipView& second = rig.Clip(0, 0, 1);
    rig.Mouse(second, EMouseKind::LeftPress, {second.Width() / 2, 9});
    rig.Mouse(second, EMouseKind::LeftRelease, {second.Width() / 2, 9});
    EXPECT_EQ(rig.editor->GetSelectedClipView(), &second);
    EXPECT_TRUE(second.IsSelected());
    EXPECT_FALSE(first.IsSelected());
    rig.Render();
    // The selected clip's top line is light blue, the other's dark; the fill is the opaque shot colour.
    EXPECT_EQ(PixelHost::PixelOf(second, second.Width() / 2, 0), 0xff64c8ffu);
    EXPECT_EQ(PixelHost::PixelOf(first, first.Width() / 2, 0), 0xff191919u);
    EXPECT_EQ(PixelHost::PixelOf(second, second.Width() / 2, 2) >> 24, 0xffu);
    // The two abut: one dark line between them instead of two orange edges.
    EXPECT_TRUE(first.AbutsNext());
    EXPECT_TRUE(second.AbutsPrevious());
    EXPECT_FALSE(first.AbutsPrevious());
}

TEST(ClipViews, AShotKeepsTheMovieItShowsOpenAndLetsGoOfOneItNoLongerShows) {
    const CKvString before("/media/before.mov"), after("/media/after.mov");
    {
        EditorRig rig;
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            track->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, TestMovie(before.GetText(), 100), 0, 48, -1));
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        rig.Settle();
        EXPECT_TRUE(CKvFileUsage::IsInUse(before));
        // Relinked to another movie, as a drop on the clip or the reel browser does.
        auto& shot = static_cast<CKvShotClip&>(*rig.Clip(0, 0, 0).GetClip());
        const CKvRef<CKvTimelineReel> old = CKvRef<CKvTimelineReel>::Retain(shot.GetReel());
        const CKvRef<CKvTimelineReel> replacement = TestMovie(after.GetText(), 100);
        rig.View().ReplaceReel(*old, *replacement, nullptr, false);
        rig.Settle();
        EXPECT_TRUE(CKvFileUsage::IsInUse(after)) << "the movie shown stays open";
        EXPECT_FALSE(CKvFileUsage::IsInUse(before)) << "the movie replaced is let go";
    }
    EXPECT_FALSE(CKvFileUsage::IsInUse(after));
}

TEST(ClipViews, ZonesAreHitRectanglesOnlyAfterAPaintAndClipsAsNarrowAsAFrameDraw) {
    EditorRig rig;
    rig.AddTimeline({{0, 1}, {2000, 12000}});
    rig.Attach();
    CKvClipView& single = rig.Clip(0, 0, 0);
    EXPECT_EQ(single.GetDragZone(), CKvClipView::kNoZone);
    rig.Settle();
    // A one-frame clip has no inner width for zones; the long one has a drag zone at most a third of it.
    EXPECT_LE(single.GetDragZone().Width(), 0);
    const CKvClipView& wide = rig.Clip(0, 0, 1);
    EXPECT_GT(wide.GetDragZone().Width(), 0);
    EXPECT_LE(wide.GetDragZone().Width(), (wide.Width() - 32) / 3);
}

TEST(ClipViews, ANameLongerThanItsClipLosesItsStartAndStaysInsideWithItsNumber) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
        track->InsertClip(0, TestShot(0, 100, "/projects/the-feature/reel-2/scans/graded/second-pass/take.mov"));
        track->InsertClip(100, TestShot(0, 1100));
        timeline->AddTrack(std::move(track));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    rig.Settle();
    rig.Render();
    const CKvClipView& narrow = rig.Clip(0, 0, 0);
    const CKvRect& zone = narrow.GetNameZone();
    ASSERT_GT(zone.Width(), 0);
    EXPECT_LT(narrow.Width(), 300);  // far narrower than the whole path
    EXPECT_GE(zone.left, 16) << zone.left << " of " << narrow.Width();
    EXPECT_LE(zone.right, narrow.Width() - 16);
    // The wide clip's short name is drawn whole, as wide as it is.
    const CKvClipView& wide = rig.Clip(0, 0, 1);
    EXPECT_GT(wide.GetNameZone().Width(), 40);
    EXPECT_LT(wide.GetNameZone().Width(), 200);
}

TEST(ClipViews, GreyKeepsAlphaAndWeighsTheChannels) {
    // 0xAABBGGRR: pure red, green and blue weigh 77, 150 and 29 of 256.
    EXPECT_EQ(CKvClipView::GreyColour(0x80ff0000u, false), 0x801c1c1cu);
    EXPECT_EQ(CKvClipView::GreyColour(0xff00ff00u, false), 0xff959595u);
    EXPECT_EQ(CKvClipView::GreyColour(0xc80000ffu, false), 0xc84c4c4cu);
    EXPECT_EQ(CKvClipView::GreyColour(0x12345678u, true), 0x12345678u);
}

namespace {

// A shot track of 10,000 shots of `frames` frames each, end to end, in the rig's window.
void AttachTenThousandShots(EditorRig& rig, int frames) {
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    for (int i = 0; i < 10'000; ++i) track->InsertClip(i * frames, TestShot(0, frames));
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(std::move(track));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
}

}  // namespace

TEST(ClipViews, TenThousandClipsDrawOnlyWhatIsInView) {
    EditorRig rig;
    AttachTenThousandShots(rig, 10);
    rig.editor->ShowSixSeconds();
    rig.Settle();
    int shown = 0;
    for (const auto& view : rig.Track().GetClipViews()) shown += view->IsVisible() ? 1 : 0;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 100);
    // Far along, the clips that come into view draw again.
    rig.editor->SetVisibleRange(50'000, rig.editor->GetSpan());
    rig.Settle();
    const CKvClipView* now = rig.Track().GetClipViewAt(50'100);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->IsVisible());
    EXPECT_EQ(PixelHost::PixelOf(*now, now->Width() / 2, 0), 0xff191919u);
    EXPECT_FALSE(rig.Track().GetClipViews().front()->IsVisible());
}

TEST(ClipViews, TenThousandClipsFittedIntoTheWindowDrawOnlyAViewAPixel) {
    EditorRig rig;
    AttachTenThousandShots(rig, 48);
    rig.Settle();
    CKvTrackView& trackView = rig.Track();
    const auto& views = trackView.GetClipViews();
    views[5'001]->SetSelected(true);
    rig.editor->FitAll();
    rig.Settle();
    const auto shown = [&] {
        return std::count_if(views.begin(), views.end(), [](const auto& view) { return view->IsVisible(); });
    };
    EXPECT_GT(shown(), 100);
    EXPECT_LE(shown(), trackView.Width() + 1);
    // The last view of each pixel shows, and so does a selected one under it; the track is drawn to its end.
    EXPECT_TRUE(views.back()->IsVisible());
    EXPECT_TRUE(views[5'001]->IsVisible());
    // Zoomed in again, every clip on screen has its view back.
    rig.editor->ShowSixSeconds();
    rig.editor->SetVisibleRange(240'000, rig.editor->GetSpan());
    rig.Settle();
    for (int frame = 240'000; frame < 240'000 + 24 * 5; frame += 48) {
        const CKvClipView* at = trackView.GetClipViewAt(frame);
        ASSERT_NE(at, nullptr);
        EXPECT_TRUE(at->IsVisible()) << frame;
    }
}

TEST(TrackHeaders, ControlsFollowTheKindOfTrack) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 10}}));
    tracks.push_back(TestTrack(EKvClipKind::Grading, {{0, 10}}));
    tracks.push_back(TestTrack(EKvClipKind::Sound, {{0, 10}}));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    const auto& views = rig.View().GetTrackViews();
    ASSERT_EQ(views.size(), 3u);
    const CKvTrackView& shots = *views[0];
    const CKvTrackView& gradings = *views[1];
    const CKvTrackView& sound = *views[2];
    EXPECT_TRUE(shots.GetVisibleButton().IsEnabled() && shots.GetSpeakerButton().IsEnabled() &&
                shots.GetLockButton().IsEnabled());
    EXPECT_FALSE(gradings.GetSpeakerButton().IsEnabled());
    EXPECT_FALSE(sound.GetVisibleButton().IsEnabled());
    // Not stereo: the eye indicator is empty, disabled and says nothing.
    EXPECT_TRUE(shots.GetStereoIndicator().GetText().IsEmpty());
    EXPECT_FALSE(shots.GetStereoIndicator().IsEnabled());
    EXPECT_EQ(shots.GetLabel()->GetText().Str(), "Shots");
}

TEST(TrackHeaders, EverySwitchAndTheLockIsAnUndoStep) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}});
    rig.Attach();
    rig.Settle();
    CKvUndoManager& undo = rig.player.undo;
    const struct {
        void (CKvTrackView::*set)(bool);
        bool on;
        const char* description;
    } cases[] = {{&CKvTrackView::SetTrackAudible, false, "Disable audio track"},
                 {&CKvTrackView::SetTrackAudible, true, "Enable audio track"},
                 {&CKvTrackView::SetTrackVisible, false, "Disable track"},
                 {&CKvTrackView::SetTrackVisible, true, "Enable track"},
                 {&CKvTrackView::SetTrackLocked, true, "Lock track"},
                 {&CKvTrackView::SetTrackLocked, false, "Unlock track"}};
    for (const auto& c : cases) {
        const std::int32_t entries = undo.GetEntryCount();
        (rig.Track().*c.set)(c.on);
        EXPECT_EQ(undo.GetEntryCount(), entries + 1) << c.description;
        EXPECT_EQ(undo.GetPendingDescription().Str(), c.description);
        (rig.Track().*c.set)(c.on);  // the state it has: nothing
        EXPECT_EQ(undo.GetEntryCount(), entries + 1) << c.description;
    }
    // The lock saved with the track goes back with its own step alone: an undo of the step before it neither
    // keeps it nor takes it away unasked.
    rig.Track().SetTrackVisible(false);
    CKvTrackView& track = rig.Track();
    track.GetLockButton().SetChecked(true, true);
    rig.host.Dispatch();
    EXPECT_TRUE(track.GetTrack().IsLocked());
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Lock track");
    EXPECT_TRUE(track.GetDragButton().IsDisabled());
    EXPECT_EQ(track.GetDragButton().GetToolTip({0, 0}).Str(), "Track is locked");
    undo.Undo(false);
    rig.Settle();
    EXPECT_FALSE(rig.Track().GetTrack().IsLocked());
    EXPECT_FALSE(rig.Track().GetTrack().IsVisible()) << "the undo of the lock undid the step before it too";
    EXPECT_FALSE(rig.Track().GetDragButton().IsDisabled());
    // The timelines' locks in the same way, all of them in one step.
    rig.editor->LockAllTimelines();
    EXPECT_TRUE(rig.View().GetTimeline().IsLocked());
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Lock all timelines");
    undo.Undo(false);
    rig.Settle();
    EXPECT_FALSE(rig.View().GetTimeline().IsLocked());
    EXPECT_FALSE(rig.Track().GetTrack().IsVisible());
    rig.View().GetTimeline().SetLocked(true);
    rig.Track().UpdateStates();
    EXPECT_EQ(rig.Track().GetDragButton().GetToolTip({0, 0}).Str(), "Timeline is locked");
}

TEST(TrackHeaders, TheStereoMenuSetsTheEyeInAStepOfItsOwn) {
    EditorRig rig;
    CKvTimeline& timeline = rig.AddTimeline({{0, 10}});
    timeline.SetStereo(true, false);
    rig.Attach();
    rig.Settle();
    CKvUndoManager& undo = rig.player.undo;
    const auto choose = [&](std::int32_t item) {
        CKvTrackView& track = rig.Track();
        track.GetStereoIndicator().SetChecked(true, true);  // a click
        rig.host.Dispatch();
        ASSERT_NE(track.GetStereoMenu(), nullptr);
        rig.host.Deliver(std::make_unique<CKvMenuSelectEvent>(&track, EMenuSelectKind::ItemChosen,
                                                              track.GetStereoMenu(), item, CKvString(), nullptr));
    };
    EXPECT_EQ(rig.Track().GetStereoIndicator().GetText().Str(), "S");
    EXPECT_TRUE(rig.Track().GetStereoIndicator().IsEnabled());
    const std::int32_t entries = undo.GetEntryCount();
    choose(0);  // "Stereo (both eyes)" again: nothing
    EXPECT_EQ(rig.Track().GetTrack().GetStereoEye(), 2);
    EXPECT_EQ(undo.GetEntryCount(), entries);
    // A step before the choice: its undo must leave the eye alone, and the choice's own undo takes it back.
    rig.Track().SetTrackVisible(false);
    choose(1);
    EXPECT_EQ(rig.Track().GetTrack().GetStereoEye(), 0);
    EXPECT_EQ(rig.Track().GetStereoIndicator().GetText().Str(), "L");
    EXPECT_EQ(rig.Track().GetStereoMenu(), nullptr);
    EXPECT_EQ(undo.GetEntryCount(), entries + 2);
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Assign track to eyes");
    undo.Undo(false);
    rig.Settle();
    EXPECT_EQ(rig.Track().GetTrack().GetStereoEye(), 2);
    EXPECT_EQ(rig.Track().GetStereoIndicator().GetText().Str(), "S");
    EXPECT_FALSE(rig.Track().GetTrack().IsVisible()) << "the undo of the eye undid the step before it too";
    undo.Redo(false);
    rig.Settle();
    EXPECT_EQ(rig.Track().GetTrack().GetStereoEye(), 0);
}

TEST(TrackViews, LookupsAndGroupMoves) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 20}, {30, 40}});
    rig.Attach();
    rig.Settle();
    CKvTrackView& track = rig.Track();
    EXPECT_EQ(track.GetClipViewAt(25), nullptr);  // a gap
    EXPECT_EQ(track.GetClipViewAt(40), nullptr);  // the end frame of the last clip
    EXPECT_EQ(track.GetClipViewAt(10), track.GetClipViews()[1].get());
    EXPECT_EQ(track.GetClipViewForRange(5, 10), track.GetClipViews()[0].get());  // equal overlaps: the earlier
    // The clip under this timeline's current playhead wins, whatever the overlaps.
    rig.player.engine->Seek(15);
    EXPECT_EQ(track.GetClipViewForRange(5, 10), track.GetClipViews()[1].get());
    rig.player.engine->Seek(0);
    EXPECT_EQ(track.AllowedShift(5), INT_MAX);
    EXPECT_EQ(track.AllowedShift(-5), INT_MIN + 1);
    // A pinned clip directly followed by unpinned ones blocks every move to the left.
    track.GetClipViews()[0]->SetPinned(true);
    EXPECT_EQ(track.AllowedShift(-5), 0);
    track.MoveUnpinned(-5, false);
    EXPECT_EQ(track.GetClipViews()[1]->GetClip()->GetPosition(), 10);
    // To the right the unpinned clips move by the full amount, the pinned one stays.
    track.MoveUnpinned(4, false);
    EXPECT_EQ(track.GetClipViews()[0]->GetClip()->GetPosition(), 0);
    EXPECT_EQ(track.GetClipViews()[1]->GetClip()->GetPosition(), 14);
    EXPECT_EQ(track.GetClipViews()[2]->GetClip()->GetPosition(), 34);
    track.UnpinAll();
    EXPECT_FALSE(track.GetClipViews()[0]->IsPinned());
}

TEST(TrackGroupBrackets, NestingGivesDepthsAndAMarkerWithoutItsPartnerIsShownApart) {
    // Markers from the bottom of the view upwards, with the depth and colour each should get and the strip's width.
    constexpr auto B = EKvClipKind::GroupBegin;
    constexpr auto E = EKvClipKind::GroupEnd;
    constexpr std::uint32_t kMatched = CKvTrackGroupBrackets::kMatchedColour;
    constexpr std::uint32_t kAlone = CKvTrackGroupBrackets::kUnmatchedColour;
    const struct {
        const char* what;
        std::vector<EKvClipKind> markers;
        std::vector<std::pair<std::int32_t, std::uint32_t>> expected;
        std::int32_t width;
    } cases[] = {
        {"a begin alone", {B}, {{1, kAlone}}, 12},
        {"one group inside another", {B, B, E, E}, {{2, kMatched}, {1, kMatched}, {1, kMatched}, {2, kMatched}}, 20},
        {"an end below every begin", {E, B}, {{1, kAlone}, {1, kAlone}}, 12},
    };
    for (const auto& c : cases) {
        EditorRig rig;
        std::vector<std::unique_ptr<CKvTrack>> tracks;
        tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 10}}));
        for (const EKvClipKind kind : c.markers) tracks.push_back(std::make_unique<CKvTrack>(kind));
        rig.AddTracks(std::move(tracks));
        rig.Attach();
        rig.Settle();
        const auto& views = rig.View().GetTrackViews();
        ASSERT_EQ(views.size(), c.markers.size() + 1) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(views[i + 1]->GetGroupDepth(), c.expected[i].first) << c.what << ", marker " << i;
            EXPECT_EQ(views[i + 1]->GetGroupColour(), c.expected[i].second) << c.what << ", marker " << i;
        }
        const CKvTrackGroupBrackets& brackets = *rig.View().GetGroupBrackets();
        EXPECT_TRUE(brackets.IsVisible()) << c.what;
        EXPECT_EQ(brackets.Width(), c.width) << c.what;
        // The tracks end where the strip begins.
        EXPECT_EQ(views[0]->GetRect().right, brackets.GetRect().left) << c.what;
    }
}

// The dissolve clip's two icons: a press on the operator's toggles fade and over, on the envelope's (the last 16
// pixels) steps through the four envelopes; the two actions do the same to the selected dissolve. Each is one
// undo step of its own name; a locked track keeps the dissolve as it is.
TEST(DissolveClips, TheIconsAndTheActionsToggleTheOperatorAndCycleTheEnvelopeOneStepEach) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 100}}));
    tracks.push_back(TestTrack(EKvClipKind::Operator, {{20, 80}}));
    CKvTimeline& timeline = rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    auto& view = static_cast<CKvDissolveClipView&>(rig.Clip(0, 1, 0));
    const auto& clip = static_cast<const CKvOperatorClip&>(*timeline.GetTrack(1)->GetClip(0));
    const CKvRect zone = view.GetNameZone();
    ASSERT_GT(zone.Width(), 16) << "the icons are not drawn";
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    const std::string before = [&] {
        CKvString text;
        rig.Composition().Save(text);
        return std::string(text.GetText());
    }();

    rig.Mouse(view, EMouseKind::LeftPress, {zone.left + 2, (zone.top + zone.bottom) / 2});
    rig.Mouse(view, EMouseKind::LeftRelease, {zone.left + 2, (zone.top + zone.bottom) / 2});
    EXPECT_EQ(clip.GetOperator(), CKvOperatorClip::Over);
    EXPECT_EQ(rig.editor->GetSelectedClipView(), &view);
    EXPECT_EQ(rig.player.undo.GetPendingDescription().Str(), "Toggle dissolve clip operator");
    for (const std::int32_t envelope : {1, 2, 3, 0, 1}) {
        rig.Mouse(view, EMouseKind::LeftPress, {zone.right - 4, (zone.top + zone.bottom) / 2});
        rig.Mouse(view, EMouseKind::LeftRelease, {zone.right - 4, (zone.top + zone.bottom) / 2});
        EXPECT_EQ(clip.GetEnvelope(), envelope);
    }
    EXPECT_EQ(rig.player.undo.GetPendingDescription().Str(), "Toggle dissolve clip envelope");
    // The tooltips over the icons say what they show and that a click changes it.
    const CKvPoint at = view.GetAbsolutePosition();
    const auto tip = [&](const CKvClipView& v, std::int32_t x) {
        return v.GetToolTip({at.x + x, at.y + (zone.top + zone.bottom) / 2}).Str();
    };
    EXPECT_EQ(tip(view, zone.left + 2), "Blend Foreground\nClick to toggle");
    EXPECT_EQ(tip(view, zone.right - 4), "Bottom\nClick to toggle");
    rig.editor->ToggleDissolveOperator();
    rig.editor->ToggleDissolveDirection();
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 8);
    const auto& now = static_cast<const CKvOperatorClip&>(*rig.Composition().GetTimeline(0)->GetTrack(1)->GetClip(0));
    EXPECT_EQ(now.GetOperator(), CKvOperatorClip::Fade);
    EXPECT_EQ(now.GetEnvelope(), 2);
    EXPECT_EQ(now.GetPosition(), 20);  // the presses started no gesture
    for (int i = 0; i < 8; ++i) rig.player.undo.Undo(false);
    CKvString restored;
    rig.Composition().Save(restored);
    EXPECT_EQ(restored.Str(), before);

    // A shot selected, or a locked track: nothing changes and nothing is recorded.
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    rig.editor->ToggleDissolveOperator();
    rig.Composition().GetTimeline(0)->GetTrack(1)->SetLocked(true);
    CKvString lockedBefore;
    rig.Composition().Save(lockedBefore);
    auto& locked = static_cast<CKvDissolveClipView&>(rig.Clip(0, 1, 0));
    rig.editor->SelectClip(&rig.View(), &locked);
    rig.editor->ToggleDissolveDirection();
    rig.Mouse(locked, EMouseKind::LeftPress, {zone.left + 2, (zone.top + zone.bottom) / 2});
    EXPECT_EQ(tip(locked, zone.left + 2), "Track is locked");
    CKvString after;
    rig.Composition().Save(after);
    EXPECT_EQ(after.Str(), lockedBefore.Str());
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 8);
}

TEST(DragButtons, APressAloneStartsNoDragAndTheFramePieceFollowsTheHeight) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}});
    rig.Attach();
    rig.Settle();
    CKvTrackDragButton& grip = rig.Track().GetDragButton();
    rig.Mouse(grip, EMouseKind::LeftPress, {5, 5});
    rig.Mouse(grip, EMouseKind::LeftRelease, {5, 5});
    EXPECT_EQ(rig.host.GetDragPayload(), nullptr);
    rig.Mouse(grip, EMouseKind::LeftPress, {5, 5});
    rig.Mouse(grip, EMouseKind::Move, {9, 5});
    EXPECT_EQ(rig.host.GetDragPayload(), &rig.Track().GetPayload());
    rig.host.CancelDrag();
    const struct {
        std::int32_t height;
        CKvRect cell;
    } cases[] = {{12, {68, 0, 85, 12}}, {20, {34, 0, 51, 19}}, {25, {0, 0, 17, 25}}};
    for (const auto& c : cases) {
        CKvRect cell;
        CKvPoint split;
        CKvTrackDragButton::FramePiece(c.height, cell, split);
        EXPECT_EQ(cell, c.cell) << c.height;
    }
}

TEST(TimeRulers, AClickSeeksToTheFrameUnderThePointer) {
    EditorRig rig;
    rig.AddTimeline({{0, 240}});
    rig.Attach();
    rig.Settle();
    CKvTimeRuler& ruler = *rig.editor->GetRuler();
    const std::int32_t x = 400;
    const std::int32_t expected = ruler.GetAxis().XToFrame(x);
    ASSERT_GT(expected, 0);
    rig.Mouse(ruler, EMouseKind::LeftPress, {x, 10});
    EXPECT_EQ(rig.player.engine->GetCurrentFrame(), expected);
}

TEST(TimeRulers, TheBackgroundFollowsTheThemeColour) {
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    const std::uint32_t kept = preferences.GetThemeColour(1);
    preferences.SetThemeColour(1, 0xff402010u);
    EditorRig rig;
    rig.AddTimeline({{0, 240}});
    rig.Attach();
    rig.Settle();
    CKvTimeRuler& ruler = *rig.editor->GetRuler();
    ruler.Invalidate();
    rig.Render();
    // Below the ticks and the cache bar only the background shows.
    const std::uint32_t pixel = PixelHost::PixelOf(ruler, ruler.Width() / 2, ruler.Height() - 2);
    preferences.SetThemeColour(1, kept);
    EXPECT_EQ(pixel, 0xff402010u);
}

TEST(TimeRulers, TheCachesThreadsOnlyRaiseAFlagAndAnOldCacheIsLetGo) {
    EditorRig rig;
    rig.Attach();
    CKvTimeRuler& ruler = *rig.editor->GetRuler();
    CKvFrameCache first(true, 16, 16);
    CKvFrameCache second(true, 16, 16);
    first.SetRange(0, 100);
    second.SetRange(0, 100);
    ruler.SetCacheSource(&first);
    rig.Render();
    ruler.ClearInvalid();
    std::thread loader([&] { (void)first.Request(CKvString("Simulated::1"), 0, 5, nullptr); });
    loader.join();
    EXPECT_TRUE(ruler.IsCacheChangePending());
    EXPECT_FALSE(ruler.IsInvalid());  // nothing touched the window from the other thread
    rig.host.clock.AdvanceMs(150);
    rig.host.timers.RunDue();
    EXPECT_TRUE(ruler.IsInvalid());
    EXPECT_FALSE(ruler.IsCacheChangePending());

    ruler.SetCacheSource(&second);
    std::thread old([&] { (void)first.Request(CKvString("Simulated::2"), 0, 6, nullptr); });
    old.join();
    EXPECT_FALSE(ruler.IsCacheChangePending());
    ruler.SetCacheSource(nullptr);
}

TEST(TimeRulers, AZeroWidthEditorDrawsWithoutFault) {
    EditorRig rig(0);
    rig.AddTimeline({{0, 10}});
    rig.Attach();
    CKvFrameCache cache(true, 16, 16);
    rig.editor->GetRuler()->SetCacheSource(&cache);
    rig.editor->SetGeometry({0, 0, 0, 300}, true);
    rig.editor->GetRuler()->SetGeometry({8, 31, 8, 56}, true);
    rig.Settle();
    rig.editor->GetRuler()->SetCacheSource(nullptr);
}

namespace {

// The editor with a timeline of frames 0 to 100 and the in and out points set to 10 and 40 (exclusive).
struct HandleRig : EditorRig {
    HandleRig() {
        AddTimeline({{0, 100}});
        Composition().SetInOutPoints(10, 40);
        Attach();
        Settle();
        editor->GetInBar()->Update();
        editor->GetOutBar()->Update();
        Render();
    }
    CKvInOutHandle& In() const { return *editor->GetInBar(); }
    CKvInOutHandle& Out() const { return *editor->GetOutBar(); }
};

std::string Command(const char* name, std::int32_t value) {
    return std::string(name) + "|" + std::to_string(value);
}

// The posted commands as name and parameter, without the rest of their text form.
std::vector<std::string> Posted(const TestHost& host) {
    std::vector<std::string> commands;
    for (const std::string& text : host.commands) {
        const auto second = text.find('|', text.find('|') + 1);
        commands.push_back(text.substr(0, second));
    }
    return commands;
}

}  // namespace

TEST(InOutHandles, ShiftDraggingTheInHandleByThreeFramesMovesBothPoints) {
    HandleRig rig;
    CKvInOutHandle& in = rig.In();
    EXPECT_EQ(in.GetFrame(), 10);
    EXPECT_FALSE(in.IsDefault());
    const std::int32_t x = in.Width() / 2;
    const auto three = static_cast<std::int32_t>(3 * rig.editor->GetZoom() + 0.5);
    rig.Mouse(in, EMouseKind::LeftPress, {x, 5}, true);
    rig.Mouse(in, EMouseKind::Move, {x + three, 5}, true);
    rig.Mouse(in, EMouseKind::LeftRelease, {x + three, 5}, true);
    EXPECT_EQ(Posted(rig.host),
              (std::vector<std::string>{Command("In_Outs.SetInPoint", 13), Command("In_Outs.SetOutPoint", 42)}));
    EXPECT_EQ(rig.host.GetCapture(), nullptr);
}

TEST(InOutHandles, CtrlClickResetsAndTheSameFrameIsNotPostedTwice) {
    HandleRig rig;
    rig.Mouse(rig.Out(), EMouseKind::LeftPress, {5, 5}, false, true);
    EXPECT_EQ(Posted(rig.host), (std::vector<std::string>{Command("In_Outs.SetOutPoint", 2147483646)}));
    rig.host.commands.clear();
    CKvInOutHandle& in = rig.In();
    const auto step = static_cast<std::int32_t>(rig.editor->GetZoom() + 0.5);
    rig.Mouse(in, EMouseKind::LeftPress, {5, 5});
    rig.Mouse(in, EMouseKind::Move, {5 + step, 5});
    rig.Mouse(in, EMouseKind::Move, {5 + step, 6});
    rig.Mouse(in, EMouseKind::Move, {5, 5});
    rig.Mouse(in, EMouseKind::LeftRelease, {5, 5});
    EXPECT_EQ(Posted(rig.host),
              (std::vector<std::string>{Command("In_Outs.SetInPoint", 11), Command("In_Outs.SetInPoint", 10)}));
}

TEST(InOutHandles, ADragOfTheOutHandleIsOneUndoStepThatUndoTakesBackWhole) {
    HandleRig rig;
    CKvUndoManager& undo = rig.player.undo;
    const std::int32_t steps = undo.GetEntryCount();
    CKvInOutHandle& out = rig.Out();
    const auto step = static_cast<std::int32_t>(rig.editor->GetZoom() + 0.5);
    // Two drags of three frames each, their posts run as the actions run them, after the release.
    for (int drag = 0; drag < 2; ++drag) {
        rig.host.commands.clear();
        rig.Mouse(out, EMouseKind::LeftPress, {5, 5});
        for (int frame = 1; frame <= 3; ++frame) rig.Mouse(out, EMouseKind::Move, {5 + frame * step, 5});
        rig.Mouse(out, EMouseKind::LeftRelease, {5 + 3 * step, 5});
        ASSERT_EQ(rig.host.commands.size(), 3u);
        for (const std::string& text : rig.host.commands) {
            const auto message = CKvCommandMessage::FromText(CKvString(text.c_str()));
            ASSERT_NE(message, nullptr) << text;
            rig.editor->ToggleOutPoint(message->GetParameterInt(), message->GetValue());
        }
        out.Update();
    }
    EXPECT_EQ(rig.Composition().GetOutPoint(), 46);
    EXPECT_EQ(undo.GetEntryCount(), steps + 2);
    undo.Undo(false);
    EXPECT_EQ(rig.Composition().GetOutPoint(), 43);
    undo.Undo(false);
    EXPECT_EQ(rig.Composition().GetOutPoint(), 40);
    EXPECT_EQ(rig.Composition().GetInPoint(), 10);
    undo.Redo(false);
    EXPECT_EQ(rig.Composition().GetOutPoint(), 43);
}

TEST(InOutHandles, ADragThatLosesItsReleaseEndsWithItsMarks) {
    HandleRig rig;
    CKvInOutHandle& in = rig.In();
    const auto step = static_cast<std::int32_t>(rig.editor->GetZoom() + 0.5);
    rig.Mouse(in, EMouseKind::LeftPress, {5, 5});
    rig.Mouse(in, EMouseKind::Move, {5 + step, 5});
    ASSERT_TRUE(in.IsDragging());
    in.SetVisible(false);  // hidden mid-drag: the release never comes
    EXPECT_FALSE(in.IsDragging());
    EXPECT_EQ(rig.host.GetCapture(), nullptr);
    in.SetVisible(true);
    rig.host.commands.clear();
    rig.Mouse(in, EMouseKind::Move, {5 + 3 * step, 5});
    EXPECT_TRUE(rig.host.commands.empty());  // a later move posts nothing
}

TEST(InOutHandles, TypedValuesAreReadIn64BitsAndKeptOffTheResetCodes) {
    HandleRig rig;
    CKvInOutHandle& out = rig.Out();
    const struct {
        const char* typed;
        std::int32_t posted;
    } cases[] = {
        {"100", 99},                                 // the out point's command takes the last frame
        {"-2147483648", CKvInOutHandle::kMinFrame},  // no wrap round to the largest frame
        {"2147483646", CKvInOutHandle::kMaxFrame},
        {"00:00:01:00", 23},  // a time code at the timeline's 24 fps
    };
    for (const auto& c : cases) {
        rig.host.commands.clear();
        rig.Mouse(out, EMouseKind::LeftDoubleClick, {out.GetLabelRect().left + 2, 5});
        ASSERT_NE(out.GetTimecodeEdit(), nullptr);
        CKvTimecodeEdit& field = *out.GetTimecodeEdit();
        field.SetText(CKvString(c.typed), false);
        rig.host.Deliver(std::make_unique<CKvValueChangedEvent>(&out, &field, field.GetValue(), 1, true, true, false));
        EXPECT_EQ(Posted(rig.host), (std::vector<std::string>{Command("In_Outs.SetOutPoint", c.posted)})) << c.typed;
        EXPECT_EQ(out.GetTimecodeEdit(), nullptr);
    }
}

TEST(InOutHandles, TheTimeCodeFieldTakesOneSecondAsTwentyFourFrames) {
    HandleRig rig;
    CKvInOutHandle& in = rig.In();
    rig.Mouse(in, EMouseKind::LeftDoubleClick, {in.GetLabelRect().left + 2, 5});
    ASSERT_NE(in.GetTimecodeEdit(), nullptr);
    ASSERT_NE(in.GetTimecodeEdit()->GetPopup(), nullptr);
    for (const char c : std::string("00000100"))
        rig.host.Deliver(std::make_unique<CKvKeyEvent>(rig.host.GetFocus(), static_cast<std::uint32_t>(c),
                                                       static_cast<char16_t>(c), true, false, false, false));
    rig.host.Deliver(
        std::make_unique<CKvKeyEvent>(rig.host.GetFocus(), EKeyCode::Return, 0, true, false, false, false));
    for (int i = 0; i < 4; ++i) rig.host.Dispatch();
    EXPECT_EQ(Posted(rig.host), (std::vector<std::string>{Command("In_Outs.SetInPoint", 24)}));
}

namespace {

// A cache that never loads a picture: every lock misses and waiting only sleeps, or, with `decodeFails`, every
// lock gives an entry that loaded without a picture, as a file that does not decode leaves it.
class NeverLoadingCache final : public IKvFrameCache {
public:
    bool Request(const CKvString&, std::int32_t, std::int32_t, const CKvMetadata*) override { return false; }
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t, bool& noPicture, CKvString&,
                             const CKvMetadata*) override {
        ++locks;
        if (!decodeFails) return nullptr;
        keys.push_back(key.GetText());
        noPicture = true;
        return entries.emplace_back(std::make_unique<CKvFrameCacheEntry>(key, 0, 0, nullptr)).get();
    }
    CKvFrameCacheEntry* LockIfReady(const CKvString&) override { return nullptr; }
    CKvFrameCacheEntry* Unlock(const CKvString&) override {
        ++unlocks;
        return nullptr;
    }
    bool IsRunning() override { return running; }
    void WaitForLoad(std::uint64_t, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
    }
    bool running = true;
    bool decodeFails = false;
    int locks = 0;
    int unlocks = 0;
    std::vector<std::string> keys;
    std::vector<std::unique_ptr<CKvFrameCacheEntry>> entries;
};

}  // namespace

TEST(TrackViews, TheSourceFrameWaitIsBoundedAndAHeldCacheIsNotWaitedFor) {
    PixelHost host;
    auto owned = std::make_unique<NeverLoadingCache>();
    NeverLoadingCache& cache = *owned;
    PlaybackRig player(CKvString(), 4096, std::move(owned));
    SKvTimelineEditorServices services;
    services.settings = &player.settings;
    auto editor = std::make_unique<CKvTimelineEditor>(host.root.get(), services);
    editor->SetGeometry({0, 0, 1920, 300}, true);
    {
        CKvPlaybackEditLock edit(*player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 50}}));
        player.engine->GetComposition()->AddTimeline(std::move(timeline));
    }
    editor->SetPlaybackEngine(player.engine.get());
    CKvTrackView& track = *editor->GetTimelineViews()[0]->GetTrackViews()[0];
    CKvClipView& clip = *track.GetClipViews()[0];

    cache.running = false;  // an edit holds the cache: it would never answer
    EXPECT_EQ(track.GetSourceFrame(clip), nullptr);
    EXPECT_EQ(cache.locks, 1);

    cache.running = true;
    // It gives up after its bound rather than polling for ever, asking again as it waits.
    EXPECT_EQ(track.GetSourceFrame(clip), nullptr);
    EXPECT_GT(cache.locks, 2);
    editor.reset();
}

TEST(TrackViews, AShotWhosePictureDidNotDecodeGivesNoSourceFrameAndTheNextShotIsAsked) {
    auto owned = std::make_unique<NeverLoadingCache>();
    NeverLoadingCache& cache = *owned;
    cache.decodeFails = true;
    EditorRig rig(1920, std::move(owned));
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(std::make_unique<CKvTrack>(EKvClipKind::Shot));
    tracks.back()->InsertClip(0, TestShot(0, 10, "/media/a.mov"));
    tracks.back()->InsertClip(10, TestShot(0, 10, "/media/b.mov"));
    tracks.push_back(std::make_unique<CKvTrack>(EKvClipKind::Grading));
    tracks.back()->InsertClip(5, std::make_unique<CKvGradingClip>(5, 10, MakeRef<CKvKeyframedGrading>(), nullptr));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    // An entry without a picture is no source frame: it goes back to the cache and the other shot is asked.
    EXPECT_EQ(rig.Track(0, 0).GetSourceFrame(rig.Clip(0, 1, 0)), nullptr);
    ASSERT_EQ(cache.keys.size(), 2u);
    EXPECT_NE(cache.keys[0].find("a.mov"), std::string::npos) << cache.keys[0];
    EXPECT_NE(cache.keys[1].find("b.mov"), std::string::npos) << cache.keys[1];
    EXPECT_EQ(cache.unlocks, cache.locks);
}

TEST(TrackViews, ACurrentGradingClipShowsItsKeyframeStripAndTheRowGrows) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 100}}));
    auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
    gradings->InsertClip(10, std::make_unique<CKvGradingClip>(10, 50, MakeRef<CKvKeyframedGrading>(), nullptr));
    tracks.push_back(std::move(gradings));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    CKvTrackView& track = *rig.View().GetTrackViews()[1];
    CKvTrackView& shots = *rig.View().GetTrackViews()[0];
    EXPECT_EQ(track.Height(), CKvTrackView::kRowHeight);
    rig.editor->SelectClip(nullptr, track.GetClipViews()[0].get());
    rig.Settle();
    ASSERT_NE(track.GetKeyframeStrip(), nullptr);
    EXPECT_TRUE(track.GetKeyframeStrip()->IsVisible());
    EXPECT_EQ(track.Height(), CKvTrackView::kRowWithStripHeight);
    EXPECT_EQ(track.GetClipViews()[0]->GetRect().bottom, CKvTrackView::kRowWithStripHeight);
    // A shot whose grading has one keyframe at its start has nothing to show.
    rig.editor->SelectClip(nullptr, shots.GetClipViews()[0].get());
    rig.Settle();
    EXPECT_FALSE(shots.GetKeyframeStrip()->IsVisible());
    EXPECT_EQ(shots.Height(), CKvTrackView::kRowHeight);
    EXPECT_FALSE(track.GetKeyframeStrip()->IsVisible());
    EXPECT_EQ(track.Height(), CKvTrackView::kRowHeight);
}

TEST(TrackViews, APanAndScanTrackKeepsItsClipHiddenAndAClickSelectsIt) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 100}}));
    auto panScan = std::make_unique<CKvTrack>(EKvClipKind::PanScan);
    auto clip = std::make_unique<CKvPanScanClip>(MakeRef<CKvPanScan>(), nullptr);
    clip->SetDuration(100);
    panScan->InsertClip(0, std::move(clip));
    tracks.push_back(std::move(panScan));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    CKvTrackView* track = nullptr;
    for (const auto& view : rig.View().GetTrackViews())
        if (view->GetViewKind() == EKvTrackViewKind::PanScan) track = view.get();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetClipViews().size(), 1u);
    CKvClipView& hidden = *track->GetClipViews()[0];
    EXPECT_FALSE(hidden.IsVisible());
    EXPECT_TRUE(track->GetKeyframeStrip()->IsVisible());
    EXPECT_EQ(track->Height(), CKvTrackView::kRowHeight);
    rig.editor->ScrollByPixels(40);
    rig.Settle();
    EXPECT_FALSE(hidden.IsVisible());
    rig.Mouse(*track, EMouseKind::LeftPress, {CKvTrackHeaderPanel::kWidth + 300, 16});
    EXPECT_EQ(rig.editor->GetSelectedClipView(), &hidden);
    const std::unique_ptr<CKvClipView> copy = hidden.CloneForTrack(*track);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsVisible());
    EXPECT_EQ(hidden.CloneForTrack(rig.Track(0, 0)), nullptr);  // another section
}
