#include "core/Thread.h"

#include <chrono>
#include <system_error>

CKvThread::CKvThread(const char* name, int processor) noexcept : m_name(name ? name : ""), m_processor(processor) {}

CKvThread::~CKvThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        m_guarded.runAgain = false;
        m_guarded.quit = true;
        m_wake.notify_all();
    }
    if (!m_worker.joinable()) return;
    if (m_worker.get_id() == std::this_thread::get_id()) {
        // Deleted by its own worker after the body, through the owner or delete-when-finished: the worker
        // touches nothing of this object any more and ends by itself.
        m_worker.detach();
    } else {
        // Never free a thread whose body still runs: wait for it, however long it takes.
        m_worker.join();
    }
}

bool CKvThread::Start() {
    std::lock_guard lock(m_mutex);
    return StartLocked();
}

bool CKvThread::Trigger() {
    std::lock_guard lock(m_mutex);
    // The worker checks for a further run and drops the running flag under this same lock, so a trigger either
    // lands in the current run's loop or starts a new run.
    if (m_running) {
        m_guarded.runAgain = true;
        return true;
    }
    return StartLocked();
}

bool CKvThread::StartLocked() {
    if (m_running) return true;
    if (m_guarded.quit) return false;
    if (!m_worker.joinable() || m_guarded.workerEnded) {
        // A worker that ended after letting go of its owner touches nothing of ours; join it before the new one.
        if (m_worker.joinable()) m_worker.join();
        m_guarded.workerEnded = false;
        try {
            m_worker = std::thread([this] { WorkerMain(); });
        } catch (const std::system_error&) {
            return false;
        }
        m_workerId = m_worker.get_id();
        // A processor that this machine lacks leaves the worker unpinned rather than not running.
        if (m_processor > 0) (void)PinThreadToProcessor(m_worker, m_processor - 1);
    }
    m_stopRequested = false;
    m_running = true;
    m_guarded.startPending = true;
    m_wake.notify_one();
    return true;
}

void CKvThread::RequestStop() {
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    m_guarded.runAgain = false;
}

bool CKvThread::Wait(std::uint32_t timeoutMs) {
    // A thread never waits for itself.
    if (IsCurrentThread()) return true;
    std::unique_lock lock(m_mutex);
    const auto finished = [this] { return !m_running.load(); };
    if (timeoutMs == kKvInfinite) {
        m_finished.wait(lock, finished);
    } else {
        m_finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), finished);
    }
    return finished();
}

bool CKvThread::IsCurrentThread() const noexcept {
    return m_workerId.load() == std::this_thread::get_id();
}

void CKvThread::SetOwner(CKvRef<CKvSharedObject> owner) {
    std::lock_guard lock(m_mutex);
    m_guarded.owner = std::move(owner);
}

void CKvThread::SetDeleteWhenFinished(bool deleteWhenFinished) {
    std::lock_guard lock(m_mutex);
    m_guarded.deleteWhenFinished = deleteWhenFinished;
}

void CKvThread::WorkerMain() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_guarded.startPending || m_guarded.quit; });
        if (m_guarded.quit) {
            // Destroyed before a pending start was taken up: that run is dropped.
            m_guarded.startPending = false;
            m_running = false;
            m_finished.notify_all();
            return;
        }
        m_guarded.startPending = false;
        do {
            m_guarded.runAgain = false;
            lock.unlock();
            Run();
            lock.lock();
            // A stop request ends one run and never carries over to the next.
            m_stopRequested = false;
        } while (m_guarded.runAgain);
        m_running = false;
        m_finished.notify_all();

        CKvRef<CKvSharedObject> owner = std::move(m_guarded.owner);
        const bool deleteSelf = !owner && m_guarded.deleteWhenFinished;
        if (owner || deleteSelf) {
            m_guarded.workerEnded = true;
            lock.unlock();
            // From here on this object may be gone: only locals are touched.
            if (deleteSelf) {
                delete this;
            } else {
                owner.Reset();
            }
            return;
        }
    }
}
