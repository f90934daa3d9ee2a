#pragma once

#include <cstdint>

#include "core/undo/GestureStep.h"

/// Edits of a clip editor from a control panel join one undo step while they come closer than this (ns).
inline constexpr std::uint64_t kControlPanelMergeInterval = 500'000'000;

class CKvClip;
class CKvClock;
class CKvMouseEvent;
class CKvPlaybackEngine;
class CKvString;
class CKvTimelineEditor;
class CKvWindow;
class IKvSharedDataHolder;

/// Groups a clip editor's edits from an external control panel into undo steps. An edit joins the step of the edit
/// before it while it comes less than kControlPanelMergeInterval after it, edits the same object, is of the same kind
/// and corner, and that step still stands: once anything was recorded, undone or redone since, the step may be
/// another's or taken back, and a change that joined it would be kept by no step. Main thread only.
class CKvControlPanelMerge {
public:
    /// Timed by the process's clock.
    CKvControlPanelMerge();

    /// The clock that times the merging; borrowed. The next edit starts a step.
    void SetClock(CKvClock& clock);
    /// Whether an edit of `kind` at `corner` of `object` (compared by address only) needs a step of its own; notes
    /// the edit's time, object, kind and corner. The caller records that step, then calls `Noted`.
    [[nodiscard]] bool NeedsStep(const void* object, std::int32_t kind = 0, std::int32_t corner = -1);
    /// The step of the edit that needed one is recorded: the edits that follow join it.
    void Noted() { m_step.Note(); }
    /// The next edit starts a step of its own.
    void Break() { m_deadline = 0; }

private:
    CKvClock* m_clock;
    std::uint64_t m_deadline = 0;  // clock ns
    const void* m_object = nullptr;
    std::int32_t m_kind = 0;
    std::int32_t m_corner = -1;
    CKvGestureStep m_step;
};

/// Hears that a panel shows another page or tab: the grading panel frame, the stereo panel. Main thread.
class IKvChangeListener {
public:
    virtual ~IKvChangeListener() = default;
    /// `panel` changed; `label` is the label of its selected tab.
    virtual void OnPanelChanged(CKvWindow& panel, const CKvString& label) = 0;
};

/// What a clip editor needs of the grading panel frame that holds it. Main thread only.
class IKvClipEditorHost {
public:
    virtual ~IKvClipEditorHost() = default;
    /// The engine that plays the composition; null until the application gives it.
    [[nodiscard]] virtual CKvPlaybackEngine* GetPlaybackEngine() const = 0;
    /// The timeline editor whose current view gives the frame and redraws after edits; null until it is given.
    [[nodiscard]] virtual CKvTimelineEditor* GetTimelineEditor() const = 0;
    /// An editor's availability or its edited state changed: the frame enables and colours its tabs again.
    virtual void UpdateEditorTabs() = 0;
};

/// One editor on a tab of the grading panel: clip properties, mask, annotations, stereo, audio, pan and scan. The
/// frame creates it as its child window, hands it every selected clip, shows it on its tab and forwards the viewer's
/// mouse, the control panels and the keyframe buttons to the shown one only. Main thread only.
class IKvClipEditor {
public:
    virtual ~IKvClipEditor() = default;

    /// The editor's own window, a child of the frame.
    [[nodiscard]] virtual CKvWindow& GetEditorWindow() = 0;
    /// A new current clip; null clears the editor.
    virtual void SetClip(CKvClip* clip) = 0;
    /// Whether the editor's tab is usable with `clip` selected.
    [[nodiscard]] virtual bool IsAvailableFor(const CKvClip& clip) const = 0;
    /// Whether the tab title is coloured: what this editor edits on the current clip is not neutral.
    [[nodiscard]] virtual bool IsEdited() const { return false; }
    /// The editor's tab was shown (true) or left.
    virtual void OnShown(bool shown) { (void)shown; }

    /// A mouse event over the viewer that no window took, while the editor is shown; the editor decides from the
    /// display's picture rectangle whether it is on the picture. True when the editor took it: a press taken
    /// captures the mouse for the application until its release, so a drag reaches the editor off the picture.
    virtual bool HandleViewerMouse(const CKvMouseEvent& event) {
        (void)event;
        return false;
    }
    /// An edit from an external control panel: move, scale or rotate the shown shape by a pair of values.
    virtual void EditFromControlPanel(std::int32_t operation, double x, double y, bool flag) {
        (void)operation;
        (void)x;
        (void)y;
        (void)flag;
    }
    /// The frame's auto-keyframe switch: with it an edit at a frame without a keyframe first inserts one.
    virtual void SetAutoKeyframe(bool on) { (void)on; }
    virtual void RecordKeyframe() {}
    virtual void DeleteKeyframes() {}
    virtual void DeleteAnimation() {}
};

/// The first step of every editor's edit, before the model object changes: one undo step for `object`, named by the
/// localised literal `description` ("$$$/Area/UndoEntries/Name=Text").
void RecordClipEditorStep(IKvSharedDataHolder& object, const char* description);
/// The last step of every editor's edit: the clip's track works out its extent again and the current timeline view
/// redraws. Either may be null.
void FinishClipEditorEdit(CKvClip* clip, CKvTimelineEditor* editor);
/// For an editor's undo listener: whether the editor must let go of `clip` on the restore of `object`. Undo of an
/// engine edit installs a copy of the composition and frees the old one with all its clips; true when `object` is
/// the engine and `clip` is none of the clips of the composition it plays now (the host re-attaches the editors,
/// perhaps only after this notice). Compares addresses only and never reads `clip`.
[[nodiscard]] bool ClipGoneWithRestore(const CKvClip* clip, const IKvSharedDataHolder* object,
                                       CKvPlaybackEngine* engine);
