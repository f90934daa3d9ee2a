#include "app/SessionDocument.h"

#include "composition/Composition.h"
#include "playback/PlaybackEngine.h"

CKvSessionDocument::CKvSessionDocument() : m_composition(MakeRef<CKvComposition>()) {}

CKvSessionDocument::~CKvSessionDocument() = default;

CKvString CKvSessionDocument::CopyText() {
    std::unique_lock lock(m_mutex);
    m_editsClosed.wait(lock, [this] { return m_openEdits == 0; });
    CKvString text;
    if (!m_engine) {
        if (m_composition->GetTimelineCount() > 0) m_composition->Save(text, -1, nullptr);
        return text;
    }
    // The player's copy is taken under its position mutex, which its edits hold; so is the position that the
    // text records, which the main thread moves under the same mutex.
    CKvMutexLock position(&m_engine->GetPositionMutex());
    const CKvRef<CKvComposition> composition = m_engine->CopyComposition();
    if (composition->GetTimelineCount() > 0) composition->Save(text, -1, m_engine);
    return text;
}

bool CKvSessionDocument::Load(const CKvString& text, const CKvString& name, std::unique_ptr<CKvError>& report) {
    SKvCompositionReadOptions options;
    options.sourceName = name;
    std::lock_guard lock(m_mutex);
    if (m_engine) {
        if (!m_engine->LoadComposition(text, name, report)) return false;
    } else if (!m_composition->Load(text, true, report, options)) {
        return false;
    }
    m_name = name;
    return true;
}

bool CKvSessionDocument::IsEditOpen() const {
    // Without the mutex: the player's own edit holds its position mutex, which the copy takes after ours.
    return m_openEdits > 0 || (m_engine != nullptr && m_engine->GetEditNesting() > 0);
}

bool CKvSessionDocument::IsEmpty() {
    return GetTimelineCount() == 0;
}

CKvString CKvSessionDocument::GetName() {
    std::lock_guard lock(m_mutex);
    return m_name;
}

std::int32_t CKvSessionDocument::GetTimelineCount() {
    std::lock_guard lock(m_mutex);
    return m_engine ? m_engine->GetComposition()->GetTimelineCount() : m_composition->GetTimelineCount();
}

void CKvSessionDocument::SetEngine(CKvPlaybackEngine* engine) {
    std::lock_guard lock(m_mutex);
    m_engine = engine;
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
