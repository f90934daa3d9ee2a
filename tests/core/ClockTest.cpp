#include "core/Clock.h"
#include "core/MasterClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::uint64_t NanosecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

TEST(Clock, CounterConvertsToWholeMicrosecondsWithoutOverflow) {
    const struct {
        std::uint64_t counter, ticksPerMs, nanoseconds;
    } cases[] = {
        {1234567, 1000000, 1234000},  // a nanosecond counter keeps microseconds
        {12345, 10000, 1234000},      // 10 MHz: 1234.5 us rounds down
        {3, 3000, 1000},
        // Nanoseconds after 213 days: counter x 1000 would wrap past 2^64.
        {18446744073709551615ull, 1000000, 18446744073709551000ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKvClock::CounterToNanoseconds(c.counter, c.ticksPerMs), c.nanoseconds)
            << c.counter << " / " << c.ticksPerMs;
}

TEST(Clock, ReadsMonotonicMicroseconds) {
    CKvClock& clock = CKvClock::Instance();
    ASSERT_TRUE(clock.IsHighResolution());
    std::uint64_t previous = clock.Now();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = clock.Now();
        ASSERT_GE(now, previous);
        ASSERT_EQ(now % 1000, 0u);
        previous = now;
    }
    // Nanoseconds: the span lies between the sleep and what the standard clock measured around it (plus the
    // microsecond that the readings round down), however loaded the machine is.
    const auto outerStart = std::chrono::steady_clock::now();
    const std::uint64_t start = clock.Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t elapsed = clock.Now() - start;
    const auto outer = NanosecondsSince(outerStart);
    EXPECT_GE(elapsed, 20000000u);
    EXPECT_LE(elapsed, outer + 1000);
}

TEST(MasterClock, ReadingsStrictlyIncreaseWithinAMicrosecond) {
    CKvMasterClock clock;
    std::uint64_t previous = clock.Now();
    int singleSteps = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t now = clock.Now();
        ASSERT_GT(now, previous);
        if (now - previous == 1) ++singleSteps;
        previous = now;
    }
    EXPECT_GT(singleSteps, 0) << "readings inside one microsecond are 1 ns apart";
}

TEST(MasterClock, SetTimeBackwardsHoldsUntilResetLast) {
    CKvMasterClock clock;
    const std::uint64_t last = clock.Now();
    const auto setAt = std::chrono::steady_clock::now();
    clock.SetTime(5000);
    EXPECT_FALSE(clock.IsAheadOfLast());
    EXPECT_EQ(clock.Now(), last + 1);
    EXPECT_EQ(clock.Now(), last + 2);
    clock.ResetLast();
    EXPECT_TRUE(clock.IsAheadOfLast());
    const std::uint64_t restarted = clock.Now();
    EXPECT_GE(restarted, 5000u);
    EXPECT_LE(restarted - 5000u, NanosecondsSince(setAt) + 1000);

    clock.SetOffset(0);
    clock.ResetLast();
    const auto baseAt = std::chrono::steady_clock::now();
    const std::uint64_t base = CKvClock::Instance().Now();
    const std::uint64_t reading = clock.Now();
    EXPECT_GE(reading, base);
    EXPECT_LE(reading - base, NanosecondsSince(baseAt) + 1000);
}

TEST(MasterClock, ConcurrentReadersNeverShareAValue) {
    CKvMasterClock clock;
    constexpr int kThreads = 4, kReadings = 20000;
    std::vector<std::vector<std::uint64_t>> readings(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kReadings; ++i) readings[t].push_back(clock.Now());
        });
    for (auto& thread : threads) thread.join();
    std::vector<std::uint64_t> all;
    for (const auto& r : readings) {
        EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
        all.insert(all.end(), r.begin(), r.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}
