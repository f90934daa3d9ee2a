#include "panels/browsers/dialogs/PassWorker.h"

#include <memory>

#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"

CKvPassWorker::CKvPassWorker(const char* name, CKvEventTarget& dialog, CKvEventQueue& queue, FPass pass)
    : CKvThread(name), m_dialog(dialog), m_queue(queue), m_pass(std::move(pass)) {}

CKvPassWorker::~CKvPassWorker() {
    Stop();
}

bool CKvPassWorker::StartPass() {
    m_stop = false;
    return Start();
}

void CKvPassWorker::Stop() {
    m_stop = true;
    RequestStop();
    Wait();
}

void CKvPassWorker::Run() {
    const CKvString message = m_pass(m_stop);
    // Posting is safe from any thread; the dialog acts on it on the main thread.
    m_queue.PostEvent(std::make_unique<CKvMessageEvent>(&m_dialog, nullptr, message));
}
