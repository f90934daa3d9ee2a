#include "app/SessionDocument.h"

CKvString CKvSessionDocument::CopyText() {
    std::unique_lock lock(m_mutex);
    m_editsClosed.wait(lock, [this] { return m_openEdits == 0; });
    return m_text;
}

void CKvSessionDocument::Load(const CKvString& text, const CKvString& name) {
    std::lock_guard lock(m_mutex);
    m_text = text;
    m_name = name;
}

bool CKvSessionDocument::IsEmpty() {
    std::lock_guard lock(m_mutex);
    return m_text.IsEmpty();
}

CKvString CKvSessionDocument::GetName() {
    std::lock_guard lock(m_mutex);
    return m_name;
}

void CKvSessionDocument::BeginEdit() {
    std::lock_guard lock(m_mutex);
    ++m_openEdits;
}

void CKvSessionDocument::EndEdit() {
    {
        std::lock_guard lock(m_mutex);
        if (m_openEdits > 0) --m_openEdits;
        if (m_openEdits != 0) return;
    }
    m_editsClosed.notify_all();
}
