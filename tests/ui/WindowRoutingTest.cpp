#include <gtest/gtest.h>

#include <algorithm>

#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

namespace {

/// A window that records the events reaching its own handler and answers as told.
class Panel : public CKvWindow {
public:
    Panel(CKvWindowContainer* parent, const CKvRect& rect, const char* name, bool handles = true, bool accepts = false)
        : CKvWindow(parent, rect, {}, CKvString(name)), handles(handles), accepts(accepts) {}
    bool OnEvent(CKvEvent& event) override {
        seen.push_back(event.GetType());
        if (event.GetType() == EEventType::Mouse) kinds.push_back(static_cast<CKvMouseEvent&>(event).kind);
        return handles;
    }
    bool AcceptsFocus() override { return accepts; }
    void OnVisibilityChanged(bool visible, bool firstTime) override { notices.emplace_back(visible, firstTime); }

    bool handles;
    bool accepts;
    std::vector<std::uint32_t> seen;
    std::vector<EMouseKind> kinds;
    std::vector<std::pair<bool, bool>> notices;
};

std::unique_ptr<CKvMouseEvent> Mouse(EMouseKind kind, int x, int y, CKvEventTarget* target = nullptr) {
    return std::make_unique<CKvMouseEvent>(target, kind, x, y);
}

}  // namespace

TEST(WindowRouting, ALeftPressRaisesUpToANoRaiseWindowAndMovesTheFocus) {
    TestHost host;
    Panel back(host.root.get(), {300, 300, 500, 500}, "back", false);
    Panel front(host.root.get(), {400, 400, 600, 600}, "front", false);
    Panel outer(host.root.get(), {0, 0, 300, 300}, "outer", false);
    Panel middle(&outer.GetChildren(), {0, 0, 200, 200}, "middle", false);
    Panel sibling(&outer.GetChildren(), {150, 150, 250, 250}, "sibling", false);
    Panel inner(&middle.GetChildren(), {10, 10, 50, 50}, "inner", true, true);
    Panel field(host.root.get(), {1000, 0, 1100, 20}, "field", false, true);
    host.SetFocus(&field);

    host.Deliver(Mouse(EMouseKind::LeftPress, 20, 20));
    EXPECT_EQ(host.GetFocus(), &inner);
    EXPECT_EQ(outer.GetChildren().GetChildren().back(), &middle);
    EXPECT_EQ(host.root->GetChildren().back(), &outer);

    // A no-raise window stops the raising; a plain panel that takes no focus clears it.
    back.BringToFront();
    middle.SetNoRaise(true);
    sibling.BringToFront();
    host.Deliver(Mouse(EMouseKind::LeftPress, 20, 20));
    EXPECT_EQ(outer.GetChildren().GetChildren().back(), &sibling);
    EXPECT_EQ(host.root->GetChildren().back(), &back);
    host.Deliver(Mouse(EMouseKind::LeftPress, 450, 450));  // `back` is on top there
    EXPECT_EQ(host.GetFocus(), nullptr);
}

TEST(WindowRouting, TheUpperOfTwoOverlappingSiblingsGetsTheClick) {
    TestHost host;
    Panel lower(host.root.get(), {0, 0, 100, 100}, "lower");
    Panel upper(host.root.get(), {50, 50, 150, 150}, "upper", false);
    host.Deliver(Mouse(EMouseKind::RightPress, 60, 60));
    EXPECT_EQ(upper.kinds, std::vector<EMouseKind>{EMouseKind::RightPress});
    EXPECT_TRUE(lower.kinds.empty());  // the upper one refused, and it is not transparent
    upper.SetMouseTransparent(true);
    host.Deliver(Mouse(EMouseKind::RightPress, 60, 60));
    EXPECT_EQ(lower.kinds, std::vector<EMouseKind>{EMouseKind::RightPress});
    EXPECT_EQ(upper.kinds.size(), 1u);
    EXPECT_EQ(host.root->ChildAt({60, 60}, false), &lower);
    EXPECT_EQ(host.root->ChildAt({120, 120}, false), nullptr);
}

TEST(WindowRouting, ACaptureSendsMouseEventsToItsWindowOutsideItsRect) {
    TestHost host;
    Panel owner(host.root.get(), {0, 0, 100, 100}, "owner", false);
    Panel child(&owner.GetChildren(), {10, 10, 50, 50}, "child");
    Panel elsewhere(host.root.get(), {500, 500, 600, 600}, "elsewhere");
    owner.SetCapture(true);
    host.Deliver(Mouse(EMouseKind::Move, 550, 550, &owner));
    EXPECT_EQ(owner.kinds, std::vector<EMouseKind>{EMouseKind::Move});
    EXPECT_TRUE(elsewhere.kinds.empty());
    EXPECT_EQ(host.root->ChildAt({550, 550}, false), &owner);
    host.Deliver(Mouse(EMouseKind::Move, 20, 20, &owner));
    EXPECT_TRUE(child.kinds.empty());  // locked: the owner alone

    owner.ReleaseCapture();
    owner.SetCapture(false);
    host.Deliver(Mouse(EMouseKind::Move, 20, 20, &owner));
    EXPECT_EQ(child.kinds, std::vector<EMouseKind>{EMouseKind::Move});  // unlocked: the child under the pointer
    EXPECT_EQ(owner.kinds.size(), 2u);
    EXPECT_EQ(host.root->ChildAt({20, 20}, false), &child);
    EXPECT_EQ(host.root->ChildAt({550, 550}, false), &owner);
}

TEST(WindowRouting, AModalDialogTakesTheKeysAndOnlyItsActiveChildSeesThem) {
    TestHost host;
    Panel desk(host.root.get(), {0, 0, 800, 600}, "desk");
    Panel dialog(host.root.get(), {100, 100, 400, 300}, "dialog", false);
    Panel button(&dialog.GetChildren(), {10, 10, 60, 30}, "button");
    dialog.SetModal(true);
    EXPECT_EQ(host.GetModal(), host.root.get());
    host.Deliver(std::make_unique<CKvKeyEvent>(nullptr, 'A', 0, true, false, false, false));
    EXPECT_TRUE(desk.seen.empty());
    EXPECT_EQ(button.seen, std::vector<std::uint32_t>{EEventType::Key});
    host.Deliver(Mouse(EMouseKind::LeftPress, 5, 5));  // on the desk, outside the dialog
    EXPECT_TRUE(desk.kinds.empty());
    dialog.EndModal();
    EXPECT_EQ(host.GetModal(), nullptr);
}

TEST(WindowRouting, HiddenChildrenStillHearLeavesAndMessages) {
    TestHost host;
    Panel hidden(host.root.get(), {0, 0, 100, 100}, "hidden", false);
    hidden.SetVisible(false);
    host.Deliver(Mouse(EMouseKind::Leave, 5, 5, &hidden));
    host.Deliver(Mouse(EMouseKind::Enter, 5, 5, &hidden));
    host.Deliver(std::make_unique<CKvMessageEvent>(&hidden, nullptr, CKvString("Note")));
    EXPECT_EQ(hidden.kinds, std::vector<EMouseKind>{EMouseKind::Leave});
    EXPECT_EQ(hidden.seen.back(), EEventType::Message);
}

TEST(WindowRouting, TabWrapsAndSkipsWindowsOutOfTheOrder) {
    TestHost host;
    Panel a(host.root.get(), {0, 0, 10, 10}, "a", false, true);
    Panel b(host.root.get(), {0, 20, 10, 30}, "b", false, true);
    Panel c(host.root.get(), {0, 40, 10, 50}, "c", false, true);
    Panel hiddenOne(host.root.get(), {0, 60, 10, 70}, "hidden", false, true);
    Panel outOfOrder(host.root.get(), {0, 80, 10, 90}, "none", false, true);
    a.SetTabIndex(1);
    b.SetTabIndex(3);
    c.SetTabIndex(2);
    hiddenOne.SetTabIndex(4);
    hiddenOne.SetVisible(false);
    EXPECT_EQ(a.NextInTabOrder(), &c);
    EXPECT_EQ(c.NextInTabOrder(), &b);
    EXPECT_EQ(b.NextInTabOrder(), &a);  // wraps past the hidden one
    EXPECT_EQ(a.PreviousInTabOrder(), &b);
    EXPECT_EQ(outOfOrder.NextInTabOrder(), nullptr);
    host.SetFocus(&b);
    host.Deliver(std::make_unique<CKvKeyEvent>(&b, EKeyCode::Tab, 0, true, false, false, false));
    EXPECT_EQ(host.GetFocus(), &a);
}

TEST(WindowRouting, VisibilityNoticesComeOnceAsFirstAndReachVisibleDescendants) {
    TestHost host;
    Panel outer(host.root.get(), {0, 0, 100, 100}, "outer");
    Panel inner(&outer.GetChildren(), {0, 0, 10, 10}, "inner");
    // Made visible by the constructor, which cannot reach a subclass yet: the first notice is still to come.
    ASSERT_TRUE(outer.notices.empty());
    outer.SetVisible(false);
    outer.SetVisible(true);
    EXPECT_EQ(outer.notices, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
    EXPECT_EQ(inner.notices, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
}

TEST(WindowRouting, OverlayWindowsDeepInTheTreeComeFirst) {
    TestHost host;
    Panel top(host.root.get(), {0, 0, 400, 400}, "top", false);
    Panel holder(host.root.get(), {500, 0, 900, 400}, "holder", false);
    host.root->LowerChild(&holder);                                          // below `top` in the z-order
    Panel overlay(&holder.GetChildren(), {-450, 10, -350, 110}, "overlay");  // reaches over `top`
    overlay.SetOverlay(true);
    // The overlay pass finds it although its parent lies below and the point is outside the parent.
    host.Deliver(Mouse(EMouseKind::LeftPress, 100, 50));
    EXPECT_EQ(overlay.kinds, std::vector<EMouseKind>{EMouseKind::LeftPress});
    EXPECT_TRUE(top.kinds.empty());
    EXPECT_EQ(host.root->ChildAt({100, 50}, false), &overlay);
    EXPECT_EQ(host.root->ChildAt({200, 200}, false), &top);
}

TEST(WindowRouting, HitTestsMatchOnlyWindowsOfTheEventsDisplay) {
    TestHost host;
    Panel main(host.root.get(), {0, 0, 400, 400}, "main");
    Panel second(host.root.get(), {0, 0, 400, 400}, "second");
    second.SetOnSecondaryDisplay(true);
    host.secondaryActive = true;
    EXPECT_EQ(host.root->ChildAt({10, 10}, false), &main);
    EXPECT_EQ(host.root->ChildAt({10, 10}, true), &second);
    auto onSecond = Mouse(EMouseKind::LeftPress, 10, 10);
    onSecond->onSecondaryDisplay = true;
    host.Deliver(std::move(onSecond));
    host.Deliver(Mouse(EMouseKind::RightPress, 10, 10));
    EXPECT_EQ(second.kinds, std::vector<EMouseKind>{EMouseKind::LeftPress});
    EXPECT_EQ(main.kinds, std::vector<EMouseKind>{EMouseKind::RightPress});
    // Without its second output the secondary interface is not shown: its windows count as the main ones.
    host.secondaryActive = false;
    second.BringToFront();  // the right press raised `main`
    EXPECT_EQ(host.root->ChildAt({10, 10}, false), &second);
}

TEST(WindowRouting, AWindowMadeBeforeTheHostForgetsItselfThroughTheHostsQueueAsItGoes) {
    // Made before the program had its UI host, as a window without a parent and surface can be: no queue then.
    auto early =
        std::make_unique<CKvWindow>(nullptr, CKvRect{0, 0, 40, 40}, CKvWindowFlags{true, true}, CKvString("early"));
    auto* inside =
        new CKvWindow(&early->GetChildren(), CKvRect{0, 0, 10, 10}, CKvWindowFlags{true, true}, CKvString("inside"));
    TestHost host;
    EXPECT_EQ(early->GetQueue(), &host);
    EXPECT_EQ(inside->GetQueue(), &host);
    const std::vector<const CKvEventTarget*> gone{inside, early.get()};
    early.reset();  // and the window inside it with it
    for (const CKvEventTarget* target : gone)
        EXPECT_NE(std::find(host.forgotten.begin(), host.forgotten.end(), target), host.forgotten.end());
}

TEST(WindowRouting, AChildThatAHandlerTakesAwayHearsNothingMoreAndTheOthersStillDo) {
    TestHost host;
    auto* below = new Panel(host.root.get(), {0, 0, 100, 100}, "below", false);
    auto* gone = new Panel(host.root.get(), {0, 0, 100, 100}, "gone", false);
    // The top child deletes its sibling when it hears the message, and lets the message go on.
    class Remover final : public Panel {
    public:
        Remover(CKvWindowContainer* parent, Panel*& victim)
            : Panel(parent, {0, 0, 100, 100}, "top", false), m_victim(victim) {}
        bool OnEvent(CKvEvent& event) override {
            if (event.GetType() == EEventType::Message && m_victim) {
                delete m_victim;
                m_victim = nullptr;
            }
            return Panel::OnEvent(event);
        }

    private:
        Panel*& m_victim;
    };
    Panel* victim = gone;
    Remover top(host.root.get(), victim);
    host.Deliver(std::make_unique<CKvMessageEvent>(nullptr, nullptr, CKvString("Note")));
    EXPECT_EQ(victim, nullptr);
    ASSERT_FALSE(top.seen.empty());
    EXPECT_EQ(top.seen.back(), EEventType::Message);
    ASSERT_FALSE(below->seen.empty());
    EXPECT_EQ(below->seen.back(), EEventType::Message);
    EXPECT_EQ(host.root->GetChildren().size(), 2u);
    delete below;
}
