#pragma once

#include <cstdint>
#include <list>

class CKvClock;
class CKvWindow;

/// The periodic timers of windows (animations, repeat buttons, carets), run from the application's main loop.
/// A timer is its window and a 32-bit id; when it is due the window's `OnTimer` (id) is called. Callbacks may
/// set, kill and replace timers and destroy windows: each removal restarts the scan, so it never continues from
/// a freed entry. Main thread only.
class CKvWindowTimers {
public:
    /// The timer id of window animations.
    static constexpr std::int32_t kAnimationTimerId = 0x10000;

    struct Entry {
        CKvWindow* window;  // not owned
        std::int32_t id;
        std::uint64_t interval;  // nanoseconds
        std::uint64_t due;       // clock nanoseconds of the next firing
    };

    /// Times by `clock` (the process clock by default), which must outlive the list.
    explicit CKvWindowTimers(CKvClock* clock = nullptr);
    CKvWindowTimers(const CKvWindowTimers&) = delete;
    CKvWindowTimers& operator=(const CKvWindowTimers&) = delete;

    /// Replaces the timer (window, id) by one at the end of the list, first due `seconds` from now.
    const Entry* SetTimer(CKvWindow* window, std::int32_t id, double seconds);
    void KillTimer(const CKvWindow* window, std::int32_t id);
    [[nodiscard]] bool HasTimer(const CKvWindow* window, std::int32_t id) const;
    /// Removes every timer of the window; its destructor calls it.
    void KillWindowTimers(const CKvWindow* window);
    /// Fires what is due at one reading of the clock. A timer late by more than twice its interval skips the
    /// missed periods (next due now + interval); otherwise it keeps its rhythm (due + interval).
    void RunDue();

    [[nodiscard]] const std::list<Entry>& GetEntries() const { return m_timers; }
    /// The clock that times the timers and the animations they drive.
    [[nodiscard]] CKvClock& GetClock() const { return m_clock; }

private:
    CKvClock& m_clock;
    bool m_listChanged = false;
    std::list<Entry> m_timers;  // in the order set
};
