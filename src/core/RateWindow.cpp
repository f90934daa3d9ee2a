#include "core/RateWindow.h"

#include <cmath>

void CKvRateWindow::Add(std::uint64_t stamp) {
    if (!m_stamps.empty() && stamp < m_stamps.back()) m_stamps.clear();
    PushNewest(stamp);
    Trim();
}

void CKvRateWindow::SetWindow(double seconds) {
    const double ns = seconds * 1e9;
    // Out-of-range conversions to unsigned are undefined: no window below 0, none beyond the 64-bit range.
    m_window = !(ns > 0) ? 0 : ns >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(ns);
    Trim();
}

double CKvRateWindow::GetRate() const {
    if (m_stamps.size() < 2) return 0;
    const std::uint64_t span = m_stamps.back() - m_stamps.front();
    return static_cast<double>(m_stamps.size() - 1) * 1e9 / static_cast<double>(span);
}

void CKvRateWindow::Trim() {
    while (m_stamps.size() >= 2 && m_stamps.back() - m_stamps.front() > m_window) m_stamps.pop_front();
}

bool CKvRateWindow::PopOldest(std::uint64_t& stamp) {
    if (m_stamps.empty()) return false;
    stamp = m_stamps.front();
    m_stamps.pop_front();
    return true;
}
