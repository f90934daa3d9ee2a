#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ColourControlsHost.h"
#include "colour/ColourMaths.h"
#include "panels/grading/ColourRangePresets.h"
#include "panels/grading/HlsRangeControl.h"
#include "platform/FileIo.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/ScrollBar.h"

namespace {

/// A display of one view whose picture covers the window, with probes that a test fills.
struct FakeProbes : IKvProbeDisplay {
    std::optional<CKvPoint> PictureAt(std::uint32_t view, const CKvPoint& point) const override {
        if (view != 0) return std::nullopt;
        return CKvPoint{point.x * 2, point.y * 2};
    }
    std::uint32_t GetViewCount() const override { return 1; }
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount>* GetProbes() override { return &probes; }
    /// What the engine does while it draws: fills a requested probe with the colour.
    void Render(const std::array<float, 4>& colour) {
        for (CKvColourProbe& probe : probes) {
            if (!probe.requested) continue;
            probe.requested = false;
            probe.rgba = colour;
            probe.ready = true;
        }
    }
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount> probes{};
};

struct Triple {
    double h, l, s;
};

class HlsRanges : public ::testing::Test {
protected:
    CKvHlsRangeControl* Make() {
        auto* control =
            new CKvHlsRangeControl(&panel->GetChildren(), {10, 10}, true, CKvString("Enable"), CKvString("Centre"),
                                   CKvString("Range"), CKvString("Tolerance"), CKvString("Invert"), nullptr);
        control->GetSampler().SetDisplay(&probes);
        return control;
    }
    std::vector<std::string> Events() {
        host.Dispatch();
        return panel->Take();
    }
    static void ExpectValues(const CKvHlsRangeControl& control, Triple centres, Triple ranges, Triple tolerances) {
        double h, l, s;
        control.GetCentres(h, l, s);
        EXPECT_NEAR(h, centres.h, 1e-9);
        EXPECT_NEAR(l, centres.l, 1e-9);
        EXPECT_NEAR(s, centres.s, 1e-9);
        control.GetRanges(h, l, s);
        EXPECT_NEAR(h, ranges.h, 1e-9);
        EXPECT_NEAR(l, ranges.l, 1e-9);
        EXPECT_NEAR(s, ranges.s, 1e-9);
        control.GetTolerances(h, l, s);
        EXPECT_NEAR(h, tolerances.h, 1e-9);
        EXPECT_NEAR(l, tolerances.l, 1e-9);
        EXPECT_NEAR(s, tolerances.s, 1e-9);
    }
    void Send(EMouseKind kind, int x, int y, bool shift = false, bool control = false) {
        host.Deliver(MouseAt(host, kind, x, y, shift, control));
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
    FakeProbes probes;
};

const std::vector<std::string> kSequence{"65536:0", "65536:1", "65536:2"};

}  // namespace

TEST_F(HlsRanges, HuePresetsSelectTheirSixthOfTheCircleAndAlwaysPostTheEditSequence) {
    CKvHlsRangeControl* control = Make();
    const struct {
        int index;
        double hue;
    } presets[] = {{0, 0}, {1, 60}, {2, 120}, {3, 180}, {4, 240}, {5, 300}, {0, 0}};
    for (const auto& [index, hue] : presets) {
        // Press and release on the button, 30 pixels apart, at (10 + 30 i, 10).
        Send(EMouseKind::LeftPress, 10 + 30 * index + 8, 18);
        Send(EMouseKind::LeftRelease, 10 + 30 * index + 8, 18);
        ExpectValues(*control, {hue, 0.5, 0.5}, {30, 0.5, 0.5}, {15, 0.1, 0.1});
        EXPECT_TRUE(control->HasRange());
        EXPECT_EQ(Events(), kSequence) << index;  // also when the tolerances were (15, 0.1, 0.1) already
        if (index == 1) Snap(*panel, "hls-range-yellows", {0, 0, 320, 180});
    }
}

TEST_F(HlsRanges, IncludingGrowsTheRangeJustToTheColourAndGoesRoundThroughZero) {
    CKvHlsRangeControl* control = Make();
    control->IncludeColour(200, 0.3, 0.7);
    ExpectValues(*control, {200, 0.3, 0.7}, {0.0036, 1e-5, 1e-5}, {15, 0.1, 0.1});
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:1"}));

    control->SetCentres(10, 0.5, 0.5, false);
    control->SetRanges(5, 0.5, 0.5, false);
    control->IncludeColour(350, 0.5, 0.5);
    ExpectValues(*control, {2.5, 0.5, 0.5}, {12.5, 0.5, 0.5}, {15, 0.1, 0.1});
    control->IncludeColour(5, 0.5, 0.5);  // inside already: nothing
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:1"}));
}

TEST_F(HlsRanges, ExcludingShrinksTheComponentThatGivesUpLeast) {
    CKvHlsRangeControl* control = Make();
    const struct {
        const char* what;
        Triple colour;
        Triple centres, ranges, tolerances;  // after
        std::vector<std::string> events;
    } cases[] = {
        {"outside the tolerance", {230, 0.5, 0.5}, {180, 0.5, 0.5}, {2, 0.5, 0.5}, {15, 0.1, 0.1}, {}},
        // d = 5 outside the range 2: half the overlap, 6, is more than the range: range 0, tolerance 15 - 4.
        {"inside the tolerance",
         {185, 0.5, 0.5},
         {174, 0.5, 0.5},
         {0, 0.5, 0.5},
         {11, 0.1, 0.1},
         {"65536:0", "65536:1", "65536:2", "65536:1"}},
    };
    for (const auto& c : cases) {
        control->SetCentres(180, 0.5, 0.5, false);
        control->SetRanges(2, 0.5, 0.5, false);
        control->SetTolerances(15, 0.1, 0.1, false);
        control->UpdateHasRange();
        control->ExcludeColour(c.colour.h, c.colour.l, c.colour.s);
        ExpectValues(*control, c.centres, c.ranges, c.tolerances);
        EXPECT_EQ(Events(), c.events) << c.what;
    }
    // Inside the range in hue: the hue's half overlap in radians is the smallest, so hue shrinks and the colour
    // ends on its outer edge.
    control->SetCentres(180, 0.5, 0.5, false);
    control->SetRanges(10, 0.5, 0.5, false);
    control->SetTolerances(15, 0.1, 0.1, false);
    control->ExcludeColour(200, 0.5, 0.5);
    ExpectValues(*control, {177.5, 0.5, 0.5}, {7.5, 0.5, 0.5}, {15, 0.1, 0.1});

    // On an empty range the centres move to the colour.
    control->Reset();
    control->ExcludeColour(40, 0.2, 0.9);
    ExpectValues(*control, {40, 0.2, 0.9}, {0, 0, 0}, {0, 0, 0});
    control->SetRanges(0, 0, 0, false);
    control->UpdateHasRange();
    ExpectValues(*control, {180, 0.5, 0.5}, {0, 0, 0}, {0, 0, 0});
}

TEST_F(HlsRanges, AComponentSwitchDisablesItsSliderAndPostsTheEditSequence) {
    CKvHlsRangeControl* control = Make();
    control->GetCheckBox(EHlsComponent::Lightness).SetChecked(false, true);
    host.Dispatch();
    EXPECT_FALSE(control->GetSlider(EHlsComponent::Lightness).IsEnabled());
    EXPECT_TRUE(control->GetSlider(EHlsComponent::Hue).IsEnabled());
    EXPECT_EQ(Events(), kSequence);
    double h, l, s;
    control->GetEnables(h, l, s);
    EXPECT_EQ(l, 0.0);
    control->SetEnables(1, 0, 1, true);  // as it is: nothing
    EXPECT_TRUE(Events().empty());
    control->SetEnables(0, 1, 1, true);
    EXPECT_FALSE(control->GetSlider(EHlsComponent::Hue).IsEnabled());
    EXPECT_EQ(Events(), kSequence);
}

TEST_F(HlsRanges, ARelativeDragMovesAtTheTrackballSpeedAndALeftClickEndsItForGood) {
    CKvHlsRangeControl* control = Make();
    control->SetCentres(72, 0.5, 0.5, false);  // 0.2 of the circle: markers right
    CKvHlsRangeSlider& hue = control->GetSlider(EHlsComponent::Hue);
    hue.range = 0.05;
    hue.tolerance = 0.02;
    panel->Render(true);
    // The slider is at (10, 31) on the surface. A right click on the bottom marker starts a relative drag.
    const CKvRect marker = hue.GetBottomMarker();
    const int x = 10 + marker.left + 8, y = 31 + marker.top + 4;
    Send(EMouseKind::RightPress, x, y);
    Send(EMouseKind::RightRelease, x, y);
    EXPECT_EQ(hue.GetRelativeDrag(), CKvHlsRangeSlider::EDrag::Tolerance);
    EXPECT_FALSE(host.pointerShown);
    Send(EMouseKind::Move, x + 176, y);  // 176 pixels over the band of 177: one unit, at 0.01
    EXPECT_NEAR(hue.tolerance, 0.03, 1e-12);
    EXPECT_EQ(host.pointer, (CKvPoint{x, y}));

    // A left click ends it; the press landed on the top marker but starts no drag of its own.
    const CKvRect top = hue.GetTopMarker();
    Send(EMouseKind::LeftPress, 10 + top.left + 8, 31 + 4);
    Send(EMouseKind::LeftRelease, 10 + top.left + 8, 31 + 4);
    EXPECT_FALSE(hue.IsDragging());
    EXPECT_EQ(hue.GetDrag(), CKvHlsRangeSlider::EDrag::None);
    EXPECT_TRUE(host.pointerShown);
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:1", "65536:2"}));
    const double range = hue.range, tolerance = hue.tolerance;
    Send(EMouseKind::Move, x + 60, y);  // hovering afterwards changes nothing
    EXPECT_EQ(hue.range, range);
    EXPECT_EQ(hue.tolerance, tolerance);
    EXPECT_TRUE(Events().empty());
}

TEST_F(HlsRanges, APlainDragOfTheHueCentreWrapsRoundTheBand) {
    CKvHlsRangeControl* control = Make();
    control->SetCentres(342, 0.5, 0.5, false);  // 0.95
    CKvHlsRangeSlider& hue = control->GetSlider(EHlsComponent::Hue);
    panel->Render(true);
    Send(EMouseKind::LeftPress, 10 + 20, 31 + 12);  // the band strip
    EXPECT_EQ(hue.GetDrag(), CKvHlsRangeSlider::EDrag::Centre);
    Send(EMouseKind::Move, 10 + 20 + 17, 31 + 12);  // +17/176
    EXPECT_NEAR(hue.centre, 0.95 + 17.0 / 176 - 1, 1e-12);
    Send(EMouseKind::LeftRelease, 10 + 37, 31 + 12);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:1", "65536:2"}));

    // A right click during the drag starts no relative drag inside its edit: the drag stays one edit.
    Send(EMouseKind::LeftPress, 10 + 20, 31 + 12);
    Send(EMouseKind::RightPress, 10 + 20, 31 + 12);
    Send(EMouseKind::RightRelease, 10 + 20, 31 + 12);
    EXPECT_FALSE(hue.IsDragging());
    Send(EMouseKind::Move, 10 + 30, 31 + 12);
    Send(EMouseKind::LeftRelease, 10 + 30, 31 + 12);
    EXPECT_FALSE(hue.IsDragging());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:1", "65536:2"}));

    // A right press, then a left press (plain or with Control), the buttons let go in either order: one edit.
    const struct {
        const char* what;
        bool control, rightReleasedFirst;
    } orders[] = {
        {"plain, right up first", false, true},
        {"plain, left up first", false, false},
        {"Control, right up first", true, true},
        {"Control, left up first", true, false},
    };
    for (const auto& o : orders) {
        Send(EMouseKind::RightPress, 10 + 20, 31 + 12);
        Send(EMouseKind::LeftPress, 10 + 20, 31 + 12, false, o.control);
        Send(EMouseKind::Move, 10 + 26, 31 + 12);
        const EMouseKind first = o.rightReleasedFirst ? EMouseKind::RightRelease : EMouseKind::LeftRelease;
        const EMouseKind second = o.rightReleasedFirst ? EMouseKind::LeftRelease : EMouseKind::RightRelease;
        Send(first, 10 + 26, 31 + 12);
        Send(second, 10 + 26, 31 + 12);
        if (hue.IsDragging()) Send(EMouseKind::LeftRelease, 10 + 26, 31 + 12);  // the relative drag a click began
        EXPECT_FALSE(hue.IsDragging()) << o.what;
        EXPECT_EQ(hue.GetDrag(), CKvHlsRangeSlider::EDrag::None) << o.what;
        EXPECT_EQ(host.GetCapture(), nullptr) << o.what;
        const std::vector<std::string> events = Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "65536:0"), 1) << o.what;
        EXPECT_EQ(std::count(events.begin(), events.end(), "65536:2"), 1) << o.what;
    }
}

TEST_F(HlsRanges, TheEyedropperTakesOnlyTheColoursItAskedFor) {
    CKvHlsRangeControl* control = Make();
    host.Deliver(std::make_unique<CKvButtonEvent>(control, &control->GetIncludeButton(), EButtonEventKind::Click));
    EXPECT_TRUE(control->IsArmed());
    EXPECT_EQ(host.GetCapture(), control);
    EXPECT_EQ(control->GetCursorShape(), ECursorShape::Cross);

    // A draw before the press: nothing was asked, and a probe someone else left ready is not taken.
    probes.probes[0].ready = true;
    probes.probes[0].rgba = {1, 0, 0, 1};
    control->GetSampler().BeforeDraw();
    control->GetSampler().AfterDraw();
    EXPECT_FALSE(control->HasRange());

    Send(EMouseKind::LeftPress, 400, 300);
    EXPECT_GT(host.pictureRenders, 0);
    control->GetSampler().BeforeDraw();
    EXPECT_TRUE(probes.probes[0].requested);
    EXPECT_EQ(probes.probes[0].x, 800);
    // The engine did not get to it: not ready, nothing taken.
    control->GetSampler().AfterDraw();
    EXPECT_FALSE(control->HasRange());
    control->GetSampler().BeforeDraw();
    probes.Render({0.0f, 0.0f, 1.0f, 1.0f});  // pure blue: hue 240
    control->GetSampler().AfterDraw();
    ASSERT_TRUE(control->HasRange());
    ExpectValues(*control, {240, 0.5, 1}, {0.0036, 1e-5, 1e-5}, {15, 0.1, 0.1});
    // The same point again is not sampled twice.
    control->GetSampler().BeforeDraw();
    EXPECT_FALSE(probes.probes[0].requested);

    Send(EMouseKind::LeftRelease, 400, 300);
    EXPECT_FALSE(control->IsArmed());
    EXPECT_FALSE(control->IsPicking());
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(control->GetCursorShape(), ECursorShape::Inherit);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:1", "65536:1", "65536:2"}));
}

// The sliders keep hues as fractions of the circle, and 6.5 / 360 × 360 is not 6.5: the listener, which writes
// every value back on each change, gets the degrees that were set for as long as that slider was left alone.
TEST_F(HlsRanges, HuesComeBackInTheDegreesTheyWereSetIn) {
    CKvHlsRangeControl* control = Make();
    CKvHlsRangeSlider& hue = control->GetSlider(EHlsComponent::Hue);
    for (const double degrees : {6.5, 13.0, 24.5, 92.5}) {
        control->SetCentres(degrees, 0.5, 0.5, false);
        control->SetRanges(degrees, 0.5, 0.5, false);
        control->SetTolerances(degrees, 0.1, 0.1, false);
        control->GetSlider(EHlsComponent::Lightness).centre = 0.7;  // a drag of another slider
        double h = 0, l = 0, s = 0;
        control->GetCentres(h, l, s);
        EXPECT_EQ(h, degrees);
        EXPECT_EQ(l, 0.7);
        control->GetRanges(h, l, s);
        EXPECT_EQ(h, degrees);
        control->GetTolerances(h, l, s);
        EXPECT_EQ(h, degrees);
    }
    hue.centre = 0.25;  // dragged: the hue is the slider's
    double h = 0, l = 0, s = 0;
    control->GetCentres(h, l, s);
    EXPECT_EQ(h, 90);
}

// The press begins the pick's edit and the release ends it, so that the listener records one undo step for the
// whole drag: a sample that shrinks a tolerance reports its change within that edit, not as an edit of its own.
TEST_F(HlsRanges, AnExcludePickIsOneEditWhateverItsSamplesShrink) {
    CKvHlsRangeControl* control = Make();
    control->SetCentres(180, 0.5, 0.5, false);
    control->SetRanges(2, 0.5, 0.5, false);
    control->SetTolerances(15, 0.1, 0.1, false);
    control->UpdateHasRange();
    host.Deliver(std::make_unique<CKvButtonEvent>(control, &control->GetExcludeButton(), EButtonEventKind::Click));
    Send(EMouseKind::LeftPress, 400, 300);
    double r = 0, g = 0, b = 0;
    HlsToRgb(185, 0.5, 0.5, r, g, b);  // outside the hue range, inside its tolerance
    control->GetSampler().BeforeDraw();
    probes.Render({float(r), float(g), float(b), 1.0f});
    control->GetSampler().AfterDraw();
    double hue = 0, lightness = 0, saturation = 0;
    control->GetTolerances(hue, lightness, saturation);
    EXPECT_NEAR(hue, 11, 1e-5);  // the hue range went to 0 and the tolerance gave up the rest
    Send(EMouseKind::LeftRelease, 400, 300);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:1", "65536:1", "65536:2"}));
}

TEST_F(HlsRanges, ThePresetsPopupSetsOrAddsAStoredRange) {
    HlsRangePresets().LoadText("Skin\tRange\t350,0.4,0.3\t10,0.6,0.5\nGrey\tHLS\t0,0.5,0\n", true);
    CKvHlsRangeControl* control = Make();
    host.Deliver(std::make_unique<CKvButtonEvent>(control, &control->GetPresetsButton(), EButtonEventKind::Click));
    CKvRangePresetsDialog* popup = control->GetPresetsPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetRect().Height(), 45 + 2 * 17);
    EXPECT_EQ(popup->GetScrollBar(), nullptr);
    EXPECT_EQ(popup->GetRect().left, 10 + 296 + 4);
    Snap(*panel, "hls-range-presets", {0, 0, 520, 180});
    // A click on "Set", through the popup's capture.
    const CKvRect set = popup->GetSetButton().GetRect();
    const int x = popup->GetRect().left + (set.left + set.right) / 2;
    const int y = popup->GetRect().top + (set.top + set.bottom) / 2;
    Send(EMouseKind::LeftPress, x, y);
    Send(EMouseKind::LeftRelease, x, y);
    host.Dispatch();  // the button's click
    // The midpoint first (hue 0), then both ends (-10 and 10).
    ExpectValues(*control, {0, 0.5, 0.4}, {10, 0.1, 0.1}, {15, 0.1, 0.1});
    const std::vector<std::string> events = Events();
    EXPECT_EQ(control->GetPresetsPopup(), nullptr);  // deleted on its request
    EXPECT_EQ(host.GetCapture(), nullptr);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "65536:0");
    EXPECT_EQ(events.back(), "65536:2");

    // A click outside closes it without a change.
    host.Deliver(std::make_unique<CKvButtonEvent>(control, &control->GetPresetsButton(), EButtonEventKind::Click));
    ASSERT_NE(control->GetPresetsPopup(), nullptr);
    Send(EMouseKind::LeftPress, 5, 590);
    host.Dispatch();
    EXPECT_EQ(control->GetPresetsPopup(), nullptr);
    ExpectValues(*control, {0, 0.5, 0.4}, {10, 0.1, 0.1}, {15, 0.1, 0.1});
}

// The look panel hides or frees the controls of a layer it stops showing, maybe in the middle of a gesture: a
// relative drag, an armed or running pick, the open presets popup. Each ends there, and the pointer comes back.
// A message box that opens in the middle of a marker's drag takes every input: the drag ends as its release would,
// instead of moving the marker after the pointer once the box has gone, with no button held.
TEST_F(HlsRanges, AWindowTurningModalEndsAMarkersDrag) {
    CKvHlsRangeControl* control = Make();
    CKvHlsRangeSlider& hue = control->GetSlider(EHlsComponent::Hue);
    panel->Render(true);
    Send(EMouseKind::LeftPress, 10 + 20, 31 + 12);
    ASSERT_EQ(hue.GetDrag(), CKvHlsRangeSlider::EDrag::Centre);
    const double centre = hue.centre;
    CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
    host.root->SetActiveChild(&box);
    EXPECT_EQ(hue.GetDrag(), CKvHlsRangeSlider::EDrag::None);
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:2"}));
    host.root->SetActiveChild(nullptr);
    Send(EMouseKind::Move, 10 + 37, 31 + 12);
    EXPECT_EQ(hue.centre, centre);

    // A hue preset pressed before the box came (over the buttons: hidden but modal): the release after it applies
    // nothing.
    box.SetVisible(false);
    Send(EMouseKind::LeftPress, 10 + 30 * 2 + 8, 18);
    host.root->SetActiveChild(&box);
    host.root->SetActiveChild(nullptr);
    Send(EMouseKind::LeftRelease, 10 + 30 * 2 + 8, 18);
    EXPECT_EQ(hue.centre, centre);
    EXPECT_EQ(Events(), std::vector<std::string>{});
}

TEST_F(HlsRanges, HidingOrFreeingTheControlEndsItsGestures) {
    CKvHlsRangeControl* control = Make();
    CKvHlsRangeSlider& hue = control->GetSlider(EHlsComponent::Hue);
    panel->Render(true);
    const auto relativeDrag = [&] {
        Send(EMouseKind::RightPress, 10 + 60, 31 + 12);
        Send(EMouseKind::RightRelease, 10 + 60, 31 + 12);
        ASSERT_TRUE(hue.IsDragging());
        ASSERT_FALSE(host.pointerShown);
    };
    relativeDrag();
    panel->SetVisible(false);
    EXPECT_FALSE(hue.IsDragging());
    EXPECT_TRUE(host.pointerShown);
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"65536:0", "65536:2"}));
    panel->SetVisible(true);
    const double centre = hue.centre;
    Send(EMouseKind::Move, 10 + 90, 31 + 12);
    EXPECT_EQ(hue.centre, centre);

    // A pick under way, and one only armed; hidden, or a message box turning modal, which takes every input and
    // needs the pointer back from the relative mode of a pick.
    CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
    box.SetVisible(false);
    for (const bool modal : {false, true}) {
        for (const bool pressed : {true, false}) {
            host.relativePointerAvailable = modal;
            host.Deliver(
                std::make_unique<CKvButtonEvent>(control, &control->GetExcludeButton(), EButtonEventKind::Click));
            if (pressed) Send(EMouseKind::LeftPress, 400, 300);
            if (modal)
                host.root->SetActiveChild(&box);
            else
                panel->SetVisible(false);
            EXPECT_FALSE(control->IsArmed()) << modal << pressed;
            EXPECT_FALSE(control->IsPicking()) << modal << pressed;
            EXPECT_EQ(host.GetCapture(), nullptr) << modal << pressed;
            EXPECT_EQ(control->GetCursorShape(), ECursorShape::Inherit) << modal << pressed;
            EXPECT_FALSE(host.relativePointer) << modal << pressed;
            const std::vector<std::string> ended{"65536:0", "65536:2"};
            EXPECT_EQ(Events(), pressed ? ended : std::vector<std::string>{}) << modal << pressed;
            host.root->SetActiveChild(nullptr);
            panel->SetVisible(true);
        }
    }
    host.relativePointerAvailable = false;

    host.Deliver(std::make_unique<CKvButtonEvent>(control, &control->GetPresetsButton(), EButtonEventKind::Click));
    ASSERT_NE(control->GetPresetsPopup(), nullptr);
    panel->SetVisible(false);
    host.Dispatch();
    EXPECT_EQ(control->GetPresetsPopup(), nullptr);
    panel->SetVisible(true);

    relativeDrag();
    delete control;
    EXPECT_TRUE(host.pointerShown);
}

TEST(ColourRangePresetList, ReadsEachKindOfLineAndTheMissingFile) {
    CKvColourRangePresetList list("(Invalid Preset)", "(No presets found)");
    list.LoadText(
        "# a comment\r\n\r\n  Reds\trgb\t1,0,0  \n\tLeading tab\tHLS\t10,0.5,1\nWrap\tRange\t350,0.5,1\t\t10,0.5,1\n"
        "Back\tRange\t10,0.5,1\t350,0.5,1\nOdd\tFoo\t1\nBad\tHLS\nWorse\tRange\t1,2,3\n",
        true);
    const auto& entries = list.GetEntries();
    const struct {
        const char* name;
        double firstHue, secondHue, lightness;
    } expected[] = {
        {"Reds", 0, 0, 0.5}, {"Leading tab", 10, 10, 0.5},  {"Wrap", -10, 10, 0.5},       {"Back", 10, -10, 0.5},
        {"Odd", 0, 0, 0},    {"(Invalid Preset)", 0, 0, 0}, {"(Invalid Preset)", 0, 0, 0}};
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name) << i;
        EXPECT_DOUBLE_EQ(entries[i].first[0], expected[i].firstHue) << i;
        EXPECT_DOUBLE_EQ(entries[i].second[0], expected[i].secondHue) << i;
        EXPECT_DOUBLE_EQ(entries[i].first[1], expected[i].lightness) << i;
    }
    for (const std::string_view text : {std::string_view("# only\n\n"), std::string_view("")}) {
        list.LoadText(text, true);
        ASSERT_EQ(list.GetEntries().size(), 1u);
        EXPECT_EQ(list.GetEntries()[0].name, "(No presets found)");
    }
    CKvColourRangePresetList missing("(Invalid Preset)", "(No presets found)");
    missing.Load(CKvString("/nonexistent/ColorRanges.svps"));
    EXPECT_TRUE(missing.IsLoaded());
    EXPECT_EQ(missing.GetEntries().size(), 1u);
}

// The reader keeps the two ends of a range within half a turn of each other, so a shipped range written across
// more than that would select a sliver about one end instead of what its name says.
TEST(ColourRangePresetList, EveryShippedRangeKeepsTheHuesItsFileWrites) {
    const std::string shipped = std::string(TINTARA_SOURCE_DIR) + "/data/settings/ColorRanges.svps";
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(shipped, text));
    CKvColourRangePresetList list("(Invalid Preset)", "(No presets found)");
    list.LoadText(text, true);
    std::istringstream lines(text);
    std::size_t index = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#') continue;
        ASSERT_LT(index, list.GetEntries().size());
        const CKvColourRangePreset& preset = list.GetEntries()[index++];
        EXPECT_NE(preset.name, "(Invalid Preset)") << line;
        std::istringstream fields(line);
        std::string name, kind, first, second;
        std::getline(fields, name, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, first, '\t');
        std::getline(fields, second, '\t');
        if (kind != "Range") continue;
        const double written = std::stod(second) - std::stod(first);  // the hues lead each colour
        EXPECT_DOUBLE_EQ(preset.second[0] - preset.first[0], written) << line;
    }
    EXPECT_EQ(index, list.GetEntries().size());
}
