#include "ui/core/WindowTimers.h"

#include <algorithm>

#include "core/Clock.h"
#include "ui/core/Window.h"

namespace {

/// Seconds to nanoseconds; values of 2^63 and more are converted through the unsigned range.
std::uint64_t ToNanoseconds(double seconds) {
    const double ns = seconds * 1e9;
    if (!(ns > 0)) return 0;
    if (ns >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(ns);
}

}  // namespace

CKvWindowTimers::CKvWindowTimers(CKvClock* clock) : m_clock(clock ? *clock : CKvClock::Instance()) {}

const CKvWindowTimers::Entry* CKvWindowTimers::SetTimer(CKvWindow* window, std::int32_t id, double seconds) {
    KillTimer(window, id);
    const std::uint64_t interval = ToNanoseconds(seconds);
    m_timers.push_back({window, id, interval, m_clock.Now() + interval});
    return &m_timers.back();
}

void CKvWindowTimers::KillTimer(const CKvWindow* window, std::int32_t id) {
    m_listChanged = true;
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [&](const Entry& entry) { return entry.window == window && entry.id == id; });
    if (it != m_timers.end()) m_timers.erase(it);
}

bool CKvWindowTimers::HasTimer(const CKvWindow* window, std::int32_t id) const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Entry& entry) { return entry.window == window && entry.id == id; });
}

void CKvWindowTimers::KillWindowTimers(const CKvWindow* window) {
    m_listChanged = true;
    m_timers.remove_if([&](const Entry& entry) { return entry.window == window; });
}

void CKvWindowTimers::RunDue() {
    const std::uint64_t now = m_clock.Now();
    m_listChanged = false;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        const auto next = std::next(it);
        Entry& entry = *it;
        if (now < entry.due) {
            it = next;
            continue;
        }
        const std::uint64_t lateness = now - entry.due;
        const bool starved = entry.interval <= UINT64_MAX / 2 ? lateness > 2 * entry.interval : false;
        entry.due = (starved ? now : entry.due) + entry.interval;
        CKvWindow* window = entry.window;
        const std::int32_t id = entry.id;
        window->OnTimer(id);  // may free `entry`, `next` and the window
        if (m_listChanged) {
            m_listChanged = false;
            it = m_timers.begin();
        } else {
            it = next;
        }
    }
}
