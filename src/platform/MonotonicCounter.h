#pragma once

#include <cstdint>

namespace platform {

/// Ticks per second of the monotonic counter, read from its resolution; 0 when the counter is not available.
[[nodiscard]] std::uint64_t MonotonicCounterFrequency();
/// The monotonic counter (CLOCK_MONOTONIC) in ticks of `MonotonicCounterFrequency`: nanoseconds since boot.
[[nodiscard]] std::uint64_t MonotonicCounter();
/// Milliseconds since boot from the coarse clock, wrapping at 32 bits (about 49.7 days).
[[nodiscard]] std::uint32_t TickCountMs();

}  // namespace platform
