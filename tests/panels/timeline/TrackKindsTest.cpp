#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "panels/timeline/ClipViewKinds.h"
#include "panels/timeline/DissolveToggle.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/TrackViewKinds.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/Track.h"

// The track views of their own kinds: the dissolve track's toggle, and the group marker that is its own grip.

namespace {

// A group's begin and end markers around one shot track.
std::vector<std::unique_ptr<CKvTrack>> GroupOfOneShot() {
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(std::make_unique<CKvTrack>(EKvClipKind::GroupBegin));
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 10}}));
    tracks.push_back(std::make_unique<CKvTrack>(EKvClipKind::GroupEnd));
    return tracks;
}

}  // namespace

TEST(DissolveToggles, AToggleHiddenForWantOfRoomComesBackAndEachClickIsOneUndoStep) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 100}}));
    tracks.push_back(TestTrack(EKvClipKind::Operator, {{40, 50}}));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    auto& dissolves = static_cast<CKvDissolveTrackView&>(*rig.View().GetTrackViews()[1]);
    CKvDissolveToggle& toggle = dissolves.GetToggle();
    toggle.SetGeometry({0, 0, 5, 18}, true);
    EXPECT_FALSE(toggle.IsVisible());
    toggle.SetGeometry({0, 0, 200, 18}, true);
    EXPECT_TRUE(toggle.IsVisible());
    EXPECT_LT(toggle.Width(), 200);  // sized to its icons, centred

    const std::int32_t entries = rig.player.undo.GetEntryCount();
    const std::int32_t envelope = dissolves.GetTrack().GetDefaultEnvelope();
    const std::int32_t op = dissolves.GetTrack().GetDefaultOperator();
    rig.Mouse(toggle, EMouseKind::LeftPress, {toggle.Width() - 10, 5});
    EXPECT_EQ(dissolves.GetTrack().GetDefaultEnvelope(), ~envelope & 1);
    EXPECT_EQ(dissolves.GetTrack().GetDefaultOperator(), op);
    rig.Mouse(toggle, EMouseKind::LeftPress, {toggle.Width() - 20, 5});
    EXPECT_EQ(dissolves.GetTrack().GetDefaultOperator(), ~op & 1);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), entries + 2);
    EXPECT_EQ(rig.player.undo.GetPendingDescription().Str(), "Toggle inter-clip dissolve envelope");
    // A locked track leaves the click to what lies below.
    dissolves.GetTrack().SetLocked(true);
    rig.Mouse(toggle, EMouseKind::LeftPress, {toggle.Width() - 10, 5});
    EXPECT_EQ(dissolves.GetTrack().GetDefaultEnvelope(), ~envelope & 1);
    EXPECT_EQ(toggle.GetToolTip(toggle.GetAbsolutePosition()).Str(), "Track is locked");
}

// Scrolled or zoomed, every toggle stays in the gap after its dissolve as the time axis puts it now, and one whose
// gap is off screen is hidden: a toggle left where its dissolve was would draw over the clips in view, and a click
// on it would change a dissolve out of sight.
TEST(DissolveToggles, ScrollingAndZoomingKeepEachToggleInItsGapOrHideIt) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks;
    tracks.push_back(TestTrack(EKvClipKind::Shot, {{0, 2000}}));
    tracks.push_back(TestTrack(EKvClipKind::Operator, {{100, 110}, {200, 210}, {300, 310}}));
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    auto& dissolves = static_cast<CKvDissolveTrackView&>(*rig.View().GetTrackViews()[1]);
    const CKvTimelineEditor& editor = *rig.editor;
    const auto inGap = [&](const CKvWindow& toggle, std::int32_t gapLeft, std::int32_t gapRight) {
        if (gapRight <= 0 || gapLeft >= dissolves.Width()) return !toggle.IsVisible();
        return !toggle.IsVisible() ||
               (toggle.GetRect().left >= std::max(gapLeft, 0) && toggle.GetRect().right <= gapRight);
    };
    // The left edge in frames and the span in seconds: fitted, then the first dissolve off to the left and the
    // last off to the right, one dissolve filling the width, and every dissolve off to the right.
    const struct { double left, seconds; } ranges[] = {{-1, 0}, {150, 100 / 24.0}, {195, 20 / 24.0}, {0, 50 / 24.0}};
    for (const auto& [left, seconds] : ranges) {
        if (left >= 0) rig.editor->SetVisibleRange(left, seconds);
        rig.Settle();
        const auto& views = dissolves.GetClipViews();
        EXPECT_TRUE(inGap(dissolves.GetToggle(), 0, editor.FrameToX(views.front()->GetClip()->GetPosition()))) << left;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const auto& toggle = static_cast<const CKvDissolveClipView&>(*views[i]).GetToggle();
            const std::int32_t gapLeft = editor.FrameToX(views[i]->GetClip()->GetEnd()) + 1;
            const std::int32_t gapRight =
                i + 1 < views.size() ? editor.FrameToX(views[i + 1]->GetClip()->GetPosition()) : dissolves.Width();
            EXPECT_TRUE(inGap(toggle, gapLeft, gapRight)) << left << " dissolve " << i;
        }
    }
}

// The whole marker is its track's grip: a press clears the current clip, a move after it drags the track, a
// release without a move drags nothing. Locked, it stays where it is.
TEST(TrackViews, AGroupMarkerDragsItsTrackOnTheFirstMoveAfterAPress) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks = GroupOfOneShot();
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    CKvTrackView& marker = *rig.View().GetTrackViews().front();
    ASSERT_EQ(marker.GetViewKind(), EKvTrackViewKind::GroupMarker);
    rig.editor->SelectClip(&rig.View(), rig.View().GetTrackViews()[1]->GetClipViews()[0].get());
    rig.Mouse(marker, EMouseKind::LeftPress, {300, 2});
    EXPECT_EQ(rig.editor->GetSelectedClipView(), nullptr);
    rig.Mouse(marker, EMouseKind::LeftRelease, {300, 2});
    EXPECT_EQ(rig.host.GetDragPayload(), nullptr);
    rig.Mouse(marker, EMouseKind::LeftPress, {300, 2});
    rig.Mouse(marker, EMouseKind::Move, {310, 2});
    EXPECT_EQ(rig.host.GetDragPayload(), &marker.GetPayload());
    rig.host.CancelDrag();
    marker.GetTrack().SetLocked(true);
    marker.UpdateStates();
    EXPECT_EQ(marker.GetToolTip({0, 0}).Str(), "Track is locked");
    rig.Mouse(marker, EMouseKind::LeftPress, {300, 2});
    rig.Mouse(marker, EMouseKind::Move, {310, 2});
    EXPECT_EQ(rig.host.GetDragPayload(), nullptr);
}

TEST(TrackViews, AGroupMarkerIsFourPixelsHighWithoutControlsOrLabel) {
    EditorRig rig;
    std::vector<std::unique_ptr<CKvTrack>> tracks = GroupOfOneShot();
    // A file may say a marker is open: building its view (the views are rebuilt after an undo too) writes nothing
    // into the saved track.
    tracks.back()->SetCollapsed(false);
    rig.AddTracks(std::move(tracks));
    rig.Attach();
    rig.Settle();
    const CKvTrackView& marker = *rig.View().GetTrackViews().front();
    ASSERT_EQ(marker.GetViewKind(), EKvTrackViewKind::GroupMarker);
    EXPECT_EQ(marker.Height(), 4);
    EXPECT_EQ(marker.GetLabel(), nullptr);
    EXPECT_FALSE(marker.GetHeaderPanel().IsVisible());
    EXPECT_TRUE(marker.GetTrack().IsCollapsed());
    const CKvTrackView& openMarker = *rig.View().GetTrackViews().back();
    ASSERT_EQ(openMarker.GetViewKind(), EKvTrackViewKind::GroupMarker);
    EXPECT_EQ(openMarker.Height(), 4);
    EXPECT_FALSE(openMarker.GetTrack().IsCollapsed());
}
