#pragma once

#include <cstdint>

#include "core/RunTimeTypeInfo.h"

class CKvEvent;
class CKvEventQueue;

/// The base of every receiver of events: windows, their child containers, dialogs. A target belongs to one queue,
/// which keeps the keyboard focus, the mouse capture and the modal target among its targets. Main thread only.
class CKvEventTarget : public CKvRunTimeTypeInfo {
public:
    /// `isContainer` marks a window's child container, which never refuses events addressed to other targets.
    CKvEventTarget(CKvEventQueue* queue, bool isContainer);
    /// Releases focus, capture and the modal state, and tells the queue to forget the target.
    ~CKvEventTarget() override;
    CKvEventTarget(const CKvEventTarget&) = delete;
    CKvEventTarget& operator=(const CKvEventTarget&) = delete;

    /// The entry point: refuses events meant for others (see the capture rule), then `OnEvent`, then Tab moves
    /// the focus. True when handled.
    virtual bool HandleEvent(CKvEvent& event);
    virtual void ReleaseFocus();
    [[nodiscard]] virtual bool AcceptsFocus() { return false; }
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    virtual void ReleaseCapture();
    /// Makes this target the queue's modal target: every key and mouse event goes to it alone.
    virtual void BeginModal();
    virtual void EndModal();
    /// Whether this target lies inside `other`.
    [[nodiscard]] virtual bool IsDescendantOf(const CKvEventTarget* other) const {
        (void)other;
        return false;
    }
    /// Whether the target runs a pointer drag of its own (a slider's knob).
    [[nodiscard]] virtual bool IsDragging() { return false; }
    virtual void CancelDrag() {}
    /// The target's own handler.
    virtual bool OnEvent(CKvEvent& event) {
        (void)event;
        return false;
    }
    /// While this target holds the mouse capture: whether Escape reaches it before `focus`, the target that holds
    /// the keys. An open popup answers true unless it is the focused control's own; the queue then offers the key
    /// to its `OnEvent` first.
    [[nodiscard]] virtual bool TakesEscapeBefore(const CKvEventTarget* focus) const {
        (void)focus;
        return false;
    }
    [[nodiscard]] virtual CKvEventTarget* NextInTabOrder() { return nullptr; }
    [[nodiscard]] virtual CKvEventTarget* PreviousInTabOrder() { return nullptr; }

    /// Takes the mouse capture unless another target holds it. A locked capture sends mouse events to this
    /// target alone; an unlocked one also to the windows inside it.
    void SetCapture(bool lock);
    /// Gives the focus to the next (previous) target in tab order; false when there is none that takes it.
    bool FocusNext(bool backwards);

    /// The queue given when the target was made; for one made before the program had a UI host (a window made
    /// without a parent then), the host's queue once there is one, so that it too forgets itself as it goes.
    [[nodiscard]] CKvEventQueue* GetQueue() const;
    [[nodiscard]] bool IsContainer() const { return m_isContainer; }
    /// Position among siblings in the tab order; -1 keeps the target out of it.
    [[nodiscard]] std::int32_t GetTabIndex() const { return m_tabIndex; }
    void SetTabIndex(std::int32_t index) { m_tabIndex = index; }
    /// What a focus request does when the target does not accept the focus: clear the focus (true, the
    /// default) or leave it where it is.
    [[nodiscard]] bool ClearsFocus() const { return m_clearsFocus; }
    void SetClearsFocus(bool clears) { m_clearsFocus = clears; }

private:
    CKvEventQueue* m_queue;  // not owned; outlives its targets; null when made before the UI host
    bool m_isContainer;
    std::int32_t m_tabIndex = -1;
    bool m_clearsFocus = true;
};
