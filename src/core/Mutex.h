#pragma once

#include <cstdint>

#include "platform/ThreadNative.h"

/// A re-entrant mutex of this process: the thread that holds it may lock it again, and unlocks it as often as
/// it locked it. When its owner thread ends while holding it, the next locker acquires it. Take it through
/// `CKvMutexLock`, so that every return and every exception releases it.
class CKvMutex {
public:
    CKvMutex() = default;
    CKvMutex(const CKvMutex&) = delete;
    CKvMutex& operator=(const CKvMutex&) = delete;

    /// Waits at most `timeoutMs` milliseconds (kKvInfinite: no limit; 0: only tries). True when acquired.
    [[nodiscard]] bool Lock(std::uint32_t timeoutMs = kKvInfinite) { return m_native.Lock(timeoutMs); }
    /// Releases one level of ownership; only the owning thread calls it.
    void Unlock() { m_native.Unlock(); }

private:
    CKvNativeMutex m_native;
};

/// Selects the constructor of `CKvMutexLock` that does not lock yet.
struct CKvDeferLock {
    explicit CKvDeferLock() = default;
};
inline constexpr CKvDeferLock kKvDeferLock{};

/// Holds a `CKvMutex` for the rest of a block. A null mutex pointer holds nothing and releases nothing.
class CKvMutexLock {
public:
    /// Locks `mutex` without a time limit.
    explicit CKvMutexLock(CKvMutex* mutex) : m_mutex(mutex) { Lock(); }
    /// Holds nothing yet; `Lock` takes the mutex later.
    CKvMutexLock(CKvMutex* mutex, CKvDeferLock) noexcept : m_mutex(mutex) {}
    ~CKvMutexLock() { Unlock(); }
    CKvMutexLock(const CKvMutexLock&) = delete;
    CKvMutexLock& operator=(const CKvMutexLock&) = delete;

    /// Takes the mutex unless this guard holds it already; returns whether the guard holds it now.
    bool Lock(std::uint32_t timeoutMs = kKvInfinite) {
        if (m_mutex && !m_locked) m_locked = m_mutex->Lock(timeoutMs);
        return m_locked;
    }
    /// Leaves the guarded region before the end of the block; nothing happens when the guard holds nothing.
    void Unlock() {
        if (m_locked) {
            m_mutex->Unlock();
            m_locked = false;
        }
    }
    [[nodiscard]] bool IsLocked() const noexcept { return m_locked; }

private:
    CKvMutex* const m_mutex;
    bool m_locked = false;
};
