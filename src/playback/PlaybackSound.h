#pragma once

#include <cstdint>
#include <memory>

#include "core/TimeCode.h"

class CKvTimeline;
class IKvLtcInput;
struct CKvLtcStatus;

/// What the playback engine asks of the sound output: a source to play (the timeline's mix or the LTC
/// generator), where and how fast the picture runs, and starting and stopping. Sound follows the picture: the
/// engine pushes position and speed, the output corrects itself when it drifts too far. The sound subsystem
/// implements it; without a device it keeps its state and plays nothing. Called on the main thread.
class IKvPlaybackSound {
public:
    virtual ~IKvPlaybackSound() = default;

    [[nodiscard]] virtual bool HasSource() const = 0;
    /// Plays the timeline's mix; null detaches the source. Returns once no block of the old source is being
    /// mixed any more, so that the caller may change or free the old timeline at once.
    virtual void AttachTimeline(CKvTimeline* timeline) = 0;
    /// Plays the LTC generator's signal in place of any timeline.
    virtual void AttachLtcGenerator() = 0;

    virtual void Start() = 0;
    /// Stops after `delay` nanoseconds (a frame step's blip). 0 stops at once and returns only once the block in
    /// flight is done: an edit may then change what was being mixed.
    virtual void StopAfter(std::uint64_t delay) = 0;

    /// Seconds of source time.
    virtual void SetPosition(double seconds) = 0;
    /// Source seconds per second of output; negative plays backward.
    virtual void SetSpeed(double speed) = 0;
    /// The drift, in seconds, that the output tolerates before it moves its write heads.
    virtual void SetMinSyncDeviation(double seconds) = 0;

    /// Incoming time code from the device's capture, running; null when no capture opens.
    [[nodiscard]] virtual std::unique_ptr<IKvLtcInput> CreateLtcInput() { return nullptr; }
};

/// The LTC generator as the engine drives it. Its signal reaches the output through
/// `IKvPlaybackSound::AttachLtcGenerator`.
class IKvLtcOutput {
public:
    virtual ~IKvLtcOutput() = default;
    /// The time code of the output's position 0.
    virtual void SetTimeCode(const CKvTimeCode& timeCode) = 0;
    /// While held (stopped) the generator repeats this time code; an empty time code lets it run.
    virtual void SetHoldTimeCode(const CKvTimeCode& timeCode) = 0;
};

/// Incoming LTC: the capture's position and the decoder's reading of it.
class IKvLtcInput {
public:
    virtual ~IKvLtcInput() = default;
    /// The reader's and the capture's state, for the status display; an input without them leaves it.
    virtual void FillStatus(CKvLtcStatus& status) const { (void)status; }
    /// Whether the last decoded frame differed from the one before.
    [[nodiscard]] virtual bool IsMoving() const = 0;
    [[nodiscard]] virtual bool IsForward() const = 0;
    /// The last decoded time code, with its rate (0 when unknown).
    [[nodiscard]] virtual CKvTimeCode GetLastTimeCode() const = 0;
    /// The time code that the decoder gives for a capture sample position.
    [[nodiscard]] virtual CKvTimeCode TimeCodeAt(std::uint64_t sample) const = 0;
    [[nodiscard]] virtual std::uint64_t GetSamplePosition() const = 0;
    [[nodiscard]] virtual double GetSampleRate() const = 0;
};
