#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SharedBlock.h"
#include "SharedMovie.h"
#include "VideoDecoderInstance.h"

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
    void Run(const std::stop_token& stop);

    std::shared_ptr<CKvSharedMovie> m_movie;  // its sound is read by every sound decoder of the file in turn
    CKvHostSharedBlock m_block;
    std::jthread m_worker;  // last: stops and joins before the rest goes
};
