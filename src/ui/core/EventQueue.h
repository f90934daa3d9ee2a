#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/Point.h"
#include "core/String.h"
#include "ui/core/Event.h"

class CKvDragPayload;
class CKvEventRecorder;
class CKvEventTarget;

/// The one queue through which every input and notification reaches the windows. Events are posted from any
/// thread and dispatched on the main thread, oldest first, once per tick of the run loop: key and mouse events
/// to the modal target or else the root target, other events to the message listeners first. The queue keeps the
/// keyboard focus, the mouse capture and the modal target, and owns the recorder of event recordings.
///
/// The application object derives from it and overrides the hooks (`ForgetTarget` … `AfterDispatch`).
class CKvEventQueue {
public:
    CKvEventQueue();
    virtual ~CKvEventQueue();
    CKvEventQueue(const CKvEventQueue&) = delete;
    CKvEventQueue& operator=(const CKvEventQueue&) = delete;

    // Hooks of the application; the queue's own forms are given.
    /// Called by a dying target, so that every other reference to it is dropped. Nothing here.
    virtual void ForgetTarget(CKvEventTarget* target) { (void)target; }
    /// Ends a drag of a payload: the payload becomes null.
    virtual void CancelDrag() { m_dragPayload = nullptr; }
    /// Wakes the main loop; nothing here. Posting does not call it.
    virtual void Wake() {}
    /// Offered every event first; true counts it as handled.
    virtual bool PreFilterEvent(CKvEvent& event) {
        (void)event;
        return false;
    }
    /// Offered what no target handled.
    virtual bool HandleUnhandledEvent(CKvEvent& event) {
        (void)event;
        return false;
    }
    /// Where a host pointer event (`toCapture`) goes when it is handled: the capture, null for none.
    [[nodiscard]] virtual CKvEventTarget* GetPointerTarget() const { return m_capture; }
    /// Called after each event, handled or not.
    virtual void AfterDispatch(CKvEvent& event, bool handled) {
        (void)event;
        (void)handled;
    }

    /// Takes the event and queues it; any thread. Ctrl+Alt+F1 drives the recorder instead (with Shift: start
    /// recording; without: stop, or replay the default file in a loop). A pointer move replaces a pending move of
    /// the same target and modifiers. While a file is replayed, live events with a text form are dropped;
    /// `fromPlayback` marks the replayed ones.
    void PostEvent(std::unique_ptr<CKvEvent> event, bool fromPlayback = false);
    /// Posts a pointer, button or wheel event of the host, addressed when it is handled (`GetPointerTarget`),
    /// not now: the events before it in the queue may take or give up the capture. Any thread.
    void PostPointerEvent(std::unique_ptr<CKvMouseEvent> event);
    /// Posts a key event of the host, addressed when it is handled to the focus of then (`toFocus`), not now: a
    /// click before it in the queue may move the focus. Any thread.
    void PostKeyEvent(std::uint32_t keyCode, char16_t character, bool pressed, bool shift, bool control, bool alt);
    /// Handles every event pending at the call; events posted meanwhile wait for the next call. Main thread.
    void DispatchEvents(CKvEventTarget* root);
    /// `DispatchEvents`, then at most `rounds` more of them while events other than input are pending: the
    /// notices that handlers posted (a control telling its panel of a new value) are handled in the same pass,
    /// and handlers that keep posting cannot hold it. Main thread.
    void DispatchEventsAndNotices(CKvEventTarget* root, int rounds);
    /// Deletes the target once the event being dispatched has been handled: for windows that close themselves
    /// in a handler. A target deleted before then (with its container, say) is simply forgotten. Main thread.
    void DeleteLater(CKvEventTarget* target);
    /// Drops the pending events addressed to the target or naming it as their sender, a deferred deletion of it
    /// and its place among the listeners; every target's destructor calls it. Main thread.
    void ForgetEventsOf(const CKvEventTarget* target);
    /// Whether an event of a type in `typeMask` is pending for `target` (null: for any target); any thread.
    [[nodiscard]] bool HasPendingEvent(const CKvEventTarget* target, std::uint32_t typeMask);

    /// Gives the focus to `target`; a target that does not take it clears the focus when it `ClearsFocus`, and
    /// leaves it as it is otherwise. The old focus hears `OnFocusOut`, the new one `OnFocusIn`.
    void SetFocus(CKvEventTarget* target);
    void ReleaseFocus(CKvEventTarget* target);
    /// Nothing while any target holds the capture.
    void SetCapture(CKvEventTarget* target, bool lock);
    void ReleaseCapture(CKvEventTarget* target);
    void BeginModal(CKvEventTarget* target) { m_modal = target; }
    void EndModal(CKvEventTarget* target) {
        if (m_modal == target) m_modal = nullptr;
    }

    /// The key codes that are down, as the key events dispatched so far tell; main thread.
    [[nodiscard]] const std::vector<std::uint32_t>& GetKeysDown() const { return m_keysDown; }

    [[nodiscard]] CKvEventTarget* GetFocus() const { return m_focus; }
    [[nodiscard]] CKvEventTarget* GetCapture() const { return m_capture; }
    [[nodiscard]] CKvEventTarget* GetModal() const { return m_modal; }
    /// The lock flag of the last capture taken; kept when the capture is released.
    [[nodiscard]] bool IsCaptureLocked() const { return m_captureLocked; }

    /// Message listeners are asked for events other than key and mouse events before the window tree.
    void AddListener(CKvEventTarget* listener);
    void RemoveListener(CKvEventTarget* listener);

    /// An empty path means the recorder's default file. Each calls `Wake` afterwards.
    bool StartRecording(const CKvString& path);
    bool StartPlayback(const CKvString& path, bool loop, bool asFastAsPossible);
    void StopRecorder();
    [[nodiscard]] CKvEventRecorder& GetRecorder() { return *m_recorder; }

    // The drag of a payload (kept by the application's drag handling).
    [[nodiscard]] CKvDragPayload* GetDragPayload() const { return m_dragPayload; }
    void SetDragPayload(CKvDragPayload* payload, CKvPoint offset) {
        m_dragPayload = payload;
        m_dragOffset = offset;
    }
    [[nodiscard]] CKvPoint GetDragOffset() const { return m_dragOffset; }
    [[nodiscard]] bool GetDragFlag() const { return m_dragFlag; }
    void SetDragFlag(bool flag) { m_dragFlag = flag; }

private:
    /// Drops a pending pointer move that `move` supersedes; the caller holds m_mutex.
    void CoalesceMoveLocked(const CKvMouseEvent& move);
    bool Dispatch(CKvEvent& event, CKvEventTarget* root);
    void DeleteDeferred();

    /// The events taken for one `DispatchEvents`; `next` is the first not yet handled.
    struct Batch {
        std::vector<std::unique_ptr<CKvEvent>> events;
        std::size_t next = 0;
        Batch* outer = nullptr;  // a dispatch that this one runs inside
    };

    CKvMutex m_mutex;
    std::vector<std::unique_ptr<CKvEvent>> m_pending;  // by m_mutex; in posting order
    // Written on the main thread under m_mutex, so that a reader on another thread sees a whole value.
    CKvEventTarget* m_focus = nullptr;
    CKvEventTarget* m_capture = nullptr;
    bool m_captureLocked = true;
    CKvEventTarget* m_modal = nullptr;        // main thread only
    CKvDragPayload* m_dragPayload = nullptr;  // not owned
    CKvPoint m_dragOffset;
    bool m_dragFlag = false;
    std::unique_ptr<CKvEventRecorder> m_recorder;
    std::vector<CKvEventTarget*> m_listeners;  // not owned; in the order added
    std::vector<std::uint32_t> m_keysDown;     // main thread only
    Batch* m_batch = nullptr;                  // main thread only; the innermost dispatch running
    std::vector<CKvEventTarget*> m_deferred;   // main thread only; owned until deleted
};
