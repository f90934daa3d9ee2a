#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ColourControlsHost.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/ModelListeners.h"
#include "grading/ShaderLibrary.h"
#include "media/assets/Asset.h"
#include "media/assets/TimelineReel.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/KeyframeButtons.h"
#include "panels/grading/LookLayerList.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/Event.h"
#include "ui/menus/PopupMenu.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/TabBar.h"

namespace {

/// A grading clip with the given layers (bottom first), shown in a grading panel under a test host.
class LookPanels : public ::testing::Test {
protected:
    LookPanels() {
        CKvUndoManager::Instance().Enable(CKvString("start"));
        frame->SetGeometry({0, 0, 1200, 320}, true);
    }
    ~LookPanels() override { CKvUndoManager::Instance().Disable(); }

    CKvLookPanel& Look() { return frame->GetLookPanel(); }
    CKvGrading& Grading() { return *clip.GetKeyframedGrading().GetCurrentGrading(); }
    void Show(const std::vector<const char*>& shaders) {
        for (const char* shader : shaders) {
            auto layer = std::make_unique<CKvGradingLayer>();
            layer->SetShaderId(CKvString(shader));
            (void)Grading().AddLayer(std::move(layer));
        }
        frame->SetClip(timeline, clip);
        frame->ShowEditor(EKvGradingTab::Look);
    }
    /// The layers of the look, or those the panel shows.
    std::vector<std::string> Shaders(bool shown = false) {
        const CKvGrading& grading = shown ? *Look().GetShownGrading() : Grading();
        std::vector<std::string> names;
        for (std::uint32_t i = 0; i < grading.GetLayerCount(); ++i)
            names.emplace_back(grading.FindLayer(i)->GetShaderId().GetText());
        return names;
    }
    std::vector<bool> Enabled() {
        std::vector<bool> flags;
        for (std::uint32_t i = 0; i < Grading().GetLayerCount(); ++i)
            flags.push_back(Grading().FindLayer(i)->GetData().enabled);
        return flags;
    }

    PixelHost host;
    CKvGradingPanelFrame* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 1200, 320});
    CKvTimeline timeline{24.0};
    CKvGradingClip clip{0, 100, nullptr, nullptr};
};

TEST(GradingPanelFrame, TheStereoSlidersShowTheirValuesOnTheViewersHud) {
    struct RecordingHud final : IKvValueHud {
        void SetEntry(const CKvString& title, const CKvString& text) override {
            entries.emplace_back(std::string(title.GetText()) + "=" + text.GetText());
        }
        std::vector<std::string> entries;
    } hud;
    PixelHost host;
    auto* frame = new CKvGradingPanelFrame(host.root.get(), {0, 0, 1200, 320}, &hud);
    std::vector<CKvSlider*> sliders;
    const std::function<void(CKvWindow&)> gather = [&](CKvWindow& window) {
        if (auto* slider = dynamic_cast<CKvSlider*>(&window)) sliders.push_back(slider);
        for (CKvWindow* child : window.GetChildren().GetChildren()) gather(*child);
    };
    gather(*frame);
    for (CKvSlider* slider : sliders) slider->SetValue(0.5, false, true);
    EXPECT_NE(std::find(hud.entries.begin(), hud.entries.end(), "Parallax=0.50%"), hud.entries.end());
    delete frame;
}

TEST_F(LookPanels, TabsFollowTheClipAndOnlyBuiltEditorsAreEnabled) {
    CKvTabBar& tabs = frame->GetTabBar();
    ASSERT_EQ(tabs.GetTabCount(), 8u);
    EXPECT_EQ(tabs.GetTabTitle(7), "Pan & Scan");
    const auto enabled = [&] {
        std::string flags;
        for (std::uint32_t i = 0; i < tabs.GetTabCount(); ++i) flags += tabs.IsTabEnabled(i) ? '1' : '0';
        return flags;
    };
    EXPECT_EQ(enabled(), "10000000");
    Show({"Primary"});
    // A grading clip carries a mask too: the Mask tab is usable beside the Look tab.
    EXPECT_EQ(enabled(), "10110000");
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Look);
    // An ungraded Primary is neutral: the Look title keeps its colour.
    EXPECT_EQ(tabs.GetTabTextColour(2), 0u);
    (void)Grading().GetLayer(0)->SetNumber(CKvString("Gain.r"), 2.0, CKvString("1"));
    frame->UpdateEditorTabs();
    EXPECT_EQ(tabs.GetTabTextColour(2), CKvGradingPanelFrame::kEditedTabColour);
    // Without a clip the Look tab goes and the Timeline tab shows.
    frame->ClearClip(&timeline);
    EXPECT_EQ(enabled(), "10000000");
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Timeline);
    EXPECT_FALSE(Look().IsVisible());
    frame->ShowEditorAt(3);  // disabled: ignored
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Timeline);
}

TEST_F(LookPanels, AnEditThatLeavesTheTabsAsTheyWereRepaintsNeitherTheFrameNorItsTabBar) {
    // Every step of a wheel drag restates the tabs: a repaint of the frame would draw the whole panel again.
    CKvTabBar& tabs = frame->GetTabBar();
    Show({"Primary"});
    CKvGradingLayer& layer = *Grading().GetLayer(0);
    const auto edit = [&](double gain) {
        (void)layer.SetNumber(CKvString("Gain.r"), gain, CKvString("1"));
        frame->Render(true);
        ASSERT_FALSE(frame->IsInvalid());
        ASSERT_FALSE(tabs.IsInvalid());
        frame->UpdateEditorTabs();
    };
    edit(2.0);  // the Look title takes its colour
    EXPECT_TRUE(tabs.IsInvalid());
    edit(2.5);
    EXPECT_FALSE(tabs.IsInvalid());
    EXPECT_FALSE(frame->IsInvalid());
    edit(1.0);  // neutral again: the title loses its colour
    EXPECT_TRUE(tabs.IsInvalid());
    EXPECT_EQ(tabs.GetTabTextColour(2), 0u);
}

TEST_F(LookPanels, AddingALayerIsOneUndoStepAndTheNewLayerIsCurrent) {
    // A look without layers shows a Primary to grade with, which the look takes only with a change.
    Show({});
    EXPECT_EQ(Shaders(), std::vector<std::string>{});
    EXPECT_EQ(Shaders(true), (std::vector<std::string>{"Primary"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
    Look().AddLookLayer(CKvString());
    EXPECT_FALSE(CKvUndoManager::Instance().CanUndo());
    Look().AddLookLayer(CKvString("Secondary"));
    // The shader menu's choice adds a layer of the template it names.
    CKvMenuSelectEvent chosen(&Look(), EMenuSelectKind::ItemChosen, &Look().GetShaderMenu(), 0, CKvString("Blur"),
                              nullptr);
    EXPECT_TRUE(Look().OnEvent(chosen));
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"Primary", "Secondary", "Blur"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 2);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"Primary", "Secondary"}));
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Shaders(), std::vector<std::string>{});
    EXPECT_EQ(Shaders(true), (std::vector<std::string>{"Primary"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
}

TEST_F(LookPanels, DeletingKeepsTheSelectionInPlaceAndNeverRemovesTheLastLayer) {
    Show({"A", "B", "C"});
    Look().SelectLayer(1);
    Look().DeleteLookLayer();
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 1);  // the former top layer moved into the place
    Look().DeleteLookLayer();
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
    Look().DeleteLookLayer();
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"A"}));
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(LookPanels, TheLookTabIsColouredWhileTheStackIsNotNeutralThroughEditsAndTheirUndo) {
    Show({});
    CKvTabBar& tabs = frame->GetTabBar();
    EXPECT_EQ(tabs.GetTabTextColour(2), 0u);
    Look().AddLookLayer(CKvString("Custom"));  // a template other than Primary and Secondary is never neutral
    EXPECT_EQ(tabs.GetTabTextColour(2), CKvGradingPanelFrame::kEditedTabColour);
    frame->ResetGrading();
    EXPECT_EQ(Shaders(), std::vector<std::string>{});
    EXPECT_EQ(Shaders(true), (std::vector<std::string>{"Primary"}));  // a fresh, neutral Primary
    EXPECT_EQ(tabs.GetTabTextColour(2), 0u);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"Primary", "Custom"}));
    EXPECT_EQ(tabs.GetTabTextColour(2), CKvGradingPanelFrame::kEditedTabColour);
}

TEST_F(LookPanels, ADuplicateSharesDataUntilTheSourceChanges) {
    Show({"Primary"});
    Look().DuplicateLookLayer();
    ASSERT_EQ(Shaders(), (std::vector<std::string>{"Primary", "Primary"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 1);
    EXPECT_EQ(&Grading().FindLayer(0)->GetData(), &Grading().FindLayer(1)->GetData());
    (void)Grading().GetLayer(1)->SetNumber(CKvString("Gain.r"), 2.0, CKvString("1"));
    const CKvProperty* source = Grading().FindLayer(0)->Find(CKvString("Gain.r"));
    EXPECT_TRUE(source == nullptr || source->GetDouble(0) != 2.0);
}

TEST_F(LookPanels, DropTargetsCountTheRowsAfterTheDraggedLayerLeaves) {
    Show({"A", "B", "C"});  // rows from the top: C, B, A
    CKvLookLayerList& list = Look().GetLayerList();
    constexpr int kRow = CKvLookLayerList::kRowHeight;
    constexpr int kTop = CKvLookLayerList::kTopMargin;
    EXPECT_EQ(list.LayerAtRow(0), 2);
    EXPECT_EQ(list.LayerAtRow(2), 0);
    EXPECT_EQ(list.LayerAtRow(3), -1);
    EXPECT_EQ(list.DropTargetAt(kTop + 3 * kRow + 1), -1);
    EXPECT_EQ(list.DropTargetAt(kTop - 1), -1);

    // Layer 0 dragged onto the upper half of the top row becomes the top layer, and stays current.
    const CKvRect at = list.GetClientScreenRect();
    host.Mouse(EMouseKind::LeftPress, at.left + 60, at.top + kTop + 2 * kRow + 5, &list);
    host.Mouse(EMouseKind::Move, at.left + 60, at.top + kTop + kRow, &list);
    // Over layer 1, the first nine pixels of the row put layer 0 above it, the rest leave it where it is.
    EXPECT_EQ(list.DropTargetAt(kTop + kRow + 9), 1);
    EXPECT_EQ(list.DropTargetAt(kTop + kRow + 10), 0);
    host.Mouse(EMouseKind::Move, at.left + 60, at.top + kTop + 3, &list);
    host.Mouse(EMouseKind::LeftRelease, at.left + 60, at.top + kTop + 3, &list);
    host.Dispatch();
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 2);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(LookPanels, ARowDragThatLosesTheCaptureMovesNothing) {
    Show({"A", "B"});
    CKvLookLayerList& list = Look().GetLayerList();
    const CKvRect at = list.GetClientScreenRect();
    host.Mouse(EMouseKind::LeftPress, at.left + 60,
               at.top + CKvLookLayerList::kTopMargin + CKvLookLayerList::kRowHeight + 5, &list);
    host.Mouse(EMouseKind::Move, at.left + 60, at.top + 3, &list);
    host.Dispatch();
    frame->ShowEditor(EKvGradingTab::Timeline);  // another tab while the row is held
    host.Mouse(EMouseKind::LeftRelease, at.left + 60, at.top + 3, &list);
    host.Dispatch();
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(CKvUndoManager::Instance().CanUndo());
}

TEST_F(LookPanels, ARowHeldWhileTheLookChangesUnderItMovesNothing) {
    // The pressed row stands for a layer of the look shown at the press. An undo before the release takes that
    // layer list back, and another clip's look has other layers at those rows: the drop moves nothing, records
    // nothing, and leaves the redo history as it was.
    Show({"A", "B", "C"});
    CKvGradingClip other{0, 100, nullptr, nullptr};
    for (const char* shader : {"X", "Y"}) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString(shader));
        (void)other.GetKeyframedGrading().GetCurrentGrading()->AddLayer(std::move(layer));
    }
    CKvUndoManager& undo = CKvUndoManager::Instance();
    const auto shadersOf = [](const CKvGradingClip& of) {
        std::vector<std::string> names;
        const CKvGrading& grading = *of.GetKeyframedGrading().GetCurrentGrading();
        for (std::uint32_t i = 0; i < grading.GetLayerCount(); ++i)
            names.emplace_back(grading.FindLayer(i)->GetShaderId().GetText());
        return names;
    };
    const struct {
        const char* interruption;
        std::function<void()> run;
        std::vector<std::string> look, otherLook;
        bool redo;
    } cases[] = {
        {"an undo", [&] { undo.Undo(false); }, {"A", "B", "C"}, {"X", "Y"}, true},
        {"another clip shown", [&] { frame->SetClip(timeline, other); }, {"A", "B", "C", "D"}, {"X", "Y"}, false},
    };
    CKvLookLayerList& list = Look().GetLayerList();
    constexpr int kRow = CKvLookLayerList::kRowHeight;
    constexpr int kTop = CKvLookLayerList::kTopMargin;
    for (const auto& [interruption, run, look, otherLook, redo] : cases) {
        frame->SetClip(timeline, clip);
        Look().AddLookLayer(CKvString("D"));  // rows from the top: D, C, B, A
        const CKvRect at = list.GetClientScreenRect();
        host.Mouse(EMouseKind::LeftPress, at.left + 60, at.top + kTop + 3 * kRow + 5, &list);
        host.Mouse(EMouseKind::Move, at.left + 60, at.top + kTop + 3, &list);
        host.Dispatch();
        run();
        host.Mouse(EMouseKind::LeftRelease, at.left + 60, at.top + kTop + 3, &list);
        host.Dispatch();
        EXPECT_EQ(shadersOf(clip), look) << interruption;
        EXPECT_EQ(shadersOf(other), otherLook) << interruption;
        EXPECT_EQ(undo.CanRedo(), redo) << interruption;
        // The next row drag works as ever.
        host.Mouse(EMouseKind::LeftPress, at.left + 60, at.top + kTop + 5, &list);
        host.Mouse(EMouseKind::Move, at.left + 60, at.top + kTop + kRow + 12, &list);
        host.Mouse(EMouseKind::LeftRelease, at.left + 60, at.top + kTop + kRow + 12, &list);
        host.Dispatch();
        EXPECT_FALSE(undo.CanRedo()) << interruption << ": the drop recorded its step";
        undo.Undo(false);
        if (std::string(interruption) == "another clip shown") undo.Undo(false);  // and the added D
    }
    frame->SetClip(timeline, clip);
}

TEST_F(LookPanels, AnOpacityDragGoingOnOverAnotherLookGivesThatLookAStepOfItsOwn) {
    // The drag's step holds the look it began on: a value that lands on the look of the next clip or of the next
    // keyframe (the playhead moving on while the slider is held) records a step on that look, or undoing the drag
    // would leave it at the dragged opacity.
    Show({"Primary"});
    CKvGradingClip other{0, 100, nullptr, nullptr};
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Primary"));
    (void)other.GetKeyframedGrading().GetCurrentGrading()->AddLayer(std::move(layer));
    CKvKeyframedGrading& keyed = clip.GetKeyframedGrading();
    keyed.SetFrame(50);
    keyed.ToggleKeyframe();  // a second look from frame 50 on
    keyed.SetFrame(0);
    CKvGrading* const first = keyed.GetKeyframes().GetAt(0);
    CKvUndoManager& undo = CKvUndoManager::Instance();
    const struct {
        const char* interruption;
        std::function<void()> run;
        std::function<CKvGrading*()> second;
    } cases[] = {
        {"another clip shown", [&] { frame->SetClip(timeline, other); },
         [&] { return other.GetKeyframedGrading().GetCurrentGrading(); }},
        {"another keyframe shown", [&] { Look().FollowPlayhead(60); }, [&] { return keyed.GetKeyframes().GetAt(1); }},
    };
    const auto opacity = [](CKvGrading* grading) { return grading->FindLayer(0)->GetData().opacity; };
    for (const auto& [interruption, run, second] : cases) {
        keyed.SetFrame(0);
        frame->SetClip(timeline, clip);
        ASSERT_EQ(Look().GetGrading(), first) << interruption;
        const auto drag = [&](ESliderEventKind kind, double value) {
            CKvSliderEvent event(&Look(), &Look().GetOpacitySlider(), kind, false, value);
            (void)Look().OnEvent(event);
        };
        drag(ESliderEventKind::Begin, 1);
        drag(ESliderEventKind::Change, 0.7);
        run();
        ASSERT_EQ(Look().GetGrading(), second()) << interruption;
        drag(ESliderEventKind::Change, 0.4);
        drag(ESliderEventKind::End, 0.4);
        EXPECT_FLOAT_EQ(opacity(first), 0.7f) << interruption;
        EXPECT_FLOAT_EQ(opacity(second()), 0.4f) << interruption;
        undo.Undo(false);
        EXPECT_FLOAT_EQ(opacity(second()), 1.0f) << interruption;
        EXPECT_FLOAT_EQ(opacity(first), 0.7f) << interruption;
        undo.Undo(false);
        EXPECT_FLOAT_EQ(opacity(first), 1.0f) << interruption;
    }
    frame->SetClip(timeline, clip);
}

TEST_F(LookPanels, ShaderSearchWrapsAndDisplayModesFollowTheSelection) {
    Show({"Primary", "Secondary", "primary"});
    Look().SelectLayer(0);
    Look().SelectLayerByShader(CKvString("Primary"));
    EXPECT_EQ(Look().GetCurrentLayer(), 2);
    Look().SelectLayerByShader(CKvString("Primary"));
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
    // From a layer of another template, the next match after it, not the first of the stack.
    Look().SelectLayer(1);
    Look().SelectLayerByShader(CKvString("Primary"));
    EXPECT_EQ(Look().GetCurrentLayer(), 2);

    Look().SelectLayer(1);
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::Solo);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, false}));
    Look().SelectLayer(2);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true}));
    Look().SelectLayer(1);
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::UpToCurrent);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false}));
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::All);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true}));
    // A look that stops being shown renders with all its layers; the next one gets the mode.
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::Solo);
    CKvGradingClip other{0, 100, nullptr, nullptr};
    for (const char* shader : {"Primary", "Secondary"}) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString(shader));
        (void)other.GetKeyframedGrading().GetCurrentGrading()->AddLayer(std::move(layer));
    }
    frame->SetClip(timeline, other);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true}));
    const CKvGrading& shown = *other.GetKeyframedGrading().GetCurrentGrading();
    EXPECT_NE(shown.FindLayer(0)->GetData().enabled, shown.FindLayer(1)->GetData().enabled);
    frame->SetClip(timeline, clip);
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::All);
    Look().SelectPreviousLayer();
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
    Look().SelectPreviousLayer();
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
}

/// Counts the changes told about one grading, as the display hears them.
class GradingChanges final : public IKvGradingListener {
public:
    explicit GradingChanges(const CKvGrading& watched) : m_watched(watched) { (void)GradingListeners().Add(this); }
    ~GradingChanges() override { (void)GradingListeners().Remove(this); }
    GradingChanges(const GradingChanges&) = delete;
    GradingChanges& operator=(const GradingChanges&) = delete;
    void OnGradingChanged(const CKvGrading* grading) override { count += grading == &m_watched ? 1 : 0; }
    int count = 0;

private:
    const CKvGrading& m_watched;
};

TEST_F(LookPanels, DisplayModesRedrawThePictureAndLeaveTheOtherKeyframesWhole) {
    Show({"Primary", "Secondary", "Primary"});
    Look().SelectLayer(1);
    {
        // Solo, then another current layer under solo: each changes what renders, so the picture is told.
        GradingChanges changes(Grading());
        Look().SetLayerDisplayMode(EKvLayerDisplayMode::Solo);
        const int solo = changes.count;
        EXPECT_GT(solo, 0);
        Look().SelectLayer(2);
        EXPECT_GT(changes.count, solo);
    }
    // A keyframe recorded under solo copies the shown look; the look it leaves behind renders whole again.
    CKvKeyframedGrading& look = clip.GetKeyframedGrading();
    look.SetFrame(40);
    Look().RecordLookKeyframe();
    ASSERT_EQ(look.GetKeyframes().GetCount(), 2u);
    const CKvGrading* first = look.GetKeyframes().GetAt(0);
    ASSERT_NE(look.GetCurrentGrading(), first);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true}));
    for (std::uint32_t i = 0; i < first->GetLayerCount(); ++i) EXPECT_TRUE(first->FindLayer(i)->GetData().enabled);
    Look().SetLayerDisplayMode(EKvLayerDisplayMode::All);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true}));
}

TEST_F(LookPanels, TheControlsAndTheColumnSitInSunkenFrames) {
    ASSERT_TRUE(host.bundleLoaded);
    Show({"Primary"});
    CKvLookPanel& look = Look();
    look.Render(true);
    const CKvRect area = look.GetParameterPanel().GetRect();
    const std::int32_t middle = (area.top + area.bottom) / 2;
    // Dark along the top and the left, light along the bottom and the right, one pixel out (two at the top).
    EXPECT_EQ(PixelHost::PixelOf(look, area.left - 1, middle), 0xFF191919u);
    EXPECT_EQ(PixelHost::PixelOf(look, (area.left + area.right) / 2, area.top - 2), 0xFF191919u);
    EXPECT_EQ(PixelHost::PixelOf(look, area.right, middle), 0xFF373737u);
    EXPECT_EQ(PixelHost::PixelOf(look, (area.left + area.right) / 2, area.bottom), 0xFF373737u);
    EXPECT_EQ(PixelHost::PixelOf(look, 8, middle), 0xFF191919u);
}

TEST_F(LookPanels, HidingThePanelsTakesTheGrayOutOutOfThePicture) {
    CKvShaderLibrary library{CKvString(host.folder.File("shaders").c_str())};
    host.folder.WriteFile(
        "shaders/Test/Keyed.kvtp",
        R"(<EXTERN name="GrayOut" default="0"><EXTERN name="NeutralGray" default="30"><SLIDER name="x">)");
    library.Scan();
    Look().GetParameterPanel().SetShaderLibrary(&library);
    Show({"Keyed"});
    const auto grayOut = [&] {
        const CKvProperty* mode = Grading().FindLayer(0)->Find(CKvString("GrayOut"));
        return mode != nullptr ? mode->GetDouble(-1) : -1;
    };
    Look().SetGrayOutMode(2);
    EXPECT_DOUBLE_EQ(grayOut(), 2);
    frame->SetVisible(false);
    EXPECT_DOUBLE_EQ(grayOut(), 0);
    frame->SetVisible(true);
    EXPECT_DOUBLE_EQ(grayOut(), 2);
    // Shown again on another tab, the panels bring no gray-out back.
    frame->ShowEditor(EKvGradingTab::Timeline);
    frame->SetVisible(false);
    frame->SetVisible(true);
    EXPECT_DOUBLE_EQ(grayOut(), 0);
    Look().GetParameterPanel().SetShaderLibrary(nullptr);
}

}  // namespace

namespace {

/// A clip editor that records what the frame hands it.
class ProbeEditor final : public CKvWindow, public IKvClipEditor {
public:
    explicit ProbeEditor(CKvWindowContainer* parent) : CKvWindow(parent, {}, {.visible = true}, CKvString("Probe")) {}
    CKvWindow& GetEditorWindow() override { return *this; }
    void SetClip(CKvClip* shown) override { clip = shown; }
    bool IsAvailableFor(const CKvClip& candidate) const override { return &candidate == allowed; }
    bool IsEdited() const override { return edited; }
    void OnShown(bool shown) override { shows.push_back(shown); }
    bool HandleViewerMouse(const CKvMouseEvent& event) override {
        (void)event;
        ++mice;
        return true;
    }
    void RecordKeyframe() override { ++keyframes; }

    CKvClip* clip = nullptr;
    const CKvClip* allowed = nullptr;
    bool edited = false;
    std::vector<bool> shows;
    int mice = 0;
    int keyframes = 0;
};

}  // namespace

TEST_F(LookPanels, AClipEditorFollowsTheClipAndOnlyTheShownOneGetsTheViewersMouseAndKeyframes) {
    auto* mask = new ProbeEditor(&frame->GetChildren());
    mask->allowed = &clip;
    frame->AddEditor(EKvGradingTab::Mask, mask);
    EXPECT_FALSE(mask->IsVisible());
    EXPECT_FALSE(frame->GetTabBar().IsTabEnabled(3));

    Show({"Primary"});
    EXPECT_EQ(mask->clip, &clip);
    EXPECT_TRUE(frame->GetTabBar().IsTabEnabled(3));
    EXPECT_EQ(frame->GetTabBar().GetTabTextColour(3), 0u);
    const CKvMouseEvent press(nullptr, EMouseKind::LeftPress, 10, 10);
    EXPECT_FALSE(frame->HandleViewerMouse(press)) << "the Look tab shows";
    frame->RecordKeyframe();
    EXPECT_EQ(mask->keyframes, 0);

    frame->ShowEditor(EKvGradingTab::Mask);
    EXPECT_TRUE(mask->IsVisible());
    EXPECT_FALSE(Look().IsVisible());
    EXPECT_TRUE(frame->HandleViewerMouse(press));
    frame->RecordKeyframe();
    EXPECT_EQ(mask->mice, 1);
    EXPECT_EQ(mask->keyframes, 1);
    mask->edited = true;
    frame->UpdateEditorTabs();
    EXPECT_EQ(frame->GetTabBar().GetTabTextColour(3), CKvGradingPanelFrame::kEditedTabColour);

    // A frame that is hidden gives the viewer's mouse to no editor.
    frame->SetVisible(false);
    EXPECT_FALSE(frame->HandleViewerMouse(press));
    frame->SetVisible(true);

    // Without a clip the editor is cleared, its tab goes and the Timeline tab shows.
    frame->ClearClip(&timeline);
    EXPECT_EQ(mask->clip, nullptr);
    EXPECT_FALSE(mask->IsVisible());
    EXPECT_EQ(mask->shows, (std::vector<bool>{true, false}));
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Timeline);
}

TEST_F(LookPanels, ATabPickedOnTheBarShowsItsEditor) {
    Show({"Primary"});
    // As a click does: the bar changes its current tab and tells the frame.
    frame->GetTabBar().SetCurrentTab(static_cast<std::uint32_t>(EKvGradingTab::Mask), true);
    host.Dispatch();
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Mask);
    EXPECT_FALSE(Look().IsVisible());
    ASSERT_NE(frame->GetEditor(EKvGradingTab::Mask), nullptr);
    EXPECT_TRUE(frame->GetEditor(EKvGradingTab::Mask)->GetEditorWindow().IsVisible());
}

// The colour selector's mode buttons sit over the Look tab's top row: a press on the tab, such as one on the
// current layer's row or on the column's empty stretch, leaves them on top, where they went on working unseen.
TEST_F(LookPanels, APressOnTheLookTabLeavesTheColourSelectorModeButtonsOnTop) {
    Show({"Primary"});
    const CKvRect panel = frame->GetClientScreenRect();
    const CKvPoint wheelMode{panel.left + 347, panel.top + 51};
    const auto modeButtonAt = [&] {
        const auto* button = dynamic_cast<const CKvButton*>(host.root->ChildAt(wheelMode, false));
        return button != nullptr && button->GetIconName() == "CSModeWheel";
    };
    ASSERT_TRUE(modeButtonAt());
    CKvLookLayerList& list = Look().GetLayerList();
    const CKvRect rows = list.GetClientScreenRect();
    for (const CKvPoint press : {CKvPoint{rows.left + 60, rows.top + CKvLookLayerList::kTopMargin + 5},
                                 CKvPoint{rows.left + 60, rows.bottom - 5}}) {
        ASSERT_TRUE(host.root->ChildAt(press, false)->IsDescendantOf(&Look())) << press.x << "," << press.y;
        for (const EMouseKind kind : {EMouseKind::LeftPress, EMouseKind::LeftRelease})
            host.Deliver(std::make_unique<CKvMouseEvent>(nullptr, kind, press.x, press.y));
        EXPECT_TRUE(modeButtonAt()) << press.x << "," << press.y;
    }
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
}

TEST_F(LookPanels, ItsTopBorderDragsBetweenTheLeastHeightAndHalfTheWindow) {
    frame->SetGeometry({0, 500, 1200, 820}, true);
    const auto dragTopTo = [&](int y) {
        host.Deliver(MouseAt(host, EMouseKind::LeftPress, 300, frame->GetRect().top));
        host.Deliver(MouseAt(host, EMouseKind::Move, 300, y));
        host.Deliver(MouseAt(host, EMouseKind::LeftRelease, 300, y));
        host.Dispatch();
        return frame->GetRect();
    };
    // On the 1080 rows of the host's window: up to 540 rows, never below 295, the bottom staying put.
    const struct { int top, height; } drags[] = {{400, 420}, {100, 540}, {700, 295}};
    for (const auto& [top, height] : drags) {
        const CKvRect rect = dragTopTo(top);
        EXPECT_EQ(rect.bottom, 820) << top;
        EXPECT_EQ(rect.Height(), height) << top;
    }
    // A window lower than twice the least height: half of it wins.
    host.view = {0, 0, 1280, 500};
    EXPECT_EQ(dragTopTo(300).Height(), 250);
}

TEST_F(LookPanels, ThePressThatDragsTheTopBorderMayLandTenPixelsBelowIt) {
    frame->SetGeometry({0, 500, 1200, 820}, true);
    const auto dragFrom = [&](int below) {
        host.Deliver(MouseAt(host, EMouseKind::LeftPress, 300, frame->GetRect().top + below));
        host.Deliver(MouseAt(host, EMouseKind::Move, 300, 400));
        host.Deliver(MouseAt(host, EMouseKind::LeftRelease, 300, 400));
        host.Dispatch();
        return frame->GetRect().top;
    };
    // Seven rows down lies beyond the toolkit's usual five-pixel border, above the tab bar.
    EXPECT_EQ(dragFrom(7), 400 - 7);
    frame->SetGeometry({0, 500, 1200, 820}, true);
    EXPECT_EQ(dragFrom(12), 500);
}

TEST_F(LookPanels, ATabThatGoesGivesWayToTheMaskOrTheSoundBeforeTheTimeline) {
    // A clip that carries only a mask: the Look tab goes and the Mask tab takes its place.
    CKvMaskClip maskClip{0, 100, nullptr};
    Show({"Primary"});
    frame->SetClip(timeline, maskClip);
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Mask);
    // A clip whose only editor is the sound's: from the Look tab the Audio tab shows.
    CKvOperatorClip other{0, 100, 0, 0, 0, 0};
    auto* audio = new ProbeEditor(&frame->GetChildren());
    audio->allowed = &other;
    frame->AddEditor(EKvGradingTab::Audio, audio);
    frame->SetClip(timeline, clip);
    frame->ShowEditor(EKvGradingTab::Look);
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Look);
    frame->SetClip(timeline, other);
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Audio);
    // Back on a graded clip the sound's tab goes, and the look shows again.
    frame->SetClip(timeline, clip);
    EXPECT_EQ(frame->GetCurrentTab(), EKvGradingTab::Look);
}

TEST_F(LookPanels, TheKeyframeStripKeysOnlyWhereTheShownEditorKeysAndEachEditorKeepsItsAutoSwitch) {
    auto* notes = new ProbeEditor(&frame->GetChildren());
    notes->allowed = &clip;
    frame->AddEditor(EKvGradingTab::Annotations, notes);
    CKvKeyframeButtons strip(host.root.get(), *frame);
    frame->SetKeyframeButtons(&strip);
    const auto states = [&] {
        std::string flags;
        for (std::size_t i = 0; i < CKvKeyframeButtons::kCount; ++i)
            flags += strip.GetButton(static_cast<CKvKeyframeButtons::EButton>(i)).IsEnabled() ? '1' : '0';
        return flags + (strip.GetButton(CKvKeyframeButtons::Auto).IsChecked() ? " auto" : "");
    };
    EXPECT_EQ(states(), "000000");  // no clip
    Show({"Primary"});
    EXPECT_EQ(states(), "011111");  // the look keys without an automatic mode
    frame->ShowEditor(EKvGradingTab::Mask);
    EXPECT_EQ(states(), "111111");
    frame->SetAutoKeyframe(true);
    EXPECT_EQ(states(), "111111 auto");
    // The notes' tab keys nothing from the strip, and the mask's switch stays the mask's.
    frame->ShowEditor(EKvGradingTab::Annotations);
    EXPECT_EQ(states(), "000000");
    EXPECT_FALSE(frame->IsAutoKeyframe());
    frame->ShowEditor(EKvGradingTab::Mask);
    EXPECT_EQ(states(), "111111 auto");
    frame->SetKeyframeButtons(nullptr);
}

TEST_F(LookPanels, ResettingTheGradingEmptiesTheMaskInTheSameStep) {
    CKvMask& mask = clip.GetHeldMask();
    mask.SetReferenceSize(1920, 1080);
    CKvMaskContour& contour = mask.EditActiveContour();
    for (const auto& [x, y] : {std::pair{100.0, 100.0}, {300.0, 100.0}, {300.0, 300.0}}) contour.AddPoint({x, y, 0}, 0);
    contour.RebuildCurrentShape();
    Show({"Primary", "Custom"});
    ASSERT_FALSE(mask.IsEmpty());
    frame->ResetGrading();
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(mask.GetReferenceWidth(), 1920);
    EXPECT_EQ(Shaders(), std::vector<std::string>{});
    CKvUndoManager::Instance().Undo(false);
    EXPECT_FALSE(mask.IsEmpty());
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"Primary", "Custom"}));
    // On the Mask tab the panel's reset empties the mask alone.
    frame->ShowEditor(EKvGradingTab::Mask);
    frame->ResetCurrentEditor();
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(Shaders(), (std::vector<std::string>{"Primary", "Custom"}));
}

TEST_F(LookPanels, MaskButtonsAndTheOpacityDragChangeTheCurrentLayerOneStepEach) {
    Show({"Primary", "Secondary"});
    Look().SelectLayer(1);
    CKvUndoManager& undo = CKvUndoManager::Instance();
    // Mask4 uses the alpha channel, Mask2 the outside of the vector mask; a mode already set records nothing.
    const struct {
        int button, alpha, vector, steps;
    } clicks[] = {{4, 1, 0, 1}, {4, 1, 0, 1}, {2, 1, 2, 2}, {3, 0, 2, 3}};
    for (const auto& [button, alpha, vector, steps] : clicks) {
        CKvButtonEvent click(&Look(), &Look().GetMaskButton(static_cast<std::size_t>(button)), EButtonEventKind::Click);
        EXPECT_TRUE(Look().OnEvent(click));
        const CKvGradingLayerData& now = Grading().FindLayer(1)->GetData();
        EXPECT_EQ(now.mask, alpha) << button;
        EXPECT_EQ(now.vectorMask, vector) << button;
        EXPECT_EQ(undo.GetEntryCount(), steps) << button;
        EXPECT_TRUE(Look().GetMaskButton(static_cast<std::size_t>(button)).IsChecked()) << button;
        EXPECT_EQ(Grading().FindLayer(0)->GetData().mask, 0) << "only the current layer changes";
    }
    // One drag of the opacity slider: one step, the layer following every value.
    CKvSlider& opacity = Look().GetOpacitySlider();
    for (const auto& [kind, value] : {std::pair{ESliderEventKind::Begin, 1.0},
                                      {ESliderEventKind::Change, 0.7},
                                      {ESliderEventKind::Change, 0.4},
                                      {ESliderEventKind::End, 0.4}}) {
        CKvSliderEvent event(&Look(), &opacity, kind, false, value);
        EXPECT_TRUE(Look().OnEvent(event));
    }
    EXPECT_EQ(undo.GetEntryCount(), 4);
    EXPECT_FLOAT_EQ(Grading().FindLayer(1)->GetData().opacity, 0.4f);
    EXPECT_EQ(Grading().FindLayer(0)->GetData().opacity, 1.0f);
    undo.Undo(false);
    EXPECT_EQ(Grading().FindLayer(1)->GetData().opacity, 1.0f);
    EXPECT_EQ(Grading().FindLayer(1)->GetData().mask, 0);
    EXPECT_EQ(Grading().FindLayer(1)->GetData().vectorMask, 2);
}

TEST_F(LookPanels, TheResetLinkHighlightsUnderThePointerAndResetsItsOwnRow) {
    Show({"Primary", "Custom"});
    Look().SelectLayer(1);
    (void)Grading().GetLayer(0)->SetNumber(CKvString("Gain.r"), 2.0, CKvString("1"));
    CKvLookLayerList& list = Look().GetLayerList();
    const CKvRect at = list.GetClientScreenRect();
    // The link's left end in the bottom row, which shows layer 0.
    const int x = at.left + list.Width() - 15 - 8 - 4;
    const int y = at.top + CKvLookLayerList::kTopMargin + CKvLookLayerList::kRowHeight + 9;
    host.Mouse(EMouseKind::Move, x, y, &list);
    host.Dispatch();
    EXPECT_EQ(list.GetHoveredReset(), 0);
    host.Mouse(EMouseKind::Move, at.left + 60, y, &list);
    host.Dispatch();
    EXPECT_EQ(list.GetHoveredReset(), -1);
    host.Mouse(EMouseKind::LeftPress, x, y, &list);
    host.Mouse(EMouseKind::LeftRelease, x, y, &list);
    host.Dispatch();
    EXPECT_EQ(Look().GetCurrentLayer(), 0);
    // The template's default, whatever it is, in place of the value set; one step.
    const CKvProperty* gain = Grading().FindLayer(0)->Find(CKvString("Gain.r"));
    EXPECT_TRUE(gain == nullptr || gain->GetDouble(0) != 2.0);
    EXPECT_EQ(CKvUndoManager::Instance().GetEntryCount(), 1);
}

TEST_F(LookPanels, ThePlayheadEnteringAnotherKeyframeShowsThatKeyframesGrading) {
    Show({"Primary"});
    CKvKeyframedGrading& look = clip.GetKeyframedGrading();
    look.SetFrame(50);
    look.ToggleKeyframe();  // a keyframe at 50 with a copy of the grading in effect
    Look().AddLookLayer(CKvString("Secondary"));
    look.SetFrame(0);
    frame->SetClip(timeline, clip);
    ASSERT_EQ(Look().GetGrading()->GetLayerCount(), 1u);
    // The clip starts at the timeline's frame 0: frame 60 lies past the second keyframe.
    Look().FollowPlayhead(60);
    EXPECT_EQ(Look().GetGrading()->GetLayerCount(), 2u);
    EXPECT_EQ(Look().GetCurrentLayer(), 1);
    Look().FollowPlayhead(10);
    EXPECT_EQ(Look().GetGrading()->GetLayerCount(), 1u);
}

TEST_F(LookPanels, AShotEnablesItsClipAndNotesTabsAndTheStereoTabOnlyOnAStereoTimeline) {
    auto asset = MakeRef<CKvAsset>(CKvString("/media/a.mov"), EAssetKind::VideoFile);
    asset->SetLength(100);
    CKvShotClip shot(0, 24.0, MakeRef<CKvTimelineReel>(CKvString("/media/a.mov"), asset), 0, 50, 50);
    CKvTabBar& tabs = frame->GetTabBar();
    const auto enabled = [&](EKvGradingTab tab) { return tabs.IsTabEnabled(static_cast<std::uint32_t>(tab)); };
    frame->SetClip(timeline, shot);
    EXPECT_TRUE(enabled(EKvGradingTab::Clip));
    EXPECT_TRUE(enabled(EKvGradingTab::Annotations));
    EXPECT_FALSE(enabled(EKvGradingTab::Stereo));
    timeline.SetStereo(true, false);
    frame->UpdateEditorTabs();
    EXPECT_TRUE(enabled(EKvGradingTab::Stereo));
}
