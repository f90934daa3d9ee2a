// The grading, copy grade, base shader, secondary range, gray-out and keyframing actions. Those that work on the
// grading panels or the timeline editor get their handlers with them; the copy direction is the application's own.

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"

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

constexpr SKvActionHandlerEntry kHandlers[] = {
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
