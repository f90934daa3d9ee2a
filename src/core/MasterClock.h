#pragma once

#include "core/Clock.h"

#include <mutex>

/// The settable time base that the player places and that the command queue and the remote connections read.
/// Its readings never repeat and never decrease, even after `SetTime` moves it back: a reading that would not
/// pass the last one is the last one + 1 ns. Safe to use from any thread.
class CKvMasterClock final : public CKvClock {
public:
    CKvMasterClock() = default;

    [[nodiscard]] static CKvMasterClock& Instance();

    /// The base clock + offset, or the last reading + 1 when that is not later.
    [[nodiscard]] std::uint64_t Now() override;
    /// From now on the base part of `Now` reads `time`.
    void SetTime(std::uint64_t time);
    void SetOffset(std::int64_t offset);
    /// Forgets the last reading, so that the clock may return to an earlier time once.
    void ResetLast();
    /// Whether the base clock + offset has passed the last reading.
    [[nodiscard]] bool IsAheadOfLast();

private:
    [[nodiscard]] std::uint64_t Unclamped() { return CKvClock::Now() + static_cast<std::uint64_t>(m_offset); }

    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::int64_t m_offset = 0;  // nanoseconds added to the base clock
    std::uint64_t m_last = 0;   // the last reading handed out
};
