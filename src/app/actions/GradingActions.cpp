// The grading, copy grade, base shader, secondary range, gray-out and keyframing actions. Those that work on the
// grading panels or the timeline editor get their handlers with them; the copy direction is the application's own.

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"
#include "app/actions/HandlerShapes.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "grading/GradingLayer.h"
#include "grading/TransformGizmo.h"
#include "panels/editors/AnnotationEditor.h"
#include "panels/editors/MaskEditor.h"
#include "panels/editors/PanScanEditor.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "playback/PlaybackEngine.h"

namespace {

using N = EKvActionNeed;

constexpr SKvActionEntry kRows[] = {
    KV_ACTION("Grading_Interface", "OffsetHWValue", "OffsetValueAssignedToHW", "Offset Value Assigned to HW Control",
              "Offsets a value assigned to a hardware panel control by the specified amount.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "ResetHWValue", "ResetValueAssignedToHW", "Reset Value Assigned to HW Control",
              "Resets a value assigned to a hardware panel control.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "OffsetHWColorHLS", "OffsetColorAssignedToHW", "Offset Color Assigned to HW Control",
              "Offsets a color assigned to a hardware panel control by the specified amount.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "ResetHWColorHS", "ResetHueAndSaturationAssignedToHW",
              "Reset Color Assigned to HW Control (Hue & Saturation)",
              "Resets the hue and saturation of a color assigned to a hardware panel control.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "ResetHWColorL", "ResetLightnessAssignedToHW",
              "Reset Color Assigned to HW Control (Lightness)",
              "Resets the lightness of a color assigned to a hardware panel control.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "RemoveSelectedLayer", "RemoveLayer", "Remove layer", "Removes selected layer.",
              N::GradingPanel),
    KV_ACTION("Grading_Interface", "SelectLayerAbove", "SelectLayerAbove", "Select layer above",
              "Selects layer above current one.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "SelectLayerBellow", "SelectLayerBellow", "Select layer bellow",
              "Selects layer bellow current one.", N::GradingPanel),
    KV_ACTION("Grading_Interface", "AddPrimary", "AddPrimary", "Add Primary", "Adds a new Primary layer.",
              N::GradingPanel),
    KV_ACTION("Grading_Interface", "AddSecondary", "AddSecondary", "Add Secondary", "Adds a new Secondary layer.",
              N::GradingPanel),
    KV_ACTION("Copy_Grade", "ToggleBeforeAfter", "ToggleCopyGradeBeforeAfter", "Toggle copy grade before/after",
              "Toggles whether the copy grade functions copies grades before or after the current edit.", N::None),
    KV_ACTION("Copy_Grade", "Before", "ActivateCopyGradeBefore", "Activate copy grade before",
              "Copy grade copies from the previous edits.", N::None),
    KV_ACTION("Copy_Grade", "After", "ActivateCopyGradeAfter", "Activate copy grade after",
              "Copy grade copies from the next edits.", N::None),
    KV_ACTION("Copy_Grade", "CopyFrom", "CopyGradeFromPreviousNext", "Copy grade from previous/next",
              "Copies the grading setup from the previous or next edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "BelowMouse", "CopyGradeFromClip", "Copy grade from the clip currently below the mouse",
              "Copies the grading setup from a grading or video clip under the mouse.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_1", "CopyGrade1stEdit", "Copy grade from previous/next",
              "Copies the grading setup from the previous or next edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_2", "CopyGrade2ndEdit", "Copy grade from 2 before/next",
              "Copies the grading setup from the 2nd edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_3", "CopyGrade3rdEdit", "Copy grade from 3 before/next",
              "Copies the grading setup from the 3rd edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_4", "CopyGrade4thEdit", "Copy grade from 4 before/next",
              "Copies the grading setup from the 4th edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_5", "CopyGrade5thEdit", "Copy grade from 5 before/next",
              "Copies the grading setup from the 5th edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_6", "CopyGrade6thEdit", "Copy grade from 6 before/next",
              "Copies the grading setup from the 6th edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_7", "CopyGrade7thEdit", "Copy grade from 7 before/next",
              "Copies the grading setup from the 7th edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_8", "CopyGrade8thEdit", "Copy grade from 8 before/next",
              "Copies the grading setup from the 8th edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Copy_Grade", "Copy_9", "CopyGrade9thEdit", "Copy grade from 9 before/next",
              "Copies the grading setup from the 9th edit to the current setup.", N::TimelineEditor),
    KV_ACTION("Base_Shader", "SelectSecondary", "SelectSecondary", "Select Secondary",
              "Switches to the specified Secondary tab in the Base Shader.", N::None),
    KV_ACTION("Base_Shader", "NextSecondary", "NextSecondary", "Next Secondary",
              "Switches to the next Secondary tab in the Base Shader.", N::None),
    KV_ACTION("Base_Shader", "ToggleCustomMode", "ToggleCustomMode", "Toggle Custom Mode",
              "Toggles custom shader mode on or off.", N::GradingPanel),
    KV_ACTION("Base_Shader", "ResetPanel", "ResetPanel", "Reset Grading in Current Panel",
              "Resets the grading in the current panel.", N::GradingPanel),
    KV_ACTION("Base_Shader", "ResetAll", "ResetAll", "Reset Grading for Current Clip",
              "Resets the grading for the current clip. Also removes masks and all custom layers.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "ToggleHue", "ToggleHue", "Toggle Hue",
              "Toggles the hue channel of the current secondary range.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "ToggleLightness", "ToggleLightness", "Toggle Lightness",
              "Toggles the lightness channel of the current secondary range.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "ToggleSaturation", "ToggleSaturation", "Toggle Saturation",
              "Toggles the saturation channel of the current secondary range.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetMiddleHue", "OffsetMiddleHue", "Offset Middle Hue Value",
              "Offsets the middle hue value of the current secondary range by the specified parameter.",
              N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetMiddleLightness", "OffsetMiddleLightness", "Offset Middle Lightness Value",
              "Offsets the middle lightness value of the current secondary range by the specified parameter.",
              N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetMiddleSaturation", "OffsetMiddleSaturation", "Offset Middle Saturation Value",
              "Offsets the middle saturation value of the current secondary range by the specified parameter.",
              N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetHueRange", "OffsetHueRange", "Offset Hue Range",
              "Offsets the hue range of the current secondary range by the specified parameter.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetLightnessRange", "OffsetLightnessRange", "Offset Lightness Range",
              "Offsets the lightness range of the current secondary range by the specified parameter.",
              N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetSaturationRange", "OffsetSaturationRange", "Offset Saturation Range",
              "Offsets the saturation range of the current secondary range by the specified parameter.",
              N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetHueTolerance", "OffsetHueTolerance", "Offset Hue Tolerance",
              "Offsets the hue tolerance of the current secondary range by the specified parameter.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "OffsetLightnessTolerance", "OffsetLightnessTolerance", "Offset Lightness Tolerance",
              "Offsets the lightness tolerance of the current secondary range by the specified parameter.",
              N::GradingPanel),
    KV_ACTION(
        "Secondary_Range", "OffsetSaturationTolerance", "OffsetSaturationTolerance", "Offset Saturation Tolerance",
        "Offsets the saturation tolerance of the current secondary range by the specified parameter.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "EmptyRange", "EmptySecondaryRange", "Empty Current Secondary Range",
              "Empties the current secondary range.", N::GradingPanel),
    KV_ACTION("Secondary_Range", "InvertRange", "InvertSecondaryRange", "Invert Current Secondary Range",
              "Inverts the current secondary range.", N::GradingPanel),
    KV_ACTION("GrayOut", "Off", "TurnOffGrayOut", "Turn Off Gray-out", "Turns gray-out off.", N::GradingPanel),
    KV_ACTION_KEYS("GrayOut", "Gray", "TurnOnGrayout", "Turn On Gray-out", "TurnOnGrayOut", "Turns gray-out on.",
                   N::GradingPanel),
    KV_ACTION("GrayOut", "Black", "TurnOnBlackOut", "Turn On Black-out", "Turns black-out on.", N::GradingPanel),
    KV_ACTION("GrayOut", "White", "TurnOnWhiteOut", "Turn On White-out", "Turns white-out on.", N::GradingPanel),
    KV_ACTION("GrayOut", "Toggle", "ToggleGrayOut", "Toggle Gray-out", "Turns gray-out on or off.", N::GradingPanel),
    KV_ACTION("GrayOut", "Cycle", "CycleGrayOut", "Cycle Gray-out", "Cycles gray-out modes.", N::GradingPanel),
    KV_ACTION("Keyframing", "AutoKeyframe", "SetAutokeyframeOnOff", "Set AutoKeyframe on/off",
              "Automatically record keyframes when editing.", N::GradingPanel),
    KV_ACTION("Keyframing", "Set", "SetKeyframe", "Set Keyframe", "Sets a keyframe at the current position.",
              N::GradingPanel),
    KV_ACTION("Keyframing", "Remove", "RemoveKeyframe", "Remove Keyframe",
              "Removes a keyframe at the current position.", N::GradingPanel),
    KV_ACTION("Keyframing", "RemoveAll", "RemoveAllKeyframes", "Remove All Keyframes",
              "Removes all keyframes in the current clip.", N::GradingPanel),
    KV_ACTION_KEYS("Keyframing", "CutToKeyframes", "SetSceneChangesKeyframes", "Set keyframes at all scene changes",
                   "SetSceneChangeKeyframes", "Set keyframes at all scene changes.", N::GradingPanel),
    KV_ACTION("Keyframing", "NextKeyframe", "NextKeyframe", "Go to Next Keyframe",
              "Moves the master playhead to the next keyframe.", N::TimelineEditor),
    KV_ACTION("Keyframing", "PrevKeyframe", "PreviousKeyframe", "Go to Previous Keyframe",
              "Moves the master playhead to the previous keyframe.", N::TimelineEditor),
};

void CopyGradeToggleBeforeAfter(SKvActionContext& context, const CKvCommandMessage&) {
    context.copyGradeAfter = !context.copyGradeAfter;
}

void CopyGradeBefore(SKvActionContext& context, const CKvCommandMessage&) {
    context.copyGradeAfter = false;
}

void CopyGradeAfter(SKvActionContext& context, const CKvCommandMessage&) {
    context.copyGradeAfter = true;
}

// The base shader has no secondary tabs to switch: its secondaries are layers of the look.
void Nothing(SKvActionContext&, const CKvCommandMessage&) {}

/// The current layer of the shown look uses the vector mask or the alpha channel in the mode (0 ignore, 1 inside,
/// 2 outside).
void OnLayerMask(CKvGradingPanelFrame& panel, bool alpha, std::int32_t mode) {
    CKvLookPanel& look = panel.GetLookPanel();
    if (alpha)
        look.SetAlphaMask(mode);
    else
        look.SetVectorMask(mode);
    look.UpdateControls();
}

/// `KvOn` for the grading panel.
template <auto Body>
constexpr KvActionHandler KvOnPanel = KvOn<&SKvActionContext::gradingPanel, Body>;

/// The panels under the picture are the grading panel frame; the setting "Timeline.ShowContextUI" remembers
/// whether the colourist wants them, for the desktop's tabs and for the settings controller, which runs these
/// actions when the setting changes.
constexpr const char* kShowContextUI = "Timeline.ShowContextUI";

void HidePanels(CKvGradingPanelFrame& panel, SKvActionContext& context, const CKvCommandMessage&) {
    if (!panel.IsVisible()) return;
    panel.SetVisible(false);
    if (context.settings != nullptr) context.settings->Set(CKvString(kShowContextUI), false);
}

void ShowPanels(CKvGradingPanelFrame& panel, SKvActionContext& context, const CKvCommandMessage&) {
    if (panel.IsVisible()) return;
    // The render dialog fills the desktop's Output tab, which takes the panels away: the Monitor comes first.
    if (context.isRenderDialogShown && context.isRenderDialogShown() && context.showTimelineView)
        context.showTimelineView();
    panel.SetVisible(true);
    if (context.settings != nullptr) context.settings->Set(CKvString(kShowContextUI), true);
}

/// A control that holds the keyboard focus hands it to the next control, and nothing else happens; else the
/// panels come or go, unless image-only mode keeps them away.
void TogglePanels(SKvActionContext& context, const CKvCommandMessage& message) {
    if (context.focusNext && context.focusNext()) return;
    if (context.imageOnly || context.gradingPanel == nullptr || !context.execute) return;
    context.execute(context.gradingPanel->IsVisible() ? "User_Interface.HidePanels" : "User_Interface.ShowPanels",
                    message);
}

/// Shows the Look tab, runs `operation` on the look panel, and has the tabs follow the grading. Adding a layer
/// also shows a hidden panel; the other operations act only in a shown one.
template <typename Operation>
void OnLook(CKvGradingPanelFrame& panel, Operation operation, bool showPanel = false) {
    if (showPanel) panel.SetVisible(true);
    if (panel.GetCurrentTab() != EKvGradingTab::Look) panel.ShowEditor(EKvGradingTab::Look);
    operation(panel.GetLookPanel());
    panel.UpdateEditorTabs();
    // The panel came up for the new layer: its page may be taller than the one shown before it.
    if (showPanel) panel.FitLookControls();
}

/// Shows the panel on the Mask tab (when the selected clip has one) and runs `operation` on its editor.
template <typename Operation>
void OnMask(CKvGradingPanelFrame& panel, Operation operation) {
    auto* editor = panel.GetMaskEditor();
    if (editor == nullptr || !panel.IsEditorAvailable(static_cast<std::uint32_t>(EKvGradingTab::Mask))) return;
    panel.SetVisible(true);
    panel.ShowEditor(EKvGradingTab::Mask);
    operation(*editor);
    panel.UpdateEditorTabs();
}

/// Runs `operation` on the pan and scan editor.
template <typename Operation>
void OnPanScan(CKvGradingPanelFrame& panel, Operation operation) {
    if (auto* editor = dynamic_cast<CKvPanScanEditor*>(panel.GetEditor(EKvGradingTab::PanScan))) operation(*editor);
}

/// The parameter panel of the shown Look tab, for actions that act only there.
template <typename Operation>
void OnShownParameters(CKvGradingPanelFrame& panel, Operation operation) {
    if (panel.IsLookEditorShown()) operation(panel.GetLookPanel().GetParameterPanel());
}

}  // namespace

SKvShapePair ReadShapePair(EKvShapeRead read, const CKvString& text, SKvShapePair axes) {
    if (read == EKvShapeRead::AxisMask) return axes;
    SKvShapePair pair;
    if (text.ToDouble2(pair.x, pair.y)) {
        if (read == EKvShapeRead::OnlyX) pair.y = 0;
        if (read == EKvShapeRead::OnlyY) pair.x = 0;
        return pair;
    }
    double value = 0;
    if (read == EKvShapeRead::Pair || !text.ToDouble(value)) return {};
    return read == EKvShapeRead::OnlyY ? SKvShapePair{0, value} : SKvShapePair{value, 0};
}

bool TransformActiveShape(CKvGradingPanelFrame& panel, std::int32_t operation, SKvShapePair pair) {
    // Exactly one editor shows at a time: the shape of the Mask, Pan & Scan or Annotations tab, when it is that one.
    const EKvGradingTab tab = panel.GetCurrentTab();
    if (tab != EKvGradingTab::Mask && tab != EKvGradingTab::PanScan && tab != EKvGradingTab::Annotations) return false;
    IKvClipEditor* editor = panel.GetEditor(tab);
    if (editor == nullptr || !panel.IsShown() || !editor->GetEditorWindow().IsShown()) return false;
    // A move, scale, skew, turn or feather by nothing changes nothing, and records no step either.
    const bool reset = operation >= CKvTransformGizmo::CmdResetPosition;
    if (!reset && pair.x == 0 && pair.y == 0) return false;
    editor->EditFromControlPanel(operation, pair.x, pair.y, false);
    return true;
}

namespace {

template <std::int32_t Operation, EKvShapeRead Read, int AxisX = 1, int AxisY = 1>
void ShapeAction(CKvGradingPanelFrame& panel, SKvActionContext&, const CKvCommandMessage& message) {
    (void)TransformActiveShape(panel, Operation, ReadShapePair(Read, message.GetParameter(), {AxisX, AxisY}));
}

using G = CKvTransformGizmo;
template <std::int32_t Operation, EKvShapeRead Read, int AxisX = 1, int AxisY = 1>
constexpr KvActionHandler KvShape = KvOn<&SKvActionContext::gradingPanel, ShapeAction<Operation, Read, AxisX, AxisY>>;

/// Whether the current layer of the look on show is made by the template `shader`.
bool CurrentLayerIs(CKvGradingPanelFrame& panel, const char* shader) {
    const CKvGradingLayer* layer = panel.GetLookPanel().GetParameterPanel().GetLayer();
    return layer != nullptr && layer->GetShaderId().EqualsNoCase(shader);
}

bool IsText(const CKvString& text, const char* literal) {
    return text.EqualsNoCase(CKvDictionary::Instance().Translate(CKvString(literal)).GetText());
}

constexpr const char* kRangeLabels[] = {
    "$$$/Shaders/Primary/Buttons/Overall=Overall", "$$$/Shaders/Primary/Buttons/Shadows=Shadows",
    "$$$/Shaders/Primary/Buttons/Midtones=Midtones", "$$$/Shaders/Primary/Buttons/Highlights=Highlights"};

/// A page by its tab's number (0 Timeline to 7 Pan & Scan) or its title, a range of the Primary ("Overall",
/// "Shadows", "Midtones", "Highlights") or "Secondary": repeated, the last two walk through the look's Primary or
/// Secondary layers. A hidden panel shows first.
void SetCurrentPage(CKvGradingPanelFrame& panel, SKvActionContext& context, const CKvCommandMessage& message) {
    if (context.imageOnly) return;
    const CKvString text = message.GetParameter();
    CKvLookPanel& look = panel.GetLookPanel();
    const auto showLook = [&] {
        panel.SetVisible(true);
        if (panel.GetCurrentTab() != EKvGradingTab::Look) panel.ShowEditor(EKvGradingTab::Look);
    };
    std::uint32_t index = 0;
    if (text.ToUInt(index)) {
        if (index > 7) return;
        panel.SetVisible(true);
        panel.ShowEditorAt(index);
        return;
    }
    if (IsText(text, kRangeLabels[0])) {
        if (panel.IsVisible() && panel.GetCurrentTab() == EKvGradingTab::Look) {
            const CKvString range = look.GetParameterPanel().GetPrimaryRange();
            if (IsText(range, kRangeLabels[1]) || IsText(range, kRangeLabels[2]) || IsText(range, kRangeLabels[3]))
                look.GetParameterPanel().SelectPrimaryRange(0);
            else
                look.SelectLayerByShader(CKvString("Primary"));
        } else {
            showLook();
            if (!CurrentLayerIs(panel, "Primary")) look.SelectLayerByShader(CKvString("Primary"));
        }
        return;
    }
    for (std::uint32_t range = 1; range < std::size(kRangeLabels); ++range) {
        if (!IsText(text, kRangeLabels[range])) continue;
        showLook();
        if (!CurrentLayerIs(panel, "Primary")) look.SelectLayerByShader(CKvString("Primary"));
        if (CurrentLayerIs(panel, "Primary")) look.GetParameterPanel().SelectPrimaryRange(range);
        return;
    }
    if (text.EqualsNoCase("Secondary")) {
        if (!panel.IsVisible() || panel.GetCurrentTab() != EKvGradingTab::Look) {
            showLook();
            if (CurrentLayerIs(panel, "Secondary")) return;
        }
        look.SelectLayerByShader(CKvString("Secondary"));
        return;
    }
    for (std::int32_t tab = 0; tab <= 7; ++tab) {
        if (!text.EqualsNoCase(GradingEditorLabel(tab).GetText())) continue;
        panel.SetVisible(true);
        panel.ShowEditorAt(static_cast<std::uint32_t>(tab));
        return;
    }
}

/// The "ID" and "Offset" entries of a control-surface message: false unless both are there and the ID parses.
bool ReadSurfaceOffset(const CKvCommandMessage& message, std::uint32_t& id, CKvString& offset) {
    const CKvParameterSet* entries = message.GetParameterSet();
    const CKvProperty* idEntry = entries != nullptr ? entries->Find(CKvString("ID")) : nullptr;
    const CKvProperty* offsetEntry = entries != nullptr ? entries->Find(CKvString("Offset")) : nullptr;
    if (idEntry == nullptr || offsetEntry == nullptr) return false;
    offset = offsetEntry->GetString();
    return idEntry->GetString().ToUInt(id);
}

void OffsetSurfaceValue(CKvGradingPanelFrame& panel, SKvActionContext&, const CKvCommandMessage& message) {
    std::uint32_t id = 0;
    CKvString offset;
    double value = 0;
    if (!ReadSurfaceOffset(message, id, offset) || !offset.ToDouble(value)) return;
    panel.GetLookPanel().GetParameterPanel().OnHardwareKnob(id, value);
}

void OffsetSurfaceColour(CKvGradingPanelFrame& panel, SKvActionContext&, const CKvCommandMessage& message) {
    std::uint32_t id = 0;
    CKvString offset;
    std::array<double, 3> xyz{};
    if (!ReadSurfaceOffset(message, id, offset) || !CKvShaderTemplateReader::ReadTriple(offset, xyz)) return;
    panel.GetLookPanel().GetParameterPanel().OnHardwareBall(id, xyz[0], xyz[1], xyz[2]);
}

/// Keypad "." held: the look's current layer leaves the picture (the stereo page bypasses its eye correction).
void EnableGradingPanel(CKvGradingPanelFrame& panel, SKvActionContext& context, bool on) {
    if (panel.GetCurrentTab() == EKvGradingTab::Stereo) {
        if (context.engine != nullptr) context.engine->SetGradingPanelEnabled(on);
        return;
    }
    panel.GetLookPanel().SetGradingEnabled(on);
}

template <auto Operation, char Channel>
void SecondaryRange(CKvGradingPanelFrame& panel, SKvActionContext&, const CKvCommandMessage& message) {
    double value = 0;
    if (!message.GetParameter().ToDouble(value)) value = 0;
    OnShownParameters(panel, [&](CKvShaderParameterPanel& parameters) { Operation(parameters, Channel, value); });
}

constexpr auto kMiddle = [](CKvShaderParameterPanel& p, char c, double v) { p.AdjustSecondaryHls("middle", c, v); };
constexpr auto kRange = [](CKvShaderParameterPanel& p, char c, double v) { p.AdjustSecondaryHls("range", c, v); };
constexpr auto kTolerance = [](CKvShaderParameterPanel& p, char c, double v) {
    p.AdjustSecondaryHls("tolerance", c, v);
};
constexpr auto kToggle = [](CKvShaderParameterPanel& p, char c, double) { p.ToggleSecondaryHls(c); };

template <auto Operation, char Channel>
constexpr KvActionHandler KvOnRange = KvOn<&SKvActionContext::gradingPanel, SecondaryRange<Operation, Channel>>;

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Masks.Remove", KvOnPanel<[](auto& p, auto&, auto&) {
         OnMask(p, [](CKvMaskEditor& mask) { mask.InsertPresetKeyframe(CKvMaskEditor::Empty); });
     }>},
    {"Masks.Rectangle", KvOnPanel<[](auto& p, auto&, auto&) {
         OnMask(p, [](CKvMaskEditor& mask) { mask.InsertPresetKeyframe(CKvMaskEditor::Square); });
     }>},
    {"Masks.Circle", KvOnPanel<[](auto& p, auto&, auto&) {
         OnMask(p, [](CKvMaskEditor& mask) { mask.InsertPresetKeyframe(CKvMaskEditor::Circle); });
     }>},
    {"Masks.Vignette", KvOnPanel<[](auto& p, auto&, auto&) {
         OnMask(p, [](CKvMaskEditor& mask) { mask.InsertPresetKeyframe(CKvMaskEditor::Vignette); });
     }>},
    {"Masks.ShowAlways", KvOnPanel<[](auto& p, auto&, auto&) {
         if (auto* mask = p.GetMaskEditor()) mask->SetShowMaskAlways(true);
     }>},
    {"Masks.ShowSelective", KvOnPanel<[](auto& p, auto&, auto&) {
         if (auto* mask = p.GetMaskEditor()) mask->SetShowMaskAlways(false);
     }>},
    {"Masks.Ignore", KvOnPanel<[](auto& p, auto&, auto&) { OnLayerMask(p, false, 0); }>},
    {"Masks.Inside", KvOnPanel<[](auto& p, auto&, auto&) { OnLayerMask(p, false, 1); }>},
    {"Masks.Outside", KvOnPanel<[](auto& p, auto&, auto&) { OnLayerMask(p, false, 2); }>},
    {"Alpha.Ignore", KvOnPanel<[](auto& p, auto&, auto&) { OnLayerMask(p, true, 0); }>},
    {"Alpha.Inside", KvOnPanel<[](auto& p, auto&, auto&) { OnLayerMask(p, true, 1); }>},
    {"Alpha.Outside", KvOnPanel<[](auto& p, auto&, auto&) { OnLayerMask(p, true, 2); }>},
    {"PanAndScan.ToggleRightEyePanXMirror",
     KvOnPanel<[](auto& p, auto&, auto&) { OnPanScan(p, [](CKvPanScanEditor& e) { e.ToggleMirrorPanX(); }); }>},
    {"PanAndScan.ToggleRightEyePanYMirror",
     KvOnPanel<[](auto& p, auto&, auto&) { OnPanScan(p, [](CKvPanScanEditor& e) { e.ToggleMirrorPanY(); }); }>},
    {"PanAndScan.ToggleRightEyeRotationMirror",
     KvOnPanel<[](auto& p, auto&, auto&) { OnPanScan(p, [](CKvPanScanEditor& e) { e.ToggleMirrorRotation(); }); }>},
    {"PanAndScan.ToggleRightEyeScaleMirror",
     KvOnPanel<[](auto& p, auto&, auto&) { OnPanScan(p, [](CKvPanScanEditor& e) { e.ToggleMirrorScale(); }); }>},
    {"Grading_Interface.OffsetHWValue", KvOnPanel<OffsetSurfaceValue>},
    {"Grading_Interface.ResetHWValue", KvOnPanel<[](auto& p, auto&, auto& m) {
         p.GetLookPanel().GetParameterPanel().ResetHardwareKnob(m.GetParameterUInt());
     }>},
    {"Grading_Interface.OffsetHWColorHLS", KvOnPanel<OffsetSurfaceColour>},
    {"Grading_Interface.ResetHWColorHS", KvOnPanel<[](auto& p, auto&, auto& m) {
         p.GetLookPanel().GetParameterPanel().ResetHardwareColor(m.GetParameterUInt());
     }>},
    {"Grading_Interface.ResetHWColorL", KvOnPanel<[](auto& p, auto&, auto& m) {
         p.GetLookPanel().GetParameterPanel().ResetHardwareRing(m.GetParameterUInt());
     }>},
    {"Secondary_Range.ToggleHue", KvOnRange<kToggle, 'x'>},
    {"Secondary_Range.ToggleLightness", KvOnRange<kToggle, 'y'>},
    {"Secondary_Range.ToggleSaturation", KvOnRange<kToggle, 'z'>},
    {"Secondary_Range.OffsetMiddleHue", KvOnRange<kMiddle, 'x'>},
    {"Secondary_Range.OffsetMiddleLightness", KvOnRange<kMiddle, 'y'>},
    {"Secondary_Range.OffsetMiddleSaturation", KvOnRange<kMiddle, 'z'>},
    {"Secondary_Range.OffsetHueRange", KvOnRange<kRange, 'x'>},
    {"Secondary_Range.OffsetLightnessRange", KvOnRange<kRange, 'y'>},
    {"Secondary_Range.OffsetSaturationRange", KvOnRange<kRange, 'z'>},
    {"Secondary_Range.OffsetHueTolerance", KvOnRange<kTolerance, 'x'>},
    {"Secondary_Range.OffsetLightnessTolerance", KvOnRange<kTolerance, 'y'>},
    {"Secondary_Range.OffsetSaturationTolerance", KvOnRange<kTolerance, 'z'>},
    {"Secondary_Range.EmptyRange", KvOnPanel<[](auto& p, auto&, auto&) {
         OnShownParameters(p, [](CKvShaderParameterPanel& parameters) { parameters.ResetSecondaryHls(); });
     }>},
    {"Secondary_Range.InvertRange", KvOnPanel<[](auto& p, auto&, auto&) {
         OnShownParameters(p, [](CKvShaderParameterPanel& parameters) { parameters.ToggleSecondaryInvert(); });
     }>},
    {"GrayOut.Off", KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().SetGrayOutMode(0); }>},
    {"GrayOut.Gray", KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().SetGrayOutMode(1); }>},
    {"GrayOut.Black", KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().SetGrayOutMode(2); }>},
    {"GrayOut.White", KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().SetGrayOutMode(3); }>},
    {"GrayOut.Toggle", KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().ToggleGrayOut(); }>},
    {"GrayOut.Cycle", KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().CycleGrayOutMode(); }>},
    {"Playback.EnableGradingPanel", KvOnPanel<[](auto& p, auto& c, auto&) { EnableGradingPanel(p, c, true); }>},
    {"Playback.DisableGradingPanel", KvOnPanel<[](auto& p, auto& c, auto&) { EnableGradingPanel(p, c, false); }>},
    // On exactly when the parameter is not 0; without one (a key of the user's) it switches over.
    {"Keyframing.AutoKeyframe", KvOnPanel<[](auto& p, auto&, auto& m) {
         p.SetAutoKeyframe(m.GetParameter().IsEmpty() ? !p.IsAutoKeyframe() : m.GetParameterUInt() != 0);
     }>},
    {"Keyframing.Set", KvOnPanel<[](auto& p, auto&, auto&) { p.RecordKeyframe(); }>},
    {"Keyframing.Remove", KvOnPanel<[](auto& p, auto&, auto&) { p.DeleteKeyframes(); }>},
    {"Keyframing.RemoveAll", KvOnPanel<[](auto& p, auto&, auto&) { p.DeleteAnimation(); }>},
    {"Keyframing.CutToKeyframes",
     KvOnPanel<[](auto& p, auto&, auto&) { p.GetLookPanel().KeyframesFromSceneChanges(); }>},
    {"Grading_Interface.AddPrimary", KvOnPanel<[](auto& p, auto&, auto&) {
         OnLook(
             p, [](CKvLookPanel& look) { look.AddLookLayer(CKvString("Primary")); }, true);
     }>},
    {"Grading_Interface.AddSecondary", KvOnPanel<[](auto& p, auto&, auto&) {
         OnLook(
             p, [](CKvLookPanel& look) { look.AddLookLayer(CKvString("Secondary")); }, true);
     }>},
    {"Grading_Interface.RemoveSelectedLayer",
     KvOnPanel<[](auto& p, auto&, auto&) { OnLook(p, [](CKvLookPanel& look) { look.DeleteLookLayer(); }); }>},
    {"Grading_Interface.SelectLayerAbove",
     KvOnPanel<[](auto& p, auto&, auto&) { OnLook(p, [](CKvLookPanel& look) { look.SelectNextLayer(); }); }>},
    {"Grading_Interface.SelectLayerBellow",
     KvOnPanel<[](auto& p, auto&, auto&) { OnLook(p, [](CKvLookPanel& look) { look.SelectPreviousLayer(); }); }>},
    {"Property_Window.ToggleVisible", KvOnPanel<[](auto& p, auto& c, auto&) {
         if (!c.imageOnly) p.SetVisible(!p.IsVisible());
     }>},
    {"User_Interface.HidePanels", KvOnPanel<HidePanels>},
    {"User_Interface.ShowPanels", KvOnPanel<ShowPanels>},
    {"User_Interface.TogglePanels", TogglePanels},
    // The page by its tab's number (0 Timeline to 7 Pan & Scan); a hidden panel shows first.
    {"Property_Window.SetCurrentPage", KvOnPanel<SetCurrentPage>},
    {"Property_Window.NextPage", KvOnPanel<[](auto& p, auto& c, auto&) {
         if (!c.imageOnly) p.NextEditor();
     }>},
    {"Property_Window.PreviousPage", KvOnPanel<[](auto& p, auto& c, auto&) {
         if (!c.imageOnly) p.PreviousEditor();
     }>},
    {"Base_Shader.ToggleCustomMode", KvOnPanel<[](auto& p, auto&, auto&) { p.ShowEditor(EKvGradingTab::Look); }>},
    {"Masks.Move", KvShape<G::CmdMove, EKvShapeRead::Pair>},
    {"Masks.ResetTranslation", KvShape<G::CmdResetPosition, EKvShapeRead::AxisMask>},
    {"Masks.ResetTranslationX", KvShape<G::CmdResetPosition, EKvShapeRead::AxisMask, 1, 0>},
    {"Masks.ResetTranslationY", KvShape<G::CmdResetPosition, EKvShapeRead::AxisMask, 0, 1>},
    {"Masks.Resize", KvShape<G::CmdScale, EKvShapeRead::Pair>},
    {"Masks.ResetScale", KvShape<G::CmdResetScale, EKvShapeRead::AxisMask>},
    {"Masks.ResetScaleX", KvShape<G::CmdResetScale, EKvShapeRead::AxisMask, 1, 0>},
    {"Masks.ResetScaleY", KvShape<G::CmdResetScale, EKvShapeRead::AxisMask, 0, 1>},
    {"Masks.ResizeFeather", KvShape<G::CmdGrow, EKvShapeRead::PairOrX>},
    {"Masks.ResetFeather", KvShape<G::CmdResetGrow, EKvShapeRead::AxisMask>},
    {"Masks.Skew", KvShape<G::CmdShear, EKvShapeRead::Pair>},
    {"Masks.SkewX", KvShape<G::CmdShear, EKvShapeRead::OnlyX>},
    {"Masks.SkewY", KvShape<G::CmdShear, EKvShapeRead::OnlyY>},
    {"Masks.ResetSkew", KvShape<G::CmdResetShear, EKvShapeRead::AxisMask>},
    {"Masks.ResetSkewX", KvShape<G::CmdResetShear, EKvShapeRead::AxisMask, 1, 0>},
    {"Masks.ResetSkewY", KvShape<G::CmdResetShear, EKvShapeRead::AxisMask, 0, 1>},
    {"Masks.Rotate", KvShape<G::CmdRotate, EKvShapeRead::PairOrX>},
    {"Masks.ResetRotation", KvShape<G::CmdResetRotation, EKvShapeRead::AxisMask>},
    {"Base_Shader.ResetPanel", KvOnPanel<[](auto& p, auto&, auto&) { p.ResetCurrentEditor(); }>},
    {"Base_Shader.ResetAll", KvOnPanel<[](auto& p, auto&, auto&) { p.ResetGrading(); }>},
    {"Annotation_Editor.DeleteAnnotations", KvOnPanel<[](auto& p, auto&, auto&) {
         if (auto* notes = dynamic_cast<CKvAnnotationPanel*>(p.GetEditor(EKvGradingTab::Annotations)))
             notes->DeleteAnnotations();
     }>},
    {"Copy_Grade.ToggleBeforeAfter", CopyGradeToggleBeforeAfter},
    {"Copy_Grade.Before", CopyGradeBefore},
    {"Copy_Grade.After", CopyGradeAfter},
    {"Base_Shader.SelectSecondary", Nothing},
    {"Base_Shader.NextSecondary", Nothing},
};

}  // namespace

std::span<const SKvActionHandlerEntry> GradingActionHandlers() {
    return kHandlers;
}

std::span<const SKvActionEntry> GradingActionRows() {
    return kRows;
}
