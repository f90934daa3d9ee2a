// The Timeline actions that work on the player and the composition without the timeline window.

#include <strings.h>

#include <string>

#include "app/actions/ActionSet.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/CommandMessage.h"
#include "core/TimeCode.h"
#include "platform/FileIo.h"
#include "playback/PlaybackEngine.h"

namespace {

using Context = SKvActionContext;
using Message = CKvCommandMessage;

void Report(const Context& context, const CKvString& text) {
    if (context.report) context.report(text);
}

void MoveToTimeCode(Context& context, const Message& message) {
    if (context.engine == nullptr) return;
    const CKvTimeCode code = CKvTimeCode::FromText(message.GetParameter(), context.engine->GetBaseFrameRate(), false);
    if (!code.IsValid()) return;
    const std::int64_t frame = code.ToFrames();
    if (frame < INT32_MIN || frame > INT32_MAX) return;
    context.engine->Seek(static_cast<std::int32_t>(frame));
}

void SelectMasterPlayhead(Context& context, const Message& message) {
    if (context.engine == nullptr) return;
    CKvComposition* composition = context.engine->GetComposition();
    if (composition == nullptr) return;
    const std::int32_t index = message.GetParameterInt();
    CKvMutexLock lock(&context.engine->GetPositionMutex());
    if (index < 0 || index >= composition->GetPlayheadCount()) return;
    composition->SetCurrentPlayhead(composition->GetPlayhead(index));
}

/// Runs `body` on playhead n (the parameter) inside an edit; nothing for a number out of range.
template <typename Body>
void WithPlayhead(Context& context, const Message& message, Body body) {
    if (context.engine == nullptr) return;
    CKvComposition* composition = context.engine->GetComposition();
    if (composition == nullptr) return;
    CKvPlaybackEditLock edit(*context.engine);
    const std::int32_t index = message.GetParameterInt();
    if (index < 0 || index >= composition->GetPlayheadCount()) return;
    CKvPlayhead* playhead = composition->GetPlayhead(index);
    body(*composition, *playhead, playhead == composition->GetCurrentPlayhead());
}

/// The current playhead moves the whole composition; another one moves against it by its offset.
void StepPlayhead(Context& context, const Message& message, std::int32_t delta) {
    WithPlayhead(context, message, [delta](CKvComposition& composition, CKvPlayhead& playhead, bool current) {
        if (current) {
            composition.ShiftPlayheads(delta);
        } else {
            playhead.SetOffset(playhead.GetOffset() + delta);
            playhead.Invalidate();
        }
    });
}

}  // namespace

bool SaveCompositionAs(const CKvComposition& composition, const CKvString& path, CKvString& error) {
    // A remote peer can send this command: it may write composition files only, never any other file of the user.
    const std::string name = path.GetText();
    constexpr const char* kExtension = ".kvcp";
    const bool named = name.size() > 5 && name.find('/') != name.size() - 1 &&
                       strcasecmp(name.c_str() + name.size() - 5, kExtension) == 0;
    if (!named) {
        error = CKvString("Cannot save the composition as ") + path + ": only \".kvcp\" files are written";
        return false;
    }
    CKvString text;
    composition.Save(text);
    const platform::Status status = platform::ReplaceFile(name, std::string_view(text.GetText(), text.GetLength()));
    if (!status) {
        error = CKvString(status.message.c_str());
        return false;
    }
    return true;
}

namespace {

void SaveAs(Context& context, const Message& message) {
    const CKvString path = message.GetParameter();
    if (path.IsEmpty() || context.engine == nullptr) return;
    const CKvRef<CKvComposition> composition = context.engine->CopyComposition();
    if (!composition) return;
    CKvString error;
    if (!SaveCompositionAs(*composition, path, error)) Report(context, error);
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Timeline.UnloadChanged",
     [](Context& c, const Message&) {
         if (c.engine) c.engine->FlushFrames(true, CKvString());
     }},
    {"Timeline.UnloadAll",
     [](Context& c, const Message&) {
         if (c.engine) c.engine->FlushFrames(false, CKvString());
     }},
    {"Timeline.MoveToTCPosition", MoveToTimeCode},
    {"Timeline.SaveAs", SaveAs},
    {"Timeline.SelectMasterPlayhead", SelectMasterPlayhead},
    {"Timeline.PlayheadSingleForward", [](Context& c, const Message& m) { StepPlayhead(c, m, 1); }},
    {"Timeline.PlayheadSingleBackward", [](Context& c, const Message& m) { StepPlayhead(c, m, -1); }},
    {"Timeline.PlayheadStop",
     [](Context& c, const Message& m) {
         WithPlayhead(c, m, [](CKvComposition&, CKvPlayhead& p, bool current) {
             if (!current) p.SetFollowsPlayer(false);
         });
     }},
    {"Timeline.PlayheadPlay",
     [](Context& c, const Message& m) {
         WithPlayhead(c, m, [](CKvComposition&, CKvPlayhead& p, bool) { p.SetFollowsPlayer(true); });
     }},
    {"Timeline.PlayheadTogglePlay",
     [](Context& c, const Message& m) {
         WithPlayhead(c, m, [](CKvComposition&, CKvPlayhead& p, bool current) {
             if (!current) p.SetFollowsPlayer(!p.FollowsPlayer());
         });
     }},
};

}  // namespace

std::span<const SKvActionHandlerEntry> TimelineActionHandlers() {
    return kHandlers;
}
