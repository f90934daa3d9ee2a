#include <gtest/gtest.h>

#include <cmath>

#include "panels/timeline/EditorRig.h"
#include "panels/timeline/InOutHandle.h"
#include "panels/timeline/TimeRuler.h"

namespace {

// A zoomable window that follows no playhead, showing `span` seconds from frame `left`.
void ShowFreely(EditorRig& rig, double left, double span) {
    rig.editor->SetViewMode(std::int32_t(EKvTimelineViewMode::Master));
    rig.editor->SetFollowedPlayhead(-1);
    rig.editor->SetVisibleRange(left, span);
}

}  // namespace

TEST(TimeAxis, SpansAreBoundedByTheWindowAndTheComposition) {
    EditorRig rig(1000);
    rig.AddTimeline({{0, 10}});
    rig.Attach();
    // max(1000, 1000) x 0.25 / (54 x 24): a slot of 54 pixels shows a quarter frame at most.
    EXPECT_DOUBLE_EQ(rig.editor->MinimumSpan(), 250.0 / 1296.0);
    // Ten frames allow twice their length.
    EXPECT_DOUBLE_EQ(rig.editor->MaximumSpan(), 20.0 / 24.0);
    EXPECT_DOUBLE_EQ(rig.editor->ClampSpan(100.0), 20.0 / 24.0);
    EXPECT_DOUBLE_EQ(rig.editor->ClampSpan(0.0), 250.0 / 1296.0);
}

TEST(TimeAxis, FramesAndPixelsShareOneMapping) {
    EditorRig rig(1066);
    rig.AddTimeline({{0, 2400}});
    rig.Attach();
    // 960 pixels of time over 40 seconds at 24 fps: one pixel a frame, from frame 100.
    ShowFreely(rig, 100.0, 40.0);
    ASSERT_DOUBLE_EQ(rig.editor->GetZoom(), 1.0);
    const struct {
        std::int32_t frame;
        std::int32_t x;
    } cases[] = {{100, 90}, {101, 91}, {1060, 1050}, {0, -10}};
    for (const auto& [frame, x] : cases) {
        EXPECT_EQ(rig.editor->FrameToX(frame), x) << frame;
        EXPECT_EQ(rig.editor->XToFrame(x), frame) << x;
    }
    EXPECT_EQ(rig.editor->FramesToPixels(7), 7);
    EXPECT_EQ(rig.editor->PixelsToFrames(100), 100);
    // A new clip is a hundred pixels long, or two seconds when those are longer.
    EXPECT_EQ(rig.editor->GetDefaultClipLength(), 100);
    // 960 pixels over 100 seconds: 0.4 pixels a frame.
    rig.editor->SetVisibleRange(100.0, 100.0);
    EXPECT_EQ(rig.editor->GetDefaultClipLength(), 250);
    rig.editor->SetVisibleRange(100.0, 1.0);
    EXPECT_EQ(rig.editor->GetDefaultClipLength(), 48);
}

TEST(TimeAxis, ANarrowWindowLeavesTheAxisAlone) {
    EditorRig rig(105);
    rig.AddTimeline({{0, 100}});
    rig.Attach();
    const double zoom = rig.editor->GetZoom();
    rig.editor->SetVisibleRange(3.0, 2.0);
    EXPECT_EQ(rig.editor->GetZoom(), zoom);
}

TEST(TimeAxis, FittingAWindowWithoutWidthStaysFinite) {
    for (const std::int32_t width : {0, 1, 60, 106}) {
        EditorRig rig(width);
        rig.AddTimeline({{0, 100}});
        rig.Attach();
        rig.editor->FitAll();
        rig.editor->FitInOut();
        rig.Render();
        EXPECT_TRUE(std::isfinite(rig.editor->GetZoom())) << width;
        EXPECT_TRUE(std::isfinite(rig.editor->GetLeftEdge())) << width;
        EXPECT_TRUE(std::isfinite(rig.editor->GetSpan())) << width;
    }
}

TEST(TimeAxis, FitModesLockZoomAndScroll) {
    EditorRig rig(1000);
    rig.AddTimeline({{0, 2400}});
    rig.Attach();
    rig.editor->SetViewMode(std::int32_t(EKvTimelineViewMode::All));
    const double span = rig.editor->GetSpan();
    const double left = rig.editor->GetLeftEdge();
    rig.editor->ZoomInStep();
    rig.editor->ScrollByPixels(50);
    EXPECT_EQ(rig.editor->GetSpan(), span);
    EXPECT_EQ(rig.editor->GetLeftEdge(), left);

    rig.editor->SetViewMode(std::int32_t(EKvTimelineViewMode::Master));
    const double before = rig.editor->GetSpan();
    rig.editor->ZoomInStep();
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), rig.editor->ClampSpan(before * 1.002));
}

TEST(TimeAxis, PointerZoomWorksOverTheWindowAndReturnsToTheStateOfTheLastZoom) {
    EditorRig rig(1000);
    rig.AddTimeline({{0, 24000}});
    rig.Attach();
    ShowFreely(rig, 0.0, 400.0);
    // The pointer elsewhere, over the viewer above the window: the window's time stays.
    rig.editor->ZoomAtPointer(true, {500, -40});
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), 400.0);
    rig.editor->ZoomAtPointer(true, {500, 100});
    const double firstSpan = rig.editor->GetSpan();
    const double firstLeft = rig.editor->GetLeftEdge();
    EXPECT_DOUBLE_EQ(firstSpan, 100.0);
    rig.editor->ZoomAtPointer(true, {500, 100});
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), 25.0);
    rig.editor->ZoomAtPointer(false, {500, -40});
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), firstSpan);
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), firstLeft);
}

// The editor's own surface (its background and the dock's edge along its top) shows nothing of the time axis: a
// zoom that moves the in and out handles paints the ruler and the clips again and leaves the editor as it is, so
// that the display copies the rows that changed rather than the whole window.
TEST(TimeAxis, AZoomPaintsTheRulerAndTheClipsAgainButNotTheEditorBehindThem) {
    EditorRig rig(1000, std::make_unique<CKvPlaceholderFrameCache>(), true);
    rig.AddTimeline({{0, 240}, {240, 480}});
    rig.Attach();
    ShowFreely(rig, 0.0, 30.0);
    rig.Settle();
    rig.host.root->RenderChildren(false);
    ASSERT_FALSE(rig.editor->IsInvalid());
    const CKvRect in = rig.editor->GetInBar()->GetRect();
    rig.editor->ZoomAtPointer(true, {500, 100});
    ASSERT_NE(rig.editor->GetInBar()->GetRect(), in);  // the handles moved with the axis
    EXPECT_TRUE(rig.editor->GetRuler()->IsInvalid());
    EXPECT_TRUE(rig.Clip(0, 0, 1).IsInvalid());
    EXPECT_FALSE(rig.editor->IsInvalid());
}

TEST(TimeAxis, FitSelectedShowsTheClipAndAHalfAround) {
    EditorRig rig(1000);
    rig.AddTimeline({{100, 200}, {300, 400}});
    rig.player.engine->SetFrameRate(25.0);
    rig.Attach();
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    rig.editor->FitSelected();
    // 100 frames x 1.5 at 25 fps: 6 seconds, from 25 frames before the clip.
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), 6.0);
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), 275.0);
}

TEST(TimeAxis, FollowingAMissingPlayheadCentresNothing) {
    EditorRig rig(1000);
    rig.AddTimeline({{0, 2400}});
    rig.Attach();
    ShowFreely(rig, 500.0, 10.0);
    rig.editor->SetFollowedPlayhead(2);
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), 500.0);
    rig.editor->SetFollowedPlayhead(0);
    rig.player.engine->Seek(1200);
    rig.editor->CentreOnPlayhead(false);
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), 1200.0 - 24.0 * rig.editor->GetSpan() * 0.5);
}

TEST(TimeAxis, TheMiddleButtonAndTheWheelOverATrackMoveTheWindowsTime) {
    EditorRig rig(1066);
    rig.AddTimeline({{0, 2400}});
    rig.Attach();
    ShowFreely(rig, 100.0, 40.0);
    rig.Settle();
    ASSERT_DOUBLE_EQ(rig.editor->GetZoom(), 1.0);
    CKvTrackView& track = rig.Track();
    const CKvPoint at = track.GetAbsolutePosition();
    const std::int32_t x = at.x + 500;
    const std::int32_t y = at.y + track.Height() / 2;
    const auto mouse = [&](EMouseKind kind, std::int32_t px, std::int32_t delta = 0, bool control = false) {
        auto event = std::make_unique<CKvMouseEvent>(rig.host.GetCapture(), kind, px, y);
        event->wheelDelta = delta;
        event->control = control;
        rig.host.Deliver(std::move(event));
    };
    // A middle click without a move seeks to the frame under the pointer.
    const std::int32_t under = rig.editor->XToFrame(x - rig.editor->GetAbsolutePosition().x);
    mouse(EMouseKind::MiddlePress, x);
    mouse(EMouseKind::MiddleRelease, x);
    EXPECT_EQ(rig.player.engine->GetPosition(), under);
    EXPECT_EQ(rig.host.GetCapture(), nullptr);
    // A middle drag 20 pixels to the left shows 20 frames later, and seeks nowhere.
    mouse(EMouseKind::MiddlePress, x);
    mouse(EMouseKind::Move, x - 20);
    mouse(EMouseKind::MiddleRelease, x - 20);
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), 120.0);
    EXPECT_EQ(rig.player.engine->GetPosition(), under);
    // A drag whose capture is taken away ends: later moves scroll nothing.
    mouse(EMouseKind::MiddlePress, x);
    rig.editor->ReleaseCapture();
    auto move = std::make_unique<CKvMouseEvent>(rig.editor.get(), EMouseKind::Move, x - 20, y);
    ASSERT_TRUE(rig.editor->OnEvent(*move));
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), 120.0);
    // The wheel steps one frame either way; with Control it zooms about the centre.
    mouse(EMouseKind::Wheel, x, 1);
    EXPECT_EQ(rig.player.engine->GetPosition(), under + 1);
    mouse(EMouseKind::Wheel, x, -1);
    mouse(EMouseKind::Wheel, x, -1);
    EXPECT_EQ(rig.player.engine->GetPosition(), under - 1);
    const double centre = rig.editor->GetLeftEdge() + 24.0 * rig.editor->GetSpan() * 0.5;
    mouse(EMouseKind::Wheel, x, -5, true);  // -5 / -2 is two steps
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), 40.0 * 1.002 * 1.002);
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge() + 24.0 * rig.editor->GetSpan() * 0.5, centre);
}

TEST(TimeAxis, ClipsScrolledIntoViewShowWhetherTheyAbutAsTheyLieNow) {
    EditorRig rig(1066);
    rig.AddTimeline({{0, 100}, {100, 200}, {2000, 2100}, {2200, 2300}});
    rig.Attach();
    ShowFreely(rig, 0.0, 10.0);  // the first two shots
    rig.Settle();
    CKvTrackView& track = rig.Track();
    {
        // Off screen, the last shot moves up against the one before it.
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Move"));
        track.MoveClipView(2100, *track.GetClipViews()[3]);
    }
    ShowFreely(rig, 1950.0, 40.0);
    rig.Settle();
    const auto& views = track.GetClipViews();
    ASSERT_EQ(views[3]->GetClip()->GetPosition(), 2100);
    ASSERT_TRUE(views[2]->IsVisible());
    EXPECT_TRUE(views[2]->AbutsNext());
    EXPECT_TRUE(views[3]->AbutsPrevious());
    EXPECT_FALSE(views[3]->AbutsNext());
}
