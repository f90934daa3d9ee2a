#include "ui/core/EventTarget.h"

#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"

CKvEventTarget::CKvEventTarget(CKvEventQueue* queue, bool isContainer) : m_queue(queue), m_isContainer(isContainer) {
    AddTypeId<CKvEventTarget>();
}

CKvEventTarget::~CKvEventTarget() {
    CKvEventQueue* queue = GetQueue();
    if (!queue) return;
    queue->ReleaseFocus(this);
    queue->ReleaseCapture(this);
    queue->EndModal(this);
    queue->ForgetEventsOf(this);
    queue->ForgetTarget(this);
}

CKvEventQueue* CKvEventTarget::GetQueue() const {
    if (m_queue != nullptr) return m_queue;
    return HasUIHost() ? &GetUIHost().GetEventQueue() : nullptr;
}

bool CKvEventTarget::HandleEvent(CKvEvent& event) {
    CKvEventQueue* queue = GetQueue();
    if (!m_isContainer && event.target && event.target != this) {
        // Only an unlocked capture passes events meant for the capturing target on to the targets inside it.
        const auto* mouse = event.GetType() == EEventType::Mouse ? static_cast<const CKvMouseEvent*>(&event) : nullptr;
        const bool passed = mouse && !mouse->IsEnterOrLeave() && queue && event.target == queue->GetCapture() &&
                            !queue->IsCaptureLocked() && IsDescendantOf(event.target);
        if (!passed) return false;
    }
    if (OnEvent(event)) return true;
    if (event.GetType() != EEventType::Key || !queue || queue->GetFocus() != this) return false;
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    if (key.keyCode != EKeyCode::Tab || !key.pressed || key.control || key.alt) return false;
    return FocusNext(key.shift);
}

void CKvEventTarget::ReleaseFocus() {
    if (CKvEventQueue* queue = GetQueue()) queue->ReleaseFocus(this);
}

void CKvEventTarget::ReleaseCapture() {
    if (CKvEventQueue* queue = GetQueue()) queue->ReleaseCapture(this);
}

void CKvEventTarget::BeginModal() {
    if (CKvEventQueue* queue = GetQueue()) queue->BeginModal(this);
}

void CKvEventTarget::EndModal() {
    if (CKvEventQueue* queue = GetQueue()) queue->EndModal(this);
}

void CKvEventTarget::SetCapture(bool lock) {
    if (CKvEventQueue* queue = GetQueue()) queue->SetCapture(this, lock);
}

bool CKvEventTarget::FocusNext(bool backwards) {
    CKvEventTarget* next = backwards ? PreviousInTabOrder() : NextInTabOrder();
    CKvEventQueue* queue = GetQueue();
    if (!next || !next->AcceptsFocus() || !queue) return false;
    queue->SetFocus(next);
    return true;
}
