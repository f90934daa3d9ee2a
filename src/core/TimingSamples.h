#pragma once

#include "core/String.h"

#include <cstdint>
#include <vector>

/// The last n durations of something, with minimum, average and maximum, and a text report of them. Owned and
/// used by one thread.
class CKvTimingSamples {
public:
    /// An empty ring of `capacity` slots; with 0 slots nothing is kept.
    CKvTimingSamples(const CKvString& name, std::uint32_t capacity);

    /// Writes the next slot, overwriting the oldest once the ring is full.
    void Add(std::uint64_t nanoseconds);
    void AddSeconds(double seconds);

    // Over the samples held; 0 when there are none. The average is the integer mean in nanoseconds.
    [[nodiscard]] std::uint64_t GetMin() const;
    [[nodiscard]] std::uint64_t GetAverage() const;
    [[nodiscard]] std::uint64_t GetMax() const;
    [[nodiscard]] double GetMinMs() const { return static_cast<double>(GetMin()) / 1e6; }
    [[nodiscard]] double GetAverageMs() const { return static_cast<double>(GetAverage()) / 1e6; }
    [[nodiscard]] double GetMaxMs() const { return static_cast<double>(GetMax()) / 1e6; }
    [[nodiscard]] double GetMinSeconds() const { return static_cast<double>(GetMin()) / 1e9; }
    [[nodiscard]] double GetAverageSeconds() const { return static_cast<double>(GetAverage()) / 1e9; }
    [[nodiscard]] double GetMaxSeconds() const { return static_cast<double>(GetMax()) / 1e9; }
    /// Slot `index` in milliseconds; 0 for an index not below the count.
    [[nodiscard]] double GetSampleMs(std::uint32_t index) const;
    [[nodiscard]] std::uint32_t GetCount() const { return m_count; }
    [[nodiscard]] bool HasSamples() const { return m_hasSamples; }
    [[nodiscard]] CKvString GetName() const { return m_name; }

    /// The name, today's local date and time, the figures in milliseconds and every held sample in slot order.
    [[nodiscard]] CKvString ReportText() const;
    /// Writes `ReportText` to the file; true when all of it was written.
    [[nodiscard]] bool WriteReport(const CKvString& path) const;

private:
    bool m_hasSamples = false;
    CKvString m_name;
    std::vector<std::uint64_t> m_samples;  // capacity slots, nanoseconds
    std::uint32_t m_count = 0;
    std::uint32_t m_next = 0;
};
