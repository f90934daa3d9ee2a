#pragma once

#include <algorithm>
#include <cstdint>

#include "timeline/clips/Clip.h"

/// A clip that plays a source (a shot or a sound): a range of source frames and an audio level.
class CKvMediaClip : public CKvClip {
public:
    CKvMediaClip(std::int32_t position, std::int32_t duration, double frameRate)
        : CKvClip(position, duration, frameRate), m_sourceFrameRate(frameRate) {}

    /// The source moves `frames` later relative to the clip.
    virtual void ShiftSource(std::int32_t frames) = 0;
    [[nodiscard]] virtual std::int32_t GetSourceIn() const = 0;
    [[nodiscard]] virtual std::int32_t GetSourceOut() const = 0;
    /// Moves the in point keeping the end; the duration follows.
    virtual void SetSourceIn(std::int32_t frame) = 0;
    /// Moves the out point keeping the start; the duration follows.
    virtual void SetSourceOut(std::int32_t frame) = 0;
    [[nodiscard]] virtual std::int32_t GetSourceOffset() const = 0;
    /// The source frame shown last: one step before the out point, the way the clip plays (a step up for a
    /// clip that plays backwards).
    [[nodiscard]] std::int32_t GetLastSourceFrame() const {
        const std::int64_t out = GetSourceOut();
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(out < GetSourceIn() ? out + 1 : out - 1, INT32_MIN, INT32_MAX));
    }

    [[nodiscard]] double GetSourceFrameRate() const { return m_sourceFrameRate; }
    /// The audio level in decibels (0 plays the source as it is).
    [[nodiscard]] double GetVolume() const { return m_volume; }
    void SetVolume(double decibels) { m_volume = decibels; }
    /// The sub-frame audio offset as a fraction of a frame, in [0, 1].
    [[nodiscard]] double GetAudioOffset() const { return m_audioOffset; }
    void SetAudioOffset(double fraction) { m_audioOffset = !(fraction > 0) ? 0.0 : fraction >= 1 ? 1.0 : fraction; }

protected:
    CKvMediaClip(const CKvMediaClip& source) = default;

    double m_sourceFrameRate;
    double m_volume = 0;
    double m_audioOffset = 0;
};
