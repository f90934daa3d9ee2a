#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "WidgetHost.h"
#include "raster/UIPreferences.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"

namespace {

class Sliders : public ::testing::Test {
protected:
    /// A horizontal relative slider over 0 to 1 with a track 203 pixels long: 200 pixels per unit.
    CKvSlider* Make(double value = 0.5, double defaultValue = 0.5) {
        return new CKvSlider(&panel->GetChildren(), {0, 0, 203, 51},
                             {.value = value, .defaultValue = defaultValue, .name = CKvString("slider")});
    }
    PixelHost host;
    EventLog* panel = new EventLog(host.root.get());
};

}  // namespace

TEST_F(Sliders, TheScaleFitsTheRangeAndTheValueOntoTheTrack) {
    CKvSlider* slider = Make();
    EXPECT_EQ(slider->GetRect(), (CKvRect{0, 0, 203, 51}));
    EXPECT_EQ(slider->GetTrackRect(), (CKvRect{0, 26, 203, 30}));
    EXPECT_DOUBLE_EQ(slider->GetScale(), 200);
    EXPECT_DOUBLE_EQ(slider->GetDrawnStart(), -0.1 / 200);
    EXPECT_EQ(slider->GetKnobRect().left, 100);  // floor((0.5 + 0.0005) × 200 + 0.5)

    // Past the range's end: the track shifts up by the excess, and shows −0.5 to 1.5.
    slider->SetValue(1.5, false, false);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1.5);
    EXPECT_DOUBLE_EQ(slider->GetScale(), 100);
    EXPECT_DOUBLE_EQ(slider->GetDrawnStart(), -0.5 - 0.1 / 100);
    EXPECT_EQ(slider->GetKnobRect().left, 200);  // clamped to the track's end less 3

    slider->SetEditLimits(false, true);
    slider->SetValue(2, false, false);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1);
    slider->SetEditLimits(false, false);
    slider->SetHardLimits(false, true);
    slider->SetUpperLimit(5);  // widened, but the hard maximum is the range's end as built
    slider->SetValue(3, false, false);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1);
}

TEST_F(Sliders, ARangeWhoseEndsMeetShowsOneUnitFromThere) {
    auto* slider = new CKvSlider(&panel->GetChildren(), {0, 0, 203, 51},
                                 {.value = 2, .defaultValue = 2, .rangeStart = 2, .rangeEnd = 2});
    EXPECT_DOUBLE_EQ(slider->GetScale(), 200);
    EXPECT_EQ(slider->GetKnobRect().left, 0);
    slider->SetValue(2.5, false, false);  // past the end: the track shows 1.5 to 2.5
    EXPECT_DOUBLE_EQ(slider->GetScale(), 200);
    EXPECT_EQ(slider->GetKnobRect().left, 200);
}

TEST_F(Sliders, ARelativeDragHoldsThePointerAndScalesTheMovement) {
    CKvSlider* slider = Make();
    host.Mouse(EMouseKind::LeftPress, 50, 28);
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_FALSE(host.pointerShown);
    slider->SetValue(0.9, true, false);  // ignored while the user drags
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5);
    host.Mouse(EMouseKind::Move, 150, 28);
    EXPECT_NEAR(slider->GetValue(), 0.5 + 100 * 0.01 / 200, 1e-12);
    EXPECT_EQ(host.pointer, (CKvPoint{50, 28}));  // put back where the drag began
    auto shifted = std::make_unique<CKvMouseEvent>(host.GetCapture(), EMouseKind::Move, 150, 28);
    shifted->shift = true;
    host.Deliver(std::move(shifted));
    EXPECT_NEAR(slider->GetValue(), 0.5 + 100 * 0.01 / 200 + 100 * 0.1 / 200, 1e-12);
    host.Mouse(EMouseKind::LeftRelease, 50, 28);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_TRUE(host.pointerShown);
    EXPECT_EQ(host.GetCapture(), nullptr);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"begin", "change", "change", "end"}));
}

TEST_F(Sliders, ASliderInsideAnOffsetPanelHoldsThePointerWhereItWasPressed) {
    // The inner window sits at (150, 100): the slider's track is at 150..353 in the events' coordinates.
    auto* inner = new CKvWindow(&panel->GetChildren(), {150, 100, 400, 200}, {.visible = true, .noSurface = true},
                                CKvString("inner"));
    auto* slider = new CKvSlider(&inner->GetChildren(), {0, 0, 203, 51},
                                 {.value = 0.5, .defaultValue = 0.5, .name = CKvString("slider")});
    host.Mouse(EMouseKind::LeftPress, 300, 128);
    ASSERT_TRUE(slider->IsDragging());
    host.Mouse(EMouseKind::Move, 310, 128);
    host.Mouse(EMouseKind::Move, 310, 128);
    EXPECT_EQ(host.pointer, (CKvPoint{300, 128}));  // not pulled to the inner window's rect in its parent
    // Two moves of 10 pixels from the held point, each 10 × 0.01 / 200.
    EXPECT_NEAR(slider->GetValue(), 0.5 + 2 * 10 * 0.01 / 200, 1e-12);
    host.Mouse(EMouseKind::LeftRelease, 300, 128);
}

TEST_F(Sliders, ARightClickStartsAStickyDragAndTheNextEndsIt) {
    CKvSlider* slider = Make();
    host.Mouse(EMouseKind::RightPress, 50, 28);
    host.Mouse(EMouseKind::RightRelease, 50, 28);
    EXPECT_TRUE(slider->IsDragging());
    host.Mouse(EMouseKind::Move, 40, 28);
    EXPECT_NEAR(slider->GetValue(), 0.5 - 10 * 0.01 / 200, 1e-12);
    host.Mouse(EMouseKind::RightPress, 50, 28);
    host.Mouse(EMouseKind::RightRelease, 50, 28);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(host.GetCapture(), nullptr);
}

TEST_F(Sliders, ADoubleClickResetsWithThreeEventsAndShowsTheValueForHalfASecond) {
    CKvSlider* slider = Make(0.8, 0.25);
    host.Mouse(EMouseKind::LeftDoubleClick, 50, 28);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.25);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"begin", "change", "end"}));
    EXPECT_TRUE(slider->IsValueShown());  // the large digits, for half a second
    host.clock.AdvanceMs(600);
    host.timers.RunDue();
    EXPECT_FALSE(slider->IsValueShown());
    EXPECT_TRUE(slider->IsFading());
}

TEST_F(Sliders, TheValueTextRoundsInIntegerModeAndCarriesTheUnit) {
    CKvSlider* slider = Make(2.6, 0);
    slider->SetUnitSuffix(CKvString(" px"));
    EXPECT_EQ(slider->FormatValue().Str(), "2.60 px");
    slider->SetIntegerMode(true);
    EXPECT_EQ(slider->FormatValue().Str(), "3 px");
}

TEST_F(Sliders, APositionSliderJumpsToTheClickWithinItsRange) {
    auto* slider =
        new CKvSlider(&panel->GetChildren(), {0, 0, 203, 10}, {.rangeStart = 0, .rangeEnd = 1, .rangeMode = 1});
    EXPECT_EQ(slider->GetRect().Height(), 36);
    host.Mouse(EMouseKind::LeftPress, 150, 12);
    EXPECT_NEAR(slider->GetValue(), 150 / 200.0 - 0.1 / 200, 1e-12);
    host.Mouse(EMouseKind::Move, 170, 12);  // follows the pointer, not scaled by the speed ratio
    EXPECT_NEAR(slider->GetValue(), 170 / 200.0 - 0.1 / 200, 1e-12);
    host.Mouse(EMouseKind::Move, 400, 12);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1);
    host.Mouse(EMouseKind::LeftRelease, 400, 12);
    EXPECT_EQ(host.GetCapture(), nullptr);
}

TEST_F(Sliders, InTheNumericEntryModeTheEditBoxSetsTheValue) {
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    const std::uint32_t mode = preferences.GetColorSelectorMode();
    preferences.SetColorSelectorMode(2);
    CKvSlider* slider = Make();
    slider->Render(true);
    CKvEditBox* box = slider->GetEntryBox();
    ASSERT_TRUE(box->IsVisible());
    EXPECT_TRUE(slider->GetEntryResetButton()->IsVisible());
    EXPECT_EQ(box->GetRect(), (CKvRect{0, 12, 184, 33}));  // the paint rect 207 × 53: the slider with its margins
    host.SetFocus(box);
    host.Deliver(std::make_unique<CKvKeyEvent>(box, 0xFF00, 0, true, false, false, false));  // select all
    for (char c : std::string("0.75"))
        host.Deliver(std::make_unique<CKvKeyEvent>(box, static_cast<std::uint32_t>(c), c, true, false, false, false));
    host.Deliver(std::make_unique<CKvKeyEvent>(box, EKeyCode::Return, 0, true, false, false, false));
    host.Dispatch();  // the box's commit reaches the slider
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.75);
    host.Dispatch();
    EXPECT_EQ(panel->events, (std::vector<std::string>{"begin", "change", "end"}));
    preferences.SetColorSelectorMode(mode);
}

namespace {

/// The contrast ratio of two greys given as 0 to 255 (relative luminance, as accessibility guidelines define it).
double Contrast(int a, int b) {
    const auto luminance = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The brightest red byte that a window's surface holds within the rows [top, bottom).
int Brightest(const CKvWindow& window, std::int32_t top, std::int32_t bottom) {
    int brightest = 0;
    for (std::int32_t y = top; y < std::min(bottom, window.Height()); ++y) {
        for (std::int32_t x = 0; x < window.Width(); ++x) {
            std::uint32_t pixel = 0;
            if (window.GetSurface()->GetPixel({x, y}, pixel)) brightest = std::max(brightest, int(pixel & 0xFFu));
        }
    }
    return brightest;
}

}  // namespace

// On the darkest panel grey the label, the value text and the track at its default read when the slider is
// enabled, and stay visible but fade when it is disabled.
TEST_F(Sliders, LabelValueAndTrackReadOnTheDarkPanelAndFadeWhenDisabled) {
    constexpr int kPanel = 0x1C;
    panel->SetBackground(0xFF1C1C1Cu);
    CKvSlider* slider = Make(0.5, 0.5);
    slider->SetLabel(CKvString("Lift"), true);
    CKvSlider* moved = Make(0.8, 0.5);
    moved->Move({0, 60});
    const CKvRect track = slider->GetTrackRect();
    struct Seen {
        int label, track, value;
    };
    const auto look = [&] {
        panel->Render(true);
        return Seen{Brightest(*slider, track.bottom + 6, slider->Height()), Brightest(*slider, track.top, track.bottom),
                    Brightest(*moved->GetValueOverlay(), track.top - 15, track.top)};
    };

    const Seen enabled = look();
    EXPECT_GE(Contrast(enabled.label, kPanel), 4.5) << enabled.label;
    EXPECT_GE(Contrast(enabled.value, kPanel), 4.5) << enabled.value;
    EXPECT_GE(Contrast(enabled.track, kPanel), 3.0) << enabled.track;

    slider->SetEnabled(false);
    moved->SetEnabled(false);
    const Seen disabled = look();
    for (const auto& [name, on, off] :
         {std::tuple{"label", enabled.label, disabled.label}, std::tuple{"value", enabled.value, disabled.value},
          std::tuple{"track", enabled.track, disabled.track}}) {
        EXPECT_LT(off, on) << name;
        EXPECT_GE(Contrast(off, kPanel), 1.5) << name << " " << off;
    }
}

// The panel hides a slider in the middle of a gesture (another layer shown, an undo rebinding the controls): the
// gesture ends with its end event, the pointer shows again and the capture goes, so that the next move or click
// reaches whatever is under the pointer.
TEST_F(Sliders, HidingOrDisablingASliderEndsItsDragAndGivesThePointerBack) {
    const struct {
        const char* name;
        std::int32_t rangeMode;
        std::vector<EMouseKind> presses;
        std::vector<std::string> events;
    } cases[] = {
        {"left drag", 0, {EMouseKind::LeftPress}, {"begin", "end"}},
        {"sticky right drag", 0, {EMouseKind::RightPress, EMouseKind::RightRelease}, {"begin", "end"}},
        {"right press only", 0, {EMouseKind::RightPress}, {}},
        {"position drag", 2, {EMouseKind::LeftPress}, {"begin", "end"}},
    };
    for (const bool hide : {true, false}) {
        for (const auto& c : cases) {
            panel->events.clear();
            auto* slider = new CKvSlider(&panel->GetChildren(), {0, 0, 203, 51},
                                         {.value = 0.5, .defaultValue = 0.5, .rangeMode = c.rangeMode});
            for (EMouseKind kind : c.presses) host.Mouse(kind, 50, 28);
            ASSERT_NE(host.GetCapture(), nullptr) << c.name;
            const double value = slider->GetValue();
            if (hide) {
                panel->SetVisible(false);
            } else {
                slider->SetEnabled(false);
            }
            EXPECT_FALSE(slider->IsDragging()) << c.name << hide;
            EXPECT_TRUE(host.pointerShown) << c.name << hide;
            EXPECT_EQ(host.GetCapture(), nullptr) << c.name << hide;
            host.Dispatch();
            EXPECT_EQ(panel->events, c.events) << c.name << hide;
            panel->SetVisible(true);
            slider->SetEnabled(true);
            host.Mouse(EMouseKind::Move, 150, 28);
            EXPECT_DOUBLE_EQ(slider->GetValue(), value) << c.name << hide;
            delete slider;
        }
    }
}

// A message box that opens in the middle of a drag takes every input: the drag ends there and then, with its end
// posted and the pointer shown over the box, instead of staying on with the pointer hidden and no release to come.
TEST_F(Sliders, AWindowTurningModalEndsTheDragAndGivesThePointerBack) {
    for (const std::int32_t rangeMode : {0, 2}) {  // the relative drag, the position drag
        panel->events.clear();
        auto* slider = new CKvSlider(&panel->GetChildren(), {0, 0, 203, 51},
                                     {.value = 0.5, .defaultValue = 0.5, .rangeMode = rangeMode});
        host.Mouse(EMouseKind::LeftPress, 50, 28);
        ASSERT_EQ(host.GetCapture(), slider) << rangeMode;
        const double value = slider->GetValue();
        CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
        host.root->SetActiveChild(&box);
        EXPECT_FALSE(slider->IsDragging()) << rangeMode;
        EXPECT_TRUE(host.pointerShown) << rangeMode;
        EXPECT_EQ(host.GetCapture(), nullptr) << rangeMode;
        host.Dispatch();
        EXPECT_EQ(panel->events, (std::vector<std::string>{"begin", "end"})) << rangeMode;
        host.root->SetActiveChild(nullptr);
        host.Mouse(EMouseKind::Move, 150, 28);  // no button held: the value stays
        EXPECT_DOUBLE_EQ(slider->GetValue(), value) << rangeMode;
        delete slider;
    }
}

TEST_F(Sliders, ANewDragOrALayoutCutsTheFadeShort) {
    // After a drag the value fades out and in again, and the slider paints nothing meanwhile. A new drag ends the
    // fade and shows its value from its first move; a new layout ends it with the value text shown whole, not
    // faded out until the next fade.
    CKvSlider* slider = Make(0.5, 0.5);
    CKvSliderValueOverlay& overlay = *slider->GetValueOverlay();
    for (const bool drag : {true, false}) {
        host.Mouse(EMouseKind::LeftPress, 50, 28);
        host.Mouse(EMouseKind::Move, 60, 28);
        host.Mouse(EMouseKind::LeftRelease, 60, 28);
        host.clock.AdvanceMs(150);
        host.timers.RunDue();
        ASSERT_TRUE(slider->IsFading()) << drag;
        ASSERT_LT(overlay.GetSurface()->GetOpacity(), 0.9) << drag;
        if (drag) {
            host.Mouse(EMouseKind::LeftPress, 60, 28);
        } else {
            slider->SetGeometry({0, 0, 303, 51}, true);
        }
        EXPECT_FALSE(slider->IsFading()) << drag;
        EXPECT_DOUBLE_EQ(overlay.GetSurface()->GetOpacity(), 1.0) << drag;
        if (drag) host.Mouse(EMouseKind::LeftRelease, 60, 28);
        host.clock.AdvanceMs(1000);
        host.timers.RunDue();
        host.Dispatch();
        host.timers.RunDue();
        host.Dispatch();
    }
}

TEST_F(Sliders, AnIntegerSlidersEditBoxShowsTheWholeNumberItReports) {
    // A fraction typed into the box is reported rounded: the box shows that number, not the one typed.
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    const std::uint32_t mode = preferences.GetColorSelectorMode();
    preferences.SetColorSelectorMode(2);
    auto* slider = new CKvSlider(&panel->GetChildren(), {0, 0, 203, 51},
                                 {.value = 2, .defaultValue = 2, .rangeEnd = 10, .name = CKvString("count")});
    slider->SetIntegerMode(true);
    slider->Render(true);
    CKvEditBox* box = slider->GetEntryBox();
    EXPECT_EQ(box->GetText().Str(), "2");
    host.SetFocus(box);
    host.Deliver(std::make_unique<CKvKeyEvent>(box, 0xFF00, 0, true, false, false, false));  // select all
    for (char c : std::string("6.6"))
        host.Deliver(std::make_unique<CKvKeyEvent>(box, static_cast<std::uint32_t>(c), c, true, false, false, false));
    host.Deliver(std::make_unique<CKvKeyEvent>(box, EKeyCode::Return, 0, true, false, false, false));
    host.Dispatch();
    EXPECT_DOUBLE_EQ(slider->GetValue(), 7);
    EXPECT_EQ(box->GetText().Str(), "7");
    preferences.SetColorSelectorMode(mode);
}
