#include <gtest/gtest.h>

#include "ColourControlsHost.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/PresetColourSelector.h"
#include "platform/FileIo.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"

namespace {

class PresetColours : public ::testing::Test {
protected:
    CKvPresetColourSelector* Make(const char* presets, double r, double g, double b, double a) {
        return new CKvPresetColourSelector(&panel->GetChildren(), {10, 10}, CKvString(presets), true, r, g, b, a,
                                           nullptr);
    }
    void Click(CKvPresetColourSelector* selector, CKvButton& button) {
        host.Deliver(std::make_unique<CKvButtonEvent>(selector, &button, EButtonEventKind::Click));
    }
    static std::array<double, 4> Values(const CKvPresetColourSelector& selector) {
        std::array<double, 4> v{};
        selector.GetValues(v[0], v[1], v[2], v[3]);
        return v;
    }
    std::vector<std::string> Events() {
        host.Dispatch();
        return panel->Take();
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
};

}  // namespace

TEST_F(PresetColours, ThePresetTextFillsTheSwatchesAndThePaletteTheRest) {
    CKvPresetColourSelector* selector = Make("Red\t1,0,0\n\n\r\nHalf\t0.5\nRed\tnot a colour\n0,0,1\n", 1, 0, 0, 1);
    EXPECT_EQ(selector->GetRect().Width(), 150);
    EXPECT_EQ(selector->GetSwatch(0).GetColour(), 0xFF0000FFu);
    EXPECT_EQ(selector->GetSwatch(0).GetToolTip({0, 0}), "Red");
    EXPECT_EQ(selector->GetSwatch(1).GetColour(), 0xFF808080u);
    EXPECT_EQ(selector->GetSwatch(2).GetColour(), 0xFF000000u);
    EXPECT_EQ(selector->GetSwatch(2).GetToolTip({0, 0}), "Invalid preset (Red)");
    EXPECT_EQ(selector->GetSwatch(3).GetColour(), 0xFFFF0000u);
    EXPECT_EQ(selector->GetSwatch(4).GetColour(), 0xFFFFFFFFu);  // palette from here on
    EXPECT_EQ(selector->GetSwatch(19).GetColour(), 0xFFFF8080u);
    // The initial red matches the first swatch, at alpha 1.
    EXPECT_FALSE(selector->IsCustom());
    EXPECT_TRUE(selector->GetSwatch(0).IsChecked());
    EXPECT_TRUE(selector->GetAlphaSwatch(0).IsChecked());
    EXPECT_EQ(selector->GetAlphaSwatch(2).GetColour(), 0x7F0000FFu);
    EXPECT_TRUE(Events().empty());
}

TEST_F(PresetColours, AColourNoSwatchHoldsShowsTheCustomFace) {
    const struct {
        double r, g, b, a;
        bool custom;
        int checkedSwatch;  // -1 none
        bool transparent;
    } cases[] = {
        {1, 0, 0, 0.5, true, -1, false},  // alpha byte 128: no alpha swatch
        {0.3, 0.2, 0.1, 1, true, -1, false},
        {0.5, 0.5, 0.5, 0, false, 2, true},  // the palette's grey, fully transparent
        {1, 1, 1, 0.75, false, 4, false},    // 191: the 25% swatch
    };
    for (const auto& c : cases) {
        CKvPresetColourSelector* selector = Make("", c.r, c.g, c.b, c.a);
        EXPECT_EQ(selector->IsCustom(), c.custom) << c.r << " " << c.a;
        EXPECT_EQ(selector->GetSelector().IsVisible(), c.custom);
        EXPECT_EQ(selector->GetTransparentSwatch().IsChecked(), c.transparent);
        if (c.checkedSwatch >= 0) {
            EXPECT_TRUE(selector->GetSwatch(c.checkedSwatch).IsChecked());
            EXPECT_EQ(selector->GetSwatch(0).IsEnabled(), !c.transparent);
        }
        delete selector;
    }
}

TEST_F(PresetColours, SwatchesAndTheCustomToggleReportTheColourWithItsAlpha) {
    CKvPresetColourSelector* selector = Make("1,0,0\n1,0,0\n", 1, 0, 0, 1);
    EXPECT_TRUE(selector->GetSwatch(0).IsChecked());  // the first of two equal swatches
    EXPECT_FALSE(selector->GetSwatch(1).IsChecked());

    Click(selector, selector->GetSwatch(17));  // palette blue, 0xFFFF0000
    auto v = Values(*selector);
    EXPECT_EQ(v, (std::array<double, 4>{0, 0, 1, 1}));
    Click(selector, selector->GetAlphaSwatch(3));
    EXPECT_NEAR(Values(*selector)[3], 63 / 255.0, 1e-12);
    Click(selector, selector->GetTransparentSwatch());
    EXPECT_EQ(Values(*selector)[3], 0);
    EXPECT_FALSE(selector->GetSwatch(0).IsEnabled());
    EXPECT_EQ(Events(), (std::vector<std::string>{"colour:1", "colour:1", "colour:1"}));

    // The custom face and back: with no swatch checked, back to black.
    selector->GetCustomButton().SetChecked(true, false);
    Click(selector, selector->GetCustomButton());
    EXPECT_TRUE(selector->GetSelector().IsVisible());
    for (int i = 0; i < 20; ++i) selector->GetSwatch(i).SetChecked(false, false);
    selector->GetCustomButton().SetChecked(false, false);
    Click(selector, selector->GetCustomButton());
    EXPECT_FALSE(selector->GetSelector().IsVisible());
    v = Values(*selector);
    EXPECT_EQ(v[0] + v[1] + v[2], 0);
    EXPECT_EQ(v[3], 0);  // the transparent swatch is still the alpha
    EXPECT_EQ(Events(), (std::vector<std::string>{"colour:1"}));

    // The embedded selector's edits come through with the alpha.
    selector->GetTransparentSwatch().SetChecked(false, false);
    Click(selector, selector->GetAlphaSwatch(0));
    (void)Events();
    selector->GetSelector().SetValues(0.2, 0.3, 0.4, true);
    host.Dispatch();
    EXPECT_EQ(Events(), (std::vector<std::string>{"colour:1"}));
}

TEST_F(PresetColours, BothFacesWithTheShippedPresets) {
    ASSERT_TRUE(host.bundleLoaded);
    const std::string shipped = std::string(TINTARA_SOURCE_DIR) + "/data/settings/AnnotationColors.svps";
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(shipped, text));
    CKvPresetColourSelector* selector = Make(text.c_str(), 1, 0, 0, 1);
    EXPECT_EQ(selector->GetSwatch(5).GetToolTip({0, 0}), "Red");
    EXPECT_EQ(selector->GetSwatch(5).GetColour(), 0xFF0000FFu);
    Snap(*panel, "preset-colours", {0, 0, 180, 180});
    selector->SetColour(0.3, 0.6, 0.9, 0.4, false);
    Snap(*panel, "preset-colours-custom", {0, 0, 180, 180});
}
