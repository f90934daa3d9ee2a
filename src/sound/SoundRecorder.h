#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "timeline/mix/AudioBuffer.h"

struct _snd_pcm;
class CKvLtcReader;

/// Captures 16-bit sound from an ALSA device (the default one unless named) on the thread "SoundRecorder" and
/// hands every block of 2048 frames to its listeners, on that thread. Counts the samples delivered since the
/// capture started, so that a reader can say which sample a time code began at.
class CKvSoundRecorder {
public:
    /// Called with each block and the capture's number of its first sample.
    using Listener = std::function<void(const CKvAudioBuffer& block, std::uint64_t firstSample)>;

    CKvSoundRecorder() = default;
    CKvSoundRecorder(const CKvSoundRecorder&) = delete;
    CKvSoundRecorder& operator=(const CKvSoundRecorder&) = delete;
    ~CKvSoundRecorder();

    /// Opens the device for capture; false when there is none or it refuses the format.
    [[nodiscard]] bool Open(std::uint32_t rate, bool stereo, const std::string& device = "default");
    void Start();
    /// Stops and joins the capture thread.
    void Stop();
    void AddListener(Listener listener);
    /// After this many position errors (an overrun, or a position that went back) the capture restarts from
    /// sample 0; 0 is taken as 1. Before `Start`.
    void SetMaxPositionErrors(std::uint32_t count) { m_maxPositionErrors = count ? count : 1; }
    /// How often the capture restarted.
    [[nodiscard]] std::uint32_t GetRestartCount() const { return m_restarts.load(); }

    /// The capture's sample number of what the device takes in now. A position below the last one (the device's
    /// count was lost) is bridged by the time that passed since, and counted as a position error.
    [[nodiscard]] std::uint64_t GetSamplePosition() const;
    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_rate; }
    /// For the status display: the last position read, what was added to it across the device's losses of count,
    /// the samples delivered since the start and the position errors counted towards a restart.
    [[nodiscard]] std::uint64_t GetLastPosition() const { return m_lastPosition.load(); }
    [[nodiscard]] std::uint64_t GetPositionOffset() const { return m_offset.load(); }
    [[nodiscard]] std::uint64_t GetDeliveredSamples() const { return m_delivered.load(); }
    [[nodiscard]] std::uint32_t GetMaxPositionErrors() const { return m_maxPositionErrors; }
    [[nodiscard]] std::uint32_t GetPositionErrors() const { return m_positionErrors.load(); }

private:
    static constexpr std::uint32_t kBlockFrames = 2048;

    void Run();
    /// Counts a position error; at the limit restarts the device and the count from 0.
    void NotePositionError();

    _snd_pcm* m_pcm = nullptr;
    std::uint32_t m_rate = 44100;
    std::uint32_t m_channels = 1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_delivered{0};
    // Position tracking, read and written by the capture thread and by whoever asks for the position.
    mutable std::atomic<std::uint64_t> m_lastPosition{0};
    mutable std::atomic<std::uint64_t> m_lastTime{0};  // clock ns of that reading
    mutable std::atomic<std::uint64_t> m_offset{0};
    mutable std::atomic<std::uint32_t> m_positionErrors{0};
    std::uint32_t m_maxPositionErrors = 3;
    std::atomic<std::uint32_t> m_restarts{0};
    std::mutex m_listenerMutex;
    std::vector<Listener> m_listeners;
};

/// Feeds a time-code reader from a recorder.
void KvListenLtc(CKvSoundRecorder& recorder, CKvLtcReader& reader);
