#include <gtest/gtest.h>

#include "ColourControlsHost.h"
#include "panels/grading/ColourSelector.h"
#include "raster/UIPreferences.h"
#include "ui/widgets/Label.h"

namespace {

class ColourSelectors : public ::testing::Test {
protected:
    ~ColourSelectors() override { CKvUIPreferences::Instance().SetColorSelectorMode(0); }
    CKvColourSelector* Make(std::uint32_t face, const double values[3], const double defaults[3]) {
        CKvUIPreferences::Instance().SetColorSelectorMode(face);
        return new CKvColourSelector(&panel->GetChildren(), {20, 10}, true, values, defaults, CKvString("Gain"),
                                     nullptr);
    }
    std::vector<std::string> Events() {
        host.Dispatch();
        return panel->Take();
    }
    static std::array<double, 3> Values(const CKvColourSelector& selector) {
        std::array<double, 3> v{};
        selector.GetValues(v[0], v[1], v[2]);
        return v;
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
};

}  // namespace

TEST_F(ColourSelectors, TheFaceFollowsTheModeOfThePreferences) {
    const double values[3] = {0.2, 0.4, 0.6}, defaults[3] = {0, 0, 0};
    CKvColourSelector* selector = Make(0, values, defaults);
    EXPECT_EQ(selector->GetRect(), (CKvRect{20, 10, 147, 150}));
    const struct {
        std::uint32_t mode;
        bool wheel, sliders, fields, gang;
    } faces[] = {{1, false, true, false, true}, {2, false, false, true, true}, {0, true, false, false, false}};
    for (const auto& [mode, wheel, sliders, fields, gang] : faces) {
        CKvUIPreferences::Instance().SetColorSelectorMode(mode);
        selector->OnNotify(257);
        EXPECT_EQ(selector->GetWheel().IsVisible(), wheel) << mode;
        EXPECT_EQ(selector->GetSlider(1).IsVisible(), sliders) << mode;
        EXPECT_EQ(selector->GetEditBox(2).IsVisible(), fields) << mode;
        EXPECT_EQ(selector->GetResetButton(0).IsVisible(), fields) << mode;
        EXPECT_EQ(selector->GetGangButton().IsVisible(), gang) << mode;
    }
    EXPECT_TRUE(selector->IsGanged());
    EXPECT_EQ(selector->GetEditBox(1).GetText(), "0.4");
}

TEST_F(ColourSelectors, AGangedFieldMovesEveryComponentByTheSameAmountUnclamped) {
    const double values[3] = {0.2, 0.4, 0.9}, defaults[3] = {0, 0, 0};
    CKvColourSelector* selector = Make(2, values, defaults);
    selector->GetEditBox(0).SetDouble(0.5, true);  // +0.3 on all three, the last past 1
    auto v = Values(*selector);
    EXPECT_NEAR(v[0], 0.5, 1e-12);
    EXPECT_NEAR(v[1], 0.7, 1e-12);
    EXPECT_NEAR(v[2], 1.2, 1e-12);
    EXPECT_NEAR(selector->GetEditBox(2).GetValue().GetDouble(0), 1.2, 1e-12);
    EXPECT_EQ(Events(), (std::vector<std::string>{"colour:0", "colour:1", "colour:2"}));

    selector->GetGangButton().SetChecked(false, false);
    selector->GetEditBox(1).SetDouble(0.1, true);
    v = Values(*selector);
    EXPECT_NEAR(v[0], 0.5, 1e-12);
    EXPECT_NEAR(v[1], 0.1, 1e-12);
    EXPECT_NEAR(v[2], 1.2, 1e-12);
    (void)Events();

    // A reset button sets its field to the default: one begin, change and end.
    const double custom[3] = {0.25, 0.5, 0.75};
    selector->SetDefaults(custom[0], custom[1], custom[2]);
    EXPECT_EQ(selector->GetSlider(1).GetDefaultValue(), 0.5);
    host.Deliver(std::make_unique<CKvButtonEvent>(selector, &selector->GetResetButton(2), EButtonEventKind::Click));
    EXPECT_NEAR(Values(*selector)[2], 0.75, 1e-12);
    EXPECT_EQ(Events(), (std::vector<std::string>{"colour:0", "colour:1", "colour:2"}));
}

TEST_F(ColourSelectors, ControlInvertsTheGangForOneSliderDrag) {
    const double values[3] = {0.2, 0.4, 0.6}, defaults[3] = {0, 0, 0};
    CKvColourSelector* selector = Make(1, values, defaults);
    const CKvRect& slider = selector->GetSlider(0).GetRect();
    const int x = 20 + slider.left + 50, y = 10 + slider.top + 10;
    const struct {
        bool gang, control, allMove;
    } cases[] = {{true, false, true}, {true, true, false}, {false, true, true}, {false, false, false}};
    for (const auto& [gang, control, allMove] : cases) {
        selector->SetValues(0.2, 0.4, 0.6, false);
        selector->GetGangButton().SetChecked(gang, false);
        host.Deliver(MouseAt(host, EMouseKind::LeftPress, x, y, false, control));
        host.Deliver(MouseAt(host, EMouseKind::Move, x + 100, y, false, control));
        host.Deliver(MouseAt(host, EMouseKind::LeftRelease, x + 100, y, false, control));
        const auto v = Values(*selector);
        const double moved = v[0] - 0.2;
        EXPECT_GT(moved, 0) << gang << control;
        EXPECT_NEAR(v[1], allMove ? 0.4 + moved : 0.4, 1e-12) << gang << control;
        EXPECT_NEAR(v[2], allMove ? 0.6 + moved : 0.6, 1e-12) << gang << control;
        EXPECT_EQ(Events(), (std::vector<std::string>{"colour:0", "colour:1", "colour:2"})) << gang << control;
    }
}

TEST_F(ColourSelectors, ValuesWithinATinyDifferenceLeaveTheWheelAndTheForcedRangeOrdersTheLimits) {
    const double values[3] = {0.2, 0.4, 0.6}, defaults[3] = {0, 0, 0};
    CKvColourSelector* selector = Make(0, values, defaults);
    const double before = selector->GetWheel().GetNormalised()[0];
    selector->SetValues(0.2 + 1e-10, 0.4, 0.6, false);
    EXPECT_EQ(selector->GetWheel().GetNormalised()[0], before);

    const double low[3] = {1, 0, 0}, high[3] = {-1, 2, 1};
    selector->SetRange(low, high);
    EXPECT_TRUE(selector->GetEditBox(0).GetMinimum().GetString().IsEmpty());
    selector->SetForceRange(true);
    EXPECT_EQ(selector->GetEditBox(0).GetMinimum().GetString(), "-1");
    EXPECT_EQ(selector->GetEditBox(0).GetMaximum().GetString(), "1");
    EXPECT_EQ(selector->GetEditBox(1).GetMaximum().GetString(), "2");
    EXPECT_TRUE(selector->GetWheel().IsForceRange());
    selector->SetForceRange(false);
    EXPECT_TRUE(selector->GetEditBox(0).GetMaximum().GetString().IsEmpty());
    // The values are those set last, exactly, through the new range too; the wheel kept its colour.
    EXPECT_EQ(Values(*selector)[0], 0.2 + 1e-10);
    EXPECT_NEAR(selector->GetWheel().GetNormalised()[0], 0.4, 1e-12);  // 0.2 of the range from 1 down to -1
}

TEST_F(ColourSelectors, TheEyedropperAsksTheListenerUnderTheSelectorsNameAndHidesWhenNegative) {
    const double values[3] = {0.2, 0.4, 0.6}, defaults[3] = {0, 0, 0};
    CKvColourSelector* selector = Make(1, values, defaults);
    selector->SetNegative(true);
    selector->SetEyedropperEnabled(true);
    ASSERT_NE(selector->GetEyedropper(), nullptr);
    EXPECT_FALSE(selector->GetEyedropper()->IsVisible());
    selector->SetNegative(false);
    EXPECT_TRUE(selector->GetEyedropper()->IsVisible());
    selector->SetName(CKvString("Lift"));
    EXPECT_EQ(selector->GetEyedropper()->GetName(), "Lift");
    const CKvRect at = selector->GetEyedropper()->GetRect();
    host.Mouse(EMouseKind::LeftPress, 20 + at.left + 5, 10 + at.top + 5);
    host.Mouse(EMouseKind::LeftRelease, 20 + at.left + 5, 10 + at.top + 5);
    EXPECT_EQ(Events(), (std::vector<std::string>{"8"}));
}

TEST_F(ColourSelectors, EachFaceAtItsSize) {
    ASSERT_TRUE(host.bundleLoaded);
    const double values[3] = {0.7, 0.5, 0.3}, defaults[3] = {0.5, 0.5, 0.5};
    CKvColourSelector* selector = Make(0, values, defaults);
    selector->SetLabel(CKvString("Gain"));
    selector->SetEyedropperEnabled(true);
    EXPECT_EQ(selector->GetCaption().GetText(), "Gain");
    for (std::uint32_t mode : {0u, 1u, 2u}) {
        CKvUIPreferences::Instance().SetColorSelectorMode(mode);
        selector->OnNotify(257);
        Snap(*panel, "colour-selector-" + std::to_string(mode), {0, 0, 170, 160});
    }
}

// A right click on a slider drags it without a held button and hides the pointer; the look panel hiding the
// selector (its layer no longer shown) ends that drag and shows the pointer again.
TEST_F(ColourSelectors, HidingTheSelectorEndsASliderDrag) {
    const double values[3] = {0.2, 0.4, 0.6}, defaults[3] = {0, 0, 0};
    CKvColourSelector* selector = Make(1, values, defaults);
    const CKvRect& slider = selector->GetSlider(0).GetRect();
    const int x = 20 + slider.left + 50, y = 10 + slider.top + 10;
    host.Deliver(MouseAt(host, EMouseKind::RightPress, x, y));
    host.Deliver(MouseAt(host, EMouseKind::RightRelease, x, y));
    ASSERT_TRUE(selector->GetSlider(0).IsDragging());
    ASSERT_FALSE(host.pointerShown);
    panel->SetVisible(false);
    EXPECT_FALSE(selector->GetSlider(0).IsDragging());
    EXPECT_TRUE(host.pointerShown);
    EXPECT_EQ(Events(), (std::vector<std::string>{"colour:0", "colour:2"}));
    panel->SetVisible(true);
    host.Deliver(MouseAt(host, EMouseKind::Move, x + 80, y));
    EXPECT_EQ(Values(*selector), (std::array<double, 3>{0.2, 0.4, 0.6}));
}
