// The engine's real-time step: moving the position on the clock and fetching the frames to show.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "composition/Composition.h"
#include "composition/CompositionSnapshot.h"
#include "composition/Playhead.h"
#include "core/Metadata.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"
#include "media/cache/IFrameCache.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"

namespace {

constexpr std::int32_t kMaxLayoutCells = 9;
// How often the playback step asks again for frames that are not ready, a millisecond apart.
constexpr int kFrameRetries = 5;
// Sound of the current timeline asked for around the position, in seconds of frames.
constexpr double kAudioAheadSeconds = 2.0;
constexpr double kAudioBehindSeconds = 1.0;

}  // namespace

CKvPlayRange CKvPlaybackEngine::GetPlaybackRange() const {
    if (m_rangeOverride) return m_overrideRange;
    return {m_composition->GetEffectiveInPoint(), m_composition->GetEffectiveOutPoint()};
}

std::optional<CKvPlayRange> CKvPlaybackEngine::GetPlayRange() const {
    if (!m_composition) return std::nullopt;
    return CKvPlayRange{m_composition->GetEffectiveInPoint(), m_composition->GetEffectiveOutPoint()};
}

EKvLoopMode CKvPlaybackEngine::GetLoopMode() const {
    // Modes the settings file may hold beyond the three behave as a single run.
    return m_loopMode <= 2 ? static_cast<EKvLoopMode>(m_loopMode) : EKvLoopMode::SingleRun;
}

const CKvPlayhead* CKvPlaybackEngine::GetCurrentPlayhead() const {
    return m_composition ? m_composition->GetCurrentPlayhead() : nullptr;
}

void CKvPlaybackEngine::UpdateRangeOverride() {
    const std::int32_t in = m_composition->GetEffectiveInPoint();
    const std::int32_t out = m_composition->GetEffectiveOutPoint();
    const std::int32_t p = m_position;
    if (p < in) {
        m_rangeOverride = true;
        m_overrideRange = {std::min(p, m_composition->GetRangeStart()), out};
    } else if (p > out) {
        m_rangeOverride = true;
        m_overrideRange = {in, std::max(m_composition->GetRangeEnd(), p)};
    } else {
        m_rangeOverride = false;
    }
}

bool CKvPlaybackEngine::IsSdiLocked() const {
    return IsPlaying() && m_display.IsSdiRunning() &&
           std::fabs(std::round(m_display.GetSdiRate()) - std::round(m_playbackRate)) < 1e-9;
}

void CKvPlaybackEngine::StepFade() {
    if (std::fabs(m_fadeRate) <= 1e-6f) return;
    const std::uint64_t now = Now();
    const float d = static_cast<float>(static_cast<double>(now - m_fadeClock) / 1e9) * m_fadeRate;
    if (std::fabs(d) < 0.001f) return;
    m_fadeClock = now;
    const float old = m_display.GetFadeLevel();
    const float level = std::clamp(old + d, 0.0f, 1.0f);
    if (std::fabs(level - old) > 1e-6f) {
        m_display.SetFadeLevel(level);
        m_dirty = true;
    } else {
        m_fadeRate = 0;  // the fade has ended
    }
}

void CKvPlaybackEngine::ShiftPosition(std::int32_t next, bool invalidateAll) {
    // In 64 bits: a remote "GotoFrame" may jump from one end of the frames to the other.
    const std::int64_t delta = std::int64_t{next} - m_position;
    m_position = next;
    for (std::int32_t i = 0; i < m_composition->GetPlayheadCount(); ++i) {
        CKvPlayhead* playhead = m_composition->GetPlayhead(i);
        if (!playhead->FollowsPlayer()) {
            playhead->SetOffset(static_cast<std::int32_t>(
                std::clamp<std::int64_t>(playhead->GetOffset() - delta, INT32_MIN, INT32_MAX)));
            playhead->Invalidate();
        } else if (invalidateAll) {
            playhead->Invalidate();
        }
    }
}

bool CKvPlaybackEngine::MoveTo(std::int32_t target, std::uint32_t loopRule) {
    CKvMutexLock lock(&m_positionMutex);
    while (m_frameCounter < target) {
        // In 64 bits, so that a step from the last frame there is (a seek may put the player there) meets the
        // end of the range instead of wrapping round to the first.
        const CKvPlayRange range = GetPlaybackRange();
        const std::int64_t first = range.first, last = std::int64_t{range.end} - 1;
        const bool backward = IsBackward();
        std::int64_t next = std::int64_t{m_position} + (backward ? -1 : 1);
        bool turn = false;
        if (!backward && next > last) {
            if (loopRule == 0) {
                next = first;
                turn = true;
            } else if (loopRule == 2 && m_state == EPlaybackState::PlayingForward) {
                m_state = EPlaybackState::PlayingBackward;
                next = std::max(last - 1, first);
                turn = true;
            } else {
                Stop();
                next = last;
                turn = m_state != EPlaybackState::Stopped;
            }
        } else if (backward && next < first) {
            if (loopRule == 0) {
                next = last;
                turn = true;
            } else if (loopRule == 2 && m_state == EPlaybackState::PlayingBackward) {
                m_state = EPlaybackState::PlayingForward;
                next = std::min(first + 1, last);
                turn = true;
            } else {
                Stop();
                next = first;
                turn = m_state != EPlaybackState::Stopped;
            }
        }
        next = std::clamp<std::int64_t>(next, INT32_MIN, INT32_MAX);  // an empty range at the very start
        if (turn && m_mirrorAuto) {
            m_mirrorHorizontal = !m_mirrorHorizontal;
            m_dirty = true;
        }
        if (next != m_position) {
            ShiftPosition(static_cast<std::int32_t>(next), false);
        } else if (m_state == EPlaybackState::Stopped) {
            return false;
        }
        UpdateRangeOverride();
        ++m_frameCounter;
    }
    return true;
}

void CKvPlaybackEngine::FinishMove() {
    if (!HasStatusFlags()) m_frameCache->NextRound();
    if (m_listener) m_listener->PositionChanged(0);
}

bool CKvPlaybackEngine::Advance() {
    if (!CanMove()) return m_dirty;
    StepFade();
    if (m_slaveToLtc && m_ltcInput) return AdvanceSlaved();
    if (m_state == EPlaybackState::Stopped) return m_dirty;
    SetReadoutRequest(false);

    const bool playing = IsPlaying();
    const bool locked = IsSdiLocked();
    // A frame of at least one nanosecond: a rate beyond what the refresh can tell apart must not divide by 0.
    const std::uint64_t interval =
        std::max<std::uint64_t>(m_display.FrameDurationForRate(m_playbackRate), 1) * m_frameStep;
    const std::uint64_t now = Now();
    if (locked) {
        if (m_display.GetSdiQueuedFrames() >= m_display.GetSdiMaxQueuedFrames()) return false;
        if (playing && now + 100'000'000 < m_soundResyncTime + interval) return m_dirty;
    }
    const std::uint32_t loopRule = playing ? (m_loopMode <= 2 ? m_loopMode : 1) : 1;
    m_framesDropped = false;

    std::int64_t target = 0;
    if (playing && !locked) {
        if (now < m_startTime) return m_dirty;
        const std::uint64_t elapsed = m_display.AlignToRefresh(now - m_startTime, interval);
        target = static_cast<std::int64_t>(elapsed / interval) * m_frameStep;
        if (target <= m_frameCounter) return m_dirty;
    } else {
        target = static_cast<std::int64_t>(m_frameCounter) + m_frameStep;
    }
    std::int64_t steps = (target - m_frameCounter) / m_frameStep;
    if (steps > 1) {
        m_framesDropped = true;
        if (playing) {
            const std::uint64_t refresh = m_display.GetRefreshPeriod();
            const std::int64_t allowed =
                static_cast<std::int64_t>((refresh + interval - 1) / interval) + m_maxFrameDrop;
            if (steps > allowed && m_limitFrameDrop) {
                // Too late: start a new run of frames from here instead of skipping.
                RestartTiming();
                steps = allowed;
                target = allowed * m_frameStep;
            }
        }
    }
    m_framesSkipped = static_cast<std::int32_t>(steps - 1);
    if (playing) m_playedRun.skipped += m_framesSkipped;
    if (!MoveTo(static_cast<std::int32_t>(std::min<std::int64_t>(target, INT32_MAX - 1)), loopRule)) return m_dirty;
    FinishMove();
    return true;
}

std::uint64_t CKvPlaybackEngine::GetTimeToNextFrame() const {
    if (!IsPlaying() || IsSdiLocked() || (m_slaveToLtc && m_ltcInput) || m_frameCounter != m_drawnCounter) return 0;
    const std::uint64_t interval =
        std::max<std::uint64_t>(m_display.FrameDurationForRate(m_playbackRate), 1) * m_frameStep;
    const std::uint64_t due =
        m_startTime + (static_cast<std::uint64_t>(std::max(m_frameCounter, 0)) / m_frameStep + 1) * interval;
    const std::uint64_t early = m_display.GetRefreshPeriod(), now = Now();
    return due > now + early ? due - now - early : 0;
}

bool CKvPlaybackEngine::AdvanceSlaved() {
    IKvLtcInput& ltc = *m_ltcInput;
    if (!ltc.IsMoving()) {
        Stop();
        const auto frame = static_cast<std::int32_t>(
            std::floor(static_cast<double>(ltc.GetLastTimeCode().ToFrames()) * m_ltcMultiplier + 0.5));
        CKvMutexLock lock(&m_positionMutex);  // the autosave's copy reads the position
        m_position = frame;
        return m_dirty;
    }
    const std::uint64_t s = ltc.GetSamplePosition();
    const bool rebase = !IsPlaying() || s < m_ltcReferenceSample;
    const double ltcRate = ltc.GetLastTimeCode().GetFps();
    ApplyRate((ltcRate > 1e-9 ? ltcRate : 24.0) * m_ltcMultiplier);
    if (rebase) {
        RestartTiming();
        m_ltcReferenceSample = s;
    }
    m_state = ltc.IsForward() ? EPlaybackState::PlayingForward : EPlaybackState::PlayingBackward;
    const double sampleRate = ltc.GetSampleRate();
    const auto elapsed =
        static_cast<std::uint64_t>(std::llround(static_cast<double>(s - m_ltcReferenceSample) * 1e9 / sampleRate));
    const std::uint64_t aligned = m_display.AlignToRefresh(elapsed, m_framePeriod);
    const auto offset =
        static_cast<std::uint64_t>(std::llround(static_cast<double>(aligned) * sampleRate / 1e9 * m_ltcMultiplier));
    const auto t = static_cast<std::int32_t>(ltc.TimeCodeAt(m_ltcReferenceSample + offset).ToFrames());
    const std::int32_t old = m_position;
    {
        CKvMutexLock lock(&m_positionMutex);
        m_frameCounter += std::abs(t - m_position);
        m_position = t;
    }
    if (rebase && m_sound->HasSource()) {
        SyncSound();
        m_sound->Start();
    }
    if (t == old) return m_dirty;
    FinishMove();
    return true;
}

bool CKvPlaybackEngine::PlaybackStep(std::vector<IKvCompositionSource*>& sources, bool* late) {
    if (late) *late = false;
    if (m_frameCounter == m_drawnCounter && !Advance()) return false;
    double ready = 0;
    // The cache may finish within a millisecond or two: wait on its loads, never spin.
    for (int attempt = 0; !RequestFrames(ready); ++attempt) {
        if (late) *late = true;
        if (attempt == kFrameRetries) return false;
        m_frameCache->WaitForLoad(m_frameCache->GetLoadCount(), std::chrono::milliseconds(1));
    }
    ClearDirty();
    m_display.SetReadoutMayLag(IsPlaying());
    CollectSources(sources);
    return true;
}

bool CKvPlaybackEngine::RequestFrames(double& readyFraction) {
    CKvMutexLock lock(&m_positionMutex);
    if (m_forgetSetups.exchange(false)) {
        for (std::int32_t i = 0; i < m_composition->GetPlayheadCount(); ++i)
            m_composition->GetPlayhead(i)->ForgetSetup();
    }
    const bool playing = IsPlaying();
    CKvFrameRequest request;
    request.forward = m_state != EPlaybackState::PlayingBackward;
    request.readAhead = !HasStatusFlags();
    request.quality = playing ? m_playingQuality.get() : m_pausedQuality.get();
    request.readAheadQuality = m_playingQuality.get();

    bool allReady = true;
    std::int32_t requests = 0;
    std::int32_t pendingSum = 0;
    readyFraction = 0;
    auto requestOf = [&](CKvPlayhead& playhead) {
        bool ready = false;
        std::int32_t pending = 0;
        (void)playhead.RequestFrame(*m_frameCache, request, ready, &pending);
        if (ready)
            readyFraction += 1;
        else
            allReady = false;
        ++requests;
        pendingSum += pending;
    };
    const CKvScreenLayout& layout = GetActiveLayout();
    const std::int32_t cells = std::min(layout.GetShownCellCount(), kMaxLayoutCells);
    for (std::int32_t cell = 0; cell < cells; ++cell) {
        const std::int32_t index = layout.GetCellPlayhead(cell);
        if (index >= 0 && index < m_composition->GetPlayheadCount()) requestOf(*m_composition->GetPlayhead(index));
    }
    if (CKvPlayhead* current = m_composition->GetCurrentPlayhead(); current && current->GetTimeline()) {
        const auto ahead = static_cast<std::int32_t>(std::ceil(m_baseRate * kAudioAheadSeconds));
        const auto behind = static_cast<std::int32_t>(std::ceil(m_baseRate * kAudioBehindSeconds));
        current->GetTimeline()->PrefetchAudio(current->GetPosition(), request.forward, ahead, behind);
    }
    if (CKvPlayhead* pending = m_composition->GetPendingPlayhead()) requestOf(*pending);

    m_framesInTime = allReady;
    if (requests > 0) {
        m_loadGrowth.Add(static_cast<double>(pendingSum - m_previousPending));
        m_previousPending = pendingSum;
        readyFraction /= requests;
        m_framesInTime = m_framesInTime && m_loadGrowth.Average() < (requests + 1) * 0.1 + 1e-9;
    } else {
        readyFraction = 1.0;
        m_framesInTime = true;
    }
    return allReady;
}

void CKvPlaybackEngine::CollectSources(std::vector<IKvCompositionSource*>& sources) {
    // In playhead order: the display takes a source's index as the number of the playhead that the layout's
    // cells name.
    {
        CKvMutexLock lock(&m_positionMutex);
        for (std::int32_t i = 0; i < m_composition->GetPlayheadCount(); ++i)
            sources.push_back(m_composition->GetPlayhead(i));
    }
    // The still replaced last lives one frame longer: the display may still hold it from the frame before.
    m_stillRetired.reset();
    if (m_stillPending) {
        m_stillPending = false;
        m_stillRetired = std::move(m_stillShown);
        m_stillShown = std::move(m_stillRequested);
        (void)m_snapshot->AddInputImage(CKvString("snapshot"), m_stillShown.get(), nullptr);
    }
    if (m_stillShown) sources.push_back(m_snapshot.get());
    if (m_composition->ApplyPendingPlayhead()) {
        CKvScreenLayout& layout = GetActiveLayout();
        layout.SetHCells(1);
        layout.SetVCells(1);
        layout.SetCellPlayhead(0, layout.GetMasterPlayhead());
    }
}

void CKvPlaybackEngine::SetStill(std::unique_ptr<CKvImageBuffer> image) {
    const bool wasShown = m_stillShown != nullptr;
    m_stillRequested = std::move(image);
    m_stillPending = true;
    if ((wasShown || m_stillRequested) && !m_sideBySideInUse) {
        GetCurrentLayout().SetPlayheadCount(m_composition->GetPlayheadCount(), m_stillRequested != nullptr);
        m_dirty = true;
    }
}

std::int32_t CKvPlaybackEngine::GetShownPosition() const {
    if (IsSdiLocked() && !m_sdiPositions.empty()) {
        const std::uint32_t queued = m_display.GetSdiQueuedFrames();
        if (queued != 0) {
            const std::size_t back = std::min<std::size_t>(queued - 1, m_sdiPositions.size() - 1);
            return m_sdiPositions[m_sdiPositions.size() - 1 - back];
        }
    }
    return m_position;
}

void CKvPlaybackEngine::OnViewsDrawn() {
    if ((IsSdiLocked() || m_drawnCounter != m_resyncCounter) && m_sound->HasSource()) {
        SyncSound();
        m_soundResyncTime = Now();
        m_resyncCounter = m_drawnCounter;
    }
}

void CKvPlaybackEngine::OnSdiFrameDue() {
    const std::size_t keep = m_display.GetSdiMaxQueuedFrames();
    while (m_sdiPositions.size() > keep) m_sdiPositions.erase(m_sdiPositions.begin());
    m_sdiPositions.push_back(m_position);
    if (!IsSdiLocked()) m_display.WaitForRefresh();
}

bool CKvPlaybackEngine::WantsSdiPriority() const {
    return IsSdiLocked() && m_display.GetSdiQueuedFrames() < 2;
}
