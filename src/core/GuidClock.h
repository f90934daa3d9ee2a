#pragma once

#include <cstdint>
#include <functional>

/// The time and clock sequence of version-1 identifiers (RFC 4122). Identifiers made within one tick of the clock
/// take successive clock sequences, and once 16,382 have used a tick the next waits for the following one. A clock
/// that is set back (by hand, or by the network time) moves the sequence on too: the ticks that it runs through
/// again were used with the old sequence. Not thread-safe: the generator's lock guards it.
class CKvGuidClock {
public:
    struct SStamp {
        std::uint64_t timestamp;  // 100-nanosecond units
        std::uint16_t clockSequence;
    };

    /// The sequence to start from, of which the low 14 bits count.
    explicit CKvGuidClock(std::uint16_t clockSequence) : m_clockSequence(clockSequence % kSequenceSpan) {}

    /// The stamp of the next identifier. `now` gives the time in 100-nanosecond units; it is asked again, yielding
    /// the processor between the calls, while the current tick is used up.
    [[nodiscard]] SStamp Next(const std::function<std::uint64_t()>& now);

private:
    static constexpr std::uint16_t kSequenceSpan = 16384;  // 14 bits
    static constexpr std::uint32_t kPerTimestamp = 16382;

    void StartTick(std::uint64_t timestamp);
    void StepSequence() { m_clockSequence = static_cast<std::uint16_t>((m_clockSequence + 1) % kSequenceSpan); }

    std::uint16_t m_clockSequence;
    std::uint64_t m_lastTimestamp = 0;
    std::uint32_t m_count = 0;  // identifiers made with m_lastTimestamp
};
