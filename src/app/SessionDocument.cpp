#include "app/SessionDocument.h"

#include "composition/Composition.h"
#include "playback/PlaybackEngine.h"

CKvSessionDocument::CKvSessionDocument() : m_composition(MakeRef<CKvComposition>()) {}

CKvSessionDocument::~CKvSessionDocument() = default;

CKvSessionDocument::SCopy CKvSessionDocument::Copy() {
    std::unique_lock lock(m_mutex);
    m_editsClosed.wait(lock, [this] { return m_openEdits == 0; });
    SCopy copy;
    if (!m_engine) {
        if (m_composition->GetTimelineCount() > 0)
            copy.composition = MakeRef<CKvComposition>(*m_composition, nullptr, false);
        return copy;
    }
    // The player's copy is taken under its position mutex, which its edits hold; so is the position that the
    // text records, which the main thread moves under the same mutex.
    CKvMutexLock position(&m_engine->GetPositionMutex());
    if (m_engine->GetComposition()->GetTimelineCount() == 0) return copy;
    copy.composition = m_engine->CopyComposition(false);
    copy.rates = SKvPlayerRates{m_engine->GetBaseFrameRate(), m_engine->IsDropFrame(), m_engine->GetCurrentFrame()};
    copy.layouts = SKvPlayerLayouts{m_engine->GetCurrentLayout(), m_engine->GetAlternateLayout()};
    return copy;
}

CKvString CKvSessionDocument::TextOf(const SCopy& copy) {
    CKvString text;
    if (copy.composition)
        copy.composition->Save(text, -1, copy.rates ? &*copy.rates : nullptr, copy.layouts ? &*copy.layouts : nullptr);
    return text;
}

bool CKvSessionDocument::Load(const CKvString& text, const CKvString& name, std::unique_ptr<CKvError>& report) {
    if (m_engine) {
        // The player's load installs the new composition under its position mutex, which a copy takes too, so
        // the document's own mutex stays free meanwhile: a file handed over during a drag arrives while the
        // drag's edit holds the position mutex, and a copy takes the two the other way round.
        if (!m_engine->LoadComposition(text, name, report)) return false;
    } else {
        SKvCompositionReadOptions options;
        options.sourceName = name;
        std::lock_guard lock(m_mutex);
        if (!m_composition->Load(text, true, report, options)) return false;
    }
    std::lock_guard lock(m_nameMutex);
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
    std::lock_guard lock(m_nameMutex);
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
