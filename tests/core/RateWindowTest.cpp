#include <gtest/gtest.h>

#include <cmath>

#include "core/RateWindow.h"

namespace {
constexpr std::uint64_t kMs = 1000000;
constexpr std::uint64_t kSecond = 1000 * kMs;
}  // namespace

TEST(RateWindow, RateOverTheSamplesInTheWindow) {
    CKvRateWindow window;
    window.SetWindow(10);
    window.Add(5 * kSecond);
    EXPECT_EQ(window.GetRate(), 0);  // one sample
    window.Add(5 * kSecond + 100 * kMs);
    EXPECT_DOUBLE_EQ(window.GetRate(), 10);
    for (std::uint64_t i = 2; i <= 25; ++i) window.Add(5 * kSecond + i * 100 * kMs);
    EXPECT_EQ(window.GetCount(), 26u);  // 2.5 s of samples, all inside the window
    EXPECT_DOUBLE_EQ(window.GetRate(), 10);

    window.Add(17600 * kMs);  // more than 10 s after every earlier sample
    EXPECT_EQ(window.GetCount(), 1u);
    EXPECT_EQ(window.GetRate(), 0);
    window.Add(27600 * kMs);  // exactly 10 s: kept
    EXPECT_EQ(window.GetCount(), 2u);
    EXPECT_DOUBLE_EQ(window.GetRate(), 0.1);
}

TEST(RateWindow, ClockGoingBackAndEqualStamps) {
    CKvRateWindow window;
    window.SetWindow(10);
    window.Add(3 * kSecond);
    window.Add(4 * kSecond);
    window.Add(2 * kSecond);  // earlier than the newest: the history goes
    EXPECT_EQ(window.GetCount(), 1u);
    window.Add(2 * kSecond);
    EXPECT_TRUE(std::isinf(window.GetRate()));  // a span of 0

    window.SetWindow(0.5);  // a shorter window trims at once
    window.Add(3 * kSecond);
    EXPECT_EQ(window.GetCount(), 1u);
    window.SetWindow(-1);
    EXPECT_EQ(window.GetWindow(), 0u);
    window.Clear();
    EXPECT_EQ(window.GetCount(), 0u);
    std::uint64_t stamp = 0;
    EXPECT_FALSE(window.PopOldest(stamp));
}
