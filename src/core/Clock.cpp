#include "core/Clock.h"

#include "platform/MonotonicCounter.h"

CKvClock::CKvClock() {
    (void)TicksPerMs();
}

CKvClock& CKvClock::Instance() {
    // Never destroyed: objects of static lifetime, the memory pool among them, read the time while they are
    // destroyed at exit, after a static clock would be gone.
    static CKvClock* const clock = new CKvClock;
    return *clock;
}

std::uint64_t CKvClock::TicksPerMs() {
    static const std::uint64_t ticksPerMs = platform::MonotonicCounterFrequency() / 1000;
    return ticksPerMs;
}

std::uint64_t CKvClock::CounterToNanoseconds(std::uint64_t counter, std::uint64_t ticksPerMs) {
    // Whole milliseconds and the remainder apart: the remainder is below ticksPerMs, so x 1000 stays small.
    const std::uint64_t microseconds = counter / ticksPerMs * 1000 + counter % ticksPerMs * 1000 / ticksPerMs;
    return microseconds * 1000;
}

std::uint64_t CKvClock::Now() {
    const std::uint64_t ticksPerMs = TicksPerMs();
    if (ticksPerMs == 0) return std::uint64_t{platform::TickCountMs()} * 1000000u;
    return CounterToNanoseconds(platform::MonotonicCounter(), ticksPerMs);
}

bool CKvClock::IsHighResolution() const {
    return TicksPerMs() != 0;
}
