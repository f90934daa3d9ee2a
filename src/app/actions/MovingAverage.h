#pragma once

#include <cstdint>
#include <vector>

/// The mean of the last n samples; it smooths measured speeds.
class CKvMovingAverage {
public:
    /// A length below 1 is taken as 1.
    explicit CKvMovingAverage(std::uint32_t length) { Resize(length); }

    void Add(double sample);
    /// The mean of the samples held, or `fallback` when there are none.
    [[nodiscard]] double Average(double fallback) const;
    /// A new length drops every sample; the same length keeps them.
    void Resize(std::uint32_t length);
    void Reset() {
        m_count = 0;
        m_next = 0;
    }
    [[nodiscard]] std::uint32_t GetLength() const { return m_length; }

private:
    std::vector<double> m_samples;  // the first m_count are valid
    std::uint32_t m_length = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_next = 0;  // where the next sample goes
};
