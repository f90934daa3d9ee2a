#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HoverTracker.h"
#include "ui/core/EventQueue.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"

namespace {

// Keeps what the tracker posts, in order, as "<kind>:<window name>".
class RecordingQueue : public CKvEventQueue {
public:
    bool PreFilterEvent(CKvEvent& event) override {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        const auto* window = static_cast<const CKvWindow*>(mouse.target);
        seen.push_back(std::to_string(int(mouse.kind)) + ":" + (window ? window->GetName().Str() : "-"));
        return true;
    }
    std::vector<std::string> Take(CKvEventTarget* root) {
        seen.clear();
        DispatchEvents(root);
        return seen;
    }
    std::vector<std::string> seen;
};

CKvMouseEvent MoveTo(std::int32_t x, std::int32_t y) {
    return CKvMouseEvent(nullptr, EMouseKind::Move, x, y);
}

CKvWindow* AddWindow(CKvWindowContainer* parent, const CKvRect& rect, const char* name) {
    CKvWindowFlags flags;
    flags.noSurface = true;
    return new CKvWindow(parent, rect, flags, CKvString(name));
}

// A panel holding a button, and another window beside the panel.
struct PanelTree {
    RecordingQueue queue;
    CKvWindowContainer root{&queue};
    CKvWindow* panel = AddWindow(&root, {0, 0, 400, 300}, "panel");
    CKvWindow* button = AddWindow(&panel->GetChildren(), {10, 10, 110, 110}, "button");
    CKvWindow* other = AddWindow(&root, {500, 0, 600, 100}, "other");
};

}  // namespace

TEST(HoverTracker, TellsTheWindowsThatThePointerLeavesAndEntersUpToTheirCommonAncestor) {
    PanelTree tree;
    auto& [queue, root, panel, button, other] = tree;
    button->SetCursorShape(ECursorShape::TextBeam);
    CKvHoverTracker tracker(root, queue);

    const struct {
        CKvPoint to;
        std::vector<std::string> posted;  // Enter 1, Leave 2, EnterAncestor 3, LeaveAncestor 4
        ECursorShape cursor;
    } steps[] = {
        {{50, 50}, {"1:button", "3:button", "3:panel"}, ECursorShape::TextBeam},
        {{60, 50}, {}, ECursorShape::TextBeam},
        {{200, 200}, {"2:button", "4:button", "1:panel"}, ECursorShape::Arrow},
        {{550, 50}, {"2:panel", "4:panel", "1:other", "3:other"}, ECursorShape::Arrow},
        {{50, 50}, {"2:other", "4:other", "1:button", "3:button", "3:panel"}, ECursorShape::TextBeam},
        {{700, 700}, {"2:button", "4:button", "4:panel"}, ECursorShape::Arrow},
    };
    for (const auto& [to, posted, cursor] : steps) {
        tracker.AfterMouseEvent(MoveTo(to.x, to.y), nullptr);
        EXPECT_EQ(queue.Take(&root), posted) << to.x << "," << to.y;
        EXPECT_EQ(tracker.GetCursorShape(nullptr), cursor) << to.x << "," << to.y;
    }
}

TEST(HoverTracker, WhileAWindowHoldsTheCaptureOnlyItHearsThePointerComeIn) {
    RecordingQueue queue;
    CKvWindowContainer root(&queue);
    CKvWindowFlags flags;
    flags.noSurface = true;
    auto* slider = new CKvWindow(&root, CKvRect{0, 0, 100, 20}, flags, CKvString("slider"));
    auto* label = new CKvWindow(&root, CKvRect{0, 50, 100, 70}, flags, CKvString("label"));
    label->SetCursorShape(ECursorShape::TextBeam);
    CKvHoverTracker tracker(root, queue);

    tracker.AfterMouseEvent(MoveTo(10, 60), slider);
    EXPECT_TRUE(queue.Take(&root).empty());
    EXPECT_EQ(tracker.GetHoverWindow(), label);
    EXPECT_EQ(tracker.GetCursorShape(slider), ECursorShape::Arrow);
    // A capturing window with a shape of its own (an armed eyedropper) shows it over every other window.
    slider->SetCursorShape(ECursorShape::Cross);
    EXPECT_EQ(tracker.GetCursorShape(slider), ECursorShape::Cross);
    slider->SetCursorShape(ECursorShape::Inherit);
    tracker.AfterMouseEvent(MoveTo(10, 10), slider);
    EXPECT_EQ(queue.Take(&root), (std::vector<std::string>{"2:label", "4:label", "1:slider", "3:slider"}));

    // A window that goes is forgotten: nobody hears it left.
    tracker.Forget(slider);
    delete slider;
    tracker.AfterMouseEvent(MoveTo(10, 60), nullptr);
    EXPECT_EQ(queue.Take(&root), (std::vector<std::string>{"1:label", "3:label"}));
}

TEST(HoverTracker, AHoverWindowTakenOutOfTheTreeUntoldIsDroppedAtTheNextEvent) {
    PanelTree tree;
    auto& [queue, root, panel, button, other] = tree;
    CKvHoverTracker tracker(root, queue);
    tracker.AfterMouseEvent(MoveTo(50, 50), nullptr);
    (void)queue.Take(&root);
    // Other windows come and go under a hover window that stays, which is still told that the pointer left.
    delete other;
    tracker.AfterMouseEvent(MoveTo(60, 50), nullptr);
    EXPECT_EQ(tracker.GetHoverWindow(), button);
    tracker.AfterMouseEvent(MoveTo(200, 200), nullptr);
    EXPECT_EQ(queue.Take(&root), (std::vector<std::string>{"2:button", "4:button", "1:panel"}));

    // A hover window that goes without telling the tracker (made before the queue was the program's): nothing is
    // sent to it, and the window under the pointer hears it come in.
    tracker.AfterMouseEvent(MoveTo(50, 50), nullptr);
    (void)queue.Take(&root);
    delete button;
    tracker.AfterMouseEvent(MoveTo(60, 60), nullptr);
    EXPECT_EQ(queue.Take(&root), (std::vector<std::string>{"1:panel", "3:panel"}));
    EXPECT_EQ(tracker.GetHoverWindow(), panel);
}
