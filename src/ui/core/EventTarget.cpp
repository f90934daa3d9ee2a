#include "ui/core/EventTarget.h"

#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"

CKvEventTarget::CKvEventTarget(CKvEventQueue* queue, bool isContainer) : m_queue(queue), m_isContainer(isContainer) {
    AddTypeId<CKvEventTarget>();
}

CKvEventTarget::~CKvEventTarget() {
    if (!m_queue) return;
    m_queue->ReleaseFocus(this);
    m_queue->ReleaseCapture(this);
    m_queue->EndModal(this);
    m_queue->ForgetEventsOf(this);
    m_queue->ForgetTarget(this);
}

bool CKvEventTarget::HandleEvent(CKvEvent& event) {
    if (!m_isContainer && event.target && event.target != this) {
        // Only an unlocked capture passes events meant for the capturing target on to the targets inside it.
        const auto* mouse = event.GetType() == EEventType::Mouse ? static_cast<const CKvMouseEvent*>(&event) : nullptr;
        const bool passed = mouse && !mouse->IsEnterOrLeave() && m_queue && event.target == m_queue->GetCapture() &&
                            !m_queue->IsCaptureLocked() && IsDescendantOf(event.target);
        if (!passed) return false;
    }
    if (OnEvent(event)) return true;
    if (event.GetType() != EEventType::Key || !m_queue || m_queue->GetFocus() != this) return false;
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    if (key.keyCode != EKeyCode::Tab || !key.pressed || key.control || key.alt) return false;
    return FocusNext(key.shift);
}

void CKvEventTarget::ReleaseFocus() {
    if (m_queue) m_queue->ReleaseFocus(this);
}

void CKvEventTarget::ReleaseCapture() {
    if (m_queue) m_queue->ReleaseCapture(this);
}

void CKvEventTarget::BeginModal() {
    if (m_queue) m_queue->BeginModal(this);
}

void CKvEventTarget::EndModal() {
    if (m_queue) m_queue->EndModal(this);
}

void CKvEventTarget::SetCapture(bool lock) {
    if (m_queue) m_queue->SetCapture(this, lock);
}

bool CKvEventTarget::FocusNext(bool backwards) {
    CKvEventTarget* next = backwards ? PreviousInTabOrder() : NextInTabOrder();
    if (!next || !next->AcceptsFocus() || !m_queue) return false;
    m_queue->SetFocus(next);
    return true;
}
