// The Timeline actions that work on the player and the composition without the timeline window.

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/actions/ActionRows.h"
#include "app/actions/ActionSet.h"
#include "app/actions/CompositionSave.h"
#include "app/actions/HandlerShapes.h"
#include "composition/Composition.h"
#include "composition/CompositionSetup.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "core/CommandMessage.h"
#include "core/Dictionary.h"
#include "core/ParameterSet.h"
#include "core/TimeCode.h"
#include "core/settings/Property.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"

namespace {

using N = EKvActionNeed;

constexpr SKvActionEntry kRows[] = {
    KV_ACTION(
        "Timeline", "BookmarkSetToPreviousBookMarkArea", "SetInOutToBookmarks", "Set In/Outs to Previous Bookmark Area",
        "Sets the in and out points to the area between the previous and the current bookmark.", N::TimelineEditor),
    KV_ACTION("Timeline", "BookmarkSetToNextBookMarkArea", "SetInOutToNextBookmarks",
              "Set In/Outs to Next Bookmark Area",
              "Sets the in and out points to the area between the current and the next bookmark.", N::TimelineEditor),
    KV_ACTION("Timeline", "BookmarkSet", "SetBookmarks", "Set Bookmark", "Sets a bookmark at the current position.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "BookmarkReset", "ResetBookmark", "Reset Bookmark",
              "Resets the bookmark at the current position.", N::TimelineEditor),
    KV_ACTION("Timeline", "BookmarkNext", "NextBookmark", "Next Bookmark",
              "Moves the master playhead to the next bookmark.", N::TimelineEditor),
    KV_ACTION("Timeline", "BookmarkPrevious", "PreviousBookmark", "Previous Bookmark",
              "Moves the master playhead to the previous bookmark.", N::TimelineEditor),
    KV_ACTION("Timeline", "BookmarkToggleHere", "ToggleBookmark", "Toggle Bookmark",
              "Toggles bookmark at current master playhead position.", N::TimelineEditor),
    KV_ACTION_KEYS("Timeline", "BookmarkToSequenceStarts", "SetBookmarkToSequenceStarts",
                   "Set Bookmark to Sequence Starts", "SetBookmarksToSequenceStarts",
                   "Sets a bookmark to every point where a new clip starts.", N::TimelineEditor),
    KV_ACTION("Timeline", "Close", "CloseTimeline", "Close Timeline", "Closes the current timeline.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "UnloadChanged", "ReloadChangedFrames", "Reload Changed Frames",
              "Reloads all changed frames from disk.", N::None),
    KV_ACTION("Timeline", "UnloadAll", "UnloadAll", "Unload All", "Unloads all frames.", N::None),
    KV_ACTION("Timeline", "ClipsSplitHere", "SplitClipHere", "Split Clip",
              "Splits the currently active clip at the master playhead position.", N::TimelineEditor),
    KV_ACTION("Timeline", "ClipsSplitAboveHere", "SplitClipsAbove", "Split Clips",
              "Splits the currently active clip and all clips directly above it at the master playhead position.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "CenterToMaster", "CenterTimeline", "Center Timeline",
              "Moves the timeline display so that the master playhead is in the center of the screen.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "MasterToCenter", "CenterMasterPlayhead", "Center Master Playhead",
              "Moves the master playhead to the center of the screen.", N::TimelineEditor),
    KV_ACTION("Timeline", "NavigateLeft", "SelectPreviousClip", "Select Previous Clip",
              "Selects the closest clip to the left of the selected clip.", N::TimelineEditor),
    KV_ACTION("Timeline", "NavigateRight", "SelectNextClip", "Select Next Clip",
              "Selects the closest clip to the right of the selected clip.", N::TimelineEditor),
    KV_ACTION("Timeline", "NavigateUp", "SelectClipAbove", "Select Clip Above",
              "Selects the closest clip above the selected clip.", N::TimelineEditor),
    KV_ACTION("Timeline", "NavigateDown", "SelectClipBelow", "Select Clip Below",
              "Selects the closest clip below the selected clip.", N::TimelineEditor),
    KV_ACTION("Timeline", "NavigateLeftAndSetInOut", "SelectPreviousClipAndSetInOut",
              "Select Previous Clip and Set In/Out Points",
              "Selects the closest clip to the left of the selected clip and sets the in/out points to the extent of "
              "the clip.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "NavigateRightAndSetInOut", "SelectNextClipAndSetInOut",
              "Select Next Clip and Set In/Out Points",
              "Selects the closest clip to the right of the selected clip and sets the in/out points to the extent of "
              "the clip.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "ShowTransitionToCurrentClip", "ShowTransitionToClip", "Show Transition to Current Clip",
              "Moves the master playhead N frames left of the current clip's start time, where N can be specified in "
              "the options.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "IncreaseZoom", "IncreaseTimelineZoom", "Increase Timeline Zoom",
              "Increases the zoom factor of the timeline.", N::TimelineEditor),
    KV_ACTION("Timeline", "DecreaseZoom", "DecreaseTimelineZoom", "Decrease Timeline Zoom",
              "Decreases the zoom factor of the timeline.", N::TimelineEditor),
    KV_ACTION("Timeline", "Pan", "PanTimeline", "Pan Timeline", "Pans the timeline by the specified factor.",
              N::TimelineEditor),
    KV_ACTION("Timeline", "CancelPreview", "RejectPreviewedPreset", "Reject Previewed Preset",
              "Rejects previewed preset and returns to the original state.", N::TimelineEditor),
    KV_ACTION("Timeline", "CommitPreview", "CommitPreviewedPreset", "Commit Previewed Preset",
              "Applies previewed preset to the timeline.", N::TimelineEditor),
    KV_ACTION("Timeline", "SavePreset", "SaveGradingOrMaskPreset", "Save Grading or Mask Preset",
              "Saves the selected grading or mask to a preset.", N::TimelineEditor),
    KV_ACTION("Timeline", "Save", "SaveTimeline", "Save Timeline", "Saves the current timeline setup.", N::Application),
    KV_ACTION("Timeline", "SaveAs", "SaveTimelineAs", "Save Timeline As",
              "Saves the current timeline setup under the specified filename.", N::None),
    KV_ACTION("Timeline", "Open", "LoadSession", "Load Session", "Loads session and replaces current timeline setup.",
              N::Application),
    KV_ACTION("Timeline", "SetClipInPoint", "SetClipInPoint", "Set Clip In Point",
              "Sets the in point of the selected clip to master playhead position.", N::TimelineEditor),
    KV_ACTION("Timeline", "SetClipOutPoint", "SetClipOutPoint", "Set Clip Out Point",
              "Sets the out point of the selected clip to master playhead position.", N::TimelineEditor),
    KV_ACTION("Timeline", "MoveMasterToSelected", "MoveMasterPlayheadToSelected",
              "Move Master Playhead to Selected Clip",
              "Sets the master playhead position to the start of the selected clip.", N::TimelineEditor),
    KV_ACTION("Timeline", "SelectMasterPlayhead", "MakePlayheadMaster", "Make specified playhead master playhead",
              "Will make the specified playhead the master playhead.", N::None),
    KV_ACTION("Timeline", "PlayheadToNextClip", "MovePlayheadToNextClip",
              "Move the specified playhead to the next clip",
              "Will move the specified playhead independently to the next clip.", N::None),
    KV_ACTION("Timeline", "PlayheadToPrevClip", "MovePlayheadToPreviousClip",
              "Move the specified playhead to the previous clip",
              "Will move the specified playhead independently to the previous clip.", N::None),
    KV_ACTION("Timeline", "PlayheadStop", "StopPlayhead", "Stop the specified playhead",
              "Will stop the specified playhead so it no longer moves with the master playhead.", N::None),
    KV_ACTION("Timeline", "PlayheadPlay", "PlayPlayhead", "Play the specified playhead",
              "Will set the specified playhead to play so it moves with the master playhead.", N::None),
    KV_ACTION("Timeline", "PlayheadSingleForward", "MovePlayheadForward",
              "Move the specified playhead one frame forward",
              "Will move the specified playhead independently one frame forward.", N::None),
    KV_ACTION("Timeline", "PlayheadSingleBackward", "MovePlayheadBackward",
              "Move the specified playhead one frame backward",
              "Will move the specified playhead independently one frame backward.", N::None),
    KV_ACTION("Timeline", "PlayheadTogglePlay", "TogglePlayheadStatus", "Toggle play/pause status of playhead",
              "Toggles the play/pause status of the specified playhead.", N::None),
    KV_ACTION("Timeline", "ToggleDissolveOperator", "ToggleDissolveOperator", "Toggle Dissolve Operator",
              "Toggles selected dissolve clip's operator (fade / blend foreground).", N::TimelineEditor),
    KV_ACTION("Timeline", "ToggleDissolveDirection", "ToggleDissolveDirection", "Toggle Dissolve Direction",
              "Toggles selected dissolve clip's direction (bottom to top / top to bottom).", N::TimelineEditor),
    KV_ACTION("Timeline", "ToggleEditMasterPlayhead", "ToggleNumericalEditingOfMasterPlayhead",
              "Toggle Numerical Editing of Master Playhead",
              "Activates or deactivates timecode input into master playhead timecode field.", N::TimelineEditor),
    KV_ACTION("Timeline", "MoveToTCPosition", "MoveMasterPlayheadToPosition", "Moves Master Playhead to Position",
              "Moves the master playhead to specified timecode position.", N::None),
    KV_ACTION_KEYS("Timeline", "OpenSequence", "OpeSpecifiedSequence", "Open the Specified Sequence",
                   "OpenSpecifiedSequence", "Replaces the current timeline setup with the specified sequence.",
                   N::None),
    KV_ACTION("Timeline", "AddToSetup", "AddTimelineToSetup", "Add a Timeline to the Setup",
              "Constructs a timeline from the specified composition file or sequence.", N::None),
    KV_ACTION("Timeline", "RemoveFromSetup", "RemoveTimelineFromSetup", "Remove a Timeline from the Setup",
              "Removes the timeline with the given ID from the setup.", N::None),
    KV_ACTION("Timeline", "EmptySetup", "RemoveAllTimelines", "Remove All Timelines",
              "Removes all timelines from the current setup.", N::None),
    KV_ACTION("Timeline", "AddEmpty", "AddEmptyTimeline", "Add an Empty Timeline",
              "Adds an empty timeline to the current setup.", N::TimelineEditor),
    KV_ACTION("Timeline", "SetPlayheadPosition", "SetPlayheadPosition", "Set the Position of a Playhead",
              "Sets the position of the first playhead in the timeline with the given ID.", N::None),
    KV_ACTION("Timeline", "SetPlayheadPlaying", "StartStopPlayhead", "Start or Stop a Playhead",
              "Starts or stops the first playhead in the timeline with the given ID.", N::None),
    KV_ACTION("Timeline", "ShowTimeline", "ShowTimeline", "Show a Timeline",
              "Shows the timeline with the given ID, optionally hiding the previously active timeline.", N::None),
    KV_ACTION("Timeline", "SetPlaybackRange", "SetPlaybackRange", "Set the Playback Range of a Timeline",
              "Sets the playback range (in/out points) of the timeline with the given ID to the specified values.",
              N::None),
};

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

/// How a handler holds the player while it works on the composition: an edit (the playheads change) or only the
/// position mutex (what is shown changes).
enum class EHold { Edit, Position };

/// Runs `body` on the player's composition, held as `hold` says; nothing without a player or a composition. An
/// edit with a `step` records it as one undo step.
template <EHold hold, typename Body>
void WithComposition(Context& context, Body body, const CKvString& step = CKvString()) {
    if (context.engine == nullptr) return;
    CKvComposition* composition = context.engine->GetComposition();
    if (composition == nullptr) return;
    if constexpr (hold == EHold::Edit) {
        CKvPlaybackEditLock edit(*context.engine, step);
        body(*composition);
    } else {
        CKvMutexLock lock(&context.engine->GetPositionMutex());
        body(*composition);
    }
}

void SelectMasterPlayhead(Context& context, const Message& message) {
    const std::int32_t index = message.GetParameterInt();
    WithComposition<EHold::Position>(context, [index](CKvComposition& composition) {
        if (index >= 0 && index < composition.GetPlayheadCount())
            composition.SetCurrentPlayhead(composition.GetPlayhead(index));
    });
}

/// Runs `body` on playhead n (the parameter) inside an edit; nothing for a number out of range.
template <typename Body>
void WithPlayhead(Context& context, const Message& message, Body body) {
    const std::int32_t index = message.GetParameterInt();
    WithComposition<EHold::Edit>(context, [&](CKvComposition& composition) {
        if (index < 0 || index >= composition.GetPlayheadCount()) return;
        CKvPlayhead* playhead = composition.GetPlayhead(index);
        body(composition, *playhead, playhead == composition.GetCurrentPlayhead());
    });
}

/// The named parameter, or null when the message has no parameter set or not that key.
const CKvProperty* Named(const Message& message, const char* key) {
    const CKvParameterSet* parameters = message.GetParameterSet();
    return parameters != nullptr ? parameters->Find(CKvString(key)) : nullptr;
}

/// The first playhead of the timeline of that name; null when there is none.
CKvPlayhead* FirstPlayhead(const CKvComposition& composition, const CKvString& name) {
    const CKvTimeline* timeline = composition.FindTimeline(name);
    if (timeline == nullptr || timeline->GetPlayheadCount() == 0) return nullptr;
    return dynamic_cast<CKvPlayhead*>(timeline->GetPlayhead(0));
}

/// Moves a playhead by `delta` frames: the current one moves the whole composition, another one moves against it
/// by its offset. Inside an edit.
void MovePlayhead(CKvComposition& composition, CKvPlayhead& playhead, std::int32_t delta) {
    if (&playhead == composition.GetCurrentPlayhead()) {
        composition.ShiftPlayheads(delta);
    } else {
        playhead.SetOffset(playhead.GetOffset() + delta);
        playhead.Invalidate();
    }
}

void StepPlayhead(Context& context, const Message& message, std::int32_t delta) {
    WithPlayhead(context, message, [delta](CKvComposition& composition, CKvPlayhead& playhead, bool) {
        MovePlayhead(composition, playhead, delta);
    });
}

/// Moves playhead n to the start of the next (or previous) clip of its timeline, over all tracks.
void PlayheadToClip(Context& context, const Message& message, bool next) {
    WithPlayhead(context, message, [&](CKvComposition& composition, CKvPlayhead& playhead, bool) {
        const CKvTimeline* timeline = playhead.GetTimeline();
        if (timeline == nullptr) return;
        const std::int64_t frame = std::int64_t(context.engine->GetPosition()) + playhead.GetOffset();
        if (frame < INT32_MIN || frame > INT32_MAX) return;
        const CKvClip* clip = next ? timeline->FindNextClipStart(std::int32_t(frame))
                                   : timeline->FindPreviousClipStart(std::int32_t(frame));
        if (clip == nullptr) return;
        const std::int64_t delta = clip->GetPosition() - frame;
        if (delta >= INT32_MIN && delta <= INT32_MAX) MovePlayhead(composition, playhead, std::int32_t(delta));
    });
}

// Without the timeline window the setup is the composition's list of timelines.
void AddToSetup(Context& context, const Message& message) {
    if (context.engine == nullptr) return;
    CKvString fileName;
    CKvString id;
    if (message.GetParameterSet() != nullptr) {
        const CKvProperty* file = Named(message, "FileName");
        if (file == nullptr) return;
        fileName = file->GetString();
        if (const CKvProperty* name = Named(message, "ID")) id = name->GetString();
    } else {
        fileName = message.GetParameter();
    }
    CKvComposition* composition = context.engine->GetComposition();
    if (fileName.IsEmpty() || composition == nullptr) return;
    // The timeline window's setup is empty with the one empty timeline that it always shows: the new timeline
    // takes its place.
    const CKvTimelineEditor* editor = context.timelineEditor;
    const bool empty = editor == nullptr
                           ? composition->GetTimelineCount() == 0
                           : editor->GetTimelineViews().empty() || (editor->GetTimelineViews().size() == 1 &&
                                                                    !editor->GetTimelineViews().front()->HasClips());
    // A timeline added beside others keeps the cells the user arranged; the first one is laid out for itself.
    if (!empty && !id.IsEmpty()) {
        context.engine->GetScreenLayout().SetAuto(false);
    } else if (empty) {
        context.engine->GetScreenLayout().SetAuto(true);
    }
    // In the timeline window a named timeline added beside others stands still, to be compared with them.
    const bool standStill = editor != nullptr && !empty && !id.IsEmpty();
    if (!StartCompositionSetup(CKvRef<CKvComposition>::Retain(composition), fileName, id, standStill))
        Report(context, "The timeline could not be built from " + fileName);
}

void EmptySetup(Context& context, const Message&) {
    if (context.timelineEditor != nullptr) {
        context.timelineEditor->EmptySetup();
        return;
    }
    // The file keeps the timelines: their removal is one step, as the timeline window's is; none for none.
    const CKvComposition* composition = context.engine != nullptr ? context.engine->GetComposition() : nullptr;
    if (composition == nullptr || composition->GetTimelineCount() == 0) return;
    WithComposition<EHold::Edit>(
        context, [](CKvComposition& held) { held.Clear(); },
        Tr("$$$/Timeline/UndoEntries/RemoveAllTimelines=Remove all timelines"));
}

/// Removes the timeline of that name; cells of a layout that the user arranged keep showing the same playheads.
void RemoveTimeline(Context& context, CKvComposition& composition, const CKvString& id) {
    const CKvTimeline* timeline = composition.FindTimeline(id);
    if (timeline == nullptr) return;
    context.engine->GetScreenLayout().RemovePlayheads(composition.IndicesOfPlayheads(*timeline));
    composition.RemoveTimeline(timeline);
}

void RemoveFromSetup(Context& context, const Message& message) {
    // "007" and "7" name the timeline "7"; a parameter that is not a number names "0".
    const CKvString id(std::to_string(message.GetParameterUInt()).c_str());
    if (context.timelineEditor != nullptr) {
        context.timelineEditor->RemoveFromSetup(id);
        return;
    }
    const CKvComposition* composition = context.engine != nullptr ? context.engine->GetComposition() : nullptr;
    if (composition == nullptr || composition->FindTimeline(id) == nullptr) return;
    WithComposition<EHold::Edit>(
        context, [&](CKvComposition& held) { RemoveTimeline(context, held, id); },
        Tr("$$$/Timeline/UndoEntries/DeleteTimeline=Delete timeline"));
}

void SetPlayheadPosition(Context& context, const Message& message) {
    const CKvProperty* id = Named(message, "ID");
    const CKvProperty* frame = Named(message, "Frame");
    if (id == nullptr || frame == nullptr) return;
    if (context.timelineEditor != nullptr) {
        context.timelineEditor->SetPlayheadPosition(id->GetString(), frame->GetInt(0));
        return;
    }
    WithComposition<EHold::Edit>(context, [&](CKvComposition& composition) {
        CKvPlayhead* playhead = FirstPlayhead(composition, id->GetString());
        if (playhead == nullptr) return;
        const std::int64_t delta =
            std::int64_t(frame->GetInt(0)) - (std::int64_t(context.engine->GetPosition()) + playhead->GetOffset());
        if (delta == 0 || delta < INT32_MIN || delta > INT32_MAX) return;
        MovePlayhead(composition, *playhead, std::int32_t(delta));
    });
}

void SetPlayheadPlaying(Context& context, const Message& message) {
    const CKvProperty* id = Named(message, "ID");
    const CKvProperty* playing = Named(message, "Playing");
    if (id == nullptr || playing == nullptr) return;
    if (context.timelineEditor != nullptr) {
        context.timelineEditor->SetPlayheadPlaying(id->GetString(), playing->GetBool(false));
        return;
    }
    WithComposition<EHold::Edit>(context, [&](CKvComposition& composition) {
        if (CKvPlayhead* playhead = FirstPlayhead(composition, id->GetString()))
            playhead->SetFollowsPlayer(playing->GetBool(false));
    });
}

void ShowTimeline(Context& context, const Message& message) {
    const CKvProperty* id = Named(message, "ID");
    const CKvProperty* pausePrevious = Named(message, "PausePrevious");
    if (id == nullptr || pausePrevious == nullptr || context.engine == nullptr) return;
    CKvTimelineEditor* editor = context.timelineEditor;
    if (editor == nullptr) {
        WithComposition<EHold::Position>(context, [&](CKvComposition& composition) {
            if (CKvPlayhead* playhead = FirstPlayhead(composition, id->GetString()))
                composition.SelectPlayheadForCell(playhead, pausePrevious->GetBool(false));
        });
        return;
    }
    // With the timeline window the screen shows the timeline alone, and the one shown before may stand still.
    const CKvTimelineView* view = editor->FindViewByName(id->GetString());
    if (view == nullptr) return;
    const CKvString previousName = editor->GetCurrentTimelineName();
    WithComposition<EHold::Position>(context, [&](CKvComposition& composition) {
        CKvPlayhead* playhead = FirstPlayhead(composition, id->GetString());
        if (playhead == nullptr) return;
        CKvScreenLayout& layout = context.engine->GetScreenLayout();
        layout.SetAuto(false);
        layout.SetHCells(1);
        layout.SetVCells(1);
        layout.SetCellPlayhead(0, composition.IndexOfPlayhead(playhead));
        // Made current as a cell's choice, so that each timeline keeps its own in and out points.
        composition.SelectPlayheadForCell(playhead, false);
    });
    context.engine->ApplyScreenLayout();
    if (pausePrevious->GetBool(false) && !previousName.IsEmpty() && editor->FindViewByName(previousName) != view)
        editor->SetPlayheadPlaying(previousName, false);
    // The window centres on the playhead that became current.
    editor->CentreOnPlayhead(false);
}

void SetPlaybackRange(Context& context, const Message& message) {
    const CKvProperty* id = Named(message, "ID");
    const CKvProperty* in = Named(message, "InPoint");
    const CKvProperty* out = Named(message, "OutPoint");
    // The timeline window keeps the points with its handles: the range is set there.
    if (context.timelineEditor != nullptr) return;
    if (id == nullptr || in == nullptr || out == nullptr || context.engine == nullptr) return;
    const std::int32_t inPoint = in->GetInt(INT_MAX);
    const std::int32_t outPoint = out->GetInt(INT_MAX);
    // A change of the points is one undo step, as the timeline window's are; a range that is already there
    // records none.
    bool changes = false;
    WithComposition<EHold::Position>(context, [&](CKvComposition& composition) {
        const CKvTimeline* timeline = composition.FindTimeline(id->GetString());
        changes = timeline != nullptr && (timeline->GetInPoint() != inPoint || timeline->GetOutPoint() != outPoint);
    });
    if (!changes) return;
    CKvPlaybackEditLock edit(*context.engine, Tr(CKvTimelineEditor::kInOutStep));
    CKvComposition* composition = context.engine->GetComposition();
    CKvTimeline* timeline = composition != nullptr ? composition->FindTimeline(id->GetString()) : nullptr;
    if (timeline == nullptr) return;
    timeline->SetInPoint(inPoint);
    timeline->SetOutPoint(outPoint);
    const CKvPlayhead* current = composition->GetCurrentPlayhead();
    if (current != nullptr && current->GetTimeline() == timeline) composition->SetInOutPoints(inPoint, outPoint);
}

void OpenSequence(Context& context, const Message& message) {
    if (!context.execute) return;
    context.execute("Timeline.EmptySetup", message);
    context.execute("Timeline.AddToSetup", message);
}

void SaveAs(Context& context, const Message& message) {
    const CKvString path = message.GetParameter();
    if (path.IsEmpty()) {
        // No name given: the user chooses one.
        if (context.saveSessionAs) context.saveSessionAs();
        return;
    }
    if (context.engine == nullptr) return;
    CKvComposition* composition = context.engine->GetComposition();
    if (composition == nullptr) return;
    CKvString error;
    if (SaveCompositionAs(*composition, -1, path, error, context.engine) != ESaveResult::Saved) Report(context, error);
}

constexpr SKvActionHandlerEntry kHandlers[] = {
    {"Timeline.UnloadChanged", KvOnEngine<[](auto& e, auto&, auto&) { e.FlushFrames(true, CKvString()); }>},
    {"Timeline.UnloadAll", KvOnEngine<[](auto& e, auto&, auto&) { e.FlushFrames(false, CKvString()); }>},
    {"Timeline.SavePreset", KvCallHook<&SKvActionContext::savePreset>},
    {"Timeline.MoveToTCPosition", MoveToTimeCode},
    {"Timeline.SaveAs", SaveAs},
    {"Timeline.Save", KvCallHook<&SKvActionContext::saveSessionAs>},
    {"Timeline.Open", KvCallHook<&SKvActionContext::openSession>},
    {"Timeline.SelectMasterPlayhead", SelectMasterPlayhead},
    {"Timeline.PlayheadSingleForward", [](Context& c, const Message& m) { StepPlayhead(c, m, 1); }},
    {"Timeline.PlayheadSingleBackward", [](Context& c, const Message& m) { StepPlayhead(c, m, -1); }},
    {"Timeline.PlayheadToNextClip", [](Context& c, const Message& m) { PlayheadToClip(c, m, true); }},
    {"Timeline.PlayheadToPrevClip", [](Context& c, const Message& m) { PlayheadToClip(c, m, false); }},
    {"Timeline.OpenSequence", OpenSequence},
    {"Timeline.AddToSetup", AddToSetup},
    {"Timeline.RemoveFromSetup", RemoveFromSetup},
    {"Timeline.EmptySetup", EmptySetup},
    {"Timeline.SetPlayheadPosition", SetPlayheadPosition},
    {"Timeline.SetPlayheadPlaying", SetPlayheadPlaying},
    {"Timeline.ShowTimeline", ShowTimeline},
    {"Timeline.SetPlaybackRange", SetPlaybackRange},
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

std::span<const SKvActionEntry> TimelineActionRows() {
    return kRows;
}
