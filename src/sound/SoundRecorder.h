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
/// hands every block of 2048 frames to its listeners, on that thread. Blocks and positions share one count of
/// samples since the capture started, so that a reader can say which sample a time code began at and what the
/// code is now. The count follows the clock across what the device loses (an overrun, a restart) and never goes
/// back while the capture runs: a time code predicted from an earlier block stays true after the loss.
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
    /// After this many position errors (overruns) the device is restarted; 0 is taken as 1. Before `Start`.
    void SetMaxPositionErrors(std::uint32_t count) { m_maxPositionErrors = count ? count : 1; }
    /// How often the capture restarted.
    [[nodiscard]] std::uint32_t GetRestartCount() const { return m_restarts.load(); }

    /// The capture's sample number of what the device takes in now: the samples handed over, those waiting and
    /// what was lost. Never below an earlier answer: a reading below it (a block being handed over, the rate
    /// converter's rounding) gives that answer again.
    [[nodiscard]] std::uint64_t GetSamplePosition() const;
    [[nodiscard]] std::uint32_t GetSampleRate() const { return m_rate; }
    /// For the status display: the last position read from the device, the samples added to it for what the
    /// device lost, the samples delivered since the start and the position errors counted towards a restart.
    [[nodiscard]] std::uint64_t GetLastPosition() const;
    [[nodiscard]] std::uint64_t GetPositionOffset() const;
    [[nodiscard]] std::uint64_t GetDeliveredSamples() const { return m_delivered.load(); }
    [[nodiscard]] std::uint32_t GetMaxPositionErrors() const { return m_maxPositionErrors; }
    [[nodiscard]] std::uint32_t GetPositionErrors() const { return m_positionErrors.load(); }

private:
    static constexpr std::uint32_t kBlockFrames = 2048;

    void Run();
    /// Starts the device again after it lost what it took in: the count moves on by the time that passed since
    /// the last answer, so that the next block is numbered where the clock says the device stands.
    void Resume();

    _snd_pcm* m_pcm = nullptr;
    std::uint32_t m_rate = 44100;
    std::uint32_t m_channels = 1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_delivered{0};
    // Position tracking, shared by the capture thread and whoever asks for the position.
    struct Tracking {                    // by m_trackingMutex
        std::uint64_t lastPosition = 0;  // delivered plus waiting, as last read
        std::uint64_t offset = 0;        // samples the device lost, added to its positions
        std::uint64_t answer = 0;        // the highest position answered
        std::uint64_t answerTime = 0;    // clock ns at which the answer was reached
    };
    mutable std::mutex m_trackingMutex;
    mutable Tracking m_tracking;
    std::atomic<std::uint32_t> m_positionErrors{0};
    std::uint32_t m_maxPositionErrors = 3;
    std::atomic<std::uint32_t> m_restarts{0};
    std::mutex m_listenerMutex;
    std::vector<Listener> m_listeners;
};

/// Feeds a time-code reader from a recorder.
void KvListenLtc(CKvSoundRecorder& recorder, CKvLtcReader& reader);
