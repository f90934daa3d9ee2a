#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ColourControlsHost.h"
#include "colour/ColourMaths.h"
#include "panels/grading/ColourRangePresets.h"
#include "panels/grading/RangeWheel.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ScrollBar.h"

namespace {

/// One view covering the window; its probe is filled with the colour a test gives.
struct OneView : IKvProbeDisplay {
    std::optional<CKvPoint> PictureAt(std::uint32_t view, const CKvPoint& point) const override {
        return view == 0 ? std::optional<CKvPoint>(point) : std::nullopt;
    }
    std::uint32_t GetViewCount() const override { return 1; }
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount>* GetProbes() override { return &probes; }
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount> probes{};
};

class RangeWheels : public ::testing::Test {
protected:
    /// A wheel of 200 pixels at (300, 100): outer radius 100, ring 8, disc floor(92 × 0.7 + 0.5) = 64.
    CKvRangeWheel* Make() {
        auto* wheel = new CKvRangeWheel(&panel->GetChildren(), {300, 100, 500, 300}, true, CKvString("Centre"),
                                        CKvString("Range"), CKvString("Tolerance"), nullptr, nullptr);
        wheel->GetSampler().SetDisplay(&view);
        return wheel;
    }
    /// The surface point at an angle (degrees) and distance from the wheel's centre (400, 200).
    static CKvPoint At(double degrees, double distance) {
        const double a = degrees * std::numbers::pi / 180;
        return {static_cast<int>(std::lround(400 + distance * std::cos(a))),
                static_cast<int>(std::lround(200 - 1 - distance * std::sin(a)))};
    }
    void Click(const CKvPoint& p) {
        host.Mouse(EMouseKind::LeftPress, p.x, p.y);
        host.Mouse(EMouseKind::LeftRelease, p.x, p.y);
    }
    std::vector<std::string> Events() {
        host.Dispatch();
        return panel->Take();
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
    OneView view;
};

const std::vector<std::string> kSequence{"512:0", "512:1", "512:2"};

}  // namespace

TEST_F(RangeWheels, TheWheelStaysSquareAndSetsItsRadiiFromItsWidth) {
    CKvRangeWheel* wheel = Make();
    EXPECT_EQ(wheel->GetOuterRadius(), 100);
    EXPECT_EQ(wheel->GetRingWidth(), 8);
    EXPECT_EQ(wheel->GetDiscRadius(), 64);
    wheel->SetGeometry({300, 100, 550, 300}, true);  // wider: the height follows
    EXPECT_EQ(wheel->GetRect(), (CKvRect{300, 100, 550, 350}));
    wheel->SetGeometry({300, 100, 550, 250}, true);  // only lower: the width follows
    EXPECT_EQ(wheel->GetRect(), (CKvRect{300, 100, 450, 250}));
    EXPECT_EQ(wheel->GetDiscRadius(), std::floor((75 - 6) * 0.7 + 0.5));
}

TEST_F(RangeWheels, ExtendingGrowsTheSmallestRangeThatHoldsTheOldOneAndTheColour) {
    CKvRangeWheel* wheel = Make();
    wheel->ExtendToHls(120, 0.4, 0.6);
    EXPECT_EQ(wheel->GetCentre(), (std::array<double, 3>{120, 0.4, 0.6}));
    EXPECT_EQ(wheel->GetRange(), (std::array<double, 3>{0.0036, 0.00001, 0.00001}));
    EXPECT_EQ(Events(), (std::vector<std::string>{"512:1"}));

    wheel->SetCentre(10, 0.5, 0.5, false);
    wheel->SetRange(5, 0.1, 0.1, false);
    wheel->ExtendToHls(350, 0.5, 0.5);  // across 0°, not 180°
    EXPECT_NEAR(wheel->GetCentre()[0], 2.5, 1e-12);
    EXPECT_NEAR(wheel->GetRange()[0], 12.5, 1e-12);
    wheel->ExtendToHls(355, 0.5, 0.5);  // inside now
    EXPECT_EQ(Events(), (std::vector<std::string>{"512:1"}));
    EXPECT_NEAR(wheel->Weight(0, 355), 1, 1e-12);
    EXPECT_NEAR(wheel->Weight(0, 2.5 + 12.5 + 7.5), 0.5, 1e-12);  // half way over the 15° tolerance
    EXPECT_EQ(wheel->Weight(0, 180), 0);
}

TEST_F(RangeWheels, ExcludingLeavesTheColourOnTheNearOuterEdge) {
    CKvRangeWheel* wheel = Make();
    wheel->SetCentre(180, 0.5, 0.5, false);
    wheel->SetRange(2, 0.5, 0.5, false);
    wheel->SetTolerance(15, 1, 1, false);
    wheel->ExcludeRgb(1, 0, 0);  // red is far outside in hue: nothing
    EXPECT_TRUE(Events().empty());
    // Hue 185 (pure enough): 5° out of the centre, outside the range of 2 but inside the tolerance.
    double r, g, b;
    HlsToRgb(185, 0.5, 0.5, r, g, b);
    wheel->ExcludeRgb(float(r), float(g), float(b));
    EXPECT_NEAR(wheel->GetRange()[0], 0, 1e-5);
    EXPECT_NEAR(wheel->GetCentre()[0], 174, 1e-4);
    EXPECT_NEAR(wheel->GetTolerance()[0], 11, 1e-4);
    EXPECT_EQ(Events(), (std::vector<std::string>{"512:1"}));
}

TEST_F(RangeWheels, TheRingButtonsResetAndArmAndOtherClicksPassThrough) {
    CKvRangeWheel* wheel = Make();
    wheel->SetCentre(90, 0.5, 0.5, false);
    Click(At(287.5, 90));  // reset
    EXPECT_FALSE(wheel->IsInitialised());
    EXPECT_EQ(wheel->GetTolerance(), (std::array<double, 3>{15, 1, 1}));
    EXPECT_EQ(Events(), kSequence);

    host.Deliver(MouseAt(host, EMouseKind::LeftPress, 400, 200));                      // in the disc: not the wheel's
    host.Deliver(MouseAt(host, EMouseKind::LeftPress, At(200, 90).x, At(200, 90).y));  // the lightness arc
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_FALSE(wheel->IsAddArmed() || wheel->IsSubtractArmed());
    EXPECT_TRUE(Events().empty());
}

TEST_F(RangeWheels, TheAddEyedropperSamplesWhileTheButtonIsHeld) {
    CKvRangeWheel* wheel = Make();
    Click(At(342.5, 90));
    EXPECT_TRUE(wheel->IsAddArmed());
    EXPECT_EQ(host.GetCapture(), wheel);
    EXPECT_EQ(wheel->GetCursorShape(), ECursorShape::Cross);
    host.Mouse(EMouseKind::LeftPress, 50, 60);
    EXPECT_TRUE(wheel->IsSampling());
    wheel->GetSampler().BeforeDraw();
    ASSERT_TRUE(view.probes[0].requested);
    view.probes[0].rgba = {0, 1, 0, 1};
    view.probes[0].ready = true;
    wheel->GetSampler().AfterDraw();
    EXPECT_NEAR(wheel->GetCentre()[0], 120, 1e-9);
    host.Mouse(EMouseKind::LeftRelease, 50, 60);
    EXPECT_FALSE(wheel->IsAddArmed());
    EXPECT_FALSE(wheel->IsSampling());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(wheel->GetCursorShape(), ECursorShape::Inherit);
    EXPECT_EQ(Events(), (std::vector<std::string>{"512:0", "512:1", "512:2"}));
}

// Hidden with the look panel (it shows another layer now), the wheel lets go of an armed or running eyedropper and
// closes its presets popup. A message box that turns modal meanwhile ends the eyedropper too: it takes every input,
// and the pointer (held in relative mode for the pick) must come back to answer it.
TEST_F(RangeWheels, HidingTheWheelDisarmsItsEyedropperAndClosesItsPopup) {
    CKvRangeWheel* wheel = Make();
    host.relativePointerAvailable = true;
    CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
    box.SetVisible(false);
    for (const bool modal : {false, true}) {
        for (const bool pressed : {true, false}) {
            Click(At(314.5, 90));  // the subtract button
            ASSERT_TRUE(wheel->IsSubtractArmed());
            ASSERT_TRUE(host.relativePointer);
            if (pressed) host.Mouse(EMouseKind::LeftPress, 50, 60);
            if (modal)
                host.root->SetActiveChild(&box);
            else
                panel->SetVisible(false);
            EXPECT_FALSE(wheel->IsSubtractArmed()) << modal << pressed;
            EXPECT_FALSE(wheel->IsSampling()) << modal << pressed;
            EXPECT_EQ(host.GetCapture(), nullptr) << modal << pressed;
            EXPECT_FALSE(host.relativePointer) << modal << pressed;
            const std::vector<std::string> ended{"512:0", "512:2"};
            EXPECT_EQ(Events(), pressed ? ended : std::vector<std::string>{}) << modal << pressed;
            host.root->SetActiveChild(nullptr);
            panel->SetVisible(true);
        }
    }
    host.relativePointerAvailable = false;
    Click(At(314.5, 90));
    panel->SetVisible(false);
    EXPECT_EQ(wheel->GetCursorShape(), ECursorShape::Inherit);
    panel->SetVisible(true);
    host.Deliver(std::make_unique<CKvButtonEvent>(wheel, &wheel->GetPresetsButton(), EButtonEventKind::Click));
    ASSERT_NE(wheel->GetPresetsPopup(), nullptr);
    panel->SetVisible(false);
    host.Dispatch();
    EXPECT_EQ(wheel->GetPresetsPopup(), nullptr);
}

TEST_F(RangeWheels, ThePresetsPopupFitsItsListAndSetMakesTheRangeThePreset) {
    RangeWheelPresets().LoadText("", false);  // unreadable: the one placeholder
    CKvRangeWheel* wheel = Make();
    host.Deliver(std::make_unique<CKvButtonEvent>(wheel, &wheel->GetPresetsButton(), EButtonEventKind::Click));
    ASSERT_NE(wheel->GetPresetsPopup(), nullptr);
    EXPECT_EQ(wheel->GetPresetsPopup()->GetRect().Height(), 62);
    EXPECT_EQ(wheel->GetPresetsPopup()->GetRect().right, 300 - 4);  // the wheel is at x 300: left of it
    Click({5, 590});                                                // outside: closes
    host.Dispatch();
    EXPECT_EQ(wheel->GetPresetsPopup(), nullptr);

    std::string many;
    for (int i = 0; i < 12; ++i) many += "Grey " + std::to_string(i) + "\tHLS\t0,0.5,0\n";
    many += "Reds\tRange\t350,0.5,1\t10,0.5,1\n";
    RangeWheelPresets().LoadText(many, true);
    host.Deliver(std::make_unique<CKvButtonEvent>(wheel, &wheel->GetPresetsButton(), EButtonEventKind::Click));
    CKvRangePresetBrowser* popup = wheel->GetPresetsPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetRect().Height(), 215);
    ASSERT_NE(popup->GetScrollBar(), nullptr);
    EXPECT_TRUE(popup->GetScrollBar()->IsVisible());
    for (int notch = 0; notch < 4; ++notch) {  // three rows down, the fourth step stops at the end
        auto step = MouseAt(host, EMouseKind::Wheel, popup->GetRect().left + 50, popup->GetRect().top + 50);
        step->wheelDelta = 120;
        host.Deliver(std::move(step));
    }
    EXPECT_EQ(popup->GetScrollBar()->GetPosition(), 3u);
    // "Reds", the 13th entry, is the tenth row shown.
    host.Mouse(EMouseKind::LeftPress, popup->GetRect().left + 20, popup->GetRect().top + 8 + 17 * 9 + 8);
    EXPECT_EQ(popup->GetSelected(), 12);
    Snap(*panel, "range-wheel-presets", {0, 0, 520, 320});
    host.Deliver(std::make_unique<CKvButtonEvent>(popup, &popup->GetSetButton(), EButtonEventKind::Click));
    EXPECT_NEAR(wheel->GetCentre()[0], 0, 1e-9);
    EXPECT_NEAR(wheel->GetRange()[0], 10, 1e-9);
    EXPECT_NEAR(wheel->GetRange()[2], 0.00001, 1e-12);
    const std::vector<std::string> events = Events();
    EXPECT_EQ(events.front(), "512:0");
    EXPECT_EQ(events.back(), "512:2");
    EXPECT_EQ(wheel->GetPresetsPopup(), nullptr);
}

TEST_F(RangeWheels, ASelectionFadesTheRestOfTheWheelTowardsGrey) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvRangeWheel* wheel = Make();
    Snap(*panel, "range-wheel-reset", {290, 90, 510, 310});
    EXPECT_EQ(PixelHost::PixelOf(*wheel, 100, 60), 0xFF7F7F7Fu);  // nothing selected: grey
    wheel->SetCentre(0, 0.5, 0.75, false);
    wheel->SetRange(30, 0.3, 0.25, false);
    wheel->SetTolerance(15, 0.1, 0.1, false);
    panel->Render(true);
    // Red points up: (100, 45) lies straight up, about 54 pixels out of 64: hue 0 at a saturation near 0.84,
    // inside the selection, so its own colour: HLS (0, 0.5, 0.84) is red 0.92 (235), green and blue 0.08 (20).
    const std::uint32_t red = PixelHost::PixelOf(*wheel, 100, 45);
    EXPECT_EQ(red >> 24, 0xFFu);
    EXPECT_NEAR(double(red & 0xFF), 235, 3) << std::hex << red;
    EXPECT_NEAR(double((red >> 8) & 0xFF), 20, 4) << std::hex << red;
    EXPECT_NEAR(double((red >> 16) & 0xFF), 20, 4) << std::hex << red;
    EXPECT_EQ(PixelHost::PixelOf(*wheel, 100, 155), 0xFF7F7F7Fu);  // cyan, far outside: grey
    Snap(*panel, "range-wheel-reds", {290, 90, 510, 310});
}
