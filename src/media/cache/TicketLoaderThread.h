#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Thread.h"
#include "media/cache/LoadTicket.h"

/// One kept "FrameCache TicketLoader" worker of a frame cache: runs the read stage of the ticket in its slot and
/// keeps finished tickets, oldest first, until the cache thread takes them. Waits on a condition variable while
/// its slot is empty. The cache thread is the only one that assigns and takes tickets.
class CKvTicketLoaderThread : public CKvThread {
public:
    /// `onRead` is called on the worker after each read stage (it wakes the cache thread).
    explicit CKvTicketLoaderThread(std::function<void()> onRead);
    /// Stops the worker and destroys the ticket in its slot and its finished tickets.
    ~CKvTicketLoaderThread() override;

    /// Puts the ticket into the empty slot; false (the ticket is handed back untouched) when the slot is taken.
    [[nodiscard]] bool Assign(std::unique_ptr<CKvFrameLoaderTicket>& ticket);
    /// The oldest finished ticket, or null.
    [[nodiscard]] CKvFrameLoaderTicket* PeekFinished();
    [[nodiscard]] std::unique_ptr<CKvFrameLoaderTicket> PopFinished();
    /// The slot is empty and no read stage runs.
    [[nodiscard]] bool IsIdle();
    [[nodiscard]] bool HasEmptySlot();

protected:
    void Run() override;

private:
    const std::function<void()> m_onRead;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    struct Guarded {  // by m_mutex
        std::unique_ptr<CKvFrameLoaderTicket> slot;
        bool busy = false;  // a read stage runs
        bool quit = false;
        std::deque<std::unique_ptr<CKvFrameLoaderTicket>> finished;
    } m_guarded;
};
