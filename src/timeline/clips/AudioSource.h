#pragma once

#include <cstdint>

class CKvAudioBuffer;

/// What the sound subsystem pulls audio from: the timeline's audio mix, or a time-code generator.
class IKvAudioSource {
public:
    IKvAudioSource() = default;
    virtual ~IKvAudioSource() = default;

    /// Fills the buffer from `startTime` (seconds) on, playing at `speed` (1 is normal, negative backwards).
    /// `fromPlayback` is false when an encoder pulls the sound; the timeline does not look at it.
    virtual void RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool fromPlayback) = 0;
    /// Told that the output skipped (a device ran dry and restarted with silence, or missed a block) before the
    /// next block of these output channels; the sources so far need not know.
    virtual void OnDiscontinuity(std::uint32_t firstChannel, std::uint32_t channelCount) {
        (void)firstChannel;
        (void)channelCount;
    }
};
