#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/SoundDriver.h"

struct _jack_client;
struct _jack_port;

/// The callback-driven output: a JACK client whose ports follow the device slot's speaker layout and are
/// connected, in order, to the server's playback channels: those of one group (the client that owns them, in
/// the order the server lists them) or of any, after the channels to skip. With fewer channels left than the
/// layout has, the layout falls back to the count that remains. JACK asks for each period on its own thread; the sound
/// subsystem renders it there. A server is never started: without one running the kind is not available. The
/// server is the default one, or the one that JACK_DEFAULT_SERVER names.
class CKvJackDriver final : public CKvSoundDriver {
public:
    explicit CKvJackDriver(CKvSoundSubsystem* owner) : CKvSoundDriver(owner) {}
    ~CKvJackDriver() override;

    [[nodiscard]] bool IsAvailable() override;
    [[nodiscard]] bool PullsThroughCallback() const override { return true; }
    [[nodiscard]] std::vector<std::string> EnumerateDevices() override;
    [[nodiscard]] bool Init(std::uint32_t device, std::uint32_t rate, std::uint32_t bits, CKvSpeakerLayout& layout,
                            std::uint32_t firstChannel, double latency) override;
    /// Forgets a missed period.
    void Reset() override { m_missed = false; }
    [[nodiscard]] EBufferStatus GetBuffer(double& queuedSeconds, CKvAudioBuffer*& buffer) override;
    [[nodiscard]] std::uint32_t Submit() override { return 0; }

    /// Whether the server went away; the caller plays on without sound.
    [[nodiscard]] bool IsLost() const { return m_lost.load(); }

private:
    /// The server's playback channels that the ports go to, as the settings choose them; logs what it finds.
    /// Empty when none is left.
    [[nodiscard]] std::vector<std::string> ChooseChannels(std::uint32_t device, CKvSpeakerLayout& layout);
    static int Process(std::uint32_t frames, void* self);
    static int XRun(void* self);
    static void Shutdown(void* self);

    _jack_client* m_client = nullptr;
    std::vector<_jack_port*> m_ports;
    std::vector<std::vector<std::int32_t>> m_rows;  // what the source renders into, one row per port
    CKvAudioBuffer m_buffer;
    std::atomic<bool> m_missed{false};
    std::atomic<bool> m_lost{false};
};
