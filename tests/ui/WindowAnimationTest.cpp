#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

namespace {

struct Listener : CKvWindow {
    explicit Listener(CKvWindowContainer* parent) : CKvWindow(parent, {0, 0, 100, 50}, {}, CKvString("animated")) {}
    bool OnEvent(CKvEvent& event) override {
        if (event.GetType() == EEventType::Message)
            names.push_back(static_cast<CKvMessageEvent&>(event).GetName().Str());
        return false;
    }
    std::vector<std::string> names;
};

/// Runs the timers at `seconds` after the animation started.
void At(TestHost& host, std::uint64_t start, double seconds) {
    host.clock.now = start + static_cast<std::uint64_t>(seconds * 1e9);
    host.timers.RunDue();
}

}  // namespace

TEST(WindowAnimation, AGlideAcceleratesCruisesAndSlowsDown) {
    TestHost host;
    Listener window(host.root.get());
    const std::uint64_t start = host.clock.now;
    window.AnimateGeometry({100, 0, 200, 50}, 0.5, 0.1, 0.1, CKvString(), EOpacityMode::GeometryOnly, 0, 1);
    EXPECT_TRUE(window.IsAnimating());
    // d = 100, C = 0.4, v = 250: 0.5 × 250 × (0.05 / 0.1) × 0.05 = 3.125, 50, 100 − 12.5 × 0.25 = 96.875.
    const struct {
        double t;
        int left;
    } steps[] = {{0.05, 3}, {0.25, 50}, {0.45, 97}};
    for (const auto& step : steps) {
        At(host, start, step.t);
        EXPECT_EQ(window.GetRect().left, step.left) << step.t;
        EXPECT_EQ(window.GetRect().Width(), 100) << step.t;
    }
    At(host, start, 0.6);
    EXPECT_EQ(window.GetRect(), (CKvRect{100, 0, 200, 50}));
    EXPECT_FALSE(window.IsAnimating());
}

TEST(WindowAnimation, WithoutRampsTheMotionIsLinear) {
    TestHost host;
    Listener window(host.root.get());
    const std::uint64_t start = host.clock.now;
    window.AnimateGeometry({0, 0, 100, 250}, 1.0, 0, 0, CKvString(), EOpacityMode::GeometryOnly, 0, 1);
    for (double t : {0.1, 0.33, 0.5, 0.77}) {
        At(host, start, t);
        EXPECT_EQ(window.GetRect().bottom, 50 + static_cast<int>(std::floor(t * 200 + 0.5))) << t;
    }
    At(host, start, 1.0);  // the end, where a ramp of no length once divided by zero
    EXPECT_EQ(window.GetRect(), (CKvRect{0, 0, 100, 250}));
    EXPECT_FALSE(window.IsAnimating());
}

TEST(WindowAnimation, AFadeOutEndsAtTheLowOpacityAndPostsItsMessageOnce) {
    TestHost host;
    Listener window(host.root.get());
    const std::uint64_t start = host.clock.now;
    window.AnimateGeometry(window.GetRect(), 1.0, 0, 0, CKvString("FadedOut"), EOpacityMode::FadeOut, 0, 1);
    At(host, start, 0.5);
    EXPECT_DOUBLE_EQ(window.GetSurface()->GetOpacity(), 0.5);
    At(host, start, 1.3);
    EXPECT_DOUBLE_EQ(window.GetSurface()->GetOpacity(), 0.0);
    At(host, start, 1.5);
    host.Dispatch();
    EXPECT_EQ(window.names, std::vector<std::string>{"FadedOut"});
}

TEST(WindowAnimation, AStoppedAnimationJumpsToItsEndWithoutItsMessage) {
    TestHost host;
    Listener window(host.root.get());
    const std::uint64_t start = host.clock.now;
    window.AnimateGeometry({300, 300, 400, 350}, 1.0, 0, 0, CKvString("Arrived"), EOpacityMode::FadeIn, 0.25, 1);
    At(host, start, 0.5);
    EXPECT_DOUBLE_EQ(window.GetSurface()->GetOpacity(), 0.75);
    window.Move({10, 10});  // stops it first
    EXPECT_EQ(window.GetRect(), (CKvRect{10, 10, 110, 60}));
    EXPECT_DOUBLE_EQ(window.GetSurface()->GetOpacity(), 1.0);
    At(host, start, 2.0);
    host.Dispatch();
    EXPECT_TRUE(window.names.empty());

    // An empty end message posts nothing when the animation completes by itself.
    window.AnimateGeometry({0, 0, 100, 50}, 0.1, 0, 0, CKvString(), EOpacityMode::GeometryOnly, 0, 1);
    At(host, start, 3.0);
    host.Dispatch();
    EXPECT_TRUE(window.names.empty());
    EXPECT_FALSE(host.HasPendingEvent(nullptr, ~0u));
}

TEST(WindowAnimation, FlipTurnsTheRectAndDarkensTheBackground) {
    TestHost host;
    CKvWindow parent(host.root.get(), {50, 20, 150, 70}, {}, CKvString("parent"));
    CKvWindow child(&parent.GetChildren(), {10, 10, 20, 20}, {}, CKvString("child"));
    parent.SetBackground(0xFF8040C8u);
    EXPECT_EQ(parent.GetFlipRect(), parent.GetRect());
    EXPECT_EQ(parent.GetFlipBackgroundColour(), 0xFF8040C8u);
    parent.SetFlip(100, std::numbers::pi / 3);
    EXPECT_EQ(parent.GetFlipRect(), (CKvRect{75, 20, 125, 70}));
    EXPECT_EQ(child.GetFlipAngle(), parent.GetFlipAngle());
    EXPECT_EQ(child.GetFlipAxis(), 0);
    EXPECT_EQ(parent.GetSurface()->GetFlipAngle(), parent.GetFlipAngle());
    // Each colour byte times cos(π/3) = 0.5, rounded: 0xC8 → 100, 0x40 → 32, 0x80 → 64.
    EXPECT_EQ(parent.GetFlipBackgroundColour(), 0xFF402064u);
    // The child turns about x = 0 of its parent: 10 and 20 become 5 and 10, then move by the parent's 50, 20.
    EXPECT_EQ(child.GetFlipScreenRect(), (CKvRect{55, 30, 60, 40}));
    EXPECT_EQ(child.GetFlipClientRect(), child.GetFlipScreenRect());  // no margins or insets
    EXPECT_EQ(parent.GetFlipClientRect(), (CKvRect{75, 20, 125, 70}));
    host.root->ClearRecomposeRequest();
    parent.SetFlip(100, std::numbers::pi / 3 + 1e-10);
    EXPECT_FALSE(host.root->IsRecomposeRequested());
}
