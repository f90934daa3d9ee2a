#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ParameterPanelsFixture.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/ShaderLibrary.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/grading/ColourSelector.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/HlsRangeControl.h"
#include "panels/grading/KeyframeButtons.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/PrinterLightsControl.h"
#include "panels/grading/RangeWheel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabBar.h"
#include "ui/widgets/TabbedDialog.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

TEST_F(ParameterPanels, BuildsEachControlFromTheTemplateAtTheLayersValues) {
    Template("Mixed", R"(<SLIDER name="gain.r" default="0.25" min="-1" max="1" label="Gain">
<CHECKBOX name="flip" default="on" label="Flip">
<DROPDOWN name="mode" items="A,B,C" values="0,0.5,1" default="0.6">
<COLORSELECTOR name="lift" default="0.1, 0.2, 0.3">
<EDITBOX name="amount" default="2.5">
<IF condition="advanced"><SLIDER name="hidden"></IF>
<SHADER passes="Korvex.Primary">)");
    Show({"Mixed"});
    EXPECT_EQ(Panel().GetTemplateName(), "Mixed");
    EXPECT_EQ(Panel().GetShaderPasses(), "Korvex.Primary");
    EXPECT_DOUBLE_EQ(Control<CKvSlider>("gain.r").GetValue(), 0.25);
    EXPECT_TRUE(Control<CKvCheckButton>("flip").IsChecked());
    EXPECT_EQ(Control<CKvDropDown>("mode").GetCurrentIndex(), 1);  // 0.5 lies nearest 0.6
    double r = 0, g = 0, b = 0;
    Control<CKvColourSelector>("lift").GetValues(r, g, b);
    EXPECT_DOUBLE_EQ(r + 10 * g + 100 * b, 0.1 + 2 + 30);
    EXPECT_EQ(Control<CKvEditBox>("amount").GetText(), "2.5");
    EXPECT_EQ(Panel().GetControl(CKvString("hidden")), nullptr);
    // Showing the layer writes nothing into it: the controls stand at the template's declarations, and the
    // condition's switch is no grade.
    EXPECT_EQ(Layer(0).GetCount(), 0u);
    EXPECT_DOUBLE_EQ(Shown("gain.r"), 0.25);
    EXPECT_DOUBLE_EQ(Shown("lift.b"), 0.3);
    EXPECT_DOUBLE_EQ(Shown("advanced"), 0);
    EXPECT_EQ(Panel().GetTemplateDefaults().Find(CKvString("advanced"))->GetDefaultString(), "N0");
}

TEST_F(ParameterPanels, TheShippedPrimaryAndSecondaryShowTheirControls) {
    CKvShaderLibrary shipped(CKvString(TINTARA_STAGE_DIR "/shaders"));
    Panel().SetShaderLibrary(&shipped);
    for (const char* shader : {"Secondary", "Primary"}) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString(shader));
        Grading().SetSelectedLayer(Grading().AddLayer(std::move(layer)));
    }
    frame->SetClip(timeline, clip);
    frame->ShowEditor(EKvGradingTab::Look);
    EXPECT_NE(dynamic_cast<CKvColourSelector*>(Panel().GetControl(CKvString("offset"))), nullptr);
    EXPECT_NE(Panel().GetPagesTabBar(), nullptr);
    // A control surface's ball bound to the offset moves its wheel: a tenth to the right is, with red at the
    // top, saturation 0.1 at the hue 270 of blue, (0.5, 0.45, 0.55) in the wheel's range of -0.5 to 0.5.
    const std::int32_t before = Steps();
    Panel().OnHardwareBall(1, 0.1, 0, 0);
    host.Dispatch();
    EXPECT_NEAR(Value("offset.r", 1), 0, 1e-9);
    EXPECT_NEAR(Value("offset.g", 1), -0.05, 1e-9);
    EXPECT_NEAR(Value("offset.b", 1), 0.05, 1e-9);
    EXPECT_EQ(Steps(), before + 1);
    CKvUndoManager::Instance().Undo(false);
    Look().SelectLayer(0);
    EXPECT_NE(dynamic_cast<CKvHlsRangeControl*>(Panel().GetControl(CKvString("middleHLS"))), nullptr);
    EXPECT_EQ(Panel().GetPagesTabBar(), nullptr);
    // Shown at their defaults, both stay neutral.
    EXPECT_TRUE(Grading().IsNeutral(true));
}

// A look's Primary as its file keeps it holds only what differs from the template. Showing it, on the panel's page
// or on any other an undo puts back, writes nothing into it; a change writes what it changes, one step, and its
// undo gives back the layer exactly.
TEST_F(ParameterPanels, ShowingALooksPrimaryWritesNothingIntoIt) {
    CKvShaderLibrary shipped(CKvString(TINTARA_STAGE_DIR "/shaders"));
    Panel().SetShaderLibrary(&shipped);
    const CKvRef<CKvGrading> look = MakeRef<CKvGrading>();
    ASSERT_TRUE(look->ReadLookFile(CKvString(R"(<?xml version="1.0" encoding="UTF-8"?>
<look>
  <shader>
    <name>"Primary"</name>
    <parameters>
      <offset.X>"0.01"</offset.X>
      <saturation>"0.95"</saturation>
      <pageOverall>"1"</pageOverall>
    </parameters>
  </shader>
</look>
)"),
                                   nullptr, nullptr, true));
    Grading().SetSelectedLayer(Grading().AddLayer(look->RemoveLayer(0)));
    const auto text = [&] {
        CKvString out;
        Layer(0).WriteXml(out, 0);
        return std::string(out.GetText());
    };
    const std::string kept = text();
    frame->SetClip(timeline, clip);
    frame->ShowEditor(EKvGradingTab::Look);
    ASSERT_NE(Panel().GetPagesTabBar(), nullptr);
    EXPECT_EQ(text(), kept);
    EXPECT_DOUBLE_EQ(Control<CKvSlider>("saturation").GetValue(), 0.95);
    EXPECT_DOUBLE_EQ(Control<CKvSlider>("postSaturation").GetValue(), 1);  // the template's default

    const std::int32_t before = Steps();
    DragSlider("postSaturation", {1.2});
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Layer(0).GetCount(), 4u) << text();
    EXPECT_DOUBLE_EQ(Value("postSaturation"), 1.2);
    Panel().SelectPrimaryRange(1);  // Shadows: a page chosen is a step of its own
    host.Dispatch();
    EXPECT_EQ(Steps(), before + 2);
    EXPECT_NE(Panel().GetControl(CKvString("gainLow")), nullptr);
    EXPECT_DOUBLE_EQ(Shown("gainLow.r"), 0);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Panel().GetControl(CKvString("gainLow")), nullptr);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(text(), kept);
    EXPECT_DOUBLE_EQ(Control<CKvSlider>("postSaturation").GetValue(), 1);
    CKvUndoManager::Instance().Redo(false);
    CKvUndoManager::Instance().Redo(false);
    EXPECT_NE(Panel().GetControl(CKvString("gainLow")), nullptr);
    EXPECT_EQ(Layer(0).Find(CKvString("gainLow.r")), nullptr) << "the page's controls write nothing as they show";
}

// Each template that ships builds its panel: it is found, every shader it names is known, and its controls are there.
TEST_F(ParameterPanels, EveryShippedTemplateBuildsItsPanel) {
    CKvShaderLibrary shipped(CKvString(TINTARA_STAGE_DIR "/shaders"));
    Panel().SetShaderLibrary(&shipped);
    const auto templates = shipped.ListTemplates(true);
    ASSERT_GT(templates.size(), 50u);
    const std::regex controlTag("<(SLIDER|COLORWHEEL|COLORSELECTOR|DROPDOWN|RANGECONTROL|TEXTURELIST|TABBAR)[\\s>]",
                                std::regex::icase);
    frame->SetClip(timeline, clip);
    frame->ShowEditor(EKvGradingTab::Look);
    for (const auto& entry : templates) {
        SCOPED_TRACE(entry->GetName().GetText());
        Grading().ClearLayers();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(entry->GetName());
        Grading().SetSelectedLayer(Grading().AddLayer(std::move(layer)));
        Look().Refresh(true);
        EXPECT_EQ(Panel().GetTemplateName(), entry->GetName());
        EXPECT_EQ(std::string(Panel().GetTemplateError().GetText()), "");
        const std::string text = entry->GetText().GetText();
        EXPECT_EQ(Panel().GetControlCount() > 0, std::regex_search(text, controlTag));
        // Each slider's label reads whole beside its reset button, which sits under the track's right end.
        const std::regex slider("<SLIDER\\s[^>]*>", std::regex::icase);
        const auto attribute = [](const std::string& tag, const char* key) {
            std::smatch found;
            const bool given = std::regex_search(tag, found, std::regex(std::string("\\s") + key + "=\"([^\"]*)\""));
            return given ? found[1].str() : std::string();
        };
        for (std::sregex_iterator it(text.begin(), text.end(), slider), end; it != end; ++it) {
            const std::string name = attribute(it->str(), "name"), label = attribute(it->str(), "label");
            const auto* control = dynamic_cast<CKvSlider*>(Panel().GetControl(CKvString(name.c_str())));
            if (control == nullptr || control->GetResetButton() == nullptr) continue;
            const std::int32_t labelRight = 2 + WidgetText::Font().MeasureText(label.c_str(), WidgetText::kSize).width;
            EXPECT_LT(labelRight, control->GetResetButton()->GetRect().left) << name << " \"" << label << "\"";
        }
    }
}

TEST_F(ParameterPanels, ASliderTakesTheTrackColoursItsTemplateGives) {
    Template("Tinted", R"(<SLIDER name="a" mincolor="255,0,0" maxcolor="0,0,255"><SLIDER name="b" maxcolor="none">)");
    Show({"Tinted"});
    std::uint32_t start = 0, end = 0;
    Control<CKvSlider>("a").GetColours(start, end);
    EXPECT_EQ(start, 0xFF0000FFu);
    EXPECT_EQ(end, 0xFFFF0000u);
    // A colour that does not read keeps the slider's own.
    std::uint32_t ownStart = 0, ownEnd = 0;
    CKvSlider plain(host.root.get(), {0, 0, 64, 64}, CKvSliderOptions{});
    plain.GetColours(ownStart, ownEnd);
    Control<CKvSlider>("b").GetColours(start, end);
    EXPECT_EQ(start, ownStart);
    EXPECT_EQ(end, ownEnd);
}

TEST_F(ParameterPanels, MissingTemplatesAndShadersShowWhyAndKeepTheLayer) {
    Template("Broken", R"(<SLIDER name="x"><SHADER passes="Korvex.Primary; NoSuchEffect">)");
    Show({"Nowhere", "Broken"});
    EXPECT_EQ(Panel().GetControl(CKvString("x")), nullptr);
    EXPECT_EQ(Layer(1).GetShaderId(), "Broken");
    Look().SelectLayer(0);
    EXPECT_EQ(Panel().GetTemplateName(), "Nowhere");
    EXPECT_EQ(Layer(0).GetCount(), 0u);
}

TEST_F(ParameterPanels, ASliderDragIsOneUndoStepThatTheControlsFollowBack) {
    Template("One", R"(<SLIDER name="gain.r" default="0.25" min="-1" max="1"><SLIDER name="gain.g" default="0">)");
    Show({"One"});
    const std::int32_t before = Steps();
    const int renders = host.pictureRenders;
    DragSlider("gain.r", {0.5, 0.7});
    EXPECT_DOUBLE_EQ(Value("gain.r"), 0.7);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_GT(host.pictureRenders, renders);  // the picture follows every change of the drag
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Layer(0).GetCount(), 0u);  // as before the drag, which wrote the only value the layer holds
    EXPECT_DOUBLE_EQ(Control<CKvSlider>("gain.r").GetValue(), 0.25);
    CKvUndoManager::Instance().Redo(false);
    EXPECT_DOUBLE_EQ(Control<CKvSlider>("gain.r").GetValue(), 0.7);
}

TEST_F(ParameterPanels, ATypedValueIsOneUndoStep) {
    Template("Typed", R"(<EDITBOX name="amount" default="2.5">)");
    Show({"Typed"});
    auto& box = Control<CKvEditBox>("amount");
    const std::int32_t before = Steps();
    host.SetFocus(&box);
    const auto key = [&](std::uint32_t code, char16_t character = 0) {
        host.Deliver(std::make_unique<CKvKeyEvent>(&box, code, character, true, false, false, false));
    };
    key(EKeyCode::End);
    for (int i = 0; i < 3; ++i) key(EKeyCode::Backspace);
    key('4', u'4');
    key(EKeyCode::Return);
    host.Dispatch();
    EXPECT_DOUBLE_EQ(Value("amount"), 4);
    EXPECT_EQ(Steps(), before + 1);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shown("amount"), 2.5);
    EXPECT_EQ(Control<CKvEditBox>("amount").GetText(), "2.5");
}

TEST_F(ParameterPanels, AReusedColourControlTakesTheTooltipOfItsNewElement) {
    Template("Tipped", R"(<COLORSELECTOR name="lift" tooltip="Lift"><PRINTERLIGHTS name="print" tooltip="Print">)");
    Template("Plain", R"(<COLORSELECTOR name="gain"><PRINTERLIGHTS name="offset">)");
    Show({"Tipped"});
    CKvWindow* selector = &Control<CKvColourSelector>("lift");
    CKvWindow* lights = &Control<CKvPrinterLightsControl>("print");
    EXPECT_EQ(selector->GetToolTip({0, 0}), "Lift");
    Grading().GetLayer(0)->SetShaderId(CKvString("Plain"));
    Look().Refresh(true);
    ASSERT_EQ(&Control<CKvColourSelector>("gain"), selector);  // the rebuild took the controls from its pools
    ASSERT_EQ(&Control<CKvPrinterLightsControl>("offset"), lights);
    EXPECT_EQ(selector->GetToolTip({0, 0}), "");
    EXPECT_EQ(lights->GetToolTip({0, 0}), "");
}

TEST_F(ParameterPanels, GangsMoveTheirMembersWithinTheirLimits) {
    Template("Ganged", R"(<GANG name="g" default="on">
<SLIDER name="a" gang="g" default="0.5">
<SLIDER name="b" gang="g" default="0.95" forcemax="on">
<SLIDER name="c" gang="g" default="0.2" forcemin="on">
<GANG name="abs" mode="absolute">
<SLIDER name="d" gang="abs" default="0.1"><SLIDER name="e" gang="abs" default="0.9">)");
    const struct {
        double to;
        bool control;
        double b, c;
    } cases[] = {
        {0.6, false, 1.0, 0.3},    // b stops at its max; c moves by the same 0.1
        {0.2, false, 0.65, -0.1},  // forcemin alone does not clamp a member
        {0.6, true, 0.95, 0.2},    // Ctrl leaves the members where they are
    };
    for (const auto& [to, control, b, c] : cases) {
        Grading().ClearLayers();
        Show({"Ganged"});
        DragSlider("a", {to}, control);
        EXPECT_DOUBLE_EQ(Value("a"), to);
        EXPECT_NEAR(Shown("b"), b, 1e-12) << to << control;
        EXPECT_NEAR(Shown("c"), c, 1e-12) << to << control;
    }
    // Switching an absolute gang on gives every member the first member's value, as one step.
    const std::int32_t before = Steps();
    host.Deliver(std::make_unique<CKvCheckButtonEvent>(&Panel(), &Control<CKvCheckButton>("abs"), true));
    EXPECT_DOUBLE_EQ(Value("e"), 0.1);
    EXPECT_EQ(Steps(), before + 1);
}

TEST_F(ParameterPanels, TheReloadButtonReadsTheEditedTemplateAgain) {
    Template("Edited", R"(<SLIDER name="a"><BUTTON name="__reload" label="Reload">)");
    Show({"Edited"});
    ASSERT_EQ(Panel().GetControl(CKvString("b")), nullptr);
    Template("Edited", R"(<SLIDER name="b"><BUTTON name="__reload" label="Reload">)");
    host.Deliver(std::make_unique<CKvButtonEvent>(&Panel(), &Control<CKvButton>("__reload"), EButtonEventKind::Click));
    EXPECT_NE(Panel().GetControl(CKvString("b")), nullptr);
    EXPECT_EQ(Panel().GetControl(CKvString("a")), nullptr);
    // A template that is gone at the reload is reported; the layer keeps its shader and its values.
    (void)Grading().GetLayer(0)->SetNumber(CKvString("b"), 0.3, CKvString("1"));
    Look().Refresh(true);
    std::filesystem::remove(host.folder.File("shaders/Test/Edited.kvtp"));
    host.Deliver(std::make_unique<CKvButtonEvent>(&Panel(), &Control<CKvButton>("__reload"), EButtonEventKind::Click));
    EXPECT_FALSE(Panel().GetTemplateError().IsEmpty());
    EXPECT_EQ(Layer(0).GetShaderId(), "Edited");
    EXPECT_DOUBLE_EQ(Value("b"), 0.3);
}

TEST_F(ParameterPanels, ADropDownItemWithoutValueWritesItsIndex) {
    Template("Choice", R"(<DROPDOWN name="mode" items="A,B,C">)");
    Show({"Choice"});
    auto& list = Control<CKvDropDown>("mode");
    list.SetCurrentIndex(1, false);
    host.Deliver(std::make_unique<CKvDropDownEvent>(&Panel(), EDropDownEventKind::SelectionChanged, &list, 1, 0));
    EXPECT_DOUBLE_EQ(Value("mode"), 1);
    EXPECT_EQ(list.GetCurrentIndex(), 1);
}

TEST_F(ParameterPanels, APageChoiceRebuildsThePageAndIsOneStep) {
    Template("Paged", R"(<TABBAR name="sub" tabs="One,Two" variables="p1,p2">
<IF condition="p2"><SLIDER name="two"></IF><SLIDER name="always">)");
    Show({"Paged"});
    EXPECT_EQ(Panel().GetControl(CKvString("two")), nullptr);
    const std::int32_t before = Steps();
    auto& pages = Control<CKvPageList>("sub");
    pages.SetCurrentPage(1, false);
    host.Deliver(std::make_unique<CKvTabChangedEvent>(&Panel(), &pages, 1, nullptr));
    EXPECT_DOUBLE_EQ(Value("p1"), 0);
    EXPECT_DOUBLE_EQ(Value("p2"), 1);
    EXPECT_NE(Panel().GetControl(CKvString("two")), nullptr);
    EXPECT_EQ(Steps(), before + 1);
    // Undo gives back the first page with its own controls.
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shown("p2"), 0);
    EXPECT_EQ(Control<CKvPageList>("sub").GetCurrentPage(), 0u);
    EXPECT_EQ(Panel().GetControl(CKvString("two")), nullptr);
    CKvUndoManager::Instance().Redo(false);
    EXPECT_EQ(Control<CKvPageList>("sub").GetCurrentPage(), 1u);
    EXPECT_NE(Panel().GetControl(CKvString("two")), nullptr);
}

TEST_F(ParameterPanels, ThePrimarysPageBarNamesTheRangeForTheControlSurfaces) {
    Template("Primary", R"(<TABBAR name="pages" tabs="Overall,Shadows" variables="o,s"><SLIDER name="x">)");
    Show({"Primary"});
    ASSERT_NE(Panel().GetPagesTabBar(), nullptr);
    EXPECT_EQ(frame->GetRangeLabel(), "Overall");
    // The bar sits centred above the parameters, in the look panel's top row, and takes no room in the page.
    const CKvRect bar = Panel().GetPagesTabBar()->GetRect();
    EXPECT_EQ(bar.bottom, 29);
    EXPECT_LT(bar.bottom, Panel().GetRect().top);
    EXPECT_EQ((bar.left + bar.right) / 2, (Panel().GetRect().left + Panel().GetRect().right) / 2);
    Panel().SelectPrimaryRange(1);
    host.Dispatch();
    EXPECT_EQ(frame->GetRangeLabel(), "Shadows");
    EXPECT_DOUBLE_EQ(Value("s"), 1);
}

TEST_F(ParameterPanels, APageBarSharesTheTopRowWhereItFitsAndHalfA720RowWindowShowsTheWheelsWithTheirNames) {
    Template("Pages", R"(<TABBAR name="pages" tabs="A,B,C,D" variables="a,b,c,d">
<COLORWHEEL name="lift" label="Lift" default="0, 0, 0" min="-1, -1, -1" max="1, 1, 1">)");
    host.view = {0, 0, 1280, 720};
    frame->SetGeometry({0, 360, 1280, 720}, true);  // raised as far as it goes
    Show({"Pages"});
    ASSERT_NE(Panel().GetPagesTabBar(), nullptr);
    const CKvRect bar = Panel().GetPagesTabBar()->GetRect();
    EXPECT_EQ(bar.top, 8);  // beside the frame's colour selector mode buttons
    EXPECT_EQ(bar.bottom, 29);
    EXPECT_GT(bar.left, CKvLookPanel::kModeButtonsRight);
    // The wheel and its name under it lie within the controls' area, which the looks browser follows.
    const CKvWindow* wheel = Panel().GetControl(CKvString("lift"));
    ASSERT_NE(wheel, nullptr);
    EXPECT_LE(wheel->GetRect().bottom, Panel().Height());
    EXPECT_LT(Panel().GetRect().bottom, Look().GetLooksBrowser().GetRect().top);

    // Too narrow for the bar between the buttons and the right edge: it takes a row of its own over the controls.
    frame->SetGeometry({0, 360, 900, 720}, true);
    const CKvRect own = Panel().GetPagesTabBar()->GetRect();
    EXPECT_GT(own.top, 29);
    EXPECT_EQ(own.bottom, Panel().GetRect().top - 9);
}

// A look without layers shows a neutral Primary that is no part of it: showing it, following the playhead over
// keyframes without layers and undoing leave the saved look as it was and take no step. The first change made to
// the shown Primary, by any road, is one step that gives the look the layer with that change; its undo gives back
// the look without layers, shown with a Primary again, and its redo the change.
TEST_F(ParameterPanels, TheShownPrimaryOfALookWithoutLayersJoinsTheLookOnlyWithAChangeInOneStep) {
    Template("Primary", R"(<SLIDER name="gain.r" default="1" min="0" max="4">
<HWVALUE name="lift" id="7" min="-1" max="1" default="0">)");
    CKvKeyframedGrading& look = clip.GetKeyframedGrading();
    look.SetFrame(50);
    look.ToggleKeyframe();  // a second keyframe without layers from frame 50
    look.SetFrame(0);
    const auto saved = [&] {
        CKvString out;
        look.WriteXml(out, 0);
        return std::string(out.GetText());
    };
    const std::string empty = saved();
    Panel().SetClock([] { return std::int64_t{0}; });  // one instant: after the first, no knob turn is due a step
    const auto looksAway = [&] {
        frame->ShowEditor(EKvGradingTab::Timeline);
        frame->ShowEditor(EKvGradingTab::Look);
        Look().FollowPlayhead(60);
        Look().FollowPlayhead(10);
    };
    Show({});
    looksAway();
    ASSERT_EQ(saved(), empty);
    ASSERT_EQ(Steps(), 0);
    ASSERT_EQ(Look().GetShownGrading()->FindLayer(0)->GetShaderId(), "Primary");
    const auto opacity = [&](ESliderEventKind kind, double value) {
        CKvSliderEvent event(&Look(), &Look().GetOpacitySlider(), kind, false, value);
        (void)Look().OnEvent(event);
    };
    const struct {
        const char* road;
        std::function<void()> change;
        std::function<bool(const CKvGrading&)> holds;  // null: the look stays without layers
    } roads[] = {
        {"slider", [&] { DragSlider("gain.r", {2.5}); },
         [](const CKvGrading& g) { return g.FindLayer(0)->Find(CKvString("gain.r"))->GetDouble(0) == 2.5; }},
        {"knob", [&] { Panel().OnHardwareKnob(7, 0.25); },
         [](const CKvGrading& g) { return g.FindLayer(0)->Find(CKvString("lift"))->GetDouble(0) == 0.5; }},
        {"knob within its pause", [&] { Panel().OnHardwareKnob(7, -0.25); },
         [](const CKvGrading& g) { return g.FindLayer(0)->Find(CKvString("lift"))->GetDouble(0) == -0.5; }},
        {"mask key", [&] { Look().SetVectorMask(1); },
         [](const CKvGrading& g) { return g.FindLayer(0)->GetData().vectorMask == 1; }},
        {"opacity drag",
         [&] {
             opacity(ESliderEventKind::Begin, 1);
             opacity(ESliderEventKind::Change, 0.5);
             opacity(ESliderEventKind::End, 0.5);
         },
         [](const CKvGrading& g) { return g.FindLayer(0)->GetData().opacity == 0.5f; }},
        {"visibility", [&] { Look().ToggleLayerVisible(0); },
         [](const CKvGrading& g) { return !g.FindLayer(0)->GetData().visible; }},
        {"add Secondary", [&] { Look().AddLookLayer(CKvString("Secondary")); },
         [](const CKvGrading& g) { return g.GetLayerCount() == 2 && g.FindLayer(1)->GetShaderId() == "Secondary"; }},
        {"reset", [&] { Look().ResetCurrentLayer(); }, nullptr},
    };
    for (const auto& [road, change, holds] : roads) {
        change();
        EXPECT_EQ(Steps(), 1) << road;
        const std::string after = saved();
        if (holds) {
            ASSERT_GT(Grading().GetLayerCount(), 0u) << road;
            EXPECT_EQ(Layer(0).GetShaderId(), "Primary") << road;
            EXPECT_TRUE(holds(Grading())) << road;
            EXPECT_EQ(Panel().GetGrading(), &Grading()) << road << ": the controls write into the look";
        } else {
            EXPECT_EQ(after, empty) << road;
        }
        CKvUndoManager::Instance().Undo(false);
        EXPECT_EQ(saved(), empty) << road;
        EXPECT_TRUE(Look().IsOffered(Panel().GetGrading())) << road;
        looksAway();
        EXPECT_EQ(saved(), empty) << road << ": looking again wrote into the look";
        CKvUndoManager::Instance().Redo(false);
        EXPECT_EQ(saved(), after) << road;
        CKvUndoManager::Instance().Undo(false);
        CKvUndoManager::Instance().Disable();  // a fresh history for the next road
        CKvUndoManager::Instance().Enable(CKvString("start"));
    }
}

TEST_F(ParameterPanels, ShowingPrinterLightsOrUndoingNeverConvertsTheirUnit) {
    // Stored in points of the stop unit: a refresh that took them for log offsets and converted them would
    // rewrite the layer, record a step and lose the redo.
    Template("Lights", R"(<PRINTERLIGHTS name="lights" log="logMode"><EXTERN name="logMode" default="0">
<SLIDER name="other" default="0">)");
    Show({"Lights"});
    (void)Grading().GetLayer(0)->SetNumber(CKvString("lights.r"), 1.5, CKvString("0"));
    Look().Refresh(true);
    host.Dispatch();
    EXPECT_DOUBLE_EQ(Value("lights.r"), 1.5);
    DragSlider("other", {0.3});
    CKvUndoManager::Instance().Undo(false);
    host.Dispatch();
    EXPECT_TRUE(CKvUndoManager::Instance().CanRedo());
    EXPECT_DOUBLE_EQ(Value("lights.r"), 1.5);
    EXPECT_FALSE(Control<CKvPrinterLightsControl>("lights").IsLogMode());
}

TEST_F(ParameterPanels, TheBypassHidesTheLayerFromThePictureWithoutTouchingItsValues) {
    Template("One", R"(<SLIDER name="gain.r" default="0">)");
    Show({"One", "One"});
    DragSlider("gain.r", {0.7});
    const std::int32_t before = Steps();
    Look().SetGradingEnabled(false);
    // Held: the picture leaves the layer out, and what a save or an autosave writes is the real grade.
    EXPECT_DOUBLE_EQ(Value("gain.r", 1), 0.7);
    EXPECT_FALSE(Layer(1).GetData().enabled);
    EXPECT_TRUE(Layer(1).IsNeutral());
    CKvString xml;
    Grading().WriteXml(xml, 0);
    EXPECT_NE(std::string(xml.GetText()).find("<gain.X>\"0.7\"</gain.X>"), std::string::npos) << xml.GetText();
    EXPECT_EQ(Steps(), before);
    // Another layer chosen while held: the bypass follows the current layer.
    Look().SelectLayer(0);
    EXPECT_TRUE(Layer(1).GetData().enabled);
    EXPECT_FALSE(Layer(0).GetData().enabled);
    Look().SetGradingEnabled(true);
    EXPECT_TRUE(Layer(0).GetData().enabled);
    EXPECT_DOUBLE_EQ(Value("gain.r", 1), 0.7);
    EXPECT_EQ(Steps(), before);
}

TEST_F(ParameterPanels, GrayOutIsOnlyInTheLayerBeingShownAndNeverInAFile) {
    Template("Keyed",
             R"(<EXTERN name="GrayOut" default="0"><EXTERN name="NeutralGray" default="30"><SLIDER name="x">)");
    Template("Plain", R"(<SLIDER name="x">)");
    Show({"Keyed", "Plain", "Keyed"});
    Look().SetGrayOutMode(2);
    EXPECT_DOUBLE_EQ(Value("GrayOut", 2), 2);
    CKvString xml;
    Grading().WriteXml(xml, 0);
    EXPECT_NE(std::string(xml.GetText()).find("<GrayOut>\"0\"</GrayOut>"), std::string::npos) << xml.GetText();
    EXPECT_EQ(std::string(xml.GetText()).find("<GrayOut>\"2\"</GrayOut>"), std::string::npos);
    // A layer without gray-out takes no mode and records nothing; the next one with it shows the same mode.
    Look().SelectLayer(1);
    EXPECT_DOUBLE_EQ(Value("GrayOut", 2), 0);
    const std::int32_t before = Steps();
    Look().SetGrayOutMode(3);
    EXPECT_EQ(Steps(), before);
    Look().SelectLayer(0);
    EXPECT_DOUBLE_EQ(Value("GrayOut", 0), 2);
    // Leaving the tab leaves no gray-out anywhere.
    frame->ShowEditor(EKvGradingTab::Timeline);
    EXPECT_DOUBLE_EQ(Value("GrayOut", 0), 0);
    frame->ShowEditor(EKvGradingTab::Look);
    EXPECT_DOUBLE_EQ(Value("GrayOut", 0), 2);

    const struct {
        void (CKvLookPanel::*action)();
        std::int32_t from, to;
    } steps[] = {{&CKvLookPanel::ToggleGrayOut, 2, 0},
                 {&CKvLookPanel::ToggleGrayOut, 0, 2},
                 {&CKvLookPanel::CycleGrayOutMode, 2, 3},
                 {&CKvLookPanel::CycleGrayOutMode, 3, 1},
                 {&CKvLookPanel::CycleGrayOutMode, 1, 2}};
    for (const auto& [action, from, to] : steps) {
        EXPECT_EQ(Panel().GetGrayOutMode(), from);
        (Look().*action)();
        EXPECT_EQ(Panel().GetGrayOutMode(), to);
        EXPECT_DOUBLE_EQ(Value("GrayOut", 0), to);
    }
}

// A step keeps the ways of looking at its look that were on when it was taken (gray-out, solo); undone after the
// colourist moved to another clip, they must not come back into a look that nobody is looking at that way.
TEST_F(ParameterPanels, AnUndoOnALookNoLongerShownPutsItBackWhole) {
    Template("Keyed",
             R"(<EXTERN name="GrayOut" default="0"><EXTERN name="NeutralGray" default="30"><SLIDER name="x">)");
    Show({"Keyed", "Keyed"});
    Look().SetGrayOutMode(2);
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::Solo);
    ASSERT_FALSE(Layer(0).GetData().enabled);
    DragSlider("x", {0.3});
    CKvGradingClip other{0, 100, nullptr, nullptr};
    frame->SetClip(timeline, other);
    const auto expectWhole = [&](double x, const char* when) {
        EXPECT_DOUBLE_EQ(Value("x", 1), x) << when;
        EXPECT_DOUBLE_EQ(Value("GrayOut", 1), 0) << when;
        EXPECT_TRUE(Layer(0).GetData().enabled && Layer(1).GetData().enabled) << when;
    };
    expectWhole(0.3, "left");
    CKvUndoManager::Instance().Undo(false);
    expectWhole(-999, "undone");
    CKvUndoManager::Instance().Redo(false);
    expectWhole(0.3, "redone");
    // Back on the clip, the look shows as the colourist left it.
    frame->SetClip(timeline, clip);
    EXPECT_DOUBLE_EQ(Value("GrayOut", 1), 2);
    EXPECT_FALSE(Layer(0).GetData().enabled);
}

TEST_F(ParameterPanels, KnobsMoveByTheirSpanAndPauseBeforeANewStep) {
    Template("Knobs", R"(<HWVALUE name="level" id="7" min="-2" max="2" default="0" forcemax="on">
<HWCOLOR name="tint" id="9" default="0.5, 0.5, 0.5"><HWCOLOR name="flat" id="11" min="1, 0, 0" max="1, 1, 1">)");
    Show({"Knobs"});
    static std::int64_t now = 0;
    Panel().SetClock([] { return now; });
    const std::int32_t before = Steps();
    now = 1'000'000'000;
    Panel().OnHardwareKnob(7, 0.25);  // a quarter of the span of 4
    now += 300'000'000;
    Panel().OnHardwareKnob(7, 0.25);
    EXPECT_DOUBLE_EQ(Value("level"), 2);
    EXPECT_EQ(Steps(), before + 1);
    now += 600'000'000;
    Panel().OnHardwareKnob(7, 0.5);  // forcemax stops it at 2
    EXPECT_DOUBLE_EQ(Value("level"), 2);
    EXPECT_EQ(Steps(), before + 2);
    Panel().OnHardwareKnob(8, 0.5);  // no binding carries it
    EXPECT_EQ(Steps(), before + 2);

    // A grey of lightness 0.3 made redder keeps lightness when its hue and saturation are reset.
    Panel().OnHardwareRgb(9, -0.2, -0.2, -0.2);
    Panel().OnHardwareBall(9, 0, 0.3, 0);
    Panel().ResetHardwareColor(9);
    EXPECT_NEAR(Value("tint.r"), 0.3, 1e-9);
    EXPECT_NEAR(Value("tint.b"), 0.3, 1e-9);
    Panel().ResetHardwareRing(9);
    EXPECT_NEAR(Value("tint.g"), 0.5, 1e-9);

    // A red channel whose range has no width keeps its one value: no division by zero reaches the grade.
    Panel().OnHardwareBall(11, 0.2, 0.1, 0.05);
    Panel().ResetHardwareColor(11);
    for (const char* name : {"flat.r", "flat.g", "flat.b"}) EXPECT_FALSE(std::isnan(Value(name))) << name;
    EXPECT_DOUBLE_EQ(Value("flat.r"), 1);
}

TEST_F(ParameterPanels, AKnobTurnedOnAnotherLayerWithinItsPauseIsAStepOfItsOwn) {
    Template("Knob", R"(<HWVALUE name="level" id="7" min="-2" max="2" default="0">)");
    Show({"Knob", "Knob"});
    Panel().SetClock([] { return std::int64_t{1'000'000'000}; });  // one instant: every turn within the pause
    const std::int32_t before = Steps();
    Panel().OnHardwareKnob(7, 0.25);
    Look().SelectLayer(0);
    Panel().OnHardwareKnob(7, 0.25);
    EXPECT_DOUBLE_EQ(Value("level", 0), 1);
    EXPECT_DOUBLE_EQ(Value("level", 1), 1);
    EXPECT_EQ(Steps(), before + 2);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shown("level", 0), 0);
    EXPECT_DOUBLE_EQ(Value("level", 1), 1) << "the undo takes back the turn on the layer shown last alone";
}

// A ball pushed on at the wheel's edge moves nothing, and the wheel then reports nothing: the colourist's next
// gesture on the selector is still a step of its own.
TEST_F(ParameterPanels, ABallPushThatMovesNothingLeavesTheNextSelectorGestureItsStep) {
    CKvShaderLibrary shipped(CKvString(TINTARA_STAGE_DIR "/shaders"));
    Panel().SetShaderLibrary(&shipped);
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    Grading().SetSelectedLayer(Grading().AddLayer(std::move(layer)));
    frame->SetClip(timeline, clip);
    frame->ShowEditor(EKvGradingTab::Look);
    for (int push = 0; push < 2; ++push) {
        Panel().OnHardwareBall(1, 5, 0, 0);
        host.Dispatch();
    }
    const std::int32_t before = Steps();
    auto& offset = Control<CKvColourSelector>("offset");
    host.Deliver(std::make_unique<CKvColourEvent>(&Panel(), &offset, EColourEditKind::Begin, 0, 0, 0, 1));
    host.Deliver(std::make_unique<CKvColourEvent>(&Panel(), &offset, EColourEditKind::Change, 0.1, 0.2, 0.3, 1));
    EXPECT_NEAR(Value("offset.g"), 0.2, 1e-12);
    EXPECT_EQ(Steps(), before + 1);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_NE(Value("offset.g"), 0.2);
}

TEST(TrackballMove, TurnsAndPushesTheColourPoint) {
    const struct {
        bool redUp;
        double dx, dy, dring;
        double hue, lightness, saturation;
    } cases[] = {
        {false, 0, 0.5, 0, 45, 0.5, 0.7071067811865476}, {true, 0, 0.5, 0, 0, 0.5, 1}, {false, 0.5, 0, 0.1, 0, 0.6, 1}};
    CKvUIPreferences& preferences = CKvUIPreferences::Instance();
    const bool was = preferences.GetColorWheelRedPointsUp();
    for (const auto& c : cases) {
        preferences.SetColorWheelRedPointsUp(c.redUp);
        double hue = 0, lightness = 0.5, saturation = 0.5;
        CKvShaderParameterPanel::TrackballMove(hue, lightness, saturation, c.dx, c.dy, c.dring);
        EXPECT_NEAR(hue, c.hue, 1e-9) << c.redUp << c.dx;
        EXPECT_NEAR(lightness, c.lightness, 1e-12);
        EXPECT_NEAR(saturation, c.saturation, 1e-12);
    }
    preferences.SetColorWheelRedPointsUp(was);
}

TEST_F(ParameterPanels, TheSecondaryRangeActionsActOnlyOnTheSecondary) {
    Template("Secondary", R"(<RANGECONTROL enable="enableHLS" name="middleHLS" range="rangeHLS"
tolerance="toleranceHLS" invert="invert">)");
    Template("Other", R"(<SLIDER name="middleHLS.x" default="100" max="360">)");
    Show({"Other", "Secondary"});
    Panel().AdjustSecondaryHls("middle", 'x', 0.1);
    EXPECT_DOUBLE_EQ(Value("middleHLS.x", 1), 216);
    Panel().AdjustSecondaryHls("middle", 'x', 1);
    EXPECT_DOUBLE_EQ(Value("middleHLS.x", 1), 360);
    const double first = Shown("enableHLS.x", 1);
    Panel().ToggleSecondaryHls('x');
    EXPECT_DOUBLE_EQ(Value("enableHLS.x", 1), first > 0.5 ? 0 : 1);
    Panel().ToggleSecondaryHls('x');
    EXPECT_DOUBLE_EQ(Value("enableHLS.x", 1), first);
    Panel().ResetSecondaryHls();
    EXPECT_DOUBLE_EQ(Value("middleHLS.x", 1), 180);
    Look().SelectLayer(0);
    Panel().AdjustSecondaryHls("middle", 'x', 0.1);
    EXPECT_DOUBLE_EQ(Shown("middleHLS.x", 0), 100);
}

// The layer holds the range's hues in degrees, as its program reads them; the control hands them over so.
TEST_F(ParameterPanels, AnHlsRangeEditWritesItsHuesInDegreesAndShowsThemAgainWhenTheLayerIsShownAgain) {
    Template("Secondary", R"(<RANGECONTROL enable="enableHLS" name="middleHLS" range="rangeHLS"
tolerance="toleranceHLS" invert="invert">)");
    Template("Other", R"(<SLIDER name="gain.r" default="0">)");
    Show({"Other", "Secondary"});
    auto& range = Control<CKvHlsRangeControl>("middleHLS");
    range.SetCentres(200, 0.5, 0.5, true);
    range.SetRanges(30, 0.25, 0.5, true);
    range.SetTolerances(15, 0.1, 0.1, true);
    host.Dispatch();
    EXPECT_DOUBLE_EQ(Value("middleHLS.x", 1), 200);
    EXPECT_DOUBLE_EQ(Value("rangeHLS.x", 1), 30);
    EXPECT_DOUBLE_EQ(Value("rangeHLS.y", 1), 0.25);
    EXPECT_DOUBLE_EQ(Value("toleranceHLS.x", 1), 15);
    Look().SelectLayer(0);
    Look().SelectLayer(1);
    double hue = 0, lightness = 0, saturation = 0;
    Control<CKvHlsRangeControl>("middleHLS").GetCentres(hue, lightness, saturation);
    EXPECT_NEAR(hue, 200, 1e-9);
    Control<CKvHlsRangeControl>("middleHLS").GetRanges(hue, lightness, saturation);
    EXPECT_NEAR(hue, 30, 1e-9);
}

// The wheel's eyedropper reads the shown picture: the range it gathers reaches the layer when the edit ends.
TEST_F(ParameterPanels, ARangeWheelEditReachesTheLayerAtItsEndInOneStep) {
    Template("Wheel", R"(<RANGEWHEEL name="centre" range="width" tolerance="soft">)");
    Show({"Wheel"});
    auto& wheel = Control<CKvRangeWheel>("centre");
    const std::int32_t before = Steps();
    wheel.OnEditBegin();
    wheel.ExtendToHls(120, 0.4, 0.6);
    wheel.ExtendToHls(140, 0.5, 0.6);
    host.Dispatch();
    EXPECT_DOUBLE_EQ(Shown("centre.x"), 0);  // mid-edit the picture still shows the range of the press
    wheel.OnEditEnd();
    host.Dispatch();
    EXPECT_EQ(Steps(), before + 1);
    // By hand: the first colour gives a range of 0.0036 degrees and 1e-5; the second stretches it to reach 140
    // and 0.5 while keeping the old lower edges.
    const struct {
        const char* name;
        double value;
    } written[] = {{"centre.x", 129.9982}, {"width.x", 10.0018}, {"centre.y", 0.449995},
                   {"width.y", 0.050005},  {"centre.z", 0.6},    {"width.z", 1e-5}};
    for (const auto& [name, value] : written) EXPECT_NEAR(Value(name), value, 1e-9) << name;
    // The undo gives back the empty range, and the next sample starts it afresh as the first one did.
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shown("centre.x"), 0);
    EXPECT_DOUBLE_EQ(Shown("width.x"), 0);
    EXPECT_FALSE(wheel.IsInitialised());
    wheel.OnEditBegin();
    wheel.ExtendToHls(140, 0.5, 0.6);
    wheel.OnEditEnd();
    host.Dispatch();
    EXPECT_NEAR(Value("centre.x"), 140, 1e-9);
    EXPECT_NEAR(Value("width.x"), 0.0036, 1e-9);
    EXPECT_NEAR(Value("width.y"), 1e-5, 1e-9);
}

TEST_F(ParameterPanels, LookKeyframesAreRecordedToggledAndCleared) {
    Template("One", R"(<SLIDER name="gain.r" default="0">)");
    Show({"One"});
    CKvKeyframedGrading& look = clip.GetKeyframedGrading();
    look.SetFrame(10);
    Look().RecordLookKeyframe();
    EXPECT_EQ(look.GetKeyframes().GetCount(), 2u);
    Look().RecordLookKeyframe();
    EXPECT_EQ(look.GetKeyframes().GetCount(), 2u);
    EXPECT_EQ(CKvUndoManager::Instance().GetPendingDescription(), "Toggle look keyframe interpolation");
    look.SetFrame(20);
    const std::int32_t before = Steps();
    Look().DeleteLookKeyframe();  // no keyframe here: one step, no change
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(look.GetKeyframes().GetCount(), 2u);
    Look().DeleteLookAnimation();
    ASSERT_EQ(look.GetKeyframes().GetCount(), 1u);
    ASSERT_EQ(Grading().GetLayerCount(), 1u);
    EXPECT_EQ(Layer(0).GetShaderId(), "Primary");
    // An undo puts the keyframes back: the controls follow the grading in effect, not the one that went.
    EXPECT_EQ(Panel().GetGrading(), &Grading());
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(look.GetKeyframes().GetCount(), 2u);
    EXPECT_EQ(Panel().GetGrading(), look.GetCurrentGrading());
}

TEST_F(ParameterPanels, SceneCutKeyframesFallOnTheFramesTheShotShows) {
    // Cuts at reel indexes 30, 60 and 70 of a movie; the shot shows 20 to 69, forwards or backwards.
    auto asset = MakeRef<CKvAsset>(CKvString("/media/cuts.mov"), EAssetKind::VideoFile);
    asset->SetLength(100);
    ASSERT_TRUE(asset->LoadSceneChanges());
    for (std::int32_t cut : {30, 60, 70}) asset->SetCut(cut, true);
    const auto reel = MakeRef<CKvTimelineReel>(CKvString("/media/cuts.mov"), asset);
    const struct {
        std::int32_t in, out;
        std::vector<double> keyframes;
    } cases[] = {{20, 70, {0, 10, 40}},  // the cut at the out point lies past the shot's last frame
                 {69, 19, {0, 9, 39}}};  // reversed: index 60 shows at clip frame 9
    for (const auto& [in, out, keyframes] : cases) {
        CKvShotClip shot(0, 24.0, reel, in, out, 50);
        frame->SetClip(timeline, shot);
        frame->ShowEditor(EKvGradingTab::Look);
        Look().KeyframesFromSceneChanges();
        const CKvGradingKeyframes& keys = shot.GetKeyframedGrading().GetKeyframes();
        std::vector<double> times;
        for (std::uint32_t i = 0; i < keys.GetCount(); ++i) times.push_back(keys.GetAt(i)->GetTime());
        EXPECT_EQ(times, keyframes) << in << "-" << out;
        frame->ClearClip(&timeline);
    }
}

TEST_F(ParameterPanels, TheKeyframeButtonsWorkOnTheShownEditor) {
    Template("One", R"(<SLIDER name="gain.r" default="0">)");
    Show({"One"});
    auto* strip = new CKvKeyframeButtons(host.root.get(), *frame);
    strip->SetGeometry({0, 400, 400, 430}, true);
    // The frame keeps the strip in step: the look has keyframes but no automatic mode.
    frame->SetKeyframeButtons(strip);
    EXPECT_TRUE(strip->GetButton(CKvKeyframeButtons::Record).IsEnabled());
    EXPECT_FALSE(strip->GetButton(CKvKeyframeButtons::Auto).IsEnabled());
    EXPECT_EQ(strip->GetButton(CKvKeyframeButtons::Next).GetRect().left, 278);
    const struct {
        bool enabled, autoAllowed;
        bool autoButton, others;
    } states[] = {{true, true, true, true}, {true, false, false, true}, {false, true, false, false}};
    for (const auto& state : states) {
        strip->SetButtonsEnabled(state.enabled, state.autoAllowed);
        EXPECT_EQ(strip->GetButton(CKvKeyframeButtons::Auto).IsEnabled(), state.autoButton);
        EXPECT_EQ(strip->GetButton(CKvKeyframeButtons::Delete).IsEnabled(), state.others);
    }
    strip->SetAutoChecked(true);
    EXPECT_FALSE(frame->IsAutoKeyframe());  // setting the toggle does not call the frame back
    clip.GetKeyframedGrading().SetFrame(10);
    CKvButtonEvent right(strip, &strip->GetButton(CKvKeyframeButtons::Record), EButtonEventKind::RightClick);
    EXPECT_FALSE(strip->OnEvent(right));
    EXPECT_EQ(clip.GetKeyframedGrading().GetKeyframes().GetCount(), 1u);
    CKvButtonEvent click(strip, &strip->GetButton(CKvKeyframeButtons::Record), EButtonEventKind::Click);
    EXPECT_TRUE(strip->OnEvent(click));
    EXPECT_EQ(clip.GetKeyframedGrading().GetKeyframes().GetCount(), 2u);
    CKvButtonEvent all(strip, &strip->GetButton(CKvKeyframeButtons::DeleteAll), EButtonEventKind::Click);
    EXPECT_TRUE(strip->OnEvent(all));
    EXPECT_EQ(clip.GetKeyframedGrading().GetKeyframes().GetCount(), 1u);
    // Whichever goes first, the other lets go of it.
    delete strip;
    frame->UpdateEditorTabs();
}

}  // namespace

TEST_F(ParameterPanels, TheLookTabComesUpTallEnoughForTheLayersControlsWithinHalfTheWindow) {
    Template("Short", R"(<SLIDER name="a" label="A"><br><SLIDER name="b" label="B">)");
    std::string rows;
    for (int i = 0; i < 30; ++i) rows += "<SLIDER name=\"s" + std::to_string(i) + "\" label=\"S\"><br>";
    Template("Long", rows);
    // At the least height, on the host's 1080 rows: the controls had a strip of 51 rows above the looks browser.
    frame->SetGeometry({0, 1080 - 295, 1400, 1080}, true);
    const auto shownWhole = [&] {
        const CKvRect area = Panel().GetRect();
        return Panel().GetContentSize({0, 0, area.Width(), area.Height()}).height <= area.Height();
    };
    Show({"Short"});
    EXPECT_EQ(frame->GetRect().bottom, 1080);
    EXPECT_GT(frame->Height(), 295);
    EXPECT_LT(frame->Height(), 540);
    EXPECT_TRUE(shownWhole());
    const std::int32_t shortHeight = frame->Height();

    // A page longer than half the window: half wins, and the controls scroll.
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Long"));
    Grading().SetSelectedLayer(Grading().AddLayer(std::move(layer)));
    frame->ShowEditor(EKvGradingTab::Timeline);
    frame->ShowEditor(EKvGradingTab::Look);
    EXPECT_EQ(frame->GetRect(), (CKvRect{0, 540, 1400, 1080}));
    EXPECT_FALSE(shownWhole());

    // Lowered by the colourist, the panel stays so while the Look tab shows; it grows again when the panel comes
    // up on it, and a shorter page never lowers it.
    frame->SetGeometry({0, 1080 - 350, 1400, 1080}, true);
    Look().SelectLayer(0);
    host.Dispatch();
    EXPECT_EQ(frame->Height(), 350);
    frame->SetVisible(false);
    frame->SetVisible(true);
    EXPECT_EQ(frame->Height(), std::max(350, shortHeight));
    Look().SelectLayer(1);
    frame->SetVisible(false);
    frame->SetVisible(true);
    EXPECT_EQ(frame->Height(), 540);
}
