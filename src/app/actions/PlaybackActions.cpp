// The Playback and In_Outs actions: the transport, the frame rate, loop and mirror modes, the grading switches,
// fades, and the in and out points of the open composition.

#include <climits>

#include "app/actions/ActionSet.h"
#include "app/actions/ScrubJogController.h"
#include "composition/Composition.h"
#include "core/CommandMessage.h"
#include "core/settings/SettingsInterface.h"
#include "playback/PlaybackEngine.h"

namespace {

using S = EPlaybackState;
using Context = SKvActionContext;
using Message = CKvCommandMessage;

/// Runs `body` with the engine when there is one.
template <typename Body>
void WithEngine(Context& context, Body body) {
    if (context.engine != nullptr) body(*context.engine);
}

void SetRate(CKvPlaybackEngine& engine, double fps) {
    engine.SetPlaybackRate(fps);  // at least 1; ignored while a shuttle speed is set
}

void PlayPause(Context& context, const Message&) {
    WithEngine(context, [&](CKvPlaybackEngine& engine) {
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
    WithEngine(context, [](CKvPlaybackEngine& engine) {
        const std::uint32_t mode = engine.GetRawLoopMode();
        engine.SetLoopMode(mode == 0 ? 2 : mode == 2 ? 1 : 0);
    });
}

/// Stores the opposite of a bool setting; the settings controller applies it to its component.
void ToggleSetting(Context& context, const char* key) {
    if (context.settings == nullptr) return;
    const CKvString name(key);
    context.settings->Set(name, !context.settings->GetBool(name, false));
}

// The frame-drop limit applies while the scrub and jog controller's shuttle mode is off.
void ToggleScrubShuttle(Context& context, const Message&) {
    if (context.scrub) context.scrub->SetShuttleActive(!context.scrub->IsShuttleMode());
    const bool shuttle = context.scrub && context.scrub->IsShuttleMode();
    WithEngine(context, [&](CKvPlaybackEngine& engine) { engine.SetLimitFrameDrop(!shuttle); });
}

/// The frame a toggle works on: the message's frame when it carries a text, else the current one.
std::int32_t ToggleFrame(const CKvPlaybackEngine& engine, const Message& message) {
    return message.GetText().IsEmpty() ? engine.GetCurrentFrame() : message.GetFrame();
}

/// Runs `edit` on the composition under the position mutex, then has the picture rebuilt.
template <typename Edit>
void EditComposition(Context& context, Edit edit) {
    WithEngine(context, [&](CKvPlaybackEngine& engine) {
        CKvComposition* composition = engine.GetComposition();
        if (composition == nullptr) return;
        {
            CKvMutexLock lock(&engine.GetPositionMutex());
            edit(engine, *composition);
        }
        engine.SetDirty();
    });
}

void ToggleInPoint(Context& context, const Message& message) {
    EditComposition(context, [&](CKvPlaybackEngine& engine, CKvComposition& composition) {
        const std::int32_t frame = ToggleFrame(engine, message);
        composition.SetInPoint(composition.GetEffectiveInPoint() == frame ? INT_MAX : frame);
    });
}

void ToggleOutPoint(Context& context, const Message& message) {
    EditComposition(context, [&](CKvPlaybackEngine& engine, CKvComposition& composition) {
        const std::int32_t frame = ToggleFrame(engine, message);
        composition.SetOutPoint(composition.GetEffectiveOutPoint() == frame ? INT_MAX : frame);
    });
}

#define KV_ENGINE(expression)                                     \
    [](Context& c, const Message& m) {                            \
        (void)m;                                                  \
        WithEngine(c, [&](CKvPlaybackEngine& e) { expression; }); \
    }

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Playback.FPSNextFaster", KV_ENGINE(SetRate(e, e.GetPlaybackRate() * 2))},
    {"Playback.FPSNextSlower", KV_ENGINE(SetRate(e, e.GetPlaybackRate() / 2))},
    {"Playback.FPSIncrease", KV_ENGINE(SetRate(e, e.GetPlaybackRate() + 1))},
    {"Playback.FPSDecrease", KV_ENGINE(if (e.GetPlaybackRate() > 1.9) SetRate(e, e.GetPlaybackRate() - 1))},
    {"Playback.SetFps", KV_ENGINE(SetRate(e, m.GetParameterDouble()))},
    {"Playback.SetShuttleMultiply", KV_ENGINE(e.SetSpeed(m.GetParameterDouble()))},
    {"Playback.GotoFrame", KV_ENGINE(e.Seek(m.GetParameterInt()))},
    {"Playback.MoveByFrames", KV_ENGINE(e.Stop(); e.MoveByFrames(m.GetParameterInt()))},
    {"Playback.SingleForward", KV_ENGINE(e.StepForward())},
    {"Playback.SingleBack", KV_ENGINE(e.StepBackward())},
    {"Playback.Forward", KV_ENGINE(if (c.scrub) c.scrub->NoteTransport(true); e.PlayForward())},
    {"Playback.Backward", KV_ENGINE(if (c.scrub) c.scrub->NoteTransport(false); e.PlayBackward())},
    {"Playback.ScrubForward", KV_ENGINE(e.PlayForward())},
    {"Playback.ScrubBackward", KV_ENGINE(e.PlayBackward())},
    {"Playback.ToggleForward",
     KV_ENGINE(c.Post(e.GetState() == S::PlayingForward ? "Playback.Pause" : "Playback.Forward"))},
    {"Playback.ToggleBackward",
     KV_ENGINE(c.Post(e.GetState() == S::PlayingBackward ? "Playback.Pause" : "Playback.Backward"))},
    {"Playback.ReverseDirection",
     KV_ENGINE(c.Post(e.GetState() == S::PlayingBackward ? "Playback.Forward" : "Playback.Backward"))},
    {"Playback.PlayPause", PlayPause},
    {"Playback.Pause", KV_ENGINE(e.Stop())},
    {"Playback.LoopMode", CycleLoopMode},
    {"Playback.SetLoopMode", KV_ENGINE(e.SetLoopMode(m.GetParameterUInt()))},
    {"Playback.LimitFrameDrop", KV_ENGINE(e.SetLimitFrameDrop(m.GetParameterInt() != 0))},
    {"Playback.ScrubShuttleToggleActive", ToggleScrubShuttle},
    {"Playback.MirrorHorizontal", KV_ENGINE(e.ToggleMirrorHorizontal())},
    {"Playback.MirrorVertical", KV_ENGINE(e.ToggleMirrorVertical())},
    {"Playback.MirrorAuto", KV_ENGINE((void)e; ToggleSetting(c, "Playback.MirrorAuto"))},
    {"Playback.EnableGrading", KV_ENGINE(e.SetGradingEnabled(true))},
    {"Playback.DisableGrading", KV_ENGINE(e.SetGradingEnabled(false))},
    {"Playback.ToggleGrading", KV_ENGINE(e.SetGradingEnabled(!e.IsGradingEnabled()))},
    {"Playback.EnableStereoGeometry", KV_ENGINE(e.SetStereoGeometryEnabled(true))},
    {"Playback.DisableStereoGeometry", KV_ENGINE(e.SetStereoGeometryEnabled(false))},
    {"Playback.FadeOut", KV_ENGINE(e.StartFade(m.GetParameterDouble(), true))},
    {"Playback.FadeIn", KV_ENGINE(e.StartFade(m.GetParameterDouble(), false))},
    {"Playback.ToggleSideBySideStereo", KV_ENGINE(e.ToggleSideBySide())},
    {"Playback.SwapStereoEyes",
     [](Context& c, const Message&) { ToggleSetting(c, "Application.OpenGLBlitter.SwapStereoEyes"); }},
    {"In_Outs.GotoInPoint", KV_ENGINE(e.SeekToInPoint())},
    {"In_Outs.GotoOutPoint", KV_ENGINE(e.SeekToOutPoint())},
    {"In_Outs.ToggleInPoint", ToggleInPoint},
    {"In_Outs.ToggleOutPoint", ToggleOutPoint},
    {"In_Outs.SetInPoint",
     [](Context& c, const Message& m) {
         EditComposition(c, [&](CKvPlaybackEngine&, CKvComposition& k) { k.SetInPoint(m.GetParameterInt()); });
     }},
    {"In_Outs.SetOutPoint",
     [](Context& c, const Message& m) {
         EditComposition(c, [&](CKvPlaybackEngine&, CKvComposition& k) { k.SetOutPoint(m.GetParameterInt()); });
     }},
    {"In_Outs.Reset",
     [](Context& c, const Message&) {
         EditComposition(c, [](CKvPlaybackEngine&, CKvComposition& k) { k.SetInOutPoints(INT_MAX, INT_MAX); });
     }},
};

#undef KV_ENGINE

}  // namespace

std::span<const SKvActionHandlerEntry> PlaybackActionHandlers() {
    return kHandlers;
}
