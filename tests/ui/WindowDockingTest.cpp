#include <gtest/gtest.h>

#include "raster/UIPreferences.h"
#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/TitleButton.h"
#include "ui/core/Window.h"

namespace {

/// Drives the mouse the way the application does: during a capture, events go to the capturing window.
struct Pointer {
    TestHost& host;
    void Send(EMouseKind kind, int x, int y) {
        host.Deliver(std::make_unique<CKvMouseEvent>(host.GetCapture(), kind, x, y));
    }
    void Drag(CKvPoint from, CKvPoint to) {
        Send(EMouseKind::LeftPress, from.x, from.y);
        Send(EMouseKind::Move, to.x, to.y);
        Send(EMouseKind::LeftRelease, to.x, to.y);
    }
};

struct Panel : CKvWindow {
    Panel(CKvWindowContainer* parent, const CKvRect& rect) : CKvWindow(parent, rect, {}, CKvString("panel")) {}
};

class WindowDocking : public ::testing::Test {
protected:
    void SetUp() override { host.root->LayoutChildren(host.view); }
    TestHost host;
    Pointer pointer{host};
};

}  // namespace

TEST_F(WindowDocking, TheBorderStartsAResizeOfTheEdgesUnderThePointer) {
    Panel window(host.root.get(), {100, 100, 300, 200});
    window.SetResizable(true);
    const struct {
        CKvPoint at;
        std::uint32_t edges;
    } cases[] = {{{103, 110}, EWindowEdge::Left | EWindowEdge::Top},
                 {{103, 130}, EWindowEdge::Left},
                 {{298, 197}, EWindowEdge::Right | EWindowEdge::Bottom},
                 {{200, 102}, EWindowEdge::Top}};
    for (const auto& c : cases) {
        pointer.Send(EMouseKind::LeftPress, c.at.x, c.at.y);
        EXPECT_EQ(window.GetResizeEdges(), c.edges) << c.at.x << "," << c.at.y;
        EXPECT_EQ(host.GetCapture(), &window);
        pointer.Send(EMouseKind::LeftRelease, c.at.x, c.at.y);
        EXPECT_EQ(host.GetCapture(), nullptr);
    }
    pointer.Send(EMouseKind::Move, 103, 110);
    EXPECT_EQ(window.GetResizeCursor(), ECursorShape::ResizeTopLeft);
    pointer.Send(EMouseKind::Move, 298, 150);
    EXPECT_EQ(window.GetResizeCursor(), ECursorShape::ResizeRight);
    pointer.Send(EMouseKind::Move, 200, 150);
    EXPECT_EQ(window.GetResizeCursor(), ECursorShape::Inherit);
}

TEST_F(WindowDocking, AnEdgeThatMayNotMoveStartsNothingAndLeavesNoCapture) {
    Panel window(host.root.get(), {100, 100, 300, 200});
    window.SetResizable(true);
    window.SetResizableEdges(false, false, true, false);
    pointer.Send(EMouseKind::LeftPress, 102, 150);
    EXPECT_EQ(window.GetResizeEdges(), 0u);
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_TRUE(host.unhandledTypes.empty());  // swallowed
    pointer.Send(EMouseKind::Move, 102, 150);
    EXPECT_EQ(window.GetResizeCursor(), ECursorShape::Inherit);
}

TEST_F(WindowDocking, DraggedWindowsSnapToNearbyEdges) {
    Panel target(host.root.get(), {600, 100, 700, 200});
    target.SetSnapTarget(true);
    Panel window(host.root.get(), {300, 100, 400, 200});
    window.SetMovable(true);
    const struct {
        int gap;
        bool dockable;
        int right;
    } cases[] = {{4, false, 600}, {6, false, 594}, {8, false, 592}, {8, true, 600}, {10, true, 590}};
    for (const auto& c : cases) {
        window.SetGeometry({300, 100, 400, 200}, true);
        window.SetDockable(c.dockable);
        target.SetDockable(c.dockable);
        const int dx = 600 - c.gap - 400;
        pointer.Drag({350, 150}, {350 + dx, 150});
        EXPECT_EQ(window.GetRect().right, c.right) << c.gap << " " << c.dockable;
        EXPECT_EQ(window.GetRect().Width(), 100);
        window.SetDockable(false);
        target.SetDockable(false);
    }
}

TEST_F(WindowDocking, ResizingStopsAtTheContentWidth) {
    Panel window(host.root.get(), {300, 100, 500, 200});
    window.SetResizable(true);
    window.SetContentSize({80, 10});
    pointer.Drag({302, 150}, {450, 150});
    EXPECT_EQ(window.GetRect(), (CKvRect{420, 100, 500, 200}));
    pointer.Drag({498, 150}, {700, 150});  // the right edge grows freely, by the pointer's 202 pixels
    EXPECT_EQ(window.GetRect().right, 702);
}

TEST_F(WindowDocking, APadlockedWindowKeepsItsPlaceButStillResizes) {
    Panel window(host.root.get(), {300, 100, 500, 200});
    window.SetMovable(true);
    window.SetResizable(true);
    window.SetLocked(true);
    pointer.Drag({400, 150}, {450, 180});
    EXPECT_EQ(window.GetRect(), (CKvRect{300, 100, 500, 200}));
    pointer.Drag({499, 150}, {519, 150});
    EXPECT_EQ(window.GetRect(), (CKvRect{300, 100, 520, 200}));
    // With every window locked, neither moving nor resizing works.
    window.SetLocked(false);
    CKvUIPreferences::Instance().SetWindowLayoutLocked(true);
    pointer.Drag({400, 150}, {450, 180});
    pointer.Drag({518, 150}, {540, 150});
    CKvUIPreferences::Instance().SetWindowLayoutLocked(false);
    EXPECT_EQ(window.GetRect(), (CKvRect{300, 100, 520, 200}));
}

TEST_F(WindowDocking, ReleasedNextToADockableWindowTheTwoAreLinkedAndResizeTogether) {
    Panel left(host.root.get(), {100, 100, 200, 200});
    Panel right(host.root.get(), {300, 100, 400, 200});
    for (Panel* panel : {&left, &right}) {
        panel->SetSnapTarget(true);
        panel->SetDockable(true);
    }
    host.root->LayoutChildren(host.view);
    right.SetMovable(true);
    left.SetResizable(true);
    pointer.Drag({350, 150}, {257, 160});  // left edge 7 pixels from the other's right edge
    ASSERT_EQ(right.GetRect(), (CKvRect{200, 110, 300, 210}));
    EXPECT_EQ(right.GetDockedEdges(), EWindowEdge::Left);
    EXPECT_EQ(left.GetDockedEdges(), EWindowEdge::Right);

    // The docked right edge of the left window takes the right window along.
    pointer.Drag({199, 150}, {239, 150});
    EXPECT_EQ(left.GetRect(), (CKvRect{100, 100, 240, 200}));
    EXPECT_EQ(right.GetRect(), (CKvRect{240, 110, 340, 210}));

    // Moving the right window undocks both at the first move.
    pointer.Send(EMouseKind::LeftPress, 300, 150);
    pointer.Send(EMouseKind::Move, 330, 150);
    EXPECT_EQ(right.GetDockedEdges(), 0u);
    EXPECT_EQ(left.GetDockedEdges(), 0u);
    pointer.Send(EMouseKind::LeftRelease, 330, 150);
}

TEST_F(WindowDocking, TitleButtonsShowOverTheWindowAndDoTheirWork) {
    Panel window(host.root.get(), {100, 100, 300, 200});
    window.SetMovable(true);
    window.SetCloseButtonVisible(true, true);
    CKvTitleButton* close = window.GetCloseButton();
    CKvTitleButton* lock = window.GetLockButton();
    ASSERT_TRUE(close && lock);
    EXPECT_EQ(close->GetRect(), (CKvRect{180, 5, 195, 20}));
    EXPECT_EQ(lock->GetRect(), (CKvRect{163, 5, 178, 20}));
    EXPECT_EQ(lock->GetToolTip({}).Str(), "Lock size/position");
    EXPECT_EQ(close->GetToolTip({}).Str(), "Close");
    EXPECT_FALSE(close->IsVisible());
    host.Deliver(std::make_unique<CKvMouseEvent>(&window, EMouseKind::Enter, 150, 150));
    EXPECT_TRUE(close->IsVisible());
    EXPECT_TRUE(lock->IsVisible());
    EXPECT_TRUE(window.IsHovered());

    CKvUIPreferences::Instance().SetWindowLayoutLocked(true);
    window.OnNotify(kNotifyWindowLockChanged);
    EXPECT_FALSE(close->IsVisible());
    EXPECT_FALSE(lock->IsVisible());
    CKvUIPreferences::Instance().SetWindowLayoutLocked(false);
    window.OnNotify(kNotifyWindowLockChanged);
    EXPECT_TRUE(close->IsVisible());

    pointer.Send(EMouseKind::LeftPress, 270, 110);  // the padlock
    pointer.Send(EMouseKind::LeftRelease, 270, 110);
    EXPECT_TRUE(window.IsLocked());
    pointer.Send(EMouseKind::LeftPress, 285, 110);  // the close button
    pointer.Send(EMouseKind::LeftRelease, 285, 110);
    EXPECT_FALSE(window.IsVisible());

    window.SetGeometry({100, 100, 400, 200}, true);
    EXPECT_EQ(close->GetRect().left, 280);
    EXPECT_EQ(lock->GetRect().left, 263);
    window.SetCloseButtonVisible(false, true);
    EXPECT_EQ(window.GetCloseButton(), nullptr);
    EXPECT_EQ(window.GetLockButton()->GetRect().left, 280);
}
