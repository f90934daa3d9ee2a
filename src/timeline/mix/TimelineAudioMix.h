#pragma once

#include <cstdint>
#include <vector>

#include "timeline/clips/ClipKind.h"
#include "timeline/mix/AudioBuffer.h"
#include "timeline/mix/MixSource.h"

/// What the mix reads of one clip: its place on the timeline (frames), its rates and level, and its source
/// (borrowed; null for a clip without sound).
struct SKvMixClip {
    std::int32_t position = 0;
    std::int32_t duration = 0;
    double frameRate = 25;          ///< timeline frames per second
    double sourceFrameRate = 25;    ///< frames per second of the clip's media
    double volume = 0;              ///< dB
    std::int32_t sourceOffset = 0;  ///< whole frames
    double audioOffset = 0;         ///< fraction of a frame, in [0, 1]
    IKvMixSource* source = nullptr;
};

struct SKvMixTrack {
    EKvClipKind kind = EKvClipKind::Sound;
    bool audible = true;
    std::vector<SKvMixClip> clips;  ///< in position order, not overlapping
};

/// Mixes the audible shot and sound tracks of a timeline into one output buffer. The float mix rows are kept
/// between calls and made anew only when the buffer's channel or frame count changes. Called on the sound
/// output's thread; the tracks must not change during a call.
class CKvTimelineAudioMix {
public:
    /// Fills the buffer with the sound from `time` (seconds on the timeline) on, advancing `speed` seconds of
    /// timeline per second of output. The position in a source follows from the time alone, so consecutive
    /// buffers join without a jump whatever their size.
    void Render(const std::vector<SKvMixTrack>& tracks, CKvAudioBuffer& buffer, double time, double speed);

    /// The float rows of the last mix, one per output channel.
    [[nodiscard]] const std::vector<std::vector<float>>& GetMixRows() const { return m_rows; }

private:
    void PrepareRows(const CKvAudioBuffer& buffer);
    void MixClip(const SKvMixClip& clip, const CKvAudioBuffer& buffer, double time, double speed);

    std::vector<std::vector<float>> m_rows;
};

/// Writes float mix rows into the buffer's integer format: the bulk through the vector kernels (which round to
/// nearest), the rest by truncating toward zero after clamping to -1..1.
void KvConvertMixToBuffer(const std::vector<std::vector<float>>& rows, CKvAudioBuffer& buffer);
