#include "app/actions/ScrubJogController.h"

#include <cmath>

#include "core/Clock.h"
#include "core/CommandMessage.h"
#include "playback/PlaybackEngine.h"

namespace {

constexpr std::uint64_t kSourceRestNs = 250'000'000;
constexpr std::uint64_t kSeekThrottleNs = 500'000'000;
constexpr std::uint64_t kDragPeriodNs = 20'000'000;
// Pixels of drag, and jog-gesture degrees, per unit of movement.
constexpr int kDragDivisor = 8;
constexpr int kGestureDivisor = 16;

}  // namespace

CKvScrubJogController::CKvScrubJogController(CKvPlaybackEngine& engine, Post post, CKvClock* clock)
    : m_engine(engine), m_post(std::move(post)), m_clock(clock ? *clock : CKvClock::Instance()) {}

void CKvScrubJogController::PostCommand(const char* name) const {
    if (m_post) m_post(std::make_unique<CKvCommandMessage>(CKvString(name)));
}

void CKvScrubJogController::PostCommand(const char* name, std::int32_t value) const {
    if (m_post) m_post(std::make_unique<CKvCommandMessage>(CKvString(name), value));
}

void CKvScrubJogController::PostRate(double fps) const {
    if (m_post) m_post(std::make_unique<CKvCommandMessage>(CKvString("Playback.SetFps"), fps));
}

bool CKvScrubJogController::EnginePaused() const {
    return m_engine.GetState() == EPlaybackState::Stopped;
}

void CKvScrubJogController::Begin(const CKvPoint& point) {
    if (m_active) return;
    m_filter.Reset();
    m_wasPlaying = !EnginePaused();
    m_savedLoopMode = m_engine.GetRawLoopMode();
    m_savedRate = m_engine.GetPlaybackRate();
    m_backward = m_engine.GetState() == EPlaybackState::PlayingBackward;
    m_nextTick = m_lastSample = m_clock.Now();
    m_phase = 0;
    if (m_sourceMode) {
        m_lastFrame = -1;
        m_filter.Reset();
    } else if (m_shuttleMode) {
        m_shuttleStart = m_shuttle ? m_shuttle->GetPosition() : 0;
    } else {
        PostCommand("Playback.Pause");
        if (m_post) m_post(std::make_unique<CKvCommandMessage>(CKvString("Playback.SetLoopMode"), std::uint32_t(0)));
        PostCommand("Playback.LimitFrameDrop", 0);
    }
    m_lastPointer = point;
    m_active = true;
}

void CKvScrubJogController::BeginJogGesture(const CKvPoint& point) {
    if (m_active) return;
    m_gestureMode = true;
    m_gesture.Reset();
    Begin(point);
}

void CKvScrubJogController::BeginFromSource(const CKvPoint& point) {
    if (m_active || m_source == nullptr) return;
    m_sourceMode = true;
    Begin(point);
}

void CKvScrubJogController::Advance(const CKvPoint& point) {
    if (!m_active) return;
    if (m_gestureMode) m_gesture.Track(point);
    const std::uint64_t now = m_clock.Now();
    if (m_sourceMode) {
        AdvanceFromSource(point, now);
    } else if (m_shuttleMode) {
        AdvanceShuttle(point);
    } else {
        AdvanceDrag(point, now);
    }
}

void CKvScrubJogController::GotoFrameThrottled(std::int32_t frame, std::uint64_t now) {
    if (now > m_seekThrottle) {
        PostCommand("Playback.GotoFrame", frame);
        m_seekThrottle = now + kSeekThrottleNs;
    } else {
        m_engine.Seek(frame);
    }
}

void CKvScrubJogController::AdvanceFromSource(const CKvPoint& point, std::uint64_t now) {
    if (m_source == nullptr) return;
    const std::int32_t frame = m_source->FrameAt(point);
    if (frame == m_lastFrame) {
        if (now <= m_nextTick) return;
        if (EnginePaused()) {
            if (m_phase == 2) m_phase = 0;
            return;
        }
        PostCommand("Playback.Pause");
        PostCommand("Playback.GotoFrame", frame);
        m_nextTick = now + kSourceRestNs;
        return;
    }
    GotoFrameThrottled(frame, now);
    double rate = 0;
    if (m_phase != 0) {
        m_phase = 2;
        const double elapsed = now > m_lastSample ? double(now - m_lastSample) : 1.0;
        const double speed = std::fabs(double(frame) - double(m_lastFrame)) * 1e9 / elapsed;
        m_filter.Add(speed);
        rate = m_filter.Average(0);
        PostRate(rate);
        m_backward = frame < m_lastFrame;
        PostCommand(m_backward ? "Playback.Backward" : "Playback.Forward");
    } else {
        m_filter.Reset();
        m_phase = 1;
    }
    m_lastFrame = frame;
    if (rate == 0 && !EnginePaused()) rate = m_engine.GetPlaybackRate();
    m_lastSample = now;
    const double pacing = std::max(m_source->PacingFactor(), 1.0);
    m_nextTick = rate > 0 ? now + static_cast<std::uint64_t>(pacing / rate) : now;
}

void CKvScrubJogController::AdvanceShuttle(const CKvPoint& point) {
    if (m_shuttle == nullptr) return;
    const std::int32_t moved = m_gestureMode
                                   ? static_cast<std::int32_t>(std::trunc(m_gesture.GetTotal())) / kGestureDivisor
                                   : (point.x - m_lastPointer.x) / kDragDivisor;
    m_shuttle->SetPosition(moved + m_shuttleStart);
    const double speed = m_shuttle->GetSpeedFactor() * m_engine.GetBaseFrameRate();
    if (speed == m_engine.GetPlaybackRate() && !(EnginePaused() && speed != 0)) return;
    if (speed > 0) {
        PostRate(speed);
        PostCommand("Playback.Forward");
        m_backward = false;
        m_savedRate = speed;
        m_wasPlaying = true;
    } else if (speed < 0) {
        PostRate(-speed);
        PostCommand("Playback.Backward");
        m_backward = true;
        m_savedRate = -speed;
        m_wasPlaying = true;
    } else {
        PostCommand("Playback.Pause");
        m_savedRate = m_engine.GetBaseFrameRate();
        m_wasPlaying = false;
    }
}

void CKvScrubJogController::AdvanceDrag(const CKvPoint& point, std::uint64_t now) {
    if (now <= m_nextTick) return;
    double moved = 0;
    int divisor = kDragDivisor;
    if (m_gestureMode) {
        moved = m_gesture.TakeSteps();
        divisor = kGestureDivisor;
    } else {
        moved = point.x - m_lastPointer.x;
        m_lastPointer = point;
    }
    const double speed = moved * m_sensitivity / (double(now - m_lastSample) * divisor) * 1e9;  // frames per second
    if (std::fabs(speed) < 0.01) {
        m_phase = 0;
        if (!EnginePaused()) PostCommand("Playback.Pause");
        return;
    }
    if ((speed < 0) != m_backward) {
        m_filter.Reset();
        m_backward = !m_backward;
        if (m_phase == 2) m_phase = 1;
    }
    if (m_phase == 0) {
        m_filter.Reset();
        m_filter.Add(std::fabs(speed));
        PostRate(std::fabs(speed));
        m_phase = 1;
    } else {
        if (m_phase == 1) {
            PostCommand(m_backward ? "Playback.ScrubBackward" : "Playback.ScrubForward");
            m_phase = 2;
        }
        m_filter.Add(std::fabs(speed));
        PostRate(m_filter.Average(0));
    }
    m_lastSample = now;
    m_nextTick = now + kDragPeriodNs;
}

void CKvScrubJogController::End() {
    if (!m_active) return;
    m_active = false;
    if (m_gestureMode || m_shuttleMode || m_sourceMode) return;
    PostCommand("Playback.GotoFrame", m_engine.GetCurrentFrame());
    PostCommand("Playback.LimitFrameDrop", 1);
    PostRate(m_savedRate);
    PostCommand(!m_wasPlaying ? "Playback.Pause" : m_backward ? "Playback.Backward" : "Playback.Forward");
    if (m_post) m_post(std::make_unique<CKvCommandMessage>(CKvString("Playback.SetLoopMode"), m_savedLoopMode));
}

void CKvScrubJogController::EndJogGesture() {
    if (!m_active || !m_gestureMode) return;
    m_gestureMode = false;
    End();
}

void CKvScrubJogController::EndFromSource() {
    if (!m_active || !m_sourceMode) return;
    m_sourceMode = false;
    End();
}

void CKvScrubJogController::SetShuttleActive(bool active) {
    if (m_active || m_shuttle == nullptr) return;
    m_shuttleMode = active;
    m_shuttle->SetActive(active);
}

void CKvScrubJogController::NoteTransport(bool forward) {
    if (m_wasPlaying) {
        if (forward)
            m_backward = !m_backward;
        else
            m_wasPlaying = false;
    } else {
        m_wasPlaying = true;
        m_backward = forward;
    }
}
