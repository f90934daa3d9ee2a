#include "playback/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "composition/Composition.h"
#include "composition/CompositionSetup.h"
#include "composition/CompositionSnapshot.h"
#include "composition/CompositionSwap.h"
#include "composition/Playhead.h"
#include "core/Clock.h"
#include "core/CommandMessage.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/MasterClock.h"
#include "core/MemoryManager.h"
#include "core/SystemInfo.h"
#include "core/settings/ObservableSettings.h"
#include "core/settings/SettingsInterface.h"
#include "core/undo/UndoManager.h"
#include "grading/Framing.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/LtcStatusOverlay.h"
#include "timeline/Timeline.h"
#include "ui/core/Window.h"

namespace {

/// Hands the blitter's per-frame calls to the engine.
class CDisplayHooks final : public CKvDisplayListener {
public:
    CDisplayHooks(CKvDisplayBlitter& blitter, CKvPlaybackEngine& engine)
        : CKvDisplayListener(blitter), m_engine(engine) {}
    void OnViewsDrawn() override { m_engine.OnViewsDrawn(); }
    void OnSdiFrameDue() override { m_engine.OnSdiFrameDue(); }
    [[nodiscard]] bool WantsSdiPriority() override { return m_engine.WantsSdiPriority(); }

private:
    CKvPlaybackEngine& m_engine;
};

constexpr const char* kLogCategory = "PlaybackEngine";
constexpr double kRateEpsilon = 1e-9;

std::uint64_t PeriodForRate(double fps) {
    return static_cast<std::uint64_t>(std::llround(1e9 / fps));
}

double ClampRate(double fps) {
    return std::clamp(fps, 1.0, CKvPlaybackEngine::kMaxRate);
}

CKvLogger& LoggerOf(CKvLogger* logger) {
    return logger ? *logger : CKvEnvironment::Instance().GetLogger();
}

IKvPlaybackDisplay& DisplayOf(IKvPlaybackDisplay* display) {
    if (!display) throw std::invalid_argument("The playback engine needs a display");
    return *display;
}

std::unique_ptr<IKvPlaybackSound> SoundOf(std::unique_ptr<IKvPlaybackSound> sound) {
    if (!sound) throw std::invalid_argument("The playback engine needs a sound output (a silent one without a device)");
    return sound;
}

IKvSettings& SettingsOf(IKvSettings* settings) {
    if (settings) return *settings;
    return CKvEnvironment::Instance().GetUserSettings();
}

std::unique_ptr<IKvFrameCache> MakeFrameCache(std::unique_ptr<IKvFrameCache> given) {
    if (given) return given;
    auto cache = std::make_unique<CKvFrameCache>(false, 0, 0);
    CKvFrameCache::SetInstance(cache.get());
    return cache;
}

}  // namespace

// Load growth.

void CKvPlaybackEngine::CLoadGrowth::Add(double value) {
    m_samples[m_next] = value;
    m_next = (m_next + 1) % m_samples.size();
    m_count = std::min(m_count + 1, m_samples.size());
}

double CKvPlaybackEngine::CLoadGrowth::Average() const {
    if (m_count == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < m_count; ++i) sum += m_samples[i];
    return sum / static_cast<double>(m_count);
}

// Construction.

CKvPlaybackEngine::CKvPlaybackEngine(SKvPlaybackServices services)
    : m_display(DisplayOf(services.display)),
      m_settings(SettingsOf(services.settings)),
      m_clock(services.clock ? *services.clock : CKvMasterClock::Instance()),
      m_undo(services.undo ? *services.undo : CKvUndoManager::Instance()),
      m_makeLtcInput(std::move(services.makeLtcInput)),
      m_post(std::move(services.postToMainThread)),
      m_showReport(std::move(services.showReport)),
      m_log(LoggerOf(services.logger)),
      m_physicalMemoryMB(services.physicalMemoryMB),
      m_frameCache(MakeFrameCache(std::move(services.frameCache))),
      m_sound(SoundOf(std::move(services.sound))),
      m_framing(CKvRef<CKvFraming>::Adopt(new CKvFraming())) {
    if (auto* blitter = dynamic_cast<CKvDisplayBlitter*>(&m_display))
        m_displayHooks = std::make_unique<CDisplayHooks>(*blitter, *this);
    m_savedDisplayStereoMode = m_display.GetStereoMode();
    m_baseRate = ClampRate(m_settings.GetDouble("Playback.BaseFps", m_settings.GetDouble("Playback.DefaultFPS", 24.0)));
    m_playbackRate = m_baseRate;
    m_framePeriod = PeriodForRate(m_playbackRate);

    m_composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(this));
    m_layouts[0] = std::make_unique<CKvScreenLayout>();
    m_layouts[1] = std::make_unique<CKvScreenLayout>();
    m_display.SetLayout(&GetActiveLayout());

    SetupRamCache();

    m_snapshot = std::make_unique<CKvCompositionSnapshot>();
    m_snapshot->SetCompositionString(CKvString("snapshot"), CKvString(), 0);

    m_ltcMultiplier = m_settings.GetOrInitDouble("LTC.Multiplier", 1.0);
    SetSlaveToLtc(m_settings.GetOrInitBool("LTC.SlaveToLTC", false));
    m_histogramMode = std::min<std::uint32_t>(m_settings.GetOrInitUInt("Histogram.UpdateMode", 1), 2);
    ApplyDynamicQuality();

    m_sideBySideLayout.SetHCells(2);
    m_sideBySideLayout.SetVCells(1);
    m_sideBySideLayout.SetCellPlayhead(0, 0);
    m_sideBySideLayout.SetCellPlayhead(1, 0);

    if (m_settings.GetOrInitBool("LTC.OutputLTC", false) && services.makeLtcOutput) {
        SyncSound();
        m_ltcOutput = services.makeLtcOutput();
        if (m_ltcOutput) {
            m_ltcOutput->SetTimeCode(CKvTimeCode::FromFrames(0, m_baseRate, false));
            m_ltcOutput->SetHoldTimeCode(PositionTimeCode());
            m_sound->AttachLtcGenerator();
            m_sound->Start();
        }
    }
    m_showLogoWhenEmpty = m_settings.GetOrInitBool("Application.ShowLogoWhenEmpty", true);
}

CKvPlaybackEngine::~CKvPlaybackEngine() {
    // A timeline still being built hands itself over through this player.
    KvWaitForCompositionSetups(*this);
    m_settings.Set(CKvString("Playback.LoopMode"), m_loopMode);
    SetSlaveToLtc(false);
    // Sound goes first: nothing may mix the timelines while the composition goes.
    m_sound->AttachTimeline(nullptr);
    m_sound->StopAfter(0);
    m_ltcOutput.reset();
    m_ltcInput.reset();
    m_snapshot.reset();
    {
        CKvMutexLock lock(&m_positionMutex);
        m_composition.Reset();
    }
    if (CKvFrameCache::Instance() == m_frameCache.get()) CKvFrameCache::SetInstance(nullptr);
    m_frameCache.reset();
    m_display.SetLayout(nullptr);
    m_displayHooks.reset();
}

std::uint64_t CKvPlaybackEngine::Now() const {
    return m_clock.Now();
}

bool CKvPlaybackEngine::IsPlaying() const {
    return m_state == EPlaybackState::PlayingForward || m_state == EPlaybackState::PlayingBackward;
}

bool CKvPlaybackEngine::IsBackward() const {
    return m_state == EPlaybackState::PlayingBackward || m_state == EPlaybackState::SteppingBackward;
}

CKvTimeCode CKvPlaybackEngine::PositionTimeCode() const {
    return CKvTimeCode::FromFrames(m_position, m_baseRate, false);
}

void CKvPlaybackEngine::RefreshPicture() {
    m_forgetSetups = true;
    if (!IsPlaying()) m_dirty = true;
}

// Transport.

void CKvPlaybackEngine::Stop() {
    if (m_shuttleSpeed != 0 || m_state == EPlaybackState::Stopped) return;
    if (IsPlaying()) LogPlayedRun();
    m_state = EPlaybackState::Stopped;
    if (QualitiesDiffer()) {
        CKvMutexLock lock(&m_positionMutex);
        m_composition->InvalidatePlayheads();
    }
    m_dirty = true;
    m_drawnCounter = kNoCounter;
    m_resyncCounter = kNoCounter;
    m_loadGrowth.Clear();
    if (m_ltcOutput)
        m_ltcOutput->SetHoldTimeCode(PositionTimeCode());
    else
        m_sound->StopAfter(0);
    m_display.SetNotPlaying(true);
    m_display.SetReadoutMayLag(false);
}

void CKvPlaybackEngine::LogPlayedRun() const {
    const double seconds = static_cast<double>(Now() - m_playedRun.start) / 1e9;
    m_log.Log("PlaybackEngine", "Played %.3f s at %.3f fps: %lld frames shown, %lld skipped", seconds, m_playbackRate,
              static_cast<long long>(m_playedRun.shown), static_cast<long long>(m_playedRun.skipped));
}

void CKvPlaybackEngine::StartPlaying(EPlaybackState state) {
    if (m_shuttleSpeed != 0 || HasStatusFlags()) return;
    if (!IsPlaying()) m_playedRun = PlayedRun{Now()};
    m_state = state;
    UpdateRangeOverride();
    RestartTiming();
    if (m_sound->HasSource()) {
        SyncSound();
        m_sound->Start();
        if (m_ltcOutput) m_ltcOutput->SetHoldTimeCode(CKvTimeCode::FromText(CKvString()));
    }
    m_display.SetNotPlaying(!IsSdiLocked());
}

void CKvPlaybackEngine::PlayForward() {
    StartPlaying(EPlaybackState::PlayingForward);
}

void CKvPlaybackEngine::PlayBackward() {
    StartPlaying(EPlaybackState::PlayingBackward);
}

void CKvPlaybackEngine::SetSpeed(double speed) {
    m_shuttleSpeed = 0;
    if (speed == 0) {
        SetPlaybackRate(m_baseRate);
        Stop();
        return;
    }
    SetPlaybackRate(std::fabs(speed) * m_baseRate);
    if (speed > 0)
        PlayForward();
    else
        PlayBackward();
    m_shuttleSpeed = speed;
}

void CKvPlaybackEngine::StepForward() {
    Step(EPlaybackState::SteppingForward);
}

void CKvPlaybackEngine::StepBackward() {
    Step(EPlaybackState::SteppingBackward);
}

void CKvPlaybackEngine::Step(EPlaybackState state) {
    if (m_shuttleSpeed != 0 || !CanMove()) return;
    Stop();
    m_state = state;
    // Stopped again, the player's next step sees nothing due: the frame moved to must still be fetched.
    if (Advance()) m_dirty = true;
    m_state = EPlaybackState::Stopped;
    if (!m_sound->HasSource()) return;
    SyncSound();
    if (m_ltcOutput) {
        m_ltcOutput->SetHoldTimeCode(PositionTimeCode());
    } else {
        m_sound->Start();
        m_sound->StopAfter(PeriodForRate(m_playbackRate));  // a blip of one frame
    }
}

void CKvPlaybackEngine::MoveByFrames(std::int32_t frames) {
    if (m_shuttleSpeed != 0 || !CanMove() || frames == 0) return;
    Stop();
    m_state = frames < 0 ? EPlaybackState::SteppingBackward : EPlaybackState::SteppingForward;
    const std::uint32_t step = m_frameStep;
    m_frameStep = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(frames)));
    if (Advance()) m_dirty = true;
    m_frameStep = step;
    m_state = EPlaybackState::Stopped;
    if (m_ltcOutput) {
        SyncSound();
        m_ltcOutput->SetHoldTimeCode(PositionTimeCode());
    }
}

void CKvPlaybackEngine::SetPlaybackRate(double fps) {
    if (m_shuttleSpeed != 0) return;
    fps = ClampRate(fps);
    if (fps == m_playbackRate) return;
    RestartTiming();
    ApplyRate(fps);
}

void CKvPlaybackEngine::ApplyRate(double fps) {
    fps = ClampRate(fps);
    m_playbackRate = fps;
    m_framePeriod = PeriodForRate(fps);
    m_display.SetFallbackRate(fps);
    if (m_ltcOutput) {
        // The generator sounds only at the base rate.
        const bool atBase = std::fabs(fps - m_baseRate) < kRateEpsilon;
        if (atBase != m_sound->HasSource()) {
            if (atBase) {
                m_sound->AttachLtcGenerator();
                m_sound->Start();
            } else {
                m_sound->AttachTimeline(nullptr);
            }
        }
    }
    const double refresh = m_display.GetRefreshRate();
    double deviation = 0.01;
    if (refresh > 0) {
        const double larger = std::max(fps, refresh);
        const double smaller = std::min(fps, refresh);
        if (std::fmod(larger, smaller) > kRateEpsilon) deviation = 0.5 / larger + 0.01;
    }
    m_sound->SetMinSyncDeviation(deviation);
}

void CKvPlaybackEngine::SetFrameRate(double fps) {
    fps = ClampRate(fps);
    if (std::fabs(fps - m_baseRate) <= kRateEpsilon) return;
    SetPlaybackRate(m_playbackRate / m_baseRate * fps);
    m_baseRate = fps;
    {
        CKvMutexLock lock(&m_positionMutex);
        m_composition->PropagateFrameRate(fps);
    }
    if (m_shuttleSpeed != 0) SetSpeed(m_shuttleSpeed);
    if (m_listener) m_listener->FrameRateChanged();
    if (m_ltcOutput) m_ltcOutput->SetTimeCode(CKvTimeCode::FromFrames(0, m_baseRate, false));
}

void CKvPlaybackEngine::SetFrameStep(std::uint32_t step) {
    if (step != 0) m_frameStep = step;
}

void CKvPlaybackEngine::RestartTiming() {
    if (auto* master = dynamic_cast<CKvMasterClock*>(&m_clock)) master->ResetLast();
    if (m_remoteState) {
        {
            // The sender's position moves the player as a seek would: playheads that do not follow it keep their
            // frame, and a run that starts outside the in and out points plays from there.
            CKvMutexLock lock(&m_positionMutex);
            ShiftPosition(m_remoteState->position, true);
            UpdateRangeOverride();
        }
        m_loopMode = m_remoteState->loopMode;
        m_nextStartTime = m_remoteState->startTime;
        ApplyRate(m_remoteState->rate);
        m_remoteState.reset();
    } else {
        m_nextStartTime = Now();
    }
    // The counters of the frame drawn last and of the last sound resync count from the start time too: they move
    // with it, each on its own, so that the frame advanced to next is told apart from the one drawn last. Left
    // behind (as the drawn counter was without sound), a run of late ticks restarted at the same count each time
    // and its frames, drawn, were not counted as shown.
    if (m_drawnCounter != kNoCounter) m_drawnCounter -= m_frameCounter;
    if (m_resyncCounter != kNoCounter) m_resyncCounter -= m_frameCounter;
    m_startTime = m_nextStartTime;
    m_frameCounter = 0;
}

std::uint32_t CKvPlaybackEngine::ApplyRemoteState(const CKvCommandMessage& message) {
    if (message.GetDue() == 0) return 0;
    RemoteState state;
    state.startTime = message.GetDue();
    state.position = message.GetFrame();
    state.loopMode = static_cast<std::uint32_t>(message.GetValue());
    state.rate = message.GetRate();
    m_remoteState = state;
    return state.loopMode;
}

void CKvPlaybackEngine::SyncSound() {
    const double base = m_baseRate;
    const bool backward = IsBackward();
    double position = 0;
    double speed = 0;
    if (IsSdiLocked()) {
        position = (GetShownPosition() + (backward ? 1 : 0)) / base;
        speed = m_display.GetSdiRate() / base;
    } else {
        position = (m_position + (backward ? 1 : 0)) / base;
        speed = m_playbackRate / base;
    }
    speed = std::clamp(speed, 0.05, 20.0);
    if (backward) speed = -speed;
    m_sound->SetPosition(position);
    m_sound->SetSpeed(speed);
}

bool CKvPlaybackEngine::CurrentTimelineHasAudio() const {
    const CKvPlayhead* current = m_composition ? m_composition->GetCurrentPlayhead() : nullptr;
    return current && current->GetTimeline() && current->GetTimeline()->HasAudibleAudio();
}

void CKvPlaybackEngine::AttachTimelineSound() {
    if (m_ltcOutput || m_sound->HasSource()) return;
    const CKvPlayhead* current = m_composition ? m_composition->GetCurrentPlayhead() : nullptr;
    if (!current || !current->GetTimeline() || !current->GetTimeline()->HasAudibleAudio()) return;
    m_sound->AttachTimeline(current->GetTimeline());
    if (IsPlaying()) {
        SyncSound();
        m_sound->Start();
    }
    if (m_listener) m_listener->PositionChanged(1);
}

void CKvPlaybackEngine::SetSlaveToLtc(bool on) {
    if (on == m_slaveToLtc) return;
    if (on) {
        // The sound device's capture unless the program gives an input of its own.
        if (!m_ltcInput) m_ltcInput = m_makeLtcInput ? m_makeLtcInput() : m_sound->CreateLtcInput();
        if (!m_ltcInput) return;  // no capture opens: slaving stays off
    } else {
        m_ltcInput.reset();  // stops the capture and waits for its thread
    }
    m_slaveToLtc = on;
}

void CKvPlaybackEngine::ClearDirty() {
    // The run loop clears once for every frame it hands to the display; the same frame drawn again is not shown again.
    if (IsPlaying() && m_frameCounter != m_drawnCounter) ++m_playedRun.shown;
    m_dirty = false;
    m_drawnCounter = m_frameCounter;
}

void CKvPlaybackEngine::SetViewWindow(CKvWindow* window) {
    m_viewWindow = window;
    InvalidateViewWindow();
}

void CKvPlaybackEngine::InvalidateViewWindow() {
    if (m_viewWindow) m_viewWindow->Invalidate();
}

CKvLtcStatus CKvPlaybackEngine::GetLtcStatus() const {
    CKvLtcStatus status;
    status.multiplier = m_ltcMultiplier;
    if (m_ltcInput) m_ltcInput->FillStatus(status);
    return status;
}
