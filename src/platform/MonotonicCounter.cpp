#include "platform/MonotonicCounter.h"

#include <time.h>

namespace platform {

std::uint64_t MonotonicCounterFrequency() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0;
    // The counter reads in nanoseconds whatever its resolution; a resolution coarser than 1 ms is no better
    // than the tick count.
    if (resolution.tv_sec != 0 || resolution.tv_nsec > 1000000) return 0;
    return 1000000000u;
}

std::uint64_t MonotonicCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint32_t TickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace platform
