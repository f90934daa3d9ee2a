#pragma once

#include <cstdint>
#include <deque>

/// How often something happens (frames written per second, frames shown per second): the time stamps of the
/// recent events within a sliding window, oldest first, in nanoseconds of `CKvClock`. No lock of its own: its
/// owner guards it.
class CKvRateWindow {
public:
    /// Adds the newest stamp, then trims. A stamp earlier than the newest (a clock that went back, a restarted
    /// measurement) discards the history first instead of giving a negative span.
    void Add(std::uint64_t stamp);
    /// The window length in seconds (negative counts as 0); trims.
    void SetWindow(double seconds);
    /// Events per second over the samples: 0 with fewer than two, else (count - 1) x 1e9 / span; a span of 0
    /// gives infinity.
    [[nodiscard]] double GetRate() const;
    void Clear() { m_stamps.clear(); }
    /// Drops the oldest samples while the span exceeds the window; the newest always stays.
    void Trim();

    void PushNewest(std::uint64_t stamp) { m_stamps.push_back(stamp); }
    /// Removes the oldest sample; false when there is none.
    bool PopOldest(std::uint64_t& stamp);

    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_stamps.size()); }
    [[nodiscard]] std::uint64_t GetWindow() const { return m_window; }

private:
    std::deque<std::uint64_t> m_stamps;
    std::uint64_t m_window = 0;  // nanoseconds
};
