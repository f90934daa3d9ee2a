#pragma once

#include <pthread.h>

#include <cstdint>
#include <thread>

/// Milliseconds that mean "wait without a time limit".
inline constexpr std::uint32_t kKvInfinite = 0xFFFFFFFFu;

/// A re-entrant mutex of this process. When the thread that holds it ends without unlocking it, the next locker
/// acquires it (the state it guards may then be half changed; that is the locker's business).
class CKvNativeMutex {
public:
    CKvNativeMutex();
    ~CKvNativeMutex();
    CKvNativeMutex(const CKvNativeMutex&) = delete;
    CKvNativeMutex& operator=(const CKvNativeMutex&) = delete;

    /// Waits at most `timeoutMs` milliseconds (kKvInfinite: no limit, 0: only tries). True when acquired.
    [[nodiscard]] bool Lock(std::uint32_t timeoutMs);
    /// Releases one level of the calling thread's ownership.
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

/// Pins `thread` to the processor with the given index (counted from 0). False when the processor does not exist
/// or this process may not use it; the thread then keeps the affinity it had.
[[nodiscard]] bool PinThreadToProcessor(std::thread& thread, int processor);
