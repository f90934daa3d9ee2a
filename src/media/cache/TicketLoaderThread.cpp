#include "media/cache/TicketLoaderThread.h"

CKvTicketLoaderThread::CKvTicketLoaderThread(std::function<void()> onRead)
    : CKvThread("FrameCache TicketLoader"), m_onRead(std::move(onRead)) {}

CKvTicketLoaderThread::~CKvTicketLoaderThread() {
    {
        const std::lock_guard lock(m_mutex);
        m_guarded.quit = true;
    }
    m_wake.notify_all();
    RequestStop();
    Wait();
}

bool CKvTicketLoaderThread::Assign(std::unique_ptr<CKvFrameLoaderTicket>& ticket) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_guarded.slot != nullptr) return false;
        m_guarded.slot = std::move(ticket);
    }
    m_wake.notify_one();
    return true;
}

CKvFrameLoaderTicket* CKvTicketLoaderThread::PeekFinished() {
    const std::lock_guard lock(m_mutex);
    return m_guarded.finished.empty() ? nullptr : m_guarded.finished.front().get();
}

std::unique_ptr<CKvFrameLoaderTicket> CKvTicketLoaderThread::PopFinished() {
    const std::lock_guard lock(m_mutex);
    if (m_guarded.finished.empty()) return nullptr;
    auto ticket = std::move(m_guarded.finished.front());
    m_guarded.finished.pop_front();
    return ticket;
}

bool CKvTicketLoaderThread::IsIdle() {
    const std::lock_guard lock(m_mutex);
    return m_guarded.slot == nullptr && !m_guarded.busy;
}

bool CKvTicketLoaderThread::HasEmptySlot() {
    const std::lock_guard lock(m_mutex);
    return m_guarded.slot == nullptr;
}

void CKvTicketLoaderThread::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_guarded.quit || m_guarded.slot != nullptr; });
        if (m_guarded.quit) return;
        std::unique_ptr<CKvFrameLoaderTicket> ticket = std::move(m_guarded.slot);
        m_guarded.busy = true;
        lock.unlock();
        (void)ticket->Load();  // a failed read leaves an error frame in the entry; the ticket is finished anyway
        lock.lock();
        m_guarded.finished.push_back(std::move(ticket));
        m_guarded.busy = false;
        lock.unlock();
        m_onRead();
        lock.lock();
    }
}
