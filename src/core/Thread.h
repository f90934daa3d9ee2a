#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/SharedObject.h"
#include "platform/ThreadNative.h"

/// Base of every worker thread. A derived class writes the body `Run`; `Start` runs it once on the worker,
/// `Trigger` runs it once more (after the current run, when one is under way), and a long body loops until
/// `IsStopRequested`. The operating-system thread is kept between runs, waiting on a condition variable, so a
/// worker that is triggered for every frame costs no thread creation.
///
/// The body catches its own exceptions: one that leaves `Run` ends the process.
///
/// A derived class whose body uses its own members stops the body before they go:
///
///     CKvFrameCacheThread::~CKvFrameCacheThread() { RequestStop(); Wait(); }
///
/// The base destructor does the same, and then ends the worker thread; it always waits for the body.
class CKvThread {
public:
    /// `name` is kept as a pointer (pass a literal) and serves diagnostics only. `processor` counts from 1;
    /// 0 leaves the affinity alone.
    explicit CKvThread(const char* name, int processor = 0) noexcept;
    virtual ~CKvThread();
    CKvThread(const CKvThread&) = delete;
    CKvThread& operator=(const CKvThread&) = delete;

    /// Runs the body unless it runs already; clears the stop request first. True when the body runs (already or
    /// now); false when no thread could be created.
    [[nodiscard]] bool Start();
    /// Makes the body run once more: after the current run when it is running, else now. Several triggers during
    /// one run give one further run; a trigger is never lost. False only when no thread could be created.
    [[nodiscard]] bool Trigger();
    /// Asks the body to return and cancels a pending further run; does not wait.
    void RequestStop();
    /// Waits until the body has finished for good. True when it has (or never ran, or the caller is the worker
    /// itself); false on timeout.
    bool Wait(std::uint32_t timeoutMs = kKvInfinite);

    [[nodiscard]] bool IsCurrentThread() const noexcept;
    /// True from `Start` until the body has finished for good.
    [[nodiscard]] bool IsRunning() const noexcept { return m_running.load(std::memory_order_acquire); }
    /// Polled by the body; cleared by `Start` and at the end of every run.
    [[nodiscard]] bool IsStopRequested() const noexcept { return m_stopRequested.load(std::memory_order_acquire); }
    [[nodiscard]] const char* GetName() const noexcept { return m_name; }
    [[nodiscard]] int GetProcessor() const noexcept { return m_processor; }

    /// Lets the worker keep `owner` alive while it runs: the reference is dropped when the body has finished for
    /// good, which may destroy the owner and with it this thread. Set before `Start`.
    void SetOwner(CKvRef<CKvSharedObject> owner);
    /// With no owner, the thread object deletes itself when the body has finished for good; it must then have
    /// been made with `new`. Set before `Start`.
    void SetDeleteWhenFinished(bool deleteWhenFinished);

protected:
    /// The body; a long-running one loops until `IsStopRequested`.
    virtual void Run() = 0;

private:
    /// Starts the body; the caller holds m_mutex.
    bool StartLocked();
    /// The worker's loop: waits for a start, runs the body until no further run is asked for, and again.
    void WorkerMain();

    const char* const m_name;
    const int m_processor;

    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_running{false};
    std::atomic<std::thread::id> m_workerId{};

    struct Guarded {                // by m_mutex
        bool startPending = false;  // a start that the worker has not taken up yet
        bool runAgain = false;      // a trigger that came in during the current run
        bool quit = false;          // the destructor asks the worker to end
        bool workerEnded = false;   // the worker left its loop (after letting go of its owner) and awaits a join
        bool deleteWhenFinished = false;
        CKvRef<CKvSharedObject> owner;
    };
    std::mutex m_mutex;
    std::condition_variable m_wake;      // the worker waits here for a start
    std::condition_variable m_finished;  // `Wait` waits here for the end of the body
    Guarded m_guarded;
    std::thread m_worker;
};
