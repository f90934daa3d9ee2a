// The Playback and In_Outs actions: the transport, the frame rate, loop and mirror modes, the grading switches,
// fades, and the in and out points of the open composition.

#include <climits>

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"
#include "app/actions/HandlerShapes.h"
#include "app/actions/ScrubJogController.h"
#include "composition/Composition.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/settings/SettingsInterface.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "panels/timeline/TimelineSetupPage.h"
#include "playback/PlaybackEngine.h"

namespace {

using N = EKvActionNeed;

constexpr SKvActionEntry kRows[] = {
    KV_ACTION("Playback", "FPSNextFaster", "NextFPSStep", "Next FPS Step",
              "Increases frames per second to the next logical step.", N::None),
    KV_ACTION("Playback", "FPSNextSlower", "PrevFPSStep", "Prev FPS Step",
              "Decreases frames per second to the next logical step.", N::None),
    KV_ACTION("Playback", "SetShuttleMultiply", "PlayAt", "Play at the specified multiplier",
              "Plays at the current base FPS multiplied by the specified multiplier.", N::None),
    KV_ACTION("Playback", "GotoFrame", "MovePlayheadToFrame", "Move Playhead to Specified Frame",
              "Moves the master playhead to the specified position.", N::None),
    KV_ACTION("Playback", "MoveByFrames", "MovePlayheadByFrames", "Move Playhead by Number of Frames",
              "Stops playback and moves the master playhead by the number of frames.", N::None),
    KV_ACTION("Playback", "SingleBack", "SingleStepBack", "Single Step Back", "Steps back a single frame.", N::None),
    KV_ACTION("Playback", "SingleForward", "SingleStepForward", "Single Step Forward", "Advances a single frame.",
              N::None),
    KV_ACTION("Playback", "Backward", "PlayBackwards", "Play Backwards", "Starts reverse playback.", N::None),
    KV_ACTION("Playback", "Forward", "Play", "Play", "Starts forward playback.", N::None),
    KV_ACTION("Playback", "ScrubBackward", "ScrubBackwards", "Scrub Backwards", "Starts reverse playback.", N::None),
    KV_ACTION("Playback", "ScrubForward", "ScrubForward", "Scrub Forwards", "Starts forward playback.", N::None),
    KV_ACTION("Playback", "ToggleBackward", "ToggleBackward", "Toggle Backward", "Starts or pauses backward playback.",
              N::None),
    KV_ACTION("Playback", "ToggleForward", "ToggleForward", "Toggle Forward", "Starts or pauses forward playback.",
              N::None),
    KV_ACTION("Playback", "PlayPause", "PlayPause", "Play/Pause", "Starts or stops playback.", N::None),
    KV_ACTION("Playback", "Pause", "Pause", "Pause", "Pauses playback.", N::None),
    KV_ACTION("Playback", "ReverseDirection", "ReversePlayback", "Reverse Playback", "Reverses the playback direction.",
              N::None),
    KV_ACTION("Playback", "FPSIncrease", "IncreaseFPS", "Increase FPS",
              "Increases the frames per second value by 1fps.", N::None),
    KV_ACTION("Playback", "FPSDecrease", "DecreaseFPS", "Decrease FPS",
              "Decreases the frames per second value by 1fps.", N::None),
    KV_ACTION("Playback", "LoopMode", "ChangeLoopMode", "Change Loop Mode",
              "Changes the current loop mode for playback.", N::None),
    KV_ACTION("Playback", "SetLoopMode", "SetLoopMode", "Set Loop Mode", "Sets the loop mode to the specified value.",
              N::None),
    KV_ACTION("Playback", "LimitFrameDrop", "FrameDropLimit", "Frame Drop Limit",
              "Enables or disables the frame drop limit.", N::None),
    KV_ACTION("Playback", "SetFps", "SetFrameRate", "Set Frame Rate to Specified Value",
              "Sets the frame rate to the specified value.", N::None),
    KV_ACTION("Playback", "MirrorHorizontal", "MirrorHorizontal", "Mirror Horizontal",
              "Mirrors the image horizontally.", N::None),
    {"Playback", "MirrorVertical", "$$$/HelpWindow/Actions/MirrorVertical/Title=Mirror Vertical",
     "$$$/HelpWindow/Actions/MirrorVertical=Mirrors the image vertically.", N::None},
    KV_ACTION("Playback", "MirrorAuto", "AutoMirror", "AutoMirror",
              "Toggle auto mirroring: Sequence is flipped around when the end point is reached.", N::None),
    KV_ACTION("Playback", "ScrubShuttleToggleActive", "ToggleScrubShuttle", "Toggle Scrub Shuttle",
              "Toggles the scrub shuttle mode.", N::None),
    KV_ACTION("Playback", "EnableGrading", "EnableGrading", "Enable Grading", "Globally enables grading.", N::None),
    KV_ACTION("Playback", "DisableGrading", "DisableGrading", "Disable Grading", "Globally disables grading.", N::None),
    KV_ACTION("Playback", "ToggleGrading", "ToggleGrading", "Toggle Grading", "Globally enables or disables grading.",
              N::None),
    KV_ACTION("Playback", "EnableGradingPanel", "EnableGradingPanel", "Enable Grading Panel",
              "Enables the currently active grading panel.", N::GradingPanel),
    KV_ACTION("Playback", "DisableGradingPanel", "DisableGradingPanel", "Disable Grading Panel",
              "Disables the currently active grading panel.", N::GradingPanel),
    KV_ACTION("Playback", "EnableStereoGeometry", "EnableStereoGeometry", "Enable Stereo Geometry",
              "Enables the stereo reel geometry transformation.", N::None),
    KV_ACTION("Playback", "DisableStereoGeometry", "DisableStereoGeometry", "Disable Stereo Geometry",
              "Disables the stereo reel geometry transformation.", N::None),
    KV_ACTION("Playback", "FadeOut", "FadeOut", "Fade Out", "Performs a fade out effect with the specified duration.",
              N::None),
    KV_ACTION("Playback", "FadeIn", "FadeIn", "Fade In", "Performs a fade in effect with the specified duration.",
              N::None),
    KV_ACTION("Playback", "ToggleSideBySideStereo", "ToggleSideBySide", "Toggle Side-by-Side Stereo",
              "Toggles stereo display between the selected stereo mode and a mode where both eyes are displayed "
              "side-by-side.",
              N::None),
    KV_ACTION("Playback", "SwapStereoEyes", "SwapStereoEyes", "Swap Stereo Eyes",
              "Toggles the global \"swap stereo eyes\" setting.", N::None),
    KV_ACTION("In_Outs", "GotoInPoint", "GoToInPoint", "Go to In Point",
              "Moves the master playhead to the current in point.", N::None),
    KV_ACTION("In_Outs", "GotoOutPoint", "GoToOutPoint", "Go to Out Point",
              "Moves the master playhead to the current out point.", N::None),
    KV_ACTION("In_Outs", "ToggleInPoint", "ToggleInPoint", "Toggle In Point",
              "Sets or resets the in point at the current master playhead position.", N::None),
    KV_ACTION("In_Outs", "SetToCacheArea", "SetInOutToCache", "Set In/Outs to Cache Area",
              "Sets the in and out points to the number of frames that fit into RAM.", N::TimelineEditor),
    KV_ACTION("In_Outs", "ToggleOutPoint", "ToggleOutPoint", "Toggle Out Point",
              "Sets or resets the out point at the current master playhead position.", N::None),
    KV_ACTION_KEYS("In_Outs", "SetToSelectedClip", "SetInOutToClip", "Set In/Outs to Selected Clip", "SetinOutToClip",
                   "Sets the in and out points to the extents of the selected clip +/- specified amount of frames.",
                   N::TimelineEditor),
    KV_ACTION("In_Outs", "SetInPoint", "SetInPoint", "Set In Point", "Sets the in point to the specified frame.",
              N::None),
    KV_ACTION("In_Outs", "SetOutPoint", "SetOutPoint", "Set Out Point", "Sets the out point to the specified frame.",
              N::None),
    KV_ACTION("In_Outs", "Reset", "ResetInOut", "Reset In/Outs to Default Positions",
              "Resets the in and out points to default positions.", N::None),
};

using S = EPlaybackState;
using Context = SKvActionContext;
using Message = CKvCommandMessage;

void SetRate(CKvPlaybackEngine& engine, double fps) {
    engine.SetPlaybackRate(fps);  // at least 1; ignored while a shuttle speed is set
}

/// The timeline Setup page shows the rate and the loop mode: it takes them again after an action changed them.
void ShowPlayState(const Context& context) {
    if (context.gradingPanel != nullptr)
        context.gradingPanel->GetTimelineProperties().GetSetupPage().UpdatePlaybackState();
}

/// Sets the rate that `rate` gives for the present one; a stopped player's rate shows on the Setup page at once
/// (`always`: also while playing).
template <auto Rate, bool Always = false>
void StepRate(Context& context, const Message&) {
    if (context.engine == nullptr) return;
    CKvPlaybackEngine& engine = *context.engine;
    const double rate = Rate(engine.GetPlaybackRate());
    if (rate <= 0) return;
    SetRate(engine, rate);
    if (Always || engine.GetState() == S::Stopped) ShowPlayState(context);
}

void PlayPause(Context& context, const Message&) {
    KvWith(context.engine, [&](CKvPlaybackEngine& engine) {
        if (engine.GetState() == S::Stopped) {
            context.Post("Playback.Forward");
            return;
        }
        if (context.shuttleKeyRateOffset != 0) {
            context.shuttleKeyRateOffset = 0;
            SetRate(engine, engine.GetBaseFrameRate());
        }
        context.Post("Playback.Pause");
    });
}

void CycleLoopMode(Context& context, const Message&) {
    // 0 loop -> 2 ping-pong -> 1 single run -> 0.
    KvWith(context.engine, [](CKvPlaybackEngine& engine) {
        const std::uint32_t mode = engine.GetRawLoopMode();
        engine.SetLoopMode(mode == 0 ? 2 : mode == 2 ? 1 : 0);
    });
    ShowPlayState(context);
}

// The frame-drop limit applies while the scrub and jog controller's shuttle mode is off.
void ToggleScrubShuttle(Context& context, const Message&) {
    if (context.scrub) context.scrub->SetShuttleActive(!context.scrub->IsShuttleMode());
    const bool shuttle = context.scrub && context.scrub->IsShuttleMode();
    KvWith(context.engine, [&](CKvPlaybackEngine& engine) { engine.SetLimitFrameDrop(!shuttle); });
}

/// The frame a toggle works on: the message's frame when it carries a text, else the current one.
std::int32_t ToggleFrame(const CKvPlaybackEngine& engine, const Message& message) {
    return message.GetText().IsEmpty() ? engine.GetCurrentFrame() : message.GetFrame();
}

/// Runs `edit` on the composition as one undo step named `step`, then has the picture rebuilt.
template <typename Edit>
void EditComposition(Context& context, const char* step, Edit edit) {
    KvWith(context.engine, [&](CKvPlaybackEngine& engine) {
        if (engine.GetComposition() == nullptr) return;
        CKvPlaybackEditLock lock(engine, Tr(step));
        edit(engine, *engine.GetComposition());
    });
}

using Editor = CKvTimelineEditor;

// The out point is exclusive everywhere: an action names the last frame to play, and the point stored is the
// frame after it. Through the timeline window when there is one, so that its handles and fit follow. A message's
// value names the handle drag that posted it, whose points join one undo step.
void ToggleInPoint(Context& context, const Message& message) {
    if (context.timelineEditor != nullptr && context.engine != nullptr) {
        context.timelineEditor->ToggleInPoint(ToggleFrame(*context.engine, message));
        return;
    }
    EditComposition(context, Editor::kInPointStep, [&](CKvPlaybackEngine& engine, CKvComposition& composition) {
        const std::int32_t frame = ToggleFrame(engine, message);
        composition.SetInPoint(composition.GetEffectiveInPoint() == frame ? INT_MAX : frame);
    });
}

void ToggleOutPoint(Context& context, const Message& message) {
    if (context.timelineEditor != nullptr && context.engine != nullptr) {
        context.timelineEditor->ToggleOutPoint(ToggleFrame(*context.engine, message));
        return;
    }
    if (context.engine == nullptr || ToggleFrame(*context.engine, message) == INT_MAX) return;
    EditComposition(context, Editor::kOutPointStep, [&](CKvPlaybackEngine& engine, CKvComposition& composition) {
        const std::int32_t frame = ToggleFrame(engine, message);
        composition.SetOutPoint(composition.GetEffectiveOutPoint() == frame + 1 ? INT_MAX : frame + 1);
    });
}

/// Sets a point; a point that is already there stays (a toggle would clear it), and records no step.
void SetInPoint(Context& context, const Message& message) {
    const std::int32_t frame = message.GetParameterInt();
    const CKvComposition* composition = context.engine != nullptr ? context.engine->GetComposition() : nullptr;
    if (composition == nullptr) return;
    if (context.timelineEditor != nullptr) {
        if (composition->GetEffectiveInPoint() != frame)
            context.timelineEditor->ToggleInPoint(frame, message.GetValue());
        return;
    }
    if (composition->GetInPoint() == frame) return;
    EditComposition(context, Editor::kInPointStep, [&](CKvPlaybackEngine&, CKvComposition& k) { k.SetInPoint(frame); });
}

void SetOutPoint(Context& context, const Message& message) {
    const std::int32_t frame = message.GetParameterInt();
    const CKvComposition* composition = context.engine != nullptr ? context.engine->GetComposition() : nullptr;
    if (frame == INT_MAX || composition == nullptr) return;
    if (context.timelineEditor != nullptr) {
        if (composition->GetEffectiveOutPoint() != frame + 1)
            context.timelineEditor->ToggleOutPoint(frame, message.GetValue());
        return;
    }
    if (composition->GetOutPoint() == frame + 1) return;
    EditComposition(context, Editor::kOutPointStep,
                    [&](CKvPlaybackEngine&, CKvComposition& k) { k.SetOutPoint(frame + 1); });
}

void ResetInOut(Context& context, const Message&) {
    if (context.timelineEditor != nullptr) {
        context.timelineEditor->ClearInOut();
        return;
    }
    EditComposition(context, Editor::kResetInOutStep,
                    [](CKvPlaybackEngine&, CKvComposition& k) { k.SetInOutPoints(INT_MAX, INT_MAX); });
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Playback.FPSNextFaster", StepRate<[](double rate) { return rate * 2; }>},
    {"Playback.FPSNextSlower", StepRate<[](double rate) { return rate / 2; }>},
    {"Playback.FPSIncrease", StepRate<[](double rate) { return rate + 1; }, true>},
    // Nothing at 1.9 frames per second or below: none is asked (0).
    {"Playback.FPSDecrease", StepRate<[](double rate) { return 1.9 < rate ? rate - 1 : 0; }, true>},
    {"Playback.SetFps", KvOnEngine<[](auto& e, auto&, auto& m) { SetRate(e, m.GetParameterDouble()); }>},
    {"Playback.SetShuttleMultiply", KvOnEngine<[](auto& e, auto&, auto& m) { e.SetSpeed(m.GetParameterDouble()); }>},
    {"Playback.GotoFrame", KvOnEngine<[](auto& e, auto&, auto& m) { e.Seek(m.GetParameterInt()); }>},
    {"Playback.MoveByFrames", KvOnEngine<[](auto& e, auto&, auto& m) {
         e.Stop();
         e.MoveByFrames(m.GetParameterInt());
     }>},
    {"Playback.SingleForward", KvOnEngine<[](auto& e, auto&, auto&) { e.StepForward(); }>},
    {"Playback.SingleBack", KvOnEngine<[](auto& e, auto&, auto&) { e.StepBackward(); }>},
    {"Playback.Forward", KvOnEngine<[](auto& e, auto& c, auto&) {
         if (c.scrub) c.scrub->NoteTransport(true);
         e.PlayForward();
     }>},
    {"Playback.Backward", KvOnEngine<[](auto& e, auto& c, auto&) {
         if (c.scrub) c.scrub->NoteTransport(false);
         e.PlayBackward();
     }>},
    {"Playback.ScrubForward", KvOnEngine<[](auto& e, auto&, auto&) { e.PlayForward(); }>},
    {"Playback.ScrubBackward", KvOnEngine<[](auto& e, auto&, auto&) { e.PlayBackward(); }>},
    {"Playback.ToggleForward", KvOnEngine<[](auto& e, auto& c, auto&) {
         c.Post(e.GetState() == S::PlayingForward ? "Playback.Pause" : "Playback.Forward");
     }>},
    {"Playback.ToggleBackward", KvOnEngine<[](auto& e, auto& c, auto&) {
         c.Post(e.GetState() == S::PlayingBackward ? "Playback.Pause" : "Playback.Backward");
     }>},
    {"Playback.ReverseDirection", KvOnEngine<[](auto& e, auto& c, auto&) {
         c.Post(e.GetState() == S::PlayingBackward ? "Playback.Forward" : "Playback.Backward");
     }>},
    {"Playback.PlayPause", PlayPause},
    {"Playback.Pause", KvOnEngine<[](auto& e, auto&, auto&) { e.Stop(); }>},
    {"Playback.LoopMode", CycleLoopMode},
    {"Playback.SetLoopMode", KvOnEngine<[](auto& e, auto&, auto& m) { e.SetLoopMode(m.GetParameterUInt()); }>},
    {"Playback.LimitFrameDrop",
     KvOnEngine<[](auto& e, auto&, auto& m) { e.SetLimitFrameDrop(m.GetParameterInt() != 0); }>},
    {"Playback.ScrubShuttleToggleActive", ToggleScrubShuttle},
    {"Playback.MirrorHorizontal", KvOnEngine<[](auto& e, auto&, auto&) { e.ToggleMirrorHorizontal(); }>},
    {"Playback.MirrorVertical", KvOnEngine<[](auto& e, auto&, auto&) { e.ToggleMirrorVertical(); }>},
    {"Playback.MirrorAuto", KvToggleSetting<"Playback.MirrorAuto">},
    {"Playback.EnableGrading", KvOnEngine<[](auto& e, auto&, auto&) { e.SetGradingEnabled(true); }>},
    {"Playback.DisableGrading", KvOnEngine<[](auto& e, auto&, auto&) { e.SetGradingEnabled(false); }>},
    {"Playback.ToggleGrading", KvOnEngine<[](auto& e, auto&, auto&) { e.SetGradingEnabled(!e.IsGradingEnabled()); }>},
    {"Playback.EnableStereoGeometry", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoGeometryEnabled(true); }>},
    {"Playback.DisableStereoGeometry", KvOnEngine<[](auto& e, auto&, auto&) { e.SetStereoGeometryEnabled(false); }>},
    {"Playback.FadeOut", KvOnEngine<[](auto& e, auto&, auto& m) { e.StartFade(m.GetParameterDouble(), true); }>},
    {"Playback.FadeIn", KvOnEngine<[](auto& e, auto&, auto& m) { e.StartFade(m.GetParameterDouble(), false); }>},
    {"Playback.ToggleSideBySideStereo", KvOnEngine<[](auto& e, auto&, auto&) { e.ToggleSideBySide(); }>},
    {"Playback.SwapStereoEyes", KvToggleSetting<"Application.OpenGLBlitter.SwapStereoEyes">},
    {"In_Outs.GotoInPoint", KvOnEngine<[](auto& e, auto&, auto&) { e.SeekToInPoint(); }>},
    {"In_Outs.GotoOutPoint", KvOnEngine<[](auto& e, auto&, auto&) { e.SeekToOutPoint(); }>},
    {"In_Outs.ToggleInPoint", ToggleInPoint},
    {"In_Outs.ToggleOutPoint", ToggleOutPoint},
    {"In_Outs.SetInPoint", SetInPoint},
    {"In_Outs.SetOutPoint", SetOutPoint},
    {"In_Outs.Reset", ResetInOut},
};

}  // namespace

std::span<const SKvActionHandlerEntry> PlaybackActionHandlers() {
    return kHandlers;
}

std::span<const SKvActionEntry> PlaybackActionRows() {
    return kRows;
}
