#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

/// The sound of one movie file as 32-bit float planes, read from any sample frame on. Reading on from where the
/// last read ended continues the decode; any other start seeks. Not thread-safe: its owner serialises the calls.
class CKvSoundExtraction {
public:
    CKvSoundExtraction() = default;
    CKvSoundExtraction(const CKvSoundExtraction&) = delete;
    CKvSoundExtraction& operator=(const CKvSoundExtraction&) = delete;
    ~CKvSoundExtraction();

    /// False when the file has no sound that can be decoded. Sample frame 0 lies at `origin` (in microseconds of
    /// the file's time, the time of its first picture; none: the sound's own start), so that sound and pictures
    /// keep in step: sound that starts later begins with silence, and sound before it is not heard.
    [[nodiscard]] bool Begin(const std::string& path, std::int64_t origin);

    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_rate; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channels; }
    [[nodiscard]] std::uint32_t GetSampleCount() const { return m_sampleCount; }
    /// The sample frame that the next read continues from, -1 when the next read seeks.
    [[nodiscard]] std::int64_t GetPosition() const { return m_pendingStart; }

    /// Writes up to `count` sample frames from `first` into `planes` (one per channel, each room for `count`
    /// floats); the number written, 0 on failure.
    [[nodiscard]] std::uint32_t Read(std::uint32_t first, std::uint32_t count, float* const* planes);

private:
    [[nodiscard]] bool Seek(std::uint32_t first);
    /// Decodes the next piece of sound onto the pending samples; false at the end or on an error.
    [[nodiscard]] bool DecodeMore();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    std::uint32_t m_rate = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_sampleCount = 0;
    std::int64_t m_startTime = 0;   // the time of sample frame 0, stream time base
    std::int64_t m_soundStart = 0;  // the stream's own first time, stream time base
    std::uint32_t m_silence = 0;    // sample frames before the sound's first
    // Decoded samples not yet handed over: one plane per channel, starting at sample frame m_pendingStart.
    std::vector<std::vector<float>> m_pending;
    std::int64_t m_pendingStart = -1;  // -1: the next decoded frame places itself
    bool m_ended = false;
};
