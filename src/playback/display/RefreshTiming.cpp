#include "playback/display/RefreshTiming.h"

#include <cmath>
#include <thread>

#include "core/Clock.h"
#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"

namespace {

constexpr double kRateEpsilon = 1e-9;

std::uint64_t PeriodOf(double rate) {
    return std::uint64_t(std::llround(1e9 / rate));
}

}  // namespace

CKvRefreshTiming::CKvRefreshTiming(CKvClock* clock) : m_clock(clock) {}

std::uint64_t CKvRefreshTiming::Now() const {
    return m_clock ? m_clock->Now() : CKvClock::Instance().Now();
}

void CKvRefreshTiming::BuildSyncDeviceList(double screenRate, bool sdiAvailable) {
    m_devices.clear();
    m_current = nullptr;
    m_screenRate = screenRate;
    CKvDictionary& dictionary = CKvDictionary::Instance();
    auto openGL = std::make_unique<CKvSyncDevice>();
    openGL->id = "OpenGL";
    openGL->displayName = sdiAvailable
                              ? dictionary.Translate("$$$/Settings/Display/Dropdowns/SyncDevice/OpenGLSDI=OpenGL / SDI")
                              : dictionary.Translate("$$$/Settings/Display/Dropdowns/SyncDevice/OpenGL=OpenGL");
    openGL->openGL = true;
    m_devices.push_back(std::move(openGL));
    auto internal = std::make_unique<CKvSyncDevice>();
    internal->id = "Internal";
    internal->displayName =
        dictionary.Translate("$$$/Settings/Display/Dropdowns/SyncDevice/InternalTiming=Internal timing");
    internal->internal = true;
    m_devices.push_back(std::move(internal));

    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    if (!SelectSyncDevice(settings.GetString("Application.SyncDevice", "OpenGL"))) (void)SelectSyncDevice("OpenGL");
    settings.Set("Application.SyncDevice", GetCurrentSyncDeviceId());
}

bool CKvRefreshTiming::SelectSyncDevice(const CKvString& id) {
    const CKvSyncDevice* found = nullptr;
    for (const auto& device : m_devices)
        if (device->id.EqualsNoCase(id.GetText())) {
            found = device.get();
            break;
        }
    if (!found) return false;
    if (found == m_current) return true;
    m_current = found;
    MeasureRefreshPeriod();
    return true;
}

void CKvRefreshTiming::ReselectSyncDevice() {
    if (!m_current) return;
    const CKvString id = m_current->id;
    m_current = nullptr;
    (void)SelectSyncDevice(id);
}

CKvString CKvRefreshTiming::GetSyncDeviceNames() const {
    if (m_devices.empty())
        return CKvDictionary::Instance().Translate(
            "$$$/Settings/Display/Dropdowns/SyncDevice/NoDevice=No devices available");
    CKvString names;
    for (const auto& device : m_devices) {
        if (!names.IsEmpty()) names += ",";
        names += device->displayName;
    }
    return names;
}

CKvString CKvRefreshTiming::GetSyncDeviceIds() const {
    if (m_devices.empty()) return "OpenGL";
    CKvString ids;
    for (const auto& device : m_devices) {
        if (!ids.IsEmpty()) ids += ",";
        ids += device->id;
    }
    return ids;
}

CKvString CKvRefreshTiming::GetCurrentSyncDeviceId() const {
    return m_current ? m_current->id : CKvString();
}

void CKvRefreshTiming::SetScreenRate(double screenRate) {
    if (std::abs(screenRate - m_screenRate) <= kRateEpsilon) return;
    m_screenRate = screenRate;
    if (m_current && m_current->openGL) MeasureRefreshPeriod();
}

void CKvRefreshTiming::MeasureRefreshPeriod() {
    if (!m_current) return;
    m_phase = 0;
    m_nextPresent = 0;
    std::uint64_t sdiPhase = 0, sdiPeriod = 0;
    m_timer = false;
    if (m_current->openGL && m_sdiClock && m_sdiClock(sdiPhase, sdiPeriod) && sdiPeriod > 0) {
        // The board's clock: refreshes fall on multiples of its period.
        m_measured = false;
        m_period = sdiPeriod;
        m_rate = RoundRate(1e9 / double(m_period));
    } else if (m_current->openGL && m_screenRate >= 1.0) {
        m_measured = true;
        m_period = PeriodOf(m_screenRate);
        m_phase = Now();
        m_rate = RoundRate(1e9 / double(m_period));
    } else {
        // The internal timer, or a screen that reports no rate.
        m_measured = false;
        m_timer = true;
        m_rate = m_fallbackRate;
        m_period = PeriodOf(m_fallbackRate);
    }
    UpdateDerived();
}

void CKvRefreshTiming::UpdateDerived() {
    m_frameInterval = PeriodOf(m_rate);
    m_measuredRate = 1e9 / double(m_period);
}

void CKvRefreshTiming::WaitForRefresh() {
    if (!m_current || m_period == 0) return;
    const std::uint64_t now = Now();
    std::uint64_t target;
    if (m_measured) {
        // The next boundary after now of the cycle that the last present started.
        const std::uint64_t since = now >= m_phase ? now - m_phase : 0;
        target = m_phase + (since / m_period + 1) * m_period;
    } else {
        target = now - now % m_period + m_period;
    }
    if (m_clock) {
        // A test clock: time only moves when the test moves it, so record the wait instead of sleeping.
        m_nextPresent = target;
        return;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
}

void CKvRefreshTiming::NotePresented(std::uint64_t time) {
    if (m_measured) m_phase = time;
}

void CKvRefreshTiming::SetSyncRounding(double rounding) {
    if (std::abs(rounding - m_rounding) <= kRateEpsilon) return;
    m_rounding = rounding;
    if (m_syncEnabled) {
        m_rate = RoundRate(m_measuredRate);
        UpdateDerived();
    }
}

void CKvRefreshTiming::SetSyncEnabled(bool enabled) {
    if (enabled == m_syncEnabled) return;
    m_syncEnabled = enabled;
    m_rate = RoundRate(m_measuredRate);
    UpdateDerived();
}

void CKvRefreshTiming::SetFallbackRate(double rate) {
    if (!(rate > 0)) return;
    if (rate < 20) rate *= std::ceil(20 / rate);
    m_fallbackRate = rate;
    // The board's clock and the screen's refresh keep their own period.
    if (m_current && m_timer) UseRate(rate);
}

void CKvRefreshTiming::UseRate(double rate) {
    m_rate = rate;
    m_period = PeriodOf(rate);
    UpdateDerived();
}

double CKvRefreshTiming::RoundRate(double rate) const {
    if (m_syncEnabled && m_current && !m_current->internal && m_rounding > 0)
        return std::floor(m_rounding * rate + 0.5) / m_rounding;
    return rate;
}

std::uint64_t CKvRefreshTiming::FrameDurationForRate(double rate) const {
    if (!(rate > 0)) return m_period;
    const auto k = std::uint64_t(std::floor(m_rate / rate * 10000 + 0.5));
    return k * m_period / 10000;
}

std::uint64_t CKvRefreshTiming::AlignToRefresh(std::uint64_t elapsed, std::uint64_t quantum) {
    if (!m_measured || quantum == 0 || m_period == 0) return elapsed;
    const std::uint64_t now = Now();
    const std::uint64_t d = (elapsed + quantum - 1) / quantum * quantum - elapsed;
    const std::uint64_t from = now + d;
    const std::uint64_t next =
        from <= m_phase ? m_phase : (from + m_period - m_phase - 1) / m_period * m_period + m_phase;
    m_nextPresent = next;
    return elapsed + (next - now);
}
