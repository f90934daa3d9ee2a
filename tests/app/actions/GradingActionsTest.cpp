// The grading panel's actions: pages by number or name, the shape actions of the shape editors, auto keyframing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/undo/UndoManager.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/TransformGizmo.h"
#include "panels/editors/EditorsRig.h"
#include "panels/editors/MaskEditor.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"

namespace {

struct GradingActionsRig {
    GradingActionsRig() { actions.GetContext().gradingPanel = shot.frame; }
    void Run(const char* name, const char* parameter = "") {
        const CKvString qualified(name);
        actions.Find(qualified)->Execute(CKvCommandMessage(qualified, CKvString(parameter)));
    }
    [[nodiscard]] EKvGradingTab Tab() const { return shot.frame->GetCurrentTab(); }

    SelectedShotRig shot{{0, 0, 1400, 320}};
    CKvActionSet actions;
};

/// Stands in for the Pan & Scan tab's editor and notes what the shape actions hand it.
class ShapeRecorder final : public CKvWindow, public IKvClipEditor {
public:
    explicit ShapeRecorder(CKvWindowContainer* parent)
        : CKvWindow(parent, {0, 20, 1400, 320}, CKvWindowFlags{}, CKvString("ShapeRecorder")) {}
    CKvWindow& GetEditorWindow() override { return *this; }
    void SetClip(CKvClip*) override {}
    [[nodiscard]] bool IsAvailableFor(const CKvClip&) const override { return true; }
    void EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) override {
        edits.push_back({operation, x, y});
        EXPECT_FALSE(flag);
    }
    struct Edit {
        std::int32_t operation;
        double x, y;
        bool operator==(const Edit&) const = default;
    };
    std::vector<Edit> edits;
};

}  // namespace

TEST(ShapeActions, ReadTheirParameterAsAPairOrOneValueAsEachSays) {
    using R = EKvShapeRead;
    const struct {
        R read;
        const char* text;
        double x, y;
    } cases[] = {
        {R::Pair, "5,-3", 5, -3},  {R::Pair, "5", 0, 0},          {R::Pair, "a,b", 0, 0},  {R::Pair, "1,2,3", 0, 0},
        {R::OnlyX, "2,7", 2, 0},   {R::OnlyY, "2,7", 0, 7},       {R::OnlyY, "4", 0, 4},   {R::OnlyX, "4", 4, 0},
        {R::PairOrX, "15", 15, 0}, {R::PairOrX, "1.5,2", 1.5, 2}, {R::PairOrX, "x", 0, 0}, {R::AxisMask, "9,9", 1, 0},
    };
    for (const auto& c : cases) {
        const SKvShapePair pair = ReadShapePair(c.read, CKvString(c.text), {1, 0});
        EXPECT_EQ(pair.x, c.x) << c.text;
        EXPECT_EQ(pair.y, c.y) << c.text;
    }
}

TEST(ShapeActions, GoToTheShownShapeEditorOnlyAndAChangeByNothingIsNone) {
    GradingActionsRig rig;
    CKvGradingPanelFrame& frame = *rig.shot.frame;
    auto* recorder = new ShapeRecorder(&frame.GetChildren());
    frame.AddEditor(EKvGradingTab::PanScan, recorder);
    frame.UpdateEditorTabs();
    frame.SetVisible(true);

    // On the Clip tab no shape shows: nothing reaches the editor.
    frame.ShowEditor(EKvGradingTab::Clip);
    rig.Run("Masks.Move", "5,-3");
    EXPECT_TRUE(recorder->edits.empty());

    frame.ShowEditor(EKvGradingTab::PanScan);
    ASSERT_EQ(rig.Tab(), EKvGradingTab::PanScan);
    using G = CKvTransformGizmo;
    const struct {
        const char* action;
        const char* parameter;
    } runs[] = {{"Masks.Move", "5,-3"},    {"Masks.Move", "5"},          {"Masks.SkewX", "2,7"},
                {"Masks.SkewY", "2,7"},    {"Masks.SkewY", "4"},         {"Masks.Rotate", "15"},
                {"Masks.Resize", "1,1"},   {"Masks.ResizeFeather", "3"}, {"Masks.ResetTranslationX", ""},
                {"Masks.ResetScaleY", ""}, {"Masks.ResetSkew", ""},      {"Masks.ResetRotation", "7"},
                {"Masks.ResetFeather", ""}};
    for (const auto& [action, parameter] : runs) rig.Run(action, parameter);
    const std::vector<ShapeRecorder::Edit> expected = {
        {G::CmdMove, 5, -3},      {G::CmdShear, 2, 0},      {G::CmdShear, 0, 7},         {G::CmdShear, 0, 4},
        {G::CmdRotate, 15, 0},    {G::CmdScale, 1, 1},      {G::CmdGrow, 3, 0},          {G::CmdResetPosition, 1, 0},
        {G::CmdResetScale, 0, 1}, {G::CmdResetShear, 1, 1}, {G::CmdResetRotation, 1, 1}, {G::CmdResetGrow, 1, 1}};
    EXPECT_EQ(recorder->edits, expected) << "\"Masks.Move 5\" is no pair: no change, so no edit";

    // A hidden panel shows no shape.
    recorder->edits.clear();
    frame.SetVisible(false);
    rig.Run("Masks.Move", "5,-3");
    EXPECT_TRUE(recorder->edits.empty());
}

TEST(GradingActions, SetCurrentPageTakesATabsNumberOrTitleOrARangeOfThePrimary) {
    GradingActionsRig rig;
    rig.shot.frame->SetVisible(true);
    const struct {
        const char* parameter;
        EKvGradingTab tab;
    } cases[] = {{"3", EKvGradingTab::Mask},      {"8", EKvGradingTab::Mask},    {"clip", EKvGradingTab::Clip},
                 {"MASK", EKvGradingTab::Mask},   {"Look", EKvGradingTab::Look}, {"1", EKvGradingTab::Clip},
                 {"nothing", EKvGradingTab::Clip}};
    for (const auto& [parameter, tab] : cases) {
        rig.Run("Property_Window.SetCurrentPage", parameter);
        EXPECT_EQ(rig.Tab(), tab) << parameter;
    }

    // A range brings the Look tab on the Primary with that range; Overall goes back to the whole range.
    CKvShaderParameterPanel& parameters = rig.shot.frame->GetLookPanel().GetParameterPanel();
    rig.Run("Property_Window.SetCurrentPage", "Shadows");
    EXPECT_EQ(rig.Tab(), EKvGradingTab::Look);
    EXPECT_EQ(parameters.GetPrimaryRange(), "Shadows");
    rig.Run("Property_Window.SetCurrentPage", "midtones");
    EXPECT_EQ(parameters.GetPrimaryRange(), "Midtones");
    rig.Run("Property_Window.SetCurrentPage", "Overall");
    EXPECT_EQ(parameters.GetPrimaryRange(), "Overall");

    // Image-only mode keeps the panel away: no page changes.
    rig.actions.GetContext().imageOnly = true;
    for (const char* action : {"Property_Window.NextPage", "Property_Window.PreviousPage"}) rig.Run(action);
    rig.Run("Property_Window.SetCurrentPage", "1");
    EXPECT_EQ(rig.Tab(), EKvGradingTab::Look);
    rig.actions.GetContext().imageOnly = false;

    rig.Run("Property_Window.SetCurrentPage", "clip");
    rig.Run("Base_Shader.ToggleCustomMode");
    EXPECT_EQ(rig.Tab(), EKvGradingTab::Look);
}

TEST(GradingActions, AutoKeyframeFollowsItsParameterAndSwitchesOverWithoutOne) {
    GradingActionsRig rig;
    rig.shot.frame->SetVisible(true);
    rig.Run("Property_Window.SetCurrentPage", "Mask");
    ASSERT_EQ(rig.Tab(), EKvGradingTab::Mask);
    const struct {
        const char* parameter;
        bool on;
    } cases[] = {{"1", true}, {"1", true}, {"0", false}, {"0", false}, {"", true}, {"", false}, {"7", true}};
    for (const auto& [parameter, on] : cases) {
        rig.Run("Keyframing.AutoKeyframe", parameter);
        EXPECT_EQ(rig.shot.frame->IsAutoKeyframe(), on) << "\"" << parameter << "\"";
    }
}

TEST(GradingActions, WithNoClipSelectedNoneChangesAnythingOrRecordsAStep) {
    CKvUndoManager::Instance().Enable(CKvString("start"));
    {
        EditorRig rig;
        rig.AddTimeline({{0, 48}});
        CKvGradingPanelFrame* frame = AttachGradingPanel(rig, {0, 0, 1400, 320});
        frame->SetVisible(true);
        CKvActionSet actions;
        actions.GetContext().gradingPanel = frame;
        actions.GetContext().timelineEditor = rig.editor.get();
        const std::int32_t steps = CKvUndoManager::Instance().GetEntryCount();
        const std::string before = rig.SavedText();
        std::vector<SKvActionHandlerEntry> entries(GradingActionHandlers().begin(), GradingActionHandlers().end());
        for (const SKvActionHandlerEntry& entry : TimelineEditorActionHandlers()) {
            const std::string name = entry.qualifiedName;
            if (name.starts_with("Copy_Grade.") || name.starts_with("Keyframing.")) entries.push_back(entry);
        }
        for (const SKvActionHandlerEntry& entry : entries) {
            for (const char* parameter : {"", "1", "-2", "5,-3"}) {
                const CKvString name(entry.qualifiedName);
                actions.Find(name)->Execute(CKvCommandMessage(name, CKvString(parameter)));
                EXPECT_EQ(CKvUndoManager::Instance().GetEntryCount(), steps) << entry.qualifiedName << " " << parameter;
            }
        }
        EXPECT_EQ(rig.SavedText(), before);
        rig.editor->SetHost(nullptr);
        delete frame;
    }
    CKvUndoManager::Instance().Disable();
}

TEST(ShapeActions, MoveTheShotsMaskOnTheMaskTabAsOneUndoStep) {
    ViewerDisplay display;
    CKvUndoManager::Instance().Enable(CKvString("start"));
    {
        GradingActionsRig rig;
        rig.shot.frame->SetVisible(true);
        rig.Run("Masks.Circle");
        ASSERT_EQ(rig.Tab(), EKvGradingTab::Mask);
        CKvMask& mask = *rig.shot.frame->GetMaskEditor()->GetMask();
        mask.EditActiveContour().SelectAll(true);  // the shape's widget moves the selected points
        const auto firstX = [&] { return mask.Data().contours.at(0).ShapeAt(0).at(0).x; };
        const double drawn = firstX();
        const std::int32_t steps = CKvUndoManager::Instance().GetEntryCount();
        rig.Run("Masks.Move", "5,0");
        // 5 display pixels at half size: 10 picture pixels.
        EXPECT_NEAR(firstX(), drawn + 10, 1e-9);
        EXPECT_EQ(CKvUndoManager::Instance().GetEntryCount(), steps + 1);
        CKvUndoManager::Instance().Undo(false);
        EXPECT_DOUBLE_EQ(firstX(), drawn);
    }
    CKvUndoManager::Instance().Disable();
}
