#include <gtest/gtest.h>

#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/widgets/ScrollBar.h"

namespace {

struct Listener : CKvWindow {
    explicit Listener(CKvWindowContainer* parent) : CKvWindow(parent, {0, 0, 1, 1}, {}, CKvString("listener")) {}
    void OnScrollBarChanged(CKvWindow* bar) override {
        positions.push_back(static_cast<CKvScrollBar*>(bar)->GetPosition());
    }
    std::vector<std::uint64_t> positions;
};

class ScrollBar : public ::testing::Test {
protected:
    void Send(EMouseKind kind, int x, int y, int wheel = 0) {
        auto event = std::make_unique<CKvMouseEvent>(host.GetCapture(), kind, x, y);
        event->wheelDelta = wheel;
        host.Deliver(std::move(event));
    }
    TestHost host;
    Listener listener{host.root.get()};
    CKvScrollBar bar{host.root.get(), {100, 0, 140, 200}, true, &listener};
};

}  // namespace

TEST_F(ScrollBar, RangeAndStepsClampThePosition) {
    EXPECT_EQ(bar.GetRect(), (CKvRect{100, 0, 115, 200}));  // 15 pixels thick
    EXPECT_FALSE(bar.IsVisible());
    bar.SetRange(50, 80);
    EXPECT_EQ(bar.GetTotal(), 80u);
    EXPECT_EQ(bar.GetPage(), 80u);
    bar.SetRange(100, 10);
    bar.SetPosition(85, false);
    bar.StepForward(8, false);
    EXPECT_EQ(bar.GetPosition(), 90u);
    bar.SetPosition(5, true);
    bar.StepBack(8, true);
    EXPECT_EQ(bar.GetPosition(), 0u);
    EXPECT_EQ(listener.positions, (std::vector<std::uint64_t>{5, 0}));
    bar.SetRange(1000, 100);
    bar.SetPosition(5000, false);
    EXPECT_EQ(bar.GetPosition(), 900u);
    bar.SetSteps(8, 0);
    EXPECT_EQ(bar.GetPageStep(), 100u);
    bar.SetGeometry({100, 0, 300, 200}, true);  // keeps its thickness
    EXPECT_EQ(bar.GetRect().Width(), 15);
}

TEST_F(ScrollBar, TheThumbFollowsThePositionAlongTheFreeLength) {
    bar.Render(true);
    EXPECT_TRUE(bar.GetThumbRect().IsEmpty());  // total = page: only the track
    bar.SetRange(1000, 100);
    bar.SetPosition(450, false);
    bar.Render(true);
    // n = 100 × 166 / 1000 = 16, offset = (166 − 16) × 450 / 900 + 15 = 90; the thumb is n + 4 long.
    EXPECT_EQ(bar.GetThumbRect(), (CKvRect{0, 90, 15, 110}));
    CKvScrollBar tiny(host.root.get(), {0, 0, 100, 15}, false, nullptr);
    tiny.SetRange(10000, 1);
    tiny.Render(true);
    EXPECT_EQ(tiny.GetThumbRect().Width(), 16);  // the least thumb, 12 + 4
}

TEST_F(ScrollBar, ClicksPageByTheHalfOfTheBarAndTheWheelSteps) {
    bar.SetVisible(true);
    bar.SetRange(1000, 100);
    bar.SetSteps(8, 50);
    bar.Render(true);                       // the thumb at the top, 15 to 35
    Send(EMouseKind::LeftPress, 105, 120);  // lower half, below the thumb
    Send(EMouseKind::LeftRelease, 105, 120);
    EXPECT_EQ(bar.GetPosition(), 50u);
    bar.SetPosition(900, false);
    bar.Render(true);                       // the thumb at the bottom now
    Send(EMouseKind::LeftPress, 105, 120);  // still the lower half: forward, even above the thumb
    Send(EMouseKind::LeftRelease, 105, 120);
    EXPECT_EQ(bar.GetPosition(), 900u);
    Send(EMouseKind::LeftPress, 105, 60);
    Send(EMouseKind::LeftRelease, 105, 60);
    EXPECT_EQ(bar.GetPosition(), 850u);
    Send(EMouseKind::Wheel, 105, 60, 120);
    EXPECT_EQ(bar.GetPosition(), 858u);
    Send(EMouseKind::Wheel, 105, 60, -120);
    EXPECT_EQ(bar.GetPosition(), 850u);
    Send(EMouseKind::LeftPress, 105, 5);  // the back arrow
    Send(EMouseKind::LeftRelease, 105, 5);
    EXPECT_EQ(bar.GetPosition(), 842u);
    EXPECT_EQ(host.GetCapture(), nullptr);
}

TEST_F(ScrollBar, SmallThumbMovementsAddUpUntilThePositionMoves) {
    bar.SetVisible(true);
    bar.SetRange(110, 100);  // a range of 10 over a travel of 185 − 15 − 154 = 16 pixels
    bar.Render(true);
    const CKvRect thumb = bar.GetThumbRect();
    ASSERT_EQ(thumb.Height(), 154);
    const int y = thumb.top + 10;
    Send(EMouseKind::LeftPress, 105, y);
    Send(EMouseKind::Move, 105, y + 1);  // 10 × 1 / 16 = 0
    EXPECT_EQ(bar.GetPosition(), 0u);
    Send(EMouseKind::Move, 105, y + 2);  // 10 × 2 / 16 = 1, from the anchor of the press
    EXPECT_EQ(bar.GetPosition(), 1u);
    Send(EMouseKind::Move, 105, y + 500);
    EXPECT_EQ(bar.GetPosition(), 10u);
    Send(EMouseKind::LeftRelease, 105, y + 500);
    EXPECT_EQ(listener.positions, (std::vector<std::uint64_t>{1, 10}));

    // A window turning modal in the middle of a drag takes the input: the thumb no longer follows the pointer.
    Send(EMouseKind::LeftPress, 105, bar.GetThumbRect().top + 10);
    CKvWindow box(host.root.get(), CKvRect{0, 0, 50, 50}, CKvWindowFlags{}, CKvString("Box"));
    host.root->SetActiveChild(&box);
    host.root->SetActiveChild(nullptr);
    Send(EMouseKind::Move, 105, 0);
    EXPECT_EQ(bar.GetPosition(), 10u);

    // Hidden in the middle of a drag, it loses the capture too: shown again, the pointer passing over it with no
    // button held moves nothing.
    Send(EMouseKind::LeftPress, 105, bar.GetThumbRect().top + 10);
    bar.SetVisible(false);
    bar.SetVisible(true);
    Send(EMouseKind::Move, 105, 0);
    EXPECT_EQ(bar.GetPosition(), 10u);
}
