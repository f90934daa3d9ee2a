#pragma once

#include <vector>

#include "sound/SoundDriver.h"

struct _snd_pcm;

/// What tells the two block-fed ALSA outputs apart: how deep their ring is and how far they queue ahead, whether
/// several devices may play at once, and how they fall back when a device refuses the format.
struct SKvAlsaStyle {
    const char* logSource;
    std::uint32_t ringBlocks;    ///< blocks of the startup latency's length that the device holds
    std::uint32_t queuedBlocks;  ///< a block is handed out while at most this many are queued
    bool severalDevices;
    /// Refused at stereo or below, try the usual formats (44.1, 22.05 and 11.025 kHz, 16 and 8 bits, stereo
    /// then mono) once before giving up.
    bool defaultFormats;
    const char* refusedMessage;  ///< logged after the device number for each refused channel count
};

/// A block-fed output through ALSA. Device 0 is ALSA's "default"; the others are the PCM names that ALSA lists.
/// A device that refuses the channels gets one fewer at a time, down to stereo, and the device slot's speaker
/// layout follows. A device that goes away answers Busy from then on; the caller plays on.
class CKvAlsaBlockDriver : public CKvSoundDriver {
public:
    ~CKvAlsaBlockDriver() override;

    [[nodiscard]] bool IsAvailable() override;
    [[nodiscard]] bool AllowsSeveralDevices() const override { return m_style.severalDevices; }
    [[nodiscard]] std::vector<std::string> EnumerateDevices() override;
    [[nodiscard]] bool Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits, CKvSpeakerLayout& layout,
                            std::uint32_t firstChannel, double latency) override;
    void Reset() override;
    [[nodiscard]] EBufferStatus GetBuffer(double& queuedSeconds, CKvAudioBuffer*& buffer) override;
    [[nodiscard]] std::uint32_t Submit() override;

protected:
    CKvAlsaBlockDriver(CKvSoundSubsystem* owner, const SKvAlsaStyle& style) : CKvSoundDriver(owner), m_style(style) {}

private:
    /// Sets the format on the open device, falling back as the style says; false when nothing is accepted.
    [[nodiscard]] bool Negotiate(std::uint32_t device, CKvSpeakerLayout& layout);
    [[nodiscard]] bool TrySet(std::uint32_t bits, std::uint32_t channels, std::uint32_t rate);
    [[nodiscard]] bool WriteBlock(const void* data);
    void Close();

    const SKvAlsaStyle& m_style;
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

/// Kind 1: one device at a time, up to two blocks queued ahead in a ring of five; a device that refuses stereo
/// does not open.
class CKvAlsaDriver final : public CKvAlsaBlockDriver {
public:
    explicit CKvAlsaDriver(CKvSoundSubsystem* owner);
};

/// Kind 2: several devices at once, one block queued ahead in a ring of four; a device that refuses stereo is
/// tried once with the usual formats.
class CKvAlsaMultiDriver final : public CKvAlsaBlockDriver {
public:
    explicit CKvAlsaMultiDriver(CKvSoundSubsystem* owner);
};
