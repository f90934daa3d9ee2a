#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ParameterPanelsFixture.h"
#include "core/undo/UndoManager.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/PrinterLightsControl.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "timeline/clips/GradingClip.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"

TEST_F(ParameterPanels, ADragsLaterValuesRecordAStepOfTheirOwnOnceItsStepWasUndoneOrTheHistoryStartedAfresh) {
    // A drag's first value records its step and the values after it join that step. An undo between two of them
    // puts the step back, and a file opened meanwhile starts a history without it: the values that still come
    // must record a step of their own, or undoing everything would leave the last of them in the layer.
    Template("Drag", R"(<SLIDER name="gain.r" default="0.25" min="-1" max="1">
<COLORSELECTOR name="lift" default="0.1, 0.2, 0.3">
<HWVALUE name="knob" id="7" min="-1" max="1" default="0">)");
    Show({"Drag"});
    // One instant: after the first turn of the knob, the turns that follow join its step.
    Panel().SetClock([] { return std::int64_t{0}; });
    const auto sliderEvent = [&](ESliderEventKind kind, double value) {
        host.Deliver(std::make_unique<CKvSliderEvent>(&Panel(), &Control<CKvSlider>("gain.r"), kind, false, value));
    };
    const auto colourEvent = [&](EColourEditKind kind, double value) {
        host.Deliver(std::make_unique<CKvColourEvent>(&Panel(), &Control<CKvColourSelector>("lift"), kind, value, value,
                                                      value, 1));
    };
    const auto opacityEvent = [&](ESliderEventKind kind, double value) {
        CKvSliderEvent event(&Look(), &Look().GetOpacitySlider(), kind, false, value);
        (void)Look().OnEvent(event);
    };
    const struct {
        const char* control;
        std::function<void(int, double)> send;  // 0 begin, 1 change, 2 end
        std::function<double()> shown;
    } controls[] = {
        {"slider", [&](int kind, double v) { sliderEvent(ESliderEventKind(kind), v); },
         [&] { return Shown("gain.r"); }},
        {"colour selector", [&](int kind, double v) { colourEvent(EColourEditKind(kind), v); },
         [&] { return Shown("lift.g"); }},
        {"layer opacity", [&](int kind, double v) { opacityEvent(ESliderEventKind(kind), v); },
         [&] { return double(Layer(0).GetData().opacity); }},
        {"control-surface knob",
         [&](int kind, double v) {
             if (kind == 1) Panel().OnHardwareKnob(7, v / 2 - Shown("knob") / 2);  // its span is 2
         },
         [&] { return Shown("knob"); }},
    };
    CKvUndoManager& undo = CKvUndoManager::Instance();
    for (const auto& [control, send, shown] : controls) {
        for (const bool undone : {true, false}) {
            undo.Disable();
            undo.Enable(CKvString("start"));
            send(0, 0);
            send(1, 0.5);
            if (undone) {
                undo.Undo(false);
            } else {
                undo.Disable();
                undo.Enable(CKvString("Remote command line"));
            }
            const double before = shown();
            send(1, 0.75);
            send(2, 0.75);
            EXPECT_DOUBLE_EQ(shown(), 0.75) << control << undone;
            EXPECT_FALSE(undo.CanRedo()) << control << ": a redo would put an older value over the last one";
            EXPECT_TRUE(undo.CanUndo()) << control << undone;
            undo.Undo(false);
            EXPECT_DOUBLE_EQ(shown(), before) << control << undone;
        }
    }
}

TEST_F(ParameterPanels, PointsTypedForOneClipsLookNeverLandOnTheNextOnes) {
    // Printer points typed into a field and not yet taken when another clip's look is shown: the field's report
    // is still on its way (the focus left with the click that chose the clip), or the field still holds the
    // focus and reports when it leaves later. The reused control stands for the next look by then, which must
    // not take the points typed for the first.
    Template("Typed", R"(<PRINTERLIGHTS name="lights">)");
    Show({"Typed"});
    CKvGradingClip other{0, 100, nullptr, nullptr};
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Typed"));
    (void)other.GetKeyframedGrading().GetCurrentGrading()->AddLayer(std::move(layer));
    const CKvGrading& next = *other.GetKeyframedGrading().GetCurrentGrading();
    for (const bool focusLeavesFirst : {true, false}) {
        frame->SetClip(timeline, clip);
        host.Dispatch();
        CKvEditBox& field = Control<CKvPrinterLightsControl>("lights").GetField(0);
        CKvEventQueue& queue = *field.GetQueue();
        queue.SetFocus(&field);
        for (const char16_t c : std::u16string(u"9"))
            host.Deliver(std::make_unique<CKvKeyEvent>(&field, std::uint32_t(c), c, true, false, false, false));
        ASSERT_NE(field.GetText().Find("9"), -1);
        if (focusLeavesFirst) queue.ReleaseFocus(&field);
        frame->SetClip(timeline, other);
        host.Dispatch();
        if (!focusLeavesFirst) {
            queue.ReleaseFocus(queue.GetFocus());
            host.Dispatch();
        }
        EXPECT_EQ(next.FindLayer(0)->Find(CKvString("lights.r")), nullptr) << focusLeavesFirst;
        EXPECT_EQ(Steps(), 0) << focusLeavesFirst;
    }
    frame->SetClip(timeline, clip);
}

// The wheel keeps each component normalised to its range, and the way back need not give the same number: the
// layer gets the values as they were typed, and a component left alone keeps the value the layer holds.
TEST_F(ParameterPanels, AComponentEditedAloneLeavesTheOthersAsTheLayerHoldsThem) {
    Template("Tint", R"(<COLORSELECTOR name="offset" default="0, 0, 0" min="-0.5, -0.5, -0.5" max="0.5, 0.5, 0.5">)");
    Show({"Tint"});
    for (const auto& [name, value] : {std::pair{"offset.r", 0.1}, std::pair{"offset.g", 0.3}})
        (void)Grading().GetLayer(0)->SetNumber(CKvString(name), value, CKvString("0"));
    Look().Refresh(true);
    host.Dispatch();
    auto& selector = Control<CKvColourSelector>("offset");
    selector.GetGangButton().SetChecked(false, false);
    selector.GetEditBox(2).SetDouble(0.2, true);
    host.Dispatch();
    EXPECT_EQ(Value("offset.b"), 0.2);
    EXPECT_EQ(Value("offset.r"), 0.1);
    EXPECT_EQ(Value("offset.g"), 0.3);
}
