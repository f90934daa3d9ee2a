#include "core/GuidClock.h"

#include <thread>

void CKvGuidClock::StartTick(std::uint64_t timestamp) {
    if (timestamp < m_lastTimestamp) StepSequence();
    m_lastTimestamp = timestamp;
    m_count = 0;
}

CKvGuidClock::SStamp CKvGuidClock::Next(const std::function<std::uint64_t()>& now) {
    std::uint64_t t = now();
    if (t != m_lastTimestamp) {
        StartTick(t);
    } else if (m_count >= kPerTimestamp) {
        while ((t = now()) == m_lastTimestamp) std::this_thread::yield();
        StartTick(t);
    } else {
        StepSequence();
    }
    ++m_count;
    return {t, m_clockSequence};
}
