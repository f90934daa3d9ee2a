#include <gtest/gtest.h>

#include "panels/timeline/EditorRig.h"

TEST(TimelineWindow, DockedAlongTheBottomItGrowsUpwardsToShowItsViews) {
    EditorRig rig;
    rig.editor->SetDockSide(EDockSide::Bottom);
    rig.AddTimeline({{0, 100}});
    rig.Attach();
    rig.host.root->LayoutChildren(rig.host.view);
    rig.host.root->LayoutChildren(rig.host.view);
    const CKvRect rect = rig.editor->GetRect();
    EXPECT_EQ(rect.bottom, 1080);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    const CKvRect view = rig.View().GetRect();
    EXPECT_GT(view.Height(), 40);
    EXPECT_EQ(rect.Height(), view.Height() + 1 + 70);
    EXPECT_EQ(rig.View().GetTrackViews().size(), 1u);
}

TEST(TimelineWindow, ViewsFollowTheWindowOnceItGetsItsWidth) {
    EditorRig rig(1);
    rig.AddTimeline({{0, 100}});
    rig.Attach();
    rig.editor->SetGeometry(CKvRect{0, 0, 1920, 300}, true);
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
    const CKvRect view = rig.View().GetRect();
    EXPECT_EQ(view.left, 8);
    EXPECT_EQ(view.right, 1912);
    EXPECT_TRUE(rig.View().IsShown());
    // The header strip is the panel colour.
    EXPECT_EQ(PixelHost::PixelOf(rig.View(), 50, 10) & 0xffffffu, 0x2d2d2du);
}

TEST(TimelineWindow, AClickOnTheRulerSeeksWhileTheMasterIsFollowed) {
    EditorRig rig;
    rig.AddTimeline({{0, 48}});
    rig.Attach();
    rig.editor->SetViewMode(std::int32_t(EKvTimelineViewMode::Master));
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
    const std::int32_t x = 8 + rig.editor->FrameToX(5);
    rig.host.Mouse(EMouseKind::LeftPress, x, 36, nullptr);
    rig.host.Mouse(EMouseKind::LeftRelease, x, 36, nullptr);
    EXPECT_EQ(rig.player.engine->GetPosition(), 5);
}
