#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ColourControlsHost.h"
#include "colour/ColourMaths.h"
#include "panels/grading/ColourWheel.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// The wheel sits at (10, 20) of the panel: its disc centre is (72, 80) on the surface.
constexpr int kCx = 72;
constexpr int kCy = 80;

class ColourWheels : public ::testing::Test {
protected:
    CKvColourWheel* Make(double r = 0.5, double g = 0.5, double b = 0.5) {
        return new CKvColourWheel(&panel->GetChildren(), {10, 20}, true, r, g, b, CKvString("wheel"));
    }
    void Send(EMouseKind kind, int x, int y, bool shift = false, bool control = false) {
        host.Deliver(MouseAt(host, kind, x, y, shift, control));
    }
    std::vector<std::string> Events() {
        host.Dispatch();
        return panel->Take();
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
};

}  // namespace

TEST_F(ColourWheels, ATrackballDragMovesTheColourPointByThePointersMotionTimesTheSpeedRatio) {
    CKvColourWheel* wheel = Make();  // grey: at the centre
    const struct {
        bool shift;
        double ratio;
    } cases[] = {{false, 0.01}, {true, 0.1}};
    for (const auto& [shift, ratio] : cases) {
        wheel->SetHls(0, 0.5, 0, false);
        Send(EMouseKind::LeftPress, kCx, kCy);
        EXPECT_TRUE(wheel->IsDragging());
        EXPECT_FALSE(host.pointerShown);
        Send(EMouseKind::Move, kCx + 100, kCy, shift);
        EXPECT_EQ(host.pointer, (CKvPoint{kCx, kCy}));  // held in place
        // 100 pixels to the right: the point moves 100 × ratio disc radii right, which with red up is hue 270.
        EXPECT_NEAR(wheel->GetSaturation(), 100 * ratio / 47, 1e-12) << shift;
        EXPECT_NEAR(wheel->GetHue(), 270, 1e-9) << shift;
        double r, g, b;
        HlsToRgb(270, 0.5, 100 * ratio / 47, r, g, b);
        EXPECT_NEAR(wheel->GetNormalised()[0], r, 1e-12);
        EXPECT_NEAR(wheel->GetNormalised()[2], b, 1e-12);
        Send(EMouseKind::Move, kCx, kCy);  // back on the held point: nothing
        Send(EMouseKind::LeftRelease, kCx, kCy);
        EXPECT_FALSE(wheel->IsDragging());
        EXPECT_TRUE(host.pointerShown);
        EXPECT_EQ(host.GetCapture(), nullptr);
        EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:2"})) << shift;
    }

    // Across the centre the hue turns half round and stays within [0, 360).
    wheel->SetHls(90, 0.5, 0.01, false);
    Send(EMouseKind::LeftPress, kCx, kCy);
    Send(EMouseKind::Move, kCx - 4, kCy);  // dx = -0.04 / 47: from 0.01 on the left... to the other side
    EXPECT_GE(wheel->GetHue(), 0);
    EXPECT_LT(wheel->GetHue(), 360);
    Send(EMouseKind::LeftRelease, kCx, kCy);
}

TEST_F(ColourWheels, APenPullsTheColourPointTowardsItselfByItsPressure) {
    CKvColourWheel* wheel = Make();
    Send(EMouseKind::LeftPress, kCx, kCy);
    const struct {
        double pressure;
        double saturation;  // 47 pixels right of the point, pulled by min(pressure, 0.5)^4 disc radii
    } cases[] = {{0.5, 0.0625}, {0.9, 0.0625 * 2}, {0.25, 0.0625 * 2 + 0.00390625}};
    for (const auto& [pressure, saturation] : cases) {
        const CKvPoint point = wheel->GetColourPoint();
        auto pen = MouseAt(host, EMouseKind::Move, 10 + point.x + 47, 20 + point.y);
        pen->fromTablet = true;
        pen->pressure = pressure;
        host.Deliver(std::move(pen));
        EXPECT_NEAR(wheel->GetSaturation(), saturation, 0.002) << pressure;  // the point is whole pixels
        EXPECT_NEAR(wheel->GetHue(), 270, 1e-9) << pressure;
    }
    Send(EMouseKind::LeftRelease, kCx, kCy);
}

TEST_F(ColourWheels, ARightPressInTheDiscReleasedOutsideItLetsTheCaptureGo) {
    CKvColourWheel* wheel = Make();
    Send(EMouseKind::RightPress, kCx, kCy);
    EXPECT_EQ(host.GetCapture(), wheel);
    Send(EMouseKind::RightRelease, kCx + 70, kCy + 70);
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_FALSE(wheel->IsDragging());
    EXPECT_TRUE(Events().empty());

    // A right click inside starts a trackball without a held button, ended by the next left release.
    Send(EMouseKind::RightPress, kCx, kCy);
    Send(EMouseKind::RightRelease, kCx + 2, kCy);
    EXPECT_TRUE(wheel->IsDragging());
    Send(EMouseKind::Move, kCx + 12, kCy);
    EXPECT_NEAR(wheel->GetSaturation(), 0.1 / 47, 1e-12);
    Send(EMouseKind::LeftRelease, kCx + 2, kCy);
    EXPECT_FALSE(wheel->IsDragging());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:2"}));

    // A right click in the disc while the ring is dragged starts no trackball inside that edit: the drag stays
    // one edit, ended by its release.
    Send(EMouseKind::LeftPress, kCx - 52, kCy);
    Send(EMouseKind::Move, kCx - 12, kCy);
    Send(EMouseKind::RightPress, kCx - 12, kCy);
    Send(EMouseKind::RightRelease, kCx - 12, kCy);
    EXPECT_FALSE(wheel->IsDragging());
    Send(EMouseKind::Move, kCx - 2, kCy);
    Send(EMouseKind::LeftRelease, kCx - 2, kCy);
    EXPECT_FALSE(wheel->IsDragging());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:1", "wheel:2"}));

    // A right press in the disc, then a left drag, the buttons let go in either order: one edit, ended and let go
    // with the releases.
    const struct {
        const char* what;
        int leftX;  // the left press's point, left of the disc centre; the right press is at the centre
        bool rightReleasedFirst;
    } orders[] = {
        {"left in the disc, right up first", 0, true},
        {"left in the disc, left up first", 0, false},
        {"left on the ring, right up first", 52, true},
        {"left on the ring, left up first", 52, false},
    };
    for (const auto& o : orders) {
        Send(EMouseKind::RightPress, kCx, kCy);
        Send(EMouseKind::LeftPress, kCx - o.leftX, kCy);
        Send(EMouseKind::Move, kCx - o.leftX + 6, kCy);
        const EMouseKind first = o.rightReleasedFirst ? EMouseKind::RightRelease : EMouseKind::LeftRelease;
        const EMouseKind second = o.rightReleasedFirst ? EMouseKind::LeftRelease : EMouseKind::RightRelease;
        Send(first, kCx - o.leftX + 6, kCy);
        Send(second, kCx - o.leftX + 6, kCy);
        EXPECT_FALSE(wheel->IsDragging()) << o.what;
        EXPECT_FALSE(wheel->IsRingDrag()) << o.what;
        EXPECT_EQ(host.GetCapture(), nullptr) << o.what;
        const std::vector<std::string> events = Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "wheel:0"), 1) << o.what;
        EXPECT_EQ(std::count(events.begin(), events.end(), "wheel:2"), 1) << o.what;
    }
}

TEST_F(ColourWheels, TheRingChangesLightnessAndOnlyTheForcedRangeClampsIt) {
    CKvColourWheel* wheel = Make();
    // A press on the ring, 52 pixels left of the disc centre; 40 pixels to the right at a quarter speed.
    Send(EMouseKind::LeftPress, kCx - 52, kCy);
    EXPECT_TRUE(wheel->IsRingDrag());
    Send(EMouseKind::Move, kCx - 12, kCy);
    EXPECT_NEAR(wheel->GetLightness(), 0.5 + 10.0 / 310, 1e-12);
    Send(EMouseKind::Move, kCx + 300, kCy, true);  // Shift: full speed, past white
    EXPECT_NEAR(wheel->GetLightness(), 0.5 + 10.0 / 310 + 312.0 / 310, 1e-12);
    Send(EMouseKind::LeftRelease, kCx, kCy);
    EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:1", "wheel:2"}));

    wheel->SetHls(0, 0.5, 0, false);
    wheel->SetForceRange(true);
    Send(EMouseKind::LeftPress, kCx - 52, kCy);
    Send(EMouseKind::Move, kCx + 400, kCy, true);
    EXPECT_EQ(wheel->GetLightness(), 1.0);
    Send(EMouseKind::LeftRelease, kCx, kCy);

    // The mouse wheel in a trackball always clamps: 120 a notch, 1e-5 a step (1e-4 with Shift).
    wheel->SetHls(0, 0.5, 0, false);
    Send(EMouseKind::LeftPress, kCx, kCy);
    auto notch = MouseAt(host, EMouseKind::Wheel, kCx, kCy);
    notch->wheelDelta = 120;
    host.Deliver(std::move(notch));
    EXPECT_NEAR(wheel->GetLightness(), 0.5 + 120 * 1e-5, 1e-12);
    Send(EMouseKind::LeftRelease, kCx, kCy);
}

TEST_F(ColourWheels, ProgrammaticChangesNotifyOnlyWhenTheyChangeSomething) {
    CKvColourWheel* wheel = Make(0.2, 0.4, 0.6);
    wheel->SetRgb(0.2 + 1e-10, 0.4, 0.6, true);
    wheel->SetHls(wheel->GetHue(), wheel->GetLightness() + 1e-10, wheel->GetSaturation(), true);
    EXPECT_TRUE(Events().empty());
    wheel->SetRgb(0.3, 0.4, 0.6, true);
    EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:2"}));
}

TEST_F(ColourWheels, ARangeMapsToTheWheelAndARangeWhoseEndsMeetGivesNoNaN) {
    CKvColourWheel* wheel = Make(0.5, 0.5, 0.5);
    const double low[3] = {-1, -1, 0}, high[3] = {1, 1, 2};
    wheel->SetRange(low, high);
    EXPECT_DOUBLE_EQ(wheel->GetNormalised()[0], 0.75);  // (0.5 + 1) / 2
    EXPECT_DOUBLE_EQ(wheel->GetNormalised()[2], 0.25);
    double r, g, b;
    wheel->GetRgb(r, g, b);
    EXPECT_DOUBLE_EQ(r, 0.5);

    const double point[3] = {0.3, 0.3, 0.3};
    wheel->SetRange(point, point);
    wheel->GetRgb(r, g, b);
    EXPECT_DOUBLE_EQ(r, 0.3);
    EXPECT_FALSE(std::isnan(wheel->GetHue()) || std::isnan(wheel->GetLightness()));
    wheel->SetRgb(0.9, 0.9, 0.9, false);
    EXPECT_FALSE(std::isnan(wheel->GetNormalised()[0]));
}

TEST_F(ColourWheels, TheSelectorModeChangingEndsATrackball) {
    CKvColourWheel* wheel = Make();
    Send(EMouseKind::LeftPress, kCx, kCy);
    ASSERT_TRUE(wheel->IsDragging());
    wheel->OnNotify(257);
    EXPECT_FALSE(wheel->IsDragging());
    EXPECT_TRUE(host.pointerShown);
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:2"}));
}

// A message box that opens in the middle of a drag takes every input: the drag ends as its release would, instead
// of following the pointer once the box has gone, with no button held and its edit still open.
TEST_F(ColourWheels, AWindowTurningModalEndsATrackballOrARingDrag) {
    for (const int x : {kCx, kCx - 52}) {  // the disc's trackball, the ring
        CKvColourWheel* wheel = Make();
        Send(EMouseKind::LeftPress, x, kCy);
        ASSERT_EQ(host.GetCapture(), wheel) << x;
        CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
        host.root->SetActiveChild(&box);
        EXPECT_FALSE(wheel->IsDragging() || wheel->IsRingDrag()) << x;
        EXPECT_TRUE(host.pointerShown) << x;
        EXPECT_EQ(host.GetCapture(), nullptr) << x;
        EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:2"})) << x;
        host.root->SetActiveChild(nullptr);
        Send(EMouseKind::Move, x + 30, kCy);
        EXPECT_DOUBLE_EQ(wheel->GetLightness(), 0.5) << x;
        delete wheel;
    }
    // A right press in the disc waits for its release to start the trackball: a box cut it, and the release that
    // comes after the box starts nothing.
    CKvColourWheel* wheel = Make();
    Send(EMouseKind::RightPress, kCx, kCy);
    CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
    box.SetVisible(false);
    host.root->SetActiveChild(&box);
    host.root->SetActiveChild(nullptr);
    Send(EMouseKind::RightRelease, kCx, kCy);
    EXPECT_FALSE(wheel->IsDragging());
    EXPECT_TRUE(host.pointerShown);
    EXPECT_EQ(Events(), std::vector<std::string>{});
}

TEST_F(ColourWheels, RedPointsUpOrRightAndTheColourPointIsDrawn) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvColourWheel* wheel = Make(1, 0, 0);  // hue 0, saturation 1
    EXPECT_EQ(wheel->GetColourPoint(), (CKvPoint{62, 14}));
    panel->Render(true);
    EXPECT_EQ(PixelHost::PixelOf(*wheel, 62, 14), 0xFFFFFFFFu);
    EXPECT_EQ(PixelHost::PixelOf(*wheel, 64, 14), 0xFFFFFFFFu);
    Snap(*panel, "colour-wheel-red", {0, 0, 150, 160});
    CKvUIPreferences::Instance().SetColorWheelRedPointsUp(false);
    EXPECT_EQ(wheel->GetColourPoint(), (CKvPoint{108, 60}));
    CKvUIPreferences::Instance().SetColorWheelRedPointsUp(true);

    // Hovered with a changed lightness: the ring, its handle and the reset buttons.
    wheel->SetHls(200, 0.8, 0.6, false);
    Send(EMouseKind::Enter, kCx, kCy);
    Snap(*panel, "colour-wheel-hover", {0, 0, 150, 160});
    Send(EMouseKind::LeftPress, kCx, kCy);
    Snap(*panel, "colour-wheel-trackball", {0, 0, 150, 160});
    Send(EMouseKind::LeftRelease, kCx, kCy);
}

// The look panel hides a control whose layer it no longer shows (a layer hotkey, an undo) while the colourist may
// still be in the middle of a gesture: the gesture ends there, the pointer shows again, and later motion edits
// nothing.
TEST_F(ColourWheels, HidingTheWheelEndsItsGestureAndShowsThePointer) {
    const struct {
        const char* gesture;
        bool rightClick;  // a trackball without a held button; else a left press held
        int x;
    } cases[] = {
        {"right click in the disc", true, kCx}, {"left drag in the disc", false, kCx}, {"ring drag", false, kCx + 52}};
    for (const auto& c : cases) {
        CKvColourWheel* wheel = Make();
        Send(c.rightClick ? EMouseKind::RightPress : EMouseKind::LeftPress, c.x, kCy);
        if (c.rightClick) Send(EMouseKind::RightRelease, c.x, kCy);
        Send(EMouseKind::Move, c.x + 10, kCy);
        ASSERT_TRUE(wheel->IsDragging() || wheel->IsRingDrag()) << c.gesture;
        panel->SetVisible(false);
        EXPECT_FALSE(wheel->IsDragging()) << c.gesture;
        EXPECT_FALSE(wheel->IsRingDrag()) << c.gesture;
        EXPECT_TRUE(host.pointerShown) << c.gesture;
        EXPECT_EQ(host.GetCapture(), nullptr) << c.gesture;
        EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:2"})) << c.gesture;
        panel->SetVisible(true);
        const double hue = wheel->GetHue(), lightness = wheel->GetLightness(), saturation = wheel->GetSaturation();
        Send(EMouseKind::Move, c.x + 30, kCy + 5);
        EXPECT_EQ(wheel->GetHue(), hue) << c.gesture;
        EXPECT_EQ(wheel->GetLightness(), lightness) << c.gesture;
        EXPECT_EQ(wheel->GetSaturation(), saturation) << c.gesture;
        EXPECT_TRUE(Events().empty()) << c.gesture;
        delete wheel;
    }
}

// The reset buttons are images in the lower corners: a click counts only on the image's solid pixels, and only once
// the wheel has been drawn and so knows where they lie.
TEST_F(ColourWheels, AResetButtonTakesOnlyClicksOnItsSolidPixelsOnceDrawn) {
    ASSERT_TRUE(host.bundleLoaded);
    const CKvRasterImage* button = WidgetImage("ColorWheelLeftButton");
    ASSERT_NE(button, nullptr);
    CKvPoint solid{-1, -1}, clear{-1, -1};
    for (std::uint32_t y = 0; y < button->GetHeight(); ++y) {
        for (std::uint32_t x = 0; x < button->GetWidth(); ++x) {
            std::uint8_t r, g, b, a;
            button->GetPixelRgba8(x, y, r, g, b, a);
            CKvPoint& slot = a > 200 ? solid : clear;
            if (slot.x < 0) slot = {std::int32_t(x), std::int32_t(y)};
        }
    }
    ASSERT_GE(solid.x, 0);
    // The button sits at the wheel's lower left corner; the wheel's own corner is (10, 20) of the panel.
    const std::int32_t top = 20 + 130 - std::int32_t(button->GetHeight());
    CKvColourWheel* wheel = Make(0.8, 0.8, 0.8);  // the reference is black: lightness 0
    Send(EMouseKind::LeftPress, 10 + solid.x, top + solid.y);
    EXPECT_NEAR(wheel->GetLightness(), 0.8, 1e-12) << "no button before the first paint";
    panel->Render(true);
    if (clear.x >= 0) {
        Send(EMouseKind::LeftPress, 10 + clear.x, top + clear.y);
        EXPECT_NEAR(wheel->GetLightness(), 0.8, 1e-12) << "a see-through pixel of the button";
    }
    EXPECT_TRUE(Events().empty());
    Send(EMouseKind::LeftPress, 10 + solid.x, top + solid.y);
    EXPECT_NEAR(wheel->GetLightness(), 0, 1e-12);
    EXPECT_NEAR(wheel->GetSaturation(), 0, 1e-12);
    EXPECT_EQ(Events(), (std::vector<std::string>{"wheel:0", "wheel:1", "wheel:2"}));
}

// The handle travels round (62, 65) at radius 58 and points inwards: the ring it points at lies under its tip over
// the whole arc, from lightness 0 at the lower left over the top to 1 at the lower right, in every state of the
// wheel; the arc is open at the bottom, between the reset buttons.
TEST_F(ColourWheels, TheLightnessHandlePointsAtTheRingOverItsWholeArc) {
    ASSERT_TRUE(host.bundleLoaded);
    const double pi = std::acos(-1.0);
    for (const char* name : {"ColorWheelActive", "ColorWheelInactive", "ColorWheelVT"}) {
        const CKvRasterImage* image = WidgetImage(name);
        ASSERT_NE(image, nullptr) << name;
        // The image is drawn at (2, 5): the handle's centre (62, 65) is its (60, 60).
        const auto alphaAt = [&](double degrees, double radius) {
            const double a = degrees * pi / 180;
            std::uint8_t r = 0, g = 0, b = 0, alpha = 0;
            image->GetPixelRgba8(static_cast<std::uint32_t>(60 + radius * std::cos(a)),
                                 static_cast<std::uint32_t>(60 - radius * std::sin(a)), r, g, b, alpha);
            return alpha;
        };
        for (const double lightness : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
            const double degrees = 310 * (1 - lightness) - 65;
            EXPECT_GT(alphaAt(degrees, 55), 200) << name << " at lightness " << lightness;
        }
        EXPECT_LT(alphaAt(270, 55), 50) << name << ": the arc is open at the bottom";
    }
}
