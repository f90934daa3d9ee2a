#pragma once

#include <cstdint>
#include <memory>

#include <list>
#include "core/CommandMessage.h"
#include "core/Mutex.h"

/// Command messages waiting until they are due, earliest first; among equal due times the one posted first
/// comes first. Due times are nanoseconds of the master clock. `Post` may be called from any thread; `TakeDue`,
/// `PeekDue` and `Clear` belong to the thread that executes the commands. The queue owns what it holds.
class CKvCommandQueue {
public:
    CKvCommandQueue() = default;
    CKvCommandQueue(const CKvCommandQueue&) = delete;
    CKvCommandQueue& operator=(const CKvCommandQueue&) = delete;
    virtual ~CKvCommandQueue();

    /// Takes the message. A delay above the double epsilon (milliseconds) makes it due that long from now; a
    /// delay of zero or less keeps the due time it has (0, at once, for a new message).
    void Post(std::unique_ptr<CKvCommandMessage> message, double delayMs = 0);
    /// The head message when it is due (0.1 ms of tolerance), handed over; null otherwise.
    [[nodiscard]] std::unique_ptr<CKvCommandMessage> TakeDue();
    /// The head message when it is due, still owned by the queue; null otherwise. Valid until the next
    /// `TakeDue` or `Clear`.
    [[nodiscard]] const CKvCommandMessage* PeekDue();
    /// Deletes every queued message.
    void Clear();
    [[nodiscard]] std::uint32_t GetCount();

private:
    [[nodiscard]] bool IsHeadDueLocked() const;

    CKvMutex m_mutex;
    std::list<std::unique_ptr<CKvCommandMessage>> m_messages;  // by m_mutex; due times non-decreasing from the head
};
