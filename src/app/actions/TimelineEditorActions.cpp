// The timeline actions that the timeline window does: moving between clips, keyframes and tracks, its zoom and
// scrolling, centring on the master playhead, and closing and adding timelines. Without the window they do
// nothing.

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"
#include "app/actions/HandlerShapes.h"
#include "core/CommandMessage.h"
#include "panels/timeline/TimelineEditor.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"

namespace {

using Context = SKvActionContext;
using Message = CKvCommandMessage;

/// `KvOn` for the timeline window.
template <auto Body>
constexpr KvActionHandler KvOnEditor = KvOn<&SKvActionContext::timelineEditor, Body>;

/// The pointer's x in the main window, where a pointer zoom centres.
CKvPoint Pointer() {
    return GetUIHost().GetPointerPosition();
}

/// Previews the grading `Count` keyframes before or after the selected clip's, as the Copy_Grade direction says.
template <std::int32_t Count>
constexpr KvActionHandler CopyGrade =
    KvOnEditor<[](auto& t, Context& c, auto&) { t.CopyGradeFromNeighbour(c.copyGradeAfter, Count); }>;

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Timeline.NavigateLeft", KvOnEditor<[](auto& t, auto&, auto&) { t.PreviousKeyframeOrClip(); }>},
    {"Timeline.NavigateRight", KvOnEditor<[](auto& t, auto&, auto&) { t.NextKeyframeOrClip(); }>},
    {"Timeline.NavigateUp", KvOnEditor<[](auto& t, auto&, auto&) { t.NavigateUp(); }>},
    {"Timeline.NavigateDown", KvOnEditor<[](auto& t, auto&, auto&) { t.NavigateDown(); }>},
    {"Timeline.NavigateLeftAndSetInOut", KvOnEditor<[](auto& t, auto&, auto&) { t.PreviousClipSetInOut(); }>},
    {"Timeline.NavigateRightAndSetInOut", KvOnEditor<[](auto& t, auto&, auto&) { t.NextClipSetInOut(); }>},
    {"Timeline.ShowTransitionToCurrentClip",
     KvOnEditor<[](auto& t, auto&, auto&) { t.ShowTransitionToCurrentClip(); }>},
    {"Timeline.MoveMasterToSelected", KvOnEditor<[](auto& t, auto&, auto&) { t.GotoClipFrame(); }>},
    {"Timeline.IncreaseZoom", KvOnEditor<[](auto& t, auto&, auto&) { t.ZoomInStep(); }>},
    {"Timeline.DecreaseZoom", KvOnEditor<[](auto& t, auto&, auto&) { t.ZoomOutStep(); }>},
    {"Zoom_and_Pan.ZoomPlusTL", KvOnEditor<[](auto& t, auto&, auto&) { t.ZoomAtPointer(true, Pointer()); }>},
    {"Zoom_and_Pan.ZoomMinusTL", KvOnEditor<[](auto& t, auto&, auto&) { t.ZoomAtPointer(false, Pointer()); }>},
    {"Timeline.CenterToMaster", KvOnEditor<[](auto& t, auto&, auto&) { t.ScrollToPlayhead(); }>},
    {"Timeline.MasterToCenter", KvOnEditor<[](auto& t, auto&, auto&) { t.PlayheadToViewCentre(); }>},
    {"Timeline.Pan", KvOnEditor<[](auto& t, auto&, const Message& m) { t.ScrollByPixels(10 * m.GetParameterInt()); }>},
    {"Timeline.Close", KvOnEditor<[](auto& t, auto&, auto&) { t.DeleteMasterTimeline(); }>},
    {"Timeline.AddEmpty", KvOnEditor<[](auto& t, auto&, auto&) { t.NewEmptyTimeline(); }>},
    {"Timeline.CancelPreview", KvOnEditor<[](auto& t, auto&, auto&) { t.CancelPreview(0); }>},
    {"Timeline.CommitPreview", KvOnEditor<[](auto& t, auto&, auto&) { t.CommitPreview(); }>},
    // The message's number counts the keyframes away, its sign the direction.
    {"Copy_Grade.CopyFrom", KvOnEditor<[](auto& t, auto&, const Message& m) {
         const std::int32_t count = m.GetParameterInt();
         if (count != 0) t.CopyGradeFromNeighbour(count > 0, count > 0 ? count : -count);
     }>},
    {"Copy_Grade.BelowMouse", KvOnEditor<[](auto& t, auto&, auto&) {
         t.CopyFromClipUnderMouse(GetUIHost().GetRootContainer().ChildAt(GetUIHost().GetPointerPosition(), false));
     }>},
    {"Copy_Grade.Copy_1", CopyGrade<1>},
    {"Copy_Grade.Copy_2", CopyGrade<2>},
    {"Copy_Grade.Copy_3", CopyGrade<3>},
    {"Copy_Grade.Copy_4", CopyGrade<4>},
    {"Copy_Grade.Copy_5", CopyGrade<5>},
    {"Copy_Grade.Copy_6", CopyGrade<6>},
    {"Copy_Grade.Copy_7", CopyGrade<7>},
    {"Copy_Grade.Copy_8", CopyGrade<8>},
    {"Copy_Grade.Copy_9", CopyGrade<9>},
    {"Keyframing.NextKeyframe", KvOnEditor<[](auto& t, auto&, auto&) { (void)t.GotoNextKeyframe(); }>},
    {"Keyframing.PrevKeyframe", KvOnEditor<[](auto& t, auto&, auto&) { (void)t.GotoPreviousKeyframe(false); }>},
    {"In_Outs.SetToSelectedClip", KvOnEditor<[](auto& t, auto&, auto&) { t.InOutToClip(); }>},
    {"Timeline.ClipsSplitHere", KvOnEditor<[](auto& t, auto&, auto&) { t.SplitCurrentClip(); }>},
    {"Timeline.ClipsSplitAboveHere", KvOnEditor<[](auto& t, auto&, auto&) { t.SplitCurrentClipAndAbove(); }>},
    {"Timeline.SetClipInPoint", KvOnEditor<[](auto& t, auto&, auto&) { t.SetClipInPointAtPlayhead(); }>},
    {"Timeline.SetClipOutPoint", KvOnEditor<[](auto& t, auto&, auto&) { t.SetClipOutPointAtPlayhead(); }>},
    {"Timeline.ToggleDissolveOperator", KvOnEditor<[](auto& t, auto&, auto&) { t.ToggleDissolveOperator(); }>},
    {"Timeline.ToggleDissolveDirection", KvOnEditor<[](auto& t, auto&, auto&) { t.ToggleDissolveDirection(); }>},
    {"In_Outs.SetToCacheArea", KvOnEditor<[](auto& t, auto&, auto&) { t.InOutToCacheArea(); }>},
};

}  // namespace

std::span<const SKvActionHandlerEntry> TimelineEditorActionHandlers() {
    return kHandlers;
}
