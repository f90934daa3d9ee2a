#include "core/MasterClock.h"

CKvMasterClock& CKvMasterClock::Instance() {
    static CKvMasterClock clock;
    return clock;
}

std::uint64_t CKvMasterClock::Now() {
    const std::lock_guard lock(m_mutex);
    std::uint64_t time = Unclamped();
    if (time <= m_last) time = m_last + 1;
    m_last = time;
    return time;
}

void CKvMasterClock::SetTime(std::uint64_t time) {
    const std::lock_guard lock(m_mutex);
    m_offset = static_cast<std::int64_t>(time - CKvClock::Now());
}

void CKvMasterClock::SetOffset(std::int64_t offset) {
    const std::lock_guard lock(m_mutex);
    m_offset = offset;
}

void CKvMasterClock::ResetLast() {
    const std::lock_guard lock(m_mutex);
    m_last = 0;
}

bool CKvMasterClock::IsAheadOfLast() {
    const std::lock_guard lock(m_mutex);
    return Unclamped() > m_last;
}
