#include "timeline/mix/TimelineAudioMix.h"

#include <algorithm>
#include <cmath>

#include "media/assets/FloatToPcmKernels.h"

namespace {

/// The sample rule of the scalar part: clamp to -1..1, scale, drop the fraction.
float Clamp(float x) {
    return x > -1.0f && x < 1.0f ? x : x >= 1.0f ? 1.0f : -1.0f;
}

template <typename T>
T ToPcm(float x, std::uint32_t bits, bool signed8) {
    const float c = Clamp(x);
    if (bits == 8) {
        return signed8 ? T(std::int8_t(std::trunc(c * 127.0f))) : T(std::uint8_t(std::trunc(c * 127.0f + 128.0f)));
    }
    if (bits == 16) return T(std::int16_t(std::trunc(c * 32767.0f)));
    return T(std::int32_t(std::trunc(double(c) * 2147483647.0)));
}

/// Frames per kernel call for `channels` interleaved (or one planar) channel; 0 when no kernel exists.
std::uint32_t KernelStep(std::uint32_t bits, std::uint32_t channels, std::uint32_t frames) {
    const bool b8 = bits == 8, b16 = bits == 16;
    switch (channels) {
        case 1:
            return b8 || b16 ? 16 : 8;
        case 2:
        case 3:
            return b8 || b16 ? 8 : 4;
        case 6:
            return b8 || b16 ? 4 : 2;
        case 8:
            return b8 || b16 ? 2 : std::max<std::uint32_t>(frames, 1);
        default:
            return 0;
    }
}

std::uint32_t Offset8(bool signed8) {
    const std::uint32_t value = signed8 ? 0 : 128;
    return value | (value << 16);
}

void ConvertPlanar(const std::vector<float>& row, void* out, const CKvAudioBuffer& buffer) {
    const std::uint32_t frames = buffer.frameCount, bits = buffer.bitsPerSample;
    const std::uint32_t step = KernelStep(bits, 1, frames);
    const std::uint32_t bulk = frames / step * step;
    if (bits == 8) {
        auto* dst = static_cast<std::uint8_t*>(out);
        floattopcm::Mono8(dst, row.data(), bulk, Offset8(buffer.signed8));
        for (std::uint32_t n = bulk; n < frames; ++n) dst[n] = ToPcm<std::uint8_t>(row[n], 8, buffer.signed8);
    } else if (bits == 16) {
        auto* dst = static_cast<std::int16_t*>(out);
        floattopcm::Mono16(dst, row.data(), bulk);
        for (std::uint32_t n = bulk; n < frames; ++n) dst[n] = ToPcm<std::int16_t>(row[n], 16, false);
    } else {
        auto* dst = static_cast<std::int32_t*>(out);
        floattopcm::Mono32(dst, row.data(), bulk);
        for (std::uint32_t n = bulk; n < frames; ++n) dst[n] = ToPcm<std::int32_t>(row[n], bits, false);
    }
}

template <typename T>
void InterleaveScalar(const std::vector<std::vector<float>>& rows, T* dst, std::uint32_t from,
                      const CKvAudioBuffer& buffer) {
    const std::uint32_t count = buffer.channelCount;
    for (std::uint32_t n = from; n < buffer.frameCount; ++n) {
        for (std::uint32_t k = 0; k < count; ++k) {
            dst[std::size_t(n) * count + k] = ToPcm<T>(rows[k][n], buffer.bitsPerSample, buffer.signed8);
        }
    }
}

void ConvertInterleaved(const std::vector<std::vector<float>>& rows, void* out, const CKvAudioBuffer& buffer) {
    const std::uint32_t frames = buffer.frameCount, count = buffer.channelCount, bits = buffer.bitsPerSample;
    const std::uint32_t step = KernelStep(bits, count, frames);
    const std::uint32_t bulk = step == 0 ? 0 : frames / step * step;
    std::vector<const float*> sources;
    for (const auto& row : rows) sources.push_back(row.data());
    if (bits == 8) {
        auto* dst = static_cast<std::uint8_t*>(out);
        if (count == 2) {
            floattopcm::Stereo8(dst, sources[0], sources[1], bulk, Offset8(buffer.signed8));
        } else if (bulk > 0) {
            floattopcm::Interleaved8(dst, sources.data(), count, bulk, Offset8(buffer.signed8));
        }
        InterleaveScalar(rows, dst, bulk, buffer);
    } else if (bits == 16) {
        auto* dst = static_cast<std::int16_t*>(out);
        if (count == 2) {
            floattopcm::Stereo16(dst, sources[0], sources[1], bulk);
        } else if (bulk > 0) {
            floattopcm::Interleaved16(dst, sources.data(), count, bulk);
        }
        InterleaveScalar(rows, dst, bulk, buffer);
    } else {
        auto* dst = static_cast<std::int32_t*>(out);
        if (count == 2) {
            floattopcm::Stereo32(dst, sources[0], sources[1], bulk);
        } else if (bulk > 0) {
            floattopcm::Interleaved32(dst, sources.data(), count, bulk);
        }
        InterleaveScalar(rows, dst, bulk, buffer);
    }
}

/// The two most recent blocks of one clip's source; a frame outside both replaces the older one.
class CBlockPair {
public:
    explicit CBlockPair(IKvMixSource& source) : m_source(source), m_blockSize(std::max(source.GetBlockSize(), 1u)) {}

    /// Null when the block cannot be had: the clip stops.
    [[nodiscard]] const SKvAudioBlock* Find(std::int64_t frame, std::uint32_t& index) {
        const std::int64_t block = frame / m_blockSize;
        index = std::uint32_t(frame % m_blockSize);
        const SKvAudioBlock* found = nullptr;
        if (m_current && m_currentIndex == block) {
            found = m_current.get();
        } else if (m_previous && m_previousIndex == block) {
            found = m_previous.get();
        } else {
            m_previous = std::move(m_current);
            m_previousIndex = m_currentIndex;
            m_current = m_source.RequestBlock(block);
            m_currentIndex = block;
            found = m_current.get();
        }
        // A short or malformed block counts as one that failed to load.
        if (!found || index >= found->blockSize ||
            found->samples.size() < std::size_t(found->channels) * found->blockSize) {
            return nullptr;
        }
        return found;
    }

private:
    IKvMixSource& m_source;
    const std::uint32_t m_blockSize;
    std::shared_ptr<const SKvAudioBlock> m_current, m_previous;
    std::int64_t m_currentIndex = -1, m_previousIndex = -1;
};

}  // namespace

void CKvTimelineAudioMix::PrepareRows(const CKvAudioBuffer& buffer) {
    if (m_rows.size() != buffer.channelCount || (!m_rows.empty() && m_rows[0].size() != buffer.frameCount)) {
        m_rows.assign(buffer.channelCount, std::vector<float>(buffer.frameCount));
    }
    for (auto& row : m_rows) std::fill(row.begin(), row.end(), 0.0f);
}

void CKvTimelineAudioMix::Render(const std::vector<SKvMixTrack>& tracks, CKvAudioBuffer& buffer, double time,
                                 double speed) {
    PrepareRows(buffer);
    if (buffer.sampleRate == 0 || buffer.channelCount == 0) return;
    const double endTime = time + double(buffer.frameCount) * speed / buffer.sampleRate;
    const auto takesPart = [](const SKvMixTrack& track) {
        return (track.kind == EKvClipKind::Shot || track.kind == EKvClipKind::Sound) && track.audible;
    };
    const auto usable = [](const SKvMixClip& clip) {
        return clip.source && !clip.source->IsPlaceholder() && clip.frameRate > 0;
    };
    // The window, in timeline frames, comes from the frame rate of the first clip that can sound. It follows the
    // play direction, so that reverse play finds the clips before `time`.
    const SKvMixClip* first = nullptr;
    for (const auto& track : tracks) {
        if (!takesPart(track)) continue;
        const auto found = std::find_if(track.clips.begin(), track.clips.end(), usable);
        if (found != track.clips.end()) {
            first = &*found;
            break;
        }
    }
    if (first) {
        const double firstFrame = std::floor(first->frameRate * std::min(time, endTime));
        const double lastFrame = std::ceil(first->frameRate * std::max(time, endTime));
        for (const auto& track : tracks) {
            if (!takesPart(track)) continue;
            // Clips lie in position order without overlap, so their ends rise too: those that end before the
            // window are skipped unvisited, and a long timeline costs no more per buffer than a short one.
            auto it = std::partition_point(track.clips.begin(), track.clips.end(), [&](const SKvMixClip& clip) {
                return double(clip.position) + clip.duration <= firstFrame;
            });
            for (; it != track.clips.end() && it->position < lastFrame; ++it) {
                if (usable(*it)) MixClip(*it, buffer, time, speed);
            }
        }
    }
    KvConvertMixToBuffer(m_rows, buffer);
}

void CKvTimelineAudioMix::MixClip(const SKvMixClip& clip, const CKvAudioBuffer& buffer, double time, double speed) {
    IKvMixSource& source = *clip.source;
    const auto& table = source.GetPanTable(buffer.speakerLayout);
    const std::uint32_t first = buffer.firstChannel, last = buffer.firstChannel + buffer.channelCount - 1;
    const auto inRange = [&](const SKvPanEntry& e) { return e.speaker >= first && e.speaker <= last; };
    const bool reaches = std::any_of(table.begin(), table.end(),
                                     [&](const auto& row) { return std::any_of(row.begin(), row.end(), inRange); });
    const double fps = clip.frameRate, srcFps = clip.sourceFrameRate, srcRate = source.GetSampleRate();
    const double outRate = buffer.sampleRate;
    if (!reaches || !(srcFps > 0) || !(srcRate > 0)) return;

    const float gain = float(std::pow(10.0, clip.volume / 20.0));
    const double zero = double(clip.position) + clip.sourceOffset + clip.audioOffset;
    const double step = speed * fps * srcRate / (outRate * srcFps);
    // The source position of output frame m is start + m × step, where start holds the same ratio of the rates
    // as the step; so the buffer that follows goes on where this one ended.
    const double start = (time * fps - zero) / srcFps * srcRate;

    // The output frames whose timeline time lies inside the clip.
    const double frames = buffer.frameCount;
    double lo = 0, hi = frames;
    if (speed != 0) {
        const double a = (clip.position / fps - time) * outRate / speed;
        const double b = ((double(clip.position) + clip.duration) / fps - time) * outRate / speed;
        lo = std::min(a, b);
        hi = std::max(a, b);
    } else if (time < clip.position / fps || time >= (double(clip.position) + clip.duration) / fps) {
        return;
    }
    // A clip edge that falls on an output frame must fall on it in every buffer, whatever the rounding of time.
    const auto snap = [](double x) { return std::fabs(x - std::round(x)) < 1e-6 ? std::round(x) : x; };
    const auto m0 = std::int64_t(std::floor(std::max(0.0, snap(lo))));
    const auto mEnd = std::int64_t(std::ceil(std::min(frames, snap(hi))));

    const std::uint32_t channels = std::min<std::uint32_t>(source.GetChannelCount(), std::uint32_t(table.size()));
    const std::int64_t length = source.GetLength();
    CBlockPair blocks(source);
    std::vector<float> values(channels);
    for (std::int64_t m = m0; m < mEnd; ++m) {
        const double pos = start + double(m) * step;
        const auto i = std::int64_t(std::floor(pos));
        if (i < 0) {
            if (step < 0) break;
            continue;
        }
        if (i + 1 >= length) {
            if (step > 0) break;
            continue;
        }
        std::uint32_t i0 = 0, i1 = 0;
        const SKvAudioBlock* b0 = blocks.Find(i, i0);
        if (!b0) break;
        // Keep the block of frame i alive while frame i + 1 may load the next one.
        const SKvAudioBlock* b1 = blocks.Find(i + 1, i1);
        if (!b1) break;
        b0 = blocks.Find(i, i0);
        if (!b0 || b0->channels < channels || b1->channels < channels) break;
        const auto frac = float(pos - double(i));
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float s0 = b0->At(c, i0), s1 = b1->At(c, i1);
            const float v = (s0 + (s1 - s0) * frac) * gain;
            for (const auto& entry : table[c]) {
                if (entry.speaker < first) continue;
                if (entry.speaker > last) break;
                m_rows[entry.speaker - first][std::size_t(m)] += v * entry.gain;
            }
        }
    }
}

void KvConvertMixToBuffer(const std::vector<std::vector<float>>& rows, CKvAudioBuffer& buffer) {
    if (rows.size() < buffer.channelCount) return;
    if (buffer.layout != CKvAudioBuffer::kInterleaved || buffer.channelCount <= 1) {
        for (std::uint32_t k = 0; k < buffer.channelCount; ++k) {
            if (void* out = buffer.GetChannelData(k)) ConvertPlanar(rows[k], out, buffer);
        }
        return;
    }
    if (void* out = buffer.GetChannelData(0)) ConvertInterleaved(rows, out, buffer);
}
