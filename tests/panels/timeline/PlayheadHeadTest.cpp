#include <gtest/gtest.h>

#include "composition/Playhead.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/PlayheadHead.h"

TEST(PlayheadHeads, AStoppedHeadIsDraggedAloneAndShiftOnItsChannelAlignsItWithTheMaster) {
    EditorRig rig;
    rig.AddTimeline({{0, 200}});
    rig.Attach();
    rig.Settle();
    CKvTimelineView& view = rig.View();
    ASSERT_EQ(view.GetHeads().size(), 1u);
    const CKvPlayheadHead& master = *view.GetHeads().front();
    EXPECT_TRUE(master.IsMaster());
    EXPECT_EQ(master.Width(), 102);  // no play box

    view.AddPlayhead(50, false);
    rig.Settle();
    ASSERT_EQ(view.GetHeads().size(), 2u);
    CKvPlayheadHead& other = *view.GetHeads().back();
    EXPECT_FALSE(other.IsMaster());
    EXPECT_EQ(other.Width(), 119);
    EXPECT_EQ(other.GetFrame(), 50);
    const std::int32_t engineFrame = rig.player.engine->GetPosition();

    // The time box of the bar, dragged to the right by about ten frames: the player stays where it is.
    const std::int32_t barY = other.Height() - 7;
    const std::int32_t pixels = rig.editor->FramesToPixels(10);
    rig.Mouse(other, EMouseKind::LeftPress, {50, barY});
    rig.Mouse(other, EMouseKind::Move, {50 + pixels, barY});
    rig.Mouse(other, EMouseKind::LeftRelease, {50 + pixels, barY});
    EXPECT_GE(other.GetFrame(), 58);
    EXPECT_LE(other.GetFrame(), 62);
    EXPECT_EQ(rig.player.engine->GetPosition(), engineFrame);
    EXPECT_EQ(master.GetFrame(), engineFrame);

    // Shift on the channel box puts it back on the master's frame.
    rig.Settle();
    rig.Mouse(other, EMouseKind::LeftPress, {7, barY}, true);
    rig.Mouse(other, EMouseKind::LeftRelease, {7, barY}, true);
    EXPECT_EQ(other.GetPlayhead().GetOffset(), 0);
    EXPECT_EQ(other.GetFrame(), engineFrame);
}
