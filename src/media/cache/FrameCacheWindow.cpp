#include "media/cache/FrameCacheWindow.h"

#include <algorithm>

void CKvFrameCacheWindow::SetRange(std::int32_t first, std::uint32_t count) {
    const std::int64_t oldStart = m_start, oldEnd = oldStart + m_counters.size();
    if (count <= GetSize() && first == m_start) return;
    const bool grows = count > GetSize();
    std::vector<Counters> moved(grows ? (std::uint64_t{count} + kStep - 1) / kStep * kStep : GetSize());
    // Keep the pairs of positions that lie in the old window and in the new one; a window that only moves keeps
    // those in first .. first + count - 1.
    const std::int64_t keepFrom = std::max<std::int64_t>(oldStart, first);
    const std::int64_t span = grows ? static_cast<std::int64_t>(moved.size()) : std::int64_t{count};
    const std::int64_t keepTo = std::min<std::int64_t>(oldEnd, std::int64_t{first} + span);
    for (std::int64_t p = keepFrom; p < keepTo; ++p) moved[p - first] = m_counters[p - oldStart];
    m_counters = std::move(moved);
    m_start = first;
}

void CKvFrameCacheWindow::Cover(std::int32_t low, std::int32_t high) {
    if (m_counters.empty()) {
        SetRange(low, static_cast<std::uint32_t>(std::int64_t{high} - low + 1));
        return;
    }
    if (low < m_start) SetRange(low, static_cast<std::uint32_t>(GetSize() + (std::int64_t{m_start} - low)));
    if (std::int64_t{high} >= std::int64_t{m_start} + GetSize())
        SetRange(m_start, static_cast<std::uint32_t>(std::int64_t{high} - m_start + 1));
}

std::uint32_t CKvFrameCacheWindow::Add(std::int32_t position, std::int32_t requested, std::int32_t loaded) {
    Cover(position, position);
    const auto index = static_cast<std::uint32_t>(std::int64_t{position} - m_start);
    m_counters[index].requested += requested;
    m_counters[index].loaded += loaded;
    return index;
}

void CKvFrameCacheWindow::Clear(std::int32_t first, std::int64_t end) {
    const std::int64_t from = std::max<std::int64_t>(first, m_start);
    const std::int64_t to = std::min<std::int64_t>(end, std::int64_t{m_start} + GetSize());
    for (std::int64_t p = from; p < to; ++p) m_counters[p - m_start] = {};
}

CKvFrameCacheWindow::Counters CKvFrameCacheWindow::Get(std::int32_t position) const {
    const std::int64_t index = std::int64_t{position} - m_start;
    if (index < 0 || index >= std::int64_t{GetSize()}) return {};
    return m_counters[index];
}
