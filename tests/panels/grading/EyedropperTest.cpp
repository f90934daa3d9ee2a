#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "ParameterPanelsFixture.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/HlsRangeControl.h"
#include "panels/grading/PictureSampler.h"
#include "ui/widgets/Button.h"

namespace {

TEST_F(ParameterPanels, AnArmedEyedropperLetsGoBeforeTheLayerChanges) {
    Template("Picked", R"(<COLORPICKER name="key" default="0.5, 0.5, 0.5"><SLIDER name="x">)");
    Show({"Picked", "Picked"});
    auto& button = Control<CKvButton>("key");
    host.Deliver(std::make_unique<CKvButtonEvent>(&Panel(), &button, EButtonEventKind::Click));
    ASSERT_TRUE(Panel().IsPickerArmed());
    EXPECT_EQ(host.GetCapture(), &Panel());
    // Another layer (a hotkey, Delete or an undo) rebuilds the panel and frees the button: the pick ends first.
    Look().SelectLayer(0);
    EXPECT_FALSE(Panel().IsPickerArmed());
    EXPECT_NE(host.GetCapture(), &Panel());
    const std::int32_t before = Steps();
    host.Mouse(EMouseKind::LeftRelease, 600, 200, &Panel());
    EXPECT_EQ(Steps(), before);
    EXPECT_DOUBLE_EQ(Shown("key.r", 1), 0.5);
}

TEST_F(ParameterPanels, AColourSelectorsOwnEyedropperArmsThePickerForItsColour) {
    Template("Picked", R"(<COLORSELECTOR name="lift" picker="on">)");
    Show({"Picked"});
    CKvButton* eyedropper = Control<CKvColourSelector>("lift").GetEyedropper();
    ASSERT_NE(eyedropper, nullptr);
    eyedropper->SetChecked(true, false);
    host.Deliver(std::make_unique<CKvButtonEvent>(&Panel(), eyedropper, EButtonEventKind::Click));
    ASSERT_TRUE(Panel().IsPickerArmed());
    EXPECT_EQ(host.GetCapture(), &Panel());
    // A release without a sample lets go, writes nothing and records no step.
    const std::int32_t before = Steps();
    host.Mouse(EMouseKind::LeftPress, 600, 200, &Panel());
    host.Mouse(EMouseKind::LeftRelease, 600, 200, &Panel());
    EXPECT_FALSE(Panel().IsPickerArmed());
    EXPECT_FALSE(eyedropper->IsChecked());
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Layer(0).Find(CKvString("lift.g")), nullptr);
    EXPECT_DOUBLE_EQ(Shown("lift.g"), 1);
}

// A display whose engine draws the layers `drawn`: each gives its input colour, any other the finished picture.
struct LayeredPicture : IKvProbeDisplay {
    std::optional<CKvPoint> PictureAt(std::uint32_t view, const CKvPoint& point) const override {
        return view == 0 ? std::optional<CKvPoint>(point) : std::nullopt;
    }
    std::uint32_t GetViewCount() const override { return 1; }
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount>* GetProbes() override { return &probes; }
    void Draw(CKvPictureSampler& sampler) {
        sampler.BeforeDraw();
        CKvColourProbe& probe = probes[0];
        if (probe.requested) {
            asked = probe.layer;
            const auto at = std::find(drawn.begin(), drawn.end(), probe.layer);
            probe.finishedPicture = probe.layer && at == drawn.end();
            probe.rgba = probe.layer && !probe.finishedPicture
                             ? std::array<float, 4>{0.1f * float(at - drawn.begin() + 1), 0.2f, 0.3f, 1}
                             : finished;
            probe.requested = false;
            probe.ready = true;
        }
        sampler.AfterDraw();
    }
    std::vector<const CKvGradingLayer*> drawn;
    const CKvGradingLayer* asked = nullptr;  // the layer of the last request
    std::array<float, 4> finished{0.9f, 0.8f, 0.7f, 1};
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount> probes{};
};

// The eyedropper asks for the bound layer's input: its own change and the layers above stay out of the colour.
// When the picture does not draw that layer (a bypass, a preview, another keyframe), the engine gives the
// finished picture instead, never another layer's input.
TEST_F(ParameterPanels, TheEyedropperSamplesTheBoundLayersInput) {
    Template("Picked", R"(<COLORPICKER name="key" default="0.5, 0.5, 0.5">
<RANGECONTROL enable="enableHLS" name="middleHLS" range="rangeHLS" tolerance="toleranceHLS">)");
    Show({"Picked", "Picked", "Picked"});
    Look().SelectLayer(1);
    LayeredPicture display;
    Panel().GetSampler().SetDisplay(&display);
    auto& button = Control<CKvButton>("key");
    const auto pick = [&](bool layerDrawn) {
        display.probes = {};
        display.asked = nullptr;
        display.drawn.clear();
        if (layerDrawn)
            for (std::uint32_t i = 0; i < Grading().GetLayerCount(); ++i) display.drawn.push_back(&Layer(i));
        host.Deliver(std::make_unique<CKvButtonEvent>(&Panel(), &button, EButtonEventKind::Click));
        host.Mouse(EMouseKind::LeftPress, 600, 200, &Panel());
        display.Draw(Panel().GetSampler());
        display.Draw(Panel().GetSampler());
        host.Mouse(EMouseKind::LeftRelease, 600, 200, &Panel());
    };
    const CKvGradingLayer* bound = &Layer(1);
    pick(true);
    EXPECT_EQ(display.asked, bound);
    EXPECT_FALSE(Panel().GetSampler().TookFinishedPicture());
    EXPECT_NEAR(Value("key.r", 1), 0.2, 1e-6);  // the second layer's input, once: the pointer did not move
    EXPECT_NEAR(Value("key.b", 1), 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(Shown("key.r", 2), 0.5);
    const CKvGradingLayer* written = &Layer(1);  // the pick's change made the layer a copy of its own
    pick(false);
    EXPECT_EQ(display.asked, written);
    EXPECT_TRUE(Panel().GetSampler().TookFinishedPicture());
    EXPECT_NEAR(Value("key.r", 1), 0.9, 1e-6);
    EXPECT_NEAR(Value("key.b", 1), 0.7, 1e-6);
    // The secondary's key control samples the same layer's input.
    CKvPictureSampler& key = Control<CKvHlsRangeControl>("middleHLS").GetSampler();
    key.SetDisplay(&display);
    display.probes = {};
    key.Start({600, 200});
    display.Draw(key);
    key.Stop();
    EXPECT_EQ(display.asked, &Layer(1));
}

}  // namespace

namespace {

// A message box that turns modal in the middle of a pick takes every input: the pick ends as its release would,
// keeping what it sampled in its one step, and the pointer comes back from the pick's relative mode to answer the
// box. Until then the panel took every press over it for a sample, and later samples wrote with no step of theirs.
TEST_F(ParameterPanels, AWindowTurningModalEndsAPickAsItsReleaseWould) {
    Template("Picked", R"(<COLORPICKER name="key" default="0.5, 0.5, 0.5">)");
    Show({"Picked"});
    LayeredPicture display;
    display.drawn.push_back(&Layer(0));
    Panel().GetSampler().SetDisplay(&display);
    host.relativePointerAvailable = true;
    host.Deliver(std::make_unique<CKvButtonEvent>(&Panel(), &Control<CKvButton>("key"), EButtonEventKind::Click));
    ASSERT_TRUE(host.relativePointer);
    host.Mouse(EMouseKind::LeftPress, 600, 200, &Panel());
    display.Draw(Panel().GetSampler());
    ASSERT_NEAR(Value("key.r"), 0.1, 1e-6);
    CKvWindow box(host.root.get(), CKvRect{0, 0, 200, 100}, CKvWindowFlags{}, CKvString("Box"));
    host.root->SetActiveChild(&box);
    EXPECT_FALSE(Panel().IsPickerArmed());
    EXPECT_FALSE(host.relativePointer);
    EXPECT_NE(host.GetCapture(), &Panel());
    host.root->SetActiveChild(nullptr);
    // The box gone, a press over the panel samples nothing.
    host.Mouse(EMouseKind::LeftPress, 610, 200, &Panel());
    display.drawn = {&Layer(0)};
    display.Draw(Panel().GetSampler());
    host.Mouse(EMouseKind::LeftRelease, 610, 200, &Panel());
    EXPECT_EQ(Steps(), 1);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shown("key.r"), 0.5);
}

}  // namespace
