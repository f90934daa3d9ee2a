#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ColourControlsHost.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/PrinterLightsControl.h"
#include "raster/UIPreferences.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"

namespace {

// The default constants: 8 points a stop, neutral 25, 90 code values a stop, 1023 the maximum code value.
constexpr double kLogStep = 8.0 * 1023.0 / 90.0;

class PrinterLights : public ::testing::Test {
protected:
    CKvPrinterLightsControl* Make() {
        return new CKvPrinterLightsControl(&panel->GetChildren(), {10, 10}, CKvString("Offset"), CKvString("LogOffset"),
                                           nullptr);
    }
    void Click(CKvPrinterLightsControl* control, CKvButton& button) {
        host.Deliver(std::make_unique<CKvButtonEvent>(control, &button, EButtonEventKind::Click));
    }
    /// The selector's reports reach the control first, and its own the panel one dispatch later.
    std::vector<std::string> Events() {
        host.Dispatch();
        host.Dispatch();
        return panel->Take();
    }
    static std::array<double, 3> Offsets(const CKvPrinterLightsControl& control) {
        std::array<double, 3> v{};
        control.GetValues(v[0], v[1], v[2]);
        return v;
    }
    PixelHost host;
    ControlPanel* panel = new ControlPanel(host.root.get());
};

const std::vector<std::string> kSequence{"131072:0", "131072:1", "131072:2"};

}  // namespace

TEST_F(PrinterLights, PointsAreTheNeutralLessTheStepTimesTheOffsetInQuarters) {
    CKvPrinterLightsControl* control = Make();
    EXPECT_EQ(control->GetRect(), (CKvRect{10, 10, 270, 150}));
    EXPECT_TRUE(control->IsLogMode());
    EXPECT_DOUBLE_EQ(control->GetShownPoints(0), 25);
    Click(control, control->GetPlus(0));
    EXPECT_NEAR(Offsets(*control)[0], -0.25 / kLogStep, 1e-15);
    EXPECT_DOUBLE_EQ(control->GetShownPoints(0), 25.25);
    EXPECT_DOUBLE_EQ(control->GetField(0).GetValue().GetDouble(0), 25.25);
    EXPECT_TRUE(control->GetReset(0).IsEnabled());
    EXPECT_EQ(Events(), kSequence);
    Click(control, control->GetMinus(1));
    Click(control, control->GetMinus(1));
    EXPECT_DOUBLE_EQ(control->GetShownPoints(1), 24.5);
    Click(control, control->GetReset(0));
    EXPECT_EQ(Offsets(*control)[0], 0);
    EXPECT_FALSE(control->GetReset(0).IsEnabled());

    const struct { double in, shown; } snaps[] = {{25.2496, 25.25}, {25.2, 25.2}, {24.999, 24.999}, {24.9991, 25}};
    for (const auto& [in, shown] : snaps) EXPECT_DOUBLE_EQ(CKvPrinterLightsControl::SnapToQuarter(in), shown) << in;

    control->SetValues(1e-10, 0, 0, 0);
    EXPECT_FALSE(control->GetReset(0).IsEnabled());
}

TEST_F(PrinterLights, SwitchingTheUnitConvertsAndReportsButShowingStoredValuesRewritesNothing) {
    CKvPrinterLightsControl* control = Make();
    control->SetValues(0.1, -0.2, 0.05, 0);
    (void)Events();
    control->SetLogMode(false);  // to stops: × 1023 / 90
    EXPECT_NEAR(Offsets(*control)[0], 0.1 * 1023 / 90, 1e-12);
    EXPECT_EQ(Events(), kSequence);
    control->SetLogMode(true);
    EXPECT_NEAR(Offsets(*control)[1], -0.2, 1e-12);
    EXPECT_EQ(Events(), kSequence);

    // A refresh from a layer whose offsets are in stops: the unit is taken, the values stay, nothing is posted,
    // so the layer is not written again and the redo history stays.
    for (int refresh = 0; refresh < 3; ++refresh) {
        control->SetValues(0.5, 0.25, -1, 0);
        control->AdoptLogMode(false);
        EXPECT_EQ(Offsets(*control), (std::array<double, 3>{0.5, 0.25, -1}));
        control->AdoptLogMode(refresh % 2 == 0);
    }
    EXPECT_TRUE(Events().empty());
    control->AdoptLogMode(false);
    EXPECT_DOUBLE_EQ(control->GetShownPoints(0), 25 - 8 * 0.5);

    // A change of the constants shows the points anew without a report.
    CKvUIPreferences::Instance().SetPointsNeutral(0, 30);
    control->OnNotify(259);
    EXPECT_DOUBLE_EQ(control->GetField(0).GetValue().GetDouble(0), 30 - 8 * 0.5);
    EXPECT_TRUE(Events().empty());
    CKvUIPreferences::Instance().SetPointsNeutral(0, 25);
}

TEST_F(PrinterLights, ThePointsTypedInAndTheSelectorFaceKeepOneAnother) {
    CKvPrinterLightsControl* control = Make();
    control->SetSelectorMode(true);
    ASSERT_NE(control->GetSelector(), nullptr);
    EXPECT_EQ(control->GetRect().Width(), 185);
    EXPECT_FALSE(control->GetField(2).IsVisible());
    control->GetField(2).SetDouble(26, true);  // a point above neutral
    host.Dispatch();
    EXPECT_NEAR(Offsets(*control)[2], -1 / kLogStep, 1e-15);
    double v[3];
    control->GetSelector()->GetValues(v[0], v[1], v[2]);
    EXPECT_NEAR(v[2], -1 / kLogStep, 1e-15);
    EXPECT_EQ(Events(), kSequence);

    control->GetSelector()->SetValues(0.1, 0.1, 0.1, true);
    EXPECT_EQ(Events(), (std::vector<std::string>{"131072:1"}));
    EXPECT_NEAR(Offsets(*control)[0], 0.1, 1e-15);
    control->SetSelectorMode(false);
    EXPECT_EQ(control->GetSelector(), nullptr);
    EXPECT_TRUE(control->GetField(2).IsVisible());
    EXPECT_EQ(control->GetRect().Width(), 260);
}

TEST_F(PrinterLights, BothFacesAtTheirSizes) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvPrinterLightsControl* control = Make();
    control->SetValues(-0.25 / kLogStep, 0, 1.0 / kLogStep, 0);
    Snap(*panel, "printer-lights", {0, 0, 290, 160});
    control->SetSelectorMode(true);
    control->SetLabel(CKvString("Printer lights"));
    Snap(*panel, "printer-lights-selector", {0, 0, 290, 160});
}

namespace {

/// Relative luminance of a packed colour (red in the low byte), as accessibility guidelines define it.
double Luminance(std::uint32_t colour) {
    const auto linear = [](std::uint32_t byte) {
        const double c = byte / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour & 0xFFu) + 0.7152 * linear((colour >> 8) & 0xFFu) +
           0.0722 * linear((colour >> 16) & 0xFFu);
}

}  // namespace

// The six names are small text in their colours on the dark panel: each reads at 4.5:1 or better.
TEST_F(PrinterLights, EveryNameReadsOnThePanel) {
    ASSERT_TRUE(host.bundleLoaded);
    CKvPrinterLightsControl* control = Make();
    panel->Render(true);
    const double panelLuminance = Luminance(0xFF1E1E1Eu);
    for (std::int32_t i = 0; i < 3; ++i) {
        for (const CKvLabel* label : {&control->GetPrinterLabel(i), &control->GetChannelLabel(i)}) {
            double brightest = 0;  // the label's premultiplied pixels as they show over the panel
            for (std::int32_t y = 0; y < label->Height(); ++y) {
                for (std::int32_t x = 0; x < label->Width(); ++x) {
                    const std::uint32_t pixel = PixelHost::PixelOf(*label, x, y);
                    const std::uint32_t under = 0x1E * (255 - (pixel >> 24)) / 255;
                    std::uint32_t shown = 0xFF000000u;
                    for (int shift = 0; shift < 24; shift += 8)
                        shown |= std::min(255u, ((pixel >> shift) & 0xFFu) + under) << shift;
                    brightest = std::max(brightest, Luminance(shown));
                }
            }
            EXPECT_GE((brightest + 0.05) / (panelLuminance + 0.05), 4.5) << label->GetText().Str() << " " << i;
        }
    }
}
