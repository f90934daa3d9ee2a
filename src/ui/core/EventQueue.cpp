#include "ui/core/EventQueue.h"

#include <algorithm>

#include "ui/core/EventRecorder.h"
#include "ui/core/EventTarget.h"

CKvEventQueue::CKvEventQueue() : m_recorder(std::make_unique<CKvEventRecorder>(*this)) {}

CKvEventQueue::~CKvEventQueue() {
    // The player thread posts into this queue: it must end before the pending list goes.
    m_recorder.reset();
}

namespace {

bool IsRecorderChord(const CKvKeyEvent& key) {
    return key.keyCode == EKeyCode::F1 && key.pressed && key.control && key.alt;
}

}  // namespace

void CKvEventQueue::PostEvent(std::unique_ptr<CKvEvent> event, bool fromPlayback) {
    if (!event) return;
    if (event->GetType() == EEventType::Key) {
        const auto& key = static_cast<const CKvKeyEvent&>(*event);
        if (IsRecorderChord(key)) {
            // The chord never reaches a window. Starting and stopping belong to the main thread, where the
            // host's input layer posts; a replayed chord would make the player stop itself, so it is dropped.
            if (fromPlayback) return;
            if (key.shift) {
                StartRecording(CKvString());
            } else if (m_recorder->IsBusy()) {
                StopRecorder();
            } else {
                StartPlayback(CKvString(), true, false);
            }
            return;
        }
    }
    // Live input must not disturb a replay; events without a text form (notifications) still pass.
    const bool dropLive = !fromPlayback && m_recorder->IsReplaying() && !event->ToText().IsEmpty();
    CKvMutexLock lock(&m_mutex);
    if (event->GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(*event);
        if (mouse.Is(EMouseKind::Move)) CoalesceMoveLocked(mouse);
    }
    if (dropLive) return;
    m_pending.push_back(std::move(event));
}

void CKvEventQueue::CoalesceMoveLocked(const CKvMouseEvent& move) {
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        if ((*it)->GetType() != EEventType::Mouse) continue;
        const auto& newest = static_cast<const CKvMouseEvent&>(**it);
        if (newest.Is(EMouseKind::Move) && newest.target == move.target && newest.toCapture == move.toCapture &&
            newest.shift == move.shift && newest.control == move.control && newest.alt == move.alt) {
            m_pending.erase(std::next(it).base());
        }
        return;  // only the newest mouse event is looked at
    }
}

void CKvEventQueue::PostPointerEvent(std::unique_ptr<CKvMouseEvent> event) {
    event->target = nullptr;
    event->toCapture = true;
    PostEvent(std::move(event));
}

void CKvEventQueue::PostKeyEvent(std::uint32_t keyCode, char16_t character, bool pressed, bool shift, bool control,
                                 bool alt) {
    auto event = std::make_unique<CKvKeyEvent>(nullptr, keyCode, character, pressed, shift, control, alt);
    event->toFocus = true;
    PostEvent(std::move(event), false);
}

void CKvEventQueue::DispatchEvents(CKvEventTarget* root) {
    Batch batch;
    {
        CKvMutexLock lock(&m_mutex);
        batch.events.swap(m_pending);
    }
    batch.outer = m_batch;
    m_batch = &batch;
    while (batch.next < batch.events.size()) {
        std::unique_ptr<CKvEvent>& event = batch.events[batch.next++];
        if (!event) continue;  // its target or sender went meanwhile
        m_recorder->RecordEvent(*event);
        const bool handled = Dispatch(*event, root);
        AfterDispatch(*event, handled);
        event.reset();
        DeleteDeferred();
    }
    m_batch = batch.outer;
    DeleteDeferred();
}

void CKvEventQueue::DispatchEventsAndNotices(CKvEventTarget* root, int rounds) {
    DispatchEvents(root);
    for (int round = 0; round < rounds && HasPendingEvent(nullptr, ~kInputEventMask); ++round) DispatchEvents(root);
}

void CKvEventQueue::DeleteLater(CKvEventTarget* target) {
    if (target && std::find(m_deferred.begin(), m_deferred.end(), target) == m_deferred.end()) {
        m_deferred.push_back(target);
    }
}

void CKvEventQueue::DeleteDeferred() {
    while (!m_deferred.empty()) {
        CKvEventTarget* target = m_deferred.back();
        m_deferred.pop_back();
        delete target;  // its destructor drops its events, and any second request to delete it
    }
}

void CKvEventQueue::ForgetEventsOf(const CKvEventTarget* target) {
    std::erase(m_deferred, target);
    std::erase(m_listeners, target);
    const auto concerns = [this, target](const std::unique_ptr<CKvEvent>& event) {
        if (!event || (event->target != target && !event->Mentions(target))) return false;
        // A release that goes with its target still ends the hold: a key left down would be taken for a repeat
        // by the next dialog (its first Return swallowed).
        if (event->GetType() == EEventType::Key) {
            const auto& key = static_cast<const CKvKeyEvent&>(*event);
            if (!key.pressed) std::erase(m_keysDown, key.keyCode);
        }
        return true;
    };
    {
        CKvMutexLock lock(&m_mutex);
        std::erase_if(m_pending, concerns);
    }
    // The events still waiting in the batches being dispatched; the one being handled stays to its end.
    for (Batch* batch = m_batch; batch; batch = batch->outer) {
        for (std::size_t i = batch->next; i < batch->events.size(); ++i) {
            if (concerns(batch->events[i])) batch->events[i].reset();
        }
    }
}

bool CKvEventQueue::Dispatch(CKvEvent& event, CKvEventTarget* root) {
    if (event.GetType() == EEventType::Mouse) {
        auto& mouse = static_cast<CKvMouseEvent&>(event);
        if (mouse.toCapture) mouse.target = GetPointerTarget();
    }
    if (event.GetType() == EEventType::Key) {
        auto& key = static_cast<CKvKeyEvent&>(event);
        if (key.toFocus) key.target = m_focus;
        const auto at = std::find(m_keysDown.begin(), m_keysDown.end(), key.keyCode);
        if (key.pressed && at == m_keysDown.end()) m_keysDown.push_back(key.keyCode);
        if (!key.pressed && at != m_keysDown.end()) m_keysDown.erase(at);
    }
    if (PreFilterEvent(event)) return true;
    if (event.GetType() == EEventType::Key && static_cast<const CKvKeyEvent&>(event).keyCode == EKeyCode::Escape) {
        // Keys go to the focus; an open popup over it (a path bar's menu over its path box) closes first.
        CKvEventTarget* capture = GetCapture();
        if (capture && capture != event.target && capture->TakesEscapeBefore(event.target) && capture->OnEvent(event))
            return true;
    }
    const bool input = (event.GetType() & kInputEventMask) != 0;
    if (input && m_modal) return m_modal->HandleEvent(event);
    if (!input) {
        // A snapshot: a listener may remove itself or others while handling.
        const std::vector<CKvEventTarget*> listeners = m_listeners;
        for (CKvEventTarget* listener : listeners) {
            if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) continue;
            if (listener->HandleEvent(event)) return true;
        }
    }
    if (root && root->HandleEvent(event)) return true;
    return HandleUnhandledEvent(event);
}

bool CKvEventQueue::HasPendingEvent(const CKvEventTarget* target, std::uint32_t typeMask) {
    CKvMutexLock lock(&m_mutex);
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const std::unique_ptr<CKvEvent>& event) {
        return (event->GetType() & typeMask) != 0 && (!target || event->target == target);
    });
}

void CKvEventQueue::SetFocus(CKvEventTarget* target) {
    if (target == m_focus) return;
    if (target && !target->AcceptsFocus()) {
        if (!target->ClearsFocus()) return;
        target = nullptr;
        if (!m_focus) return;
    }
    CKvEventTarget* old = nullptr;
    {
        CKvMutexLock lock(&m_mutex);
        old = m_focus;
        m_focus = target;
    }
    if (old) old->OnFocusOut();
    if (target) target->OnFocusIn();
}

void CKvEventQueue::ReleaseFocus(CKvEventTarget* target) {
    if (!target || m_focus != target) return;
    {
        CKvMutexLock lock(&m_mutex);
        m_focus = nullptr;
    }
    target->OnFocusOut();
}

void CKvEventQueue::SetCapture(CKvEventTarget* target, bool lock) {
    CKvMutexLock guard(&m_mutex);
    if (m_capture) return;
    m_capture = target;
    m_captureLocked = lock;
}

void CKvEventQueue::ReleaseCapture(CKvEventTarget* target) {
    CKvMutexLock guard(&m_mutex);
    if (target && m_capture == target) m_capture = nullptr;
}

void CKvEventQueue::AddListener(CKvEventTarget* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void CKvEventQueue::RemoveListener(CKvEventTarget* listener) {
    std::erase(m_listeners, listener);
}

bool CKvEventQueue::StartRecording(const CKvString& path) {
    const bool started = m_recorder->StartRecording(path);
    Wake();
    return started;
}

bool CKvEventQueue::StartPlayback(const CKvString& path, bool loop, bool asFastAsPossible) {
    const bool started = m_recorder->StartPlayback(path, loop, asFastAsPossible);
    Wake();
    return started;
}

void CKvEventQueue::StopRecorder() {
    m_recorder->Stop();
    Wake();
}
