#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "timeline/mix/AudioBuffer.h"

class CKvSoundSubsystem;
class CKvSpeakerLayout;

/// Kinds of output driver. The numbers are stored in the settings and keep their meaning: kinds 1 and 2 are the
/// block-fed ALSA outputs (one device, or several at once), kind 6 the callback-driven JACK client; the others
/// have no driver here.
enum class ESoundDriverKind : std::uint32_t { None = 0, Alsa = 1, AlsaMulti = 2, Jack = 6, CoreAudio = 8 };

/// The answers of `CKvSoundDriver::GetBuffer`.
enum class EBufferStatus : std::uint32_t {
    Restarted = 0,  ///< a buffer is ready; the device had run dry and was restarted with silence
    Ready = 1,      ///< a buffer is ready
    Busy = 2,       ///< enough is queued, or the device cannot take a block now
};

/// One output device of one kind. Created by the sound subsystem at attach, opened with Init, fed through
/// GetBuffer and Submit by the subsystem's thread (or pulling through its own callback), destroyed at detach.
/// Probe objects (no owner) only answer IsAvailable and EnumerateDevices.
class CKvSoundDriver {
public:
    explicit CKvSoundDriver(CKvSoundSubsystem* owner) : m_owner(owner) {}
    CKvSoundDriver(const CKvSoundDriver&) = delete;
    CKvSoundDriver& operator=(const CKvSoundDriver&) = delete;
    virtual ~CKvSoundDriver();

    [[nodiscard]] virtual bool IsAvailable() = 0;
    /// Whether further devices of this class may open while this one is the current driver.
    [[nodiscard]] virtual bool AllowsSeveralDevices() const { return false; }
    /// Whether the device asks for audio on its own thread (the subsystem's feeding thread is then not used).
    [[nodiscard]] virtual bool PullsThroughCallback() const { return false; }
    [[nodiscard]] virtual std::vector<std::string> EnumerateDevices() = 0;
    /// Opens device `device`. The base refuses a second driver of another class (or of a class that allows one
    /// device only) and stores the format.
    [[nodiscard]] virtual bool Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits,
                                    CKvSpeakerLayout& layout, std::uint32_t firstChannel, double latency);
    /// Stops output and forgets what is queued.
    virtual void Reset() = 0;
    /// A buffer to render into, and the seconds written and not yet played.
    [[nodiscard]] virtual EBufferStatus GetBuffer(double& queuedSeconds, CKvAudioBuffer*& buffer) = 0;
    /// Queues the buffer of the last GetBuffer; its frame count, 0 on failure.
    [[nodiscard]] virtual std::uint32_t Submit() = 0;

    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_sampleRate; }
    [[nodiscard]] std::uint32_t GetChannelCount() const { return m_channelCount; }
    [[nodiscard]] std::uint32_t GetFirstChannel() const { return m_firstChannel; }
    /// Seconds of one block once Init has chosen it.
    [[nodiscard]] double GetLatency() const { return m_latency; }

protected:
    CKvSoundSubsystem* const m_owner;  // null for a probe
    std::uint32_t m_sampleRate = 0;
    std::uint32_t m_bitsPerSample = 0;
    CKvSpeakerLayout* m_layout = nullptr;  // the device slot's, not owned
    std::uint32_t m_channelCount = 0;
    std::uint32_t m_firstChannel = 0;
    double m_latency = 0;
    bool m_signed8 = false;
};

/// A new driver of the kind, or null for a kind without one.
[[nodiscard]] std::unique_ptr<CKvSoundDriver> CreateSoundDriver(ESoundDriverKind kind, CKvSoundSubsystem* owner);
/// What the user sees for the kind.
[[nodiscard]] std::string SoundDriverName(ESoundDriverKind kind);
