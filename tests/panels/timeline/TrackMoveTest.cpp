#include <gtest/gtest.h>

#include <string>

#include "panels/timeline/DropRig.h"
#include "panels/timeline/EditorRig.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Track.h"

// Whole tracks dragged by their grip and dropped between the rows of a timeline view.

TEST(TimelineViewDrops, ATrackDraggedAboveAnotherMovesThereAndOnePutBackRecordsNothing) {
    EditorRig rig;
    AddTwoTracks(rig);
    rig.Attach();
    Settle(rig);
    const SState before = StateOf(rig);
    // The lower track dropped at the lower half of its own row goes back where it was.
    SDrag drag{rig, rig.Track(0, 0).GetPayload()};
    EXPECT_EQ(drag.DropOn(&rig.View(), BesideTrack(rig.Track(0, 0), 16)), EDropKind::Accept);
    ExpectUnchanged(rig, before);
    // Over the upper half of the upper row it goes above that.
    SDrag again{rig, rig.Track(0, 0).GetPayload()};
    EXPECT_EQ(again.DropOn(&rig.View(), BesideTrack(rig.Track(0, 1), 2)), EDropKind::Accept);
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    EXPECT_EQ(Places(*timeline.GetTrack(0)), (Places_t{{200, 240}}));
    EXPECT_EQ(Places(*timeline.GetTrack(1)), (Places_t{{0, 30}}));
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before.saved);
}

// A move changes only where a track lies: a hidden, muted, left-eye track stays so on its new row, and undo puts
// it back. A Ctrl copy is a new track of the same clips, shown, heard and for both eyes.
TEST(TimelineViewDrops, AMovedTrackKeepsItsSwitchesAndACopyStartsFresh) {
    EditorRig rig;
    AddTwoTracks(rig);
    rig.Attach();
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        CKvTrack& lower = *rig.Composition().GetTimeline(0)->GetTrack(0);
        lower.SetVisible(false);
        lower.SetAudible(false);
        lower.SetStereoEye(0);
    }
    Settle(rig);
    const std::string before = Saved(rig);
    SDrag move{rig, rig.Track(0, 0).GetPayload()};
    EXPECT_EQ(move.DropOn(&rig.View(), BesideTrack(rig.Track(0, 1), 2)), EDropKind::Accept);
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    const CKvTrack& moved = *timeline.GetTrack(1);
    EXPECT_EQ(Places(moved), (Places_t{{0, 30}}));
    EXPECT_FALSE(moved.IsVisible());
    EXPECT_FALSE(moved.IsAudible());
    EXPECT_EQ(moved.GetStereoEye(), 0);
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);

    Settle(rig);
    SDrag copy{rig, rig.Track(0, 0).GetPayload()};
    EXPECT_EQ(copy.DropOn(&rig.View(), BesideTrack(rig.Track(0, 1), 2), EDropModifier::Control), EDropKind::Copy);
    ASSERT_EQ(rig.Composition().GetTimeline(0)->GetTrackCount(), 3);
    const CKvTrack& copied = *rig.Composition().GetTimeline(0)->GetTrack(2);
    EXPECT_EQ(Places(copied), (Places_t{{0, 30}}));
    EXPECT_TRUE(copied.IsVisible());
    EXPECT_TRUE(copied.IsAudible());
    EXPECT_EQ(copied.GetStereoEye(), 2);
    EXPECT_FALSE(rig.Composition().GetTimeline(0)->GetTrack(0)->IsVisible());  // the original as it was
}
