#pragma once

#include <vector>

#include "sound/SoundDriver.h"

struct _snd_pcm;

/// The block-fed output through ALSA: blocks of the startup latency's length, at most two queued ahead of the
/// device in a ring of five. Device 0 is ALSA's "default"; the others are the PCM names that ALSA lists. A
/// device that goes away answers Busy from then on; the caller plays on.
class CKvAlsaDriver final : public CKvSoundDriver {
public:
    explicit CKvAlsaDriver(CKvSoundSubsystem* owner) : CKvSoundDriver(owner) {}
    ~CKvAlsaDriver() override;

    [[nodiscard]] bool IsAvailable() override;
    [[nodiscard]] bool AllowsSeveralDevices() const override { return true; }
    [[nodiscard]] std::vector<std::string> EnumerateDevices() override;
    [[nodiscard]] bool Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits, CKvSpeakerLayout& layout,
                            std::uint32_t firstChannel, double latency) override;
    void Reset() override;
    [[nodiscard]] EBufferStatus GetBuffer(double& queuedSeconds, CKvAudioBuffer*& buffer) override;
    [[nodiscard]] std::uint32_t Submit() override;

private:
    static constexpr std::uint32_t kRingBlocks = 5;

    [[nodiscard]] bool WriteBlock(const void* data);
    void Close();

    _snd_pcm* m_pcm = nullptr;
    bool m_lost = false;  // the device went away
    std::uint32_t m_device = 0;
    std::uint32_t m_framesPerBlock = 0;
    std::uint32_t m_frameBytes = 0;
    std::uint64_t m_ringFrames = 0;
    std::vector<std::uint8_t> m_block;    // what the source renders into
    std::vector<std::uint8_t> m_silence;  // one block of silence
    CKvAudioBuffer m_buffer;
};
