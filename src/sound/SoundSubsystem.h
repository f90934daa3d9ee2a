#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/String.h"
#include "sound/SoundDriver.h"
#include "timeline/mix/SpeakerLayout.h"

class CKvLogger;
class IKvAudioSource;
class IKvSettings;

/// Writes a line under `category` to the sound's log (see SetSoundLogger); nothing when none is set.
void SoundLog(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// The log that the sound subsystem and its drivers write to; null (the default) writes nothing.
void SetSoundLogger(CKvLogger* logger);

/// How the sound is played: the driver kind, its devices with their speaker layouts, and the format.
struct SKvSoundConfig {
    static constexpr std::size_t kMaxDevices = 8;

    ESoundDriverKind kind = ESoundDriverKind::None;
    std::vector<std::uint32_t> devices{0};  ///< numbers in the kind's device list
    std::vector<std::string> layouts;       ///< per device, in the speaker layouts' text form; stereo when missing
    std::uint32_t mixingRate = 44100;       ///< Hz
    std::uint32_t bitsPerSample = 16;
    double startupLatency = 0.05;    ///< seconds of one block, 0.01 to 1
    double maxSyncDeviation = 0.05;  ///< seconds of drift left alone, 0.01 to 1
    /// For the callback driver: the group of the server's playback channels to use (-1 any), and how many of
    /// them to pass over before the first one used.
    std::int32_t channelGroup = -1;
    std::int32_t skipChannels = 0;

    /// From the "System.Sound." settings, logging what it finds and rewriting the device list as it is used.
    [[nodiscard]] static SKvSoundConfig FromSettings(IKvSettings& settings);
    /// The same, with the sound's log set to `log` first (SetSoundLogger), so that the lines reach it.
    [[nodiscard]] static SKvSoundConfig FromSettings(IKvSettings& settings, CKvLogger* log) {
        SetSoundLogger(log);
        return FromSettings(settings);
    }
};

/// The driver kinds usable here: kind 0 first, then those whose probe says they are available. Listed once.
[[nodiscard]] const std::vector<ESoundDriverKind>& EnumerateSoundDrivers();
/// The device names of a kind; the single name "(null)" for a kind that is not available.
[[nodiscard]] std::vector<std::string> EnumerateSoundDevices(ESoundDriverKind kind);

/// Plays one audio source on up to eight devices of one driver kind, in step with the player: the engine
/// pushes position and speed, and the sound follows them, moving its write heads only when it drifts further
/// than the sync threshold. Block-fed drivers are fed from the thread "Sound"; a callback driver renders on its
/// own thread through FeedCallbackBlock. With kind 0 a clock runs in place of a device. The operations are for
/// one thread (the engine's); the feeding side hands over through atomics, and stopping or swapping the source
/// waits for the block in flight.
class CKvSoundSubsystem {
public:
    explicit CKvSoundSubsystem(SKvSoundConfig config);
    CKvSoundSubsystem(const CKvSoundSubsystem&) = delete;
    CKvSoundSubsystem& operator=(const CKvSoundSubsystem&) = delete;
    ~CKvSoundSubsystem();

    /// Plays `source` (not owned): the timeline's mix or the time-code generator; null detaches. A source replacing
    /// another keeps the devices. Opening the devices may fail: then false, the reason in `error`, and the subsystem
    /// stays detached.
    [[nodiscard]] bool AttachTimeline(IKvAudioSource* source, CKvString* error = nullptr);
    [[nodiscard]] bool IsAttached() const { return m_source != nullptr; }
    void Start();
    /// Stops after `delay` nanoseconds; 0 stops now and returns once the block in flight is done.
    void StopAfter(std::uint64_t delay);
    [[nodiscard]] bool IsPlaying() const;
    void SetSpeed(double speed);
    /// Seconds of source time.
    void SetPosition(double seconds);
    void SetMinSyncDeviation(double seconds);
    /// Seconds of source time of the next block written to the first device (the virtual clock with kind 0).
    [[nodiscard]] double GetPosition();

    /// One device buffer of a callback driver: `blockSeconds` of output, `missed` when the device started a
    /// buffer that was not processed in time.
    void FeedCallbackBlock(bool missed, double blockSeconds, CKvAudioBuffer& buffer);

    [[nodiscard]] const SKvSoundConfig& GetConfig() const { return m_config; }
    [[nodiscard]] CKvSpeakerLayout& GetLayout(std::size_t device) { return m_layouts[device]; }

private:
    [[nodiscard]] static std::uint64_t Now();
    [[nodiscard]] bool CallbackKind() const;
    [[nodiscard]] bool StopDue() const;
    void Feed();
    void StopThread();
    void Detach();

    SKvSoundConfig m_config;
    std::array<CKvSpeakerLayout, SKvSoundConfig::kMaxDevices> m_layouts;
    std::atomic<double> m_threshold{0.05};  // seconds; the larger of the two deviations

    IKvAudioSource* m_source = nullptr;  // not owned; by m_renderMutex while attached
    std::vector<std::unique_ptr<CKvSoundDriver>> m_drivers;
    std::array<double, SKvSoundConfig::kMaxDevices> m_positions{};  // source seconds of each device's write head

    // Virtual clock of kind 0.
    std::uint64_t m_clockReference = 0;  // ns
    double m_clockPosition = 0;

    std::mutex m_renderMutex;  // held while a block is rendered, and while the source changes
    std::thread m_thread;
    std::atomic<bool> m_threadStop{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopScheduled{false};
    std::atomic<std::uint64_t> m_stopTime{0};
    std::mutex m_parkMutex;
    std::condition_variable m_parkChanged;

    std::atomic<double> m_speed{1.0};
    std::atomic<bool> m_speedPending{false};
    std::atomic<double> m_pendingSpeed{1.0};
    std::atomic<bool> m_positionPending{false};
    std::atomic<double> m_pendingPosition{0};
};
