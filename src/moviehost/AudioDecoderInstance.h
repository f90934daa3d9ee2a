#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SharedBlock.h"
#include "VideoDecoderInstance.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

/// Serves the sound of one movie file through a shared block: the main program writes the first wanted sample
/// frame at byte 0, the worker writes up to 8192 sample frames, one 32-bit float plane per channel from byte 32,
/// their number at byte 24, and then copies the request to byte 4.
class CKvAudioDecoderOoPInstance : public CKvOoPInstance {
public:
    static constexpr std::size_t kHeaderBytes = 32;
    static constexpr std::uint32_t kBlockFrames = 8192;
    static constexpr std::size_t kPlaneBytes = kBlockFrames * 4;

    ~CKvAudioDecoderOoPInstance() override;

    /// Null when the file has no sound this process can decode.
    [[nodiscard]] static std::unique_ptr<CKvAudioDecoderOoPInstance> Create(std::uint32_t id, const std::string& path);

private:
    CKvAudioDecoderOoPInstance() = default;
    [[nodiscard]] bool Open(const std::string& path);
    void Run(const std::stop_token& stop);
    /// Writes up to `count` sample frames from `first` into the block; the number written, 0 on failure.
    [[nodiscard]] std::uint32_t Fill(std::uint32_t first, std::uint32_t count);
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
    std::int64_t m_startTime = 0;  // the stream's first time, stream time base
    // Decoded samples not yet handed over: one plane per channel, starting at sample frame m_pendingStart.
    std::vector<std::vector<float>> m_pending;
    std::int64_t m_pendingStart = -1;  // -1: the next decoded frame places itself
    bool m_ended = false;
    CKvHostSharedBlock m_block;
    std::jthread m_worker;  // last: stops and joins before the rest goes
};
