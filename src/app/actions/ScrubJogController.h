#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/actions/MovingAverage.h"
#include "core/Point.h"
#include "ui/widgets/JogGesture.h"

class CKvClock;
class CKvCommandMessage;
class CKvPlaybackEngine;

/// Maps a pointer position to a frame, for scrubbing along a picture of the timeline.
class IKvScrubPositionSource {
public:
    virtual ~IKvScrubPositionSource() = default;
    [[nodiscard]] virtual std::int32_t FrameAt(const CKvPoint& point) = 0;
    /// Paces the next evaluation: divided by the rate, in nanoseconds.
    [[nodiscard]] virtual double PacingFactor() = 0;
};

/// An external shuttle ring.
class IKvShuttleSource {
public:
    virtual ~IKvShuttleSource() = default;
    virtual void SetActive(bool active) = 0;
    virtual void SetPosition(std::int32_t position) = 0;
    [[nodiscard]] virtual std::int32_t GetPosition() const = 0;
    /// The signed playback speed relative to the base rate.
    [[nodiscard]] virtual double GetSpeedFactor() const = 0;
};

/// Turns continuous pointer input (a sideways drag, a circling jog gesture, a position source or a shuttle)
/// into playback commands. It posts Playback commands to run on a later tick, so the playback actions carry
/// them out; only the throttled seeks of a position source go to the player at once. Main thread only.
class CKvScrubJogController {
public:
    using Post = std::function<void(std::unique_ptr<CKvCommandMessage>)>;

    /// The player is borrowed and outlives the controller; a null clock is the process clock.
    CKvScrubJogController(CKvPlaybackEngine& engine, Post post, CKvClock* clock = nullptr);

    void SetSensitivity(double sensitivity) { m_sensitivity = sensitivity; }
    void SetFilterSize(std::uint32_t size) { m_filter.Resize(size); }
    /// Borrowed; null detaches.
    void SetPositionSource(IKvScrubPositionSource* source) { m_source = source; }
    void SetShuttle(IKvShuttleSource* shuttle) { m_shuttle = shuttle; }

    void Begin(const CKvPoint& point);
    void BeginJogGesture(const CKvPoint& point);
    void BeginFromSource(const CKvPoint& point);
    /// Every tick of the run loop, with the pointer in main-window coordinates.
    void Advance(const CKvPoint& point);
    /// After a plain pointer scrub, restores the playback state that it began with.
    void End();
    void EndJogGesture();
    void EndFromSource();

    /// Only while idle and with a shuttle attached.
    void SetShuttleActive(bool active);
    /// The transport was told to play forward or backward: the state restored at the end follows it.
    void NoteTransport(bool forward);

    [[nodiscard]] bool IsActive() const { return m_active; }
    [[nodiscard]] bool IsShuttleMode() const { return m_shuttleMode; }

private:
    void PostCommand(const char* name) const;
    void PostCommand(const char* name, std::int32_t value) const;
    void PostRate(double fps) const;
    void GotoFrameThrottled(std::int32_t frame, std::uint64_t now);
    void AdvanceFromSource(const CKvPoint& point, std::uint64_t now);
    void AdvanceShuttle(const CKvPoint& point);
    void AdvanceDrag(const CKvPoint& point, std::uint64_t now);
    [[nodiscard]] bool EnginePaused() const;

    CKvPlaybackEngine& m_engine;
    Post m_post;
    CKvClock& m_clock;
    IKvShuttleSource* m_shuttle = nullptr;       // borrowed
    IKvScrubPositionSource* m_source = nullptr;  // borrowed
    CKvMovingAverage m_filter{20};
    CKvJogGesture m_gesture{1.0, 1.0};

    bool m_active = false;
    bool m_gestureMode = false;
    bool m_shuttleMode = false;
    std::int32_t m_shuttleStart = 0;
    bool m_sourceMode = false;
    std::int32_t m_lastFrame = -1;
    int m_phase = 0;  // 0 idle or at rest, 1 starting, 2 scrubbing
    CKvPoint m_lastPointer;
    std::uint64_t m_nextTick = 0;    // ns
    std::uint64_t m_lastSample = 0;  // ns
    double m_sensitivity = 0.75;
    // The playback state restored at the end.
    bool m_wasPlaying = false;
    std::uint32_t m_savedLoopMode = 0;
    double m_savedRate = 0;
    bool m_backward = false;
    std::uint64_t m_seekThrottle = 0;  // ns; until then seeks go to the player at once
};
