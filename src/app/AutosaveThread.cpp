#include "app/AutosaveThread.h"

#include <algorithm>

#include "app/SessionDocument.h"
#include "core/Clock.h"
#include "core/Logger.h"
#include "core/settings/SettingsInterface.h"

CKvAutosaveThread::CKvAutosaveThread(CKvSessionDocument& document, IKvSettings& settings, const CKvSessionFiles& files,
                                     CKvLogger& log, std::function<void()> beforeSave)
    : CKvThread("SvApp AutoSave"),
      m_document(document),
      m_settings(settings),
      m_files(files),
      m_log(log),
      m_beforeSave(std::move(beforeSave)) {}

CKvAutosaveThread::~CKvAutosaveThread() {
    Wait();
    m_copy = {};
    if (!m_keepAtExit) m_files.RemoveAutosaves();
}

void CKvAutosaveThread::ReadIntervals() {
    const double seconds = std::max(1.0, m_settings.GetOrInitDouble("AutoSave.IntervalSeconds", 5.0));
    const double minutes = std::max(1.0, m_settings.GetOrInitDouble("AutoSave.AlwaysIntervalMinutes", 5.0));
    m_idleIntervalNs = std::uint64_t(seconds * 1e9);
    m_longIntervalNs = std::uint64_t(minutes * 60e9);
}

void CKvAutosaveThread::Arm(std::uint64_t now) {
    m_idleDeadline = now + m_idleIntervalNs;
    m_longDeadline = now + m_longIntervalNs;
}

void CKvAutosaveThread::Check(bool idle) {
    if (IsRunning()) return;
    // The copy that the last save wrote goes here, where its clips were made, and not with the thread.
    m_copy = {};
    const std::uint64_t now = CKvClock::Instance().Now();
    // Unarmed deadlines hold all bits and never pass.
    if ((idle && now >= m_idleDeadline) || now >= m_longDeadline) {
        if (!m_settings.GetOrInitBool("AutoSave.Enabled", true)) return;  // checked again on every later call
        // No autosave holds half an edit: this one waits, and the next call sees whether the edit has closed.
        if (m_document.IsEditOpen()) {
            if (!m_waitLogged) m_log.Log("AutoSave", "Waiting for the edit in progress to end");
            m_waitLogged = true;
            return;
        }
        m_waitLogged = false;
        ReadIntervals();
        if (m_beforeSave) m_beforeSave();
        m_copy = m_document.Copy();
        if (!Start()) m_log.Log("AutoSave", "The autosave thread could not be started");
    } else if (m_idleDeadline == kUnarmed) {
        ReadIntervals();
        Arm(now);
    }
}

void CKvAutosaveThread::Run() {
    const CKvString text = CKvSessionDocument::TextOf(m_copy);
    if (!text.IsEmpty()) {
        CKvString error;
        if (!m_files.WriteAutosave(text, error)) m_log.Log("AutoSave", "Autosave failed: %s", error.GetText());
    }
    Arm(CKvClock::Instance().Now());
}
