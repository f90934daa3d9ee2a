#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/String.h"

class CKvClock;

/// One entry of the sync-device list that the settings dialog offers.
struct CKvSyncDevice {
    CKvString displayName;
    CKvString id;           ///< stored in "Application.SyncDevice"
    bool openGL = false;    ///< the output itself, paced by the screen's refresh
    bool internal = false;  ///< the internal timer
};

/// Paces playback to the display. Linux has no scan line to poll: the refresh period comes from the screen the
/// output is on (as its host reports it), and waiting for a refresh is sleeping until the next boundary of the
/// period, phase + k x period. The phase is the clock time of the last present. Times are `CKvClock`
/// nanoseconds. Main thread only.
class CKvRefreshTiming {
public:
    /// `clock` is borrowed (the process clock when null).
    explicit CKvRefreshTiming(CKvClock* clock = nullptr);
    /// Reads another clock from now on (borrowed; null: the process clock). A clock of one's own only moves when
    /// its owner moves it, so waiting records the boundary instead of sleeping.
    void SetClock(CKvClock* clock) { m_clock = clock; }

    /// The devices "OpenGL" and "Internal", then selects "Application.SyncDevice" (default "OpenGL"; an unknown
    /// id falls back to it) and stores the selected id back. `screenRate` is the screen's refresh rate in Hz, 0
    /// when the screen does not say. With `sdiAvailable` the OpenGL device is named "OpenGL / SDI".
    void BuildSyncDeviceList(double screenRate, bool sdiAvailable = false);
    /// Case-insensitive; false for an unknown id. Selecting the current device again changes nothing.
    [[nodiscard]] bool SelectSyncDevice(const CKvString& id);
    void ReselectSyncDevice();
    /// The display names joined by ","; the "no devices" text for an empty list.
    [[nodiscard]] CKvString GetSyncDeviceNames() const;
    /// The ids joined by ","; "OpenGL" for an empty list.
    [[nodiscard]] CKvString GetSyncDeviceIds() const;
    [[nodiscard]] CKvString GetCurrentSyncDeviceId() const;
    [[nodiscard]] const CKvSyncDevice* GetCurrentSyncDevice() const { return m_current; }
    /// Whether the selected device asks for vertical sync on the swap (the OpenGL device).
    [[nodiscard]] bool WantsVerticalSync() const { return m_current && m_current->openGL; }

    /// While it answers true (the SDI output runs), the OpenGL device keeps the board's time: its phase and period
    /// in nanoseconds. Empty: the screen's.
    using SdiClock = std::function<bool(std::uint64_t& phase, std::uint64_t& period)>;
    void SetSdiClock(SdiClock clock) { m_sdiClock = std::move(clock); }

    /// The screen's rate changed (the window moved to another screen).
    void SetScreenRate(double screenRate);
    /// Takes the period of the current device: the screen's for "OpenGL" (the internal timer's when the screen
    /// gives none), the fallback rate's for "Internal".
    void MeasureRefreshPeriod();
    /// Sleeps until the next refresh boundary; returns at once without a device.
    void WaitForRefresh();
    /// A frame was shown at `time`: the refresh boundaries follow it from now on.
    void NotePresented(std::uint64_t time);

    void SetSyncRounding(double rounding);
    void SetSyncEnabled(bool enabled);
    /// Rates below 20 are multiplied up to at least 20 (12 gives 24, 7 gives 21).
    void SetFallbackRate(double rate);
    [[nodiscard]] double GetFallbackRate() const { return m_fallbackRate; }
    /// Rounded to multiples of 1 / rounding Hz while sync is on and the device is not the internal timer.
    [[nodiscard]] double RoundRate(double rate) const;
    /// A whole number of ten-thousandths of refresh periods: 24 fps on 60 Hz lasts 2.5 periods.
    [[nodiscard]] std::uint64_t FrameDurationForRate(double rate) const;
    /// `elapsed` rounded up to a multiple of `quantum` and moved to the next refresh boundary; unchanged while the
    /// screen's refresh is not known.
    [[nodiscard]] std::uint64_t AlignToRefresh(std::uint64_t elapsed, std::uint64_t quantum);

    [[nodiscard]] double GetRate() const { return m_rate; }
    [[nodiscard]] double GetMeasuredRate() const { return m_measuredRate; }
    [[nodiscard]] std::uint64_t GetPeriod() const { return m_period; }
    [[nodiscard]] std::uint64_t GetFrameInterval() const { return m_frameInterval; }
    [[nodiscard]] std::uint64_t GetNextPresentTime() const { return m_nextPresent; }
    /// Whether the period is the screen's (not a timer's).
    [[nodiscard]] bool IsMeasured() const { return m_measured; }
    /// The clock the timing reads.
    [[nodiscard]] std::uint64_t Now() const;

private:
    void UseRate(double rate);
    void UpdateDerived();

    CKvClock* m_clock;
    SdiClock m_sdiClock;
    std::vector<std::unique_ptr<CKvSyncDevice>> m_devices;
    const CKvSyncDevice* m_current = nullptr;
    double m_screenRate = 0;
    double m_rate = 24.0;
    std::uint64_t m_period = 41666667;
    double m_measuredRate = 24.0;
    std::uint64_t m_frameInterval = 41666667;
    double m_fallbackRate = 24.0;
    std::uint64_t m_phase = 0;
    std::uint64_t m_nextPresent = 0;
    double m_rounding = 10.0;
    bool m_syncEnabled = true;
    bool m_measured = false;
    bool m_timer = false;  ///< the period is the fallback rate's: the internal timer, or a screen without a rate
};
