#pragma once

#include <cstdint>

/// The time base of the system: unsigned 64-bit nanoseconds from a monotonic counter, in whole microseconds.
/// Without a fine counter it falls back on the millisecond tick count. Safe to call from any thread.
class CKvClock {
public:
    CKvClock();
    virtual ~CKvClock() = default;

    /// The process-wide clock, made on first use.
    [[nodiscard]] static CKvClock& Instance();

    /// The current time in nanoseconds.
    [[nodiscard]] virtual std::uint64_t Now();
    /// Whether the fine counter is in use.
    [[nodiscard]] virtual bool IsHighResolution() const;

    /// Counter ticks to nanoseconds in whole microseconds: floor(counter x 1000 / ticksPerMs) x 1000, computed
    /// without the 64-bit overflow of the product (a nanosecond counter would pass it after five hours).
    [[nodiscard]] static std::uint64_t CounterToNanoseconds(std::uint64_t counter, std::uint64_t ticksPerMs);

private:
    /// Counter ticks per millisecond, read once per process; 0 without a fine counter.
    static std::uint64_t TicksPerMs();
};
