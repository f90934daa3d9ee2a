#pragma once

#include <atomic>
#include <functional>

#include "core/String.h"
#include "core/Thread.h"

class CKvEventQueue;
class CKvEventTarget;

/// The worker of a file dialog whose job runs in passes (a copy of sequences, a consolidation of reels): each
/// `StartPass` runs the pass once on this thread, then posts the message that the pass names to the dialog, which
/// acts on it on the main thread. The pass never touches a window; it polls the stop flag between two files.
class CKvPassWorker final : public CKvThread {
public:
    /// Runs on the worker with the stop flag; returns the name of the message to post.
    using FPass = std::function<CKvString(const std::atomic<bool>& stop)>;

    /// `name` is the thread's (a literal); the dialog and the queue (the host's) outlive the worker.
    CKvPassWorker(const char* name, CKvEventTarget& dialog, CKvEventQueue& queue, FPass pass);
    /// Stops a pass under way and waits for it.
    ~CKvPassWorker() override;

    /// Clears the stop flag and starts a pass; false when no thread could be made.
    [[nodiscard]] bool StartPass();
    /// Sets the stop flag and waits: a file under way is finished first.
    void Stop();

protected:
    void Run() override;

private:
    CKvEventTarget& m_dialog;
    CKvEventQueue& m_queue;
    FPass m_pass;
    std::atomic<bool> m_stop{false};
};
