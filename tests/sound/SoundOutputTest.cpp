#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <ltc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/Ltc.h"
#include "sound/SoundRecorder.h"
#include "sound/SoundSubsystem.h"
#include "support/TempFolder.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/mix/AudioBuffer.h"

extern char** environ;

namespace {

// The ramp repeats every kPeriod samples; sample n holds (n mod kPeriod) + 1 on the left and its negative on the
// right, so that each recorded sample says which source sample it was.
constexpr int kPeriod = 20000;

class CRampSource : public IKvAudioSource {
public:
    void RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool) override {
        (void)speed;
        const long long first = std::llround(startTime * buffer.sampleRate);
        for (std::uint32_t i = 0; i < buffer.frameCount; ++i) {
            const int value = int((first + i) % kPeriod) + 1;
            if (buffer.bitsPerSample == 16) {
                auto* out = static_cast<std::int16_t*>(buffer.GetChannelData(0));
                out[i * buffer.channelCount] = std::int16_t(value);
                out[i * buffer.channelCount + 1] = std::int16_t(-value);
            } else {
                static_cast<std::int32_t*>(buffer.GetChannelData(0))[i] = value << 16;
                static_cast<std::int32_t*>(buffer.GetChannelData(1))[i] = -(value << 16);
            }
        }
        blocks++;
    }
    std::atomic<int> blocks{0};
};

/// Appends a port's buffer, which JACK hands over through its own semaphores, to a recording.
[[gnu::noinline]] void CopyFromPort(const float* port, std::uint32_t frames, std::vector<float>& recording) {
    recording.insert(recording.end(), port, port + frames);
}

/// A paced JACK server without a sound card, of a name of its own, and a client that records what reaches it.
class JackServer {
public:
    JackServer() : m_name("tintara-test-" + std::to_string(getpid()) + "-" + std::to_string(++s_count)) {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        std::vector<std::string> args{"jackd", "-n",    m_name, "--no-realtime", "-d", "dummy",
                                      "-r",    "48000", "-p",   "1024"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "jackd", &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && m_pid && !m_client; ++i) {
            jack_status_t status{};
            m_client = jack_client_open("recorder", JackNoStartServer, &status);
            if (!m_client) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!m_client) return;
        for (int c = 0; c < 2; ++c)
            m_ports[c] = jack_port_register(m_client, c ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &JackServer::Process, this);
        jack_activate(m_client);
    }
    ~JackServer() {
        if (m_client) jack_client_close(m_client);
        Kill();
        unsetenv("JACK_DEFAULT_SERVER");
        // Clients of a server that went away leave their semaphores; they carry this server's name alone.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
            if (entry.path().filename().string().find(m_name + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
    }
    [[nodiscard]] bool IsUp() const { return m_client != nullptr; }
    void Kill() {
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    /// Records the output ports that match `prefix`, a regular expression.
    bool Connect(const std::string& prefix) {
        for (int i = 0; i < 500; ++i) {  // up to five seconds on a loaded machine
            const char** ports =
                jack_get_ports(m_client, (prefix + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
            int n = 0;
            for (; ports && ports[n] && n < 2; ++n) jack_connect(m_client, ports[n], jack_port_name(m_ports[n]));
            jack_free(ports);
            if (n == 2) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    /// Waits at most `seconds` for the left channel to hold `count` samples that are not silent: a loaded machine
    /// or a sanitizer slows the mixing thread, and a fixed wait would then judge a short recording.
    bool WaitForSound(std::size_t count, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                const std::lock_guard lock(m_mutex);
                const auto& left = m_recorded[0];
                if (std::size_t(std::count_if(left.begin(), left.end(), [](float s) { return s != 0.0f; })) >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::vector<float> Take(int channel) {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_recorded[channel], {});
    }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& server = *static_cast<JackServer*>(self);
        const std::lock_guard lock(server.m_mutex);
        for (int c = 0; c < 2; ++c) {
            CopyFromPort(static_cast<const float*>(jack_port_get_buffer(server.m_ports[c], frames)), frames,
                         server.m_recorded[c]);
        }
        return 0;
    }

    static inline int s_count = 0;  // each server of the run has a name of its own
    std::string m_name;
    pid_t m_pid = 0;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_ports[2] = {};
    std::mutex m_mutex;
    std::vector<float> m_recorded[2];
};

/// Checks a recording: its non-silent samples continue the ramp one by one (nothing repeated or skipped at a
/// block border), the right channel mirrors the left, and once silence follows the sound it stays.
void ExpectRamp(const std::vector<float>& left, const std::vector<float>& right, float scale, std::size_t atLeast) {
    std::size_t sounding = 0, breaks = 0, first = left.size(), last = 0;
    int previous = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const int value = int(std::lround(left[i] * scale));
        if (value == 0) continue;
        first = std::min(first, i);
        last = i;
        ++sounding;
        if (int(std::lround(-right[i] * scale)) != value) ++breaks;
        if (previous && value != previous % kPeriod + 1 && breaks++ < 5)
            ADD_FAILURE() << "sample " << i << " is " << value << " after " << previous;
        previous = value;
    }
    EXPECT_GE(sounding, atLeast);
    EXPECT_EQ(breaks, 0u);
    EXPECT_EQ(last - first + 1, sounding) << "silence inside the sound";
}

/// Runs `scenario` in a process of its own, which the thread sanitizer, when present, tells about JACK's
/// hand-overs through shared memory.
template <class F>
void RunApart(F scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* set = std::getenv("TSAN_OPTIONS");
    const std::string saved = set ? set : "";
    const std::string options = (saved.empty() ? "" : saved + ":") + "suppressions=" + std::string(TINTARA_SOURCE_DIR) +
                                "/tests/sound/Jack.tsan-suppressions";
    setenv("TSAN_OPTIONS", options.c_str(), 1);
    EXPECT_EXIT(
        {
            scenario();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    if (set)
        setenv("TSAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("TSAN_OPTIONS");
}

void Wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

void JackScenario() {
    JackServer server;
    if (!server.IsUp()) {
        std::fprintf(stderr, "jackd cannot start here\n");
        std::exit(2);
    }
    SKvSoundConfig config;
    config.kind = ESoundDriverKind::Jack;
    config.mixingRate = 48000;
    CRampSource source;
    {
        CKvSoundSubsystem sound(config);
        CKvString error;
        ASSERT_TRUE(sound.AttachSource(&source, &error)) << error.GetText();
        ASSERT_TRUE(server.Connect("Tintara"));
        Wait(0.2);
        // Attached but not started: silence, and the source is not asked.
        EXPECT_EQ(source.blocks.load(), 0);
        for (int c = 0; c < 2; ++c)
            for (float s : server.Take(c)) ASSERT_EQ(s, 0.0f);
        sound.SetPosition(0.5);
        sound.Start();
        EXPECT_TRUE(server.WaitForSound(24000, 10.0));
        sound.StopAfter(0);
        const int blocks = source.blocks;
        Wait(0.2);
        EXPECT_EQ(source.blocks.load(), blocks) << "rendered after the stop";
        const auto left = server.Take(0), right = server.Take(1);
        ExpectRamp(left, right, 32768.0f, 20000);
        EXPECT_EQ(left.back(), 0.0f);
        // The first sound is the sample at the position set: 0.5 s at 48 kHz.
        for (float s : left)
            if (s != 0) {
                EXPECT_EQ(std::lround(s * 32768.0f), 24000 % kPeriod + 1);
                break;
            }
        // The server goes away: the caller keeps going.
        server.Kill();
        sound.Start();
        sound.SetPosition(1.0);
        (void)sound.GetPosition();
        sound.StopAfter(0);
    }
}

void AlsaScenario() {
    TempFolder folder;
    JackServer server;
    if (!server.IsUp()) {
        std::fprintf(stderr, "jackd cannot start here\n");
        std::exit(2);
    }
    // ALSA's default device becomes the JACK plug-in's.
    const std::string asoundrc = folder.File("asoundrc");
    std::ofstream(asoundrc) << "pcm.!default { type plug slave.pcm \"jack\" }\n";
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + asoundrc).c_str(), 1);
    // ALSA's configuration also names the user's file; the one above comes last and wins.
    SKvSoundConfig config;
    config.kind = ESoundDriverKind::Alsa;
    config.mixingRate = 48000;
    config.bitsPerSample = 16;
    CRampSource source;
    {
        CKvSoundSubsystem sound(config);
        CKvString error;
        ASSERT_TRUE(sound.AttachSource(&source, &error)) << error.GetText();
        sound.Start();
        // The plug-in names its client after the program and its process.
        ASSERT_TRUE(server.Connect("^.*\\.P\\." + std::to_string(getpid()) + "\\."));
        server.Take(0);
        server.Take(1);
        EXPECT_TRUE(server.WaitForSound(24000, 10.0));
        const auto playing = server.Take(0), playingRight = server.Take(1);
        sound.StopAfter(0);
        const int blocks = source.blocks;
        Wait(0.3);
        EXPECT_EQ(source.blocks.load(), blocks) << "rendered after the stop";
        ExpectRamp(playing, playingRight, 32768.0f, 20000);
        const auto after = server.Take(0);
        ASSERT_GT(after.size(), 4800u);
        for (std::size_t i = after.size() - 4800; i < after.size(); ++i) ASSERT_EQ(after[i], 0.0f) << i;
        server.Kill();
        sound.Start();
        Wait(0.1);
        (void)sound.GetPosition();
        sound.StopAfter(0);
        EXPECT_TRUE(sound.AttachSource(nullptr));
    }
}

/// A JACK client that plays libltc's time code from 02:00:00:00 at 25 fps on its port "ltcsource:out_1".
class LtcSource {
public:
    LtcSource() {
        jack_status_t status{};
        m_client = jack_client_open("ltcsource", JackNoStartServer, &status);
        if (!m_client) return;
        m_encoder = ltc_encoder_create(jack_get_sample_rate(m_client), 25, LTC_TV_625_50, 0);
        SMPTETimecode start{};
        start.hours = 2;
        ltc_encoder_set_timecode(m_encoder, &start);
        m_port = jack_port_register(m_client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &LtcSource::Process, this);
        jack_activate(m_client);
    }
    ~LtcSource() {
        if (m_client) jack_client_close(m_client);
        if (m_encoder) ltc_encoder_free(m_encoder);
    }
    [[nodiscard]] bool IsUp() const { return m_client != nullptr; }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto& source = *static_cast<LtcSource*>(self);
        auto* out = static_cast<float*>(jack_port_get_buffer(source.m_port, frames));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (source.m_next == source.m_samples.size()) {
                ltc_encoder_encode_frame(source.m_encoder);
                source.m_samples.resize(4096);
                source.m_samples.resize(
                    std::size_t(ltc_encoder_copy_buffer(source.m_encoder, source.m_samples.data())));
                ltc_encoder_inc_timecode(source.m_encoder);
                source.m_next = 0;
            }
            out[i] = (float(source.m_samples[source.m_next++]) - 128.0f) / 128.0f;
        }
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    LTCEncoder* m_encoder = nullptr;
    std::vector<ltcsnd_sample_t> m_samples;
    std::size_t m_next = 0;
};

void CaptureScenario() {
    TempFolder folder;
    JackServer server;
    if (!server.IsUp()) {
        std::fprintf(stderr, "jackd cannot start here\n");
        std::exit(2);
    }
    LtcSource source;
    ASSERT_TRUE(source.IsUp());
    // An ALSA capture device that takes the time code source's port.
    const std::string asoundrc = folder.File("asoundrc");
    std::ofstream(asoundrc) << "pcm.ltcjack { type jack capture_ports { 0 \"ltcsource:out_1\" } }\n"
                               "pcm.ltcin { type plug slave.pcm \"ltcjack\" }\n";
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + asoundrc).c_str(), 1);
    CKvSoundRecorder recorder;
    ASSERT_TRUE(recorder.Open(48000, false, "ltcin"));
    CKvLtcReader reader;
    KvListenLtc(recorder, reader);
    recorder.Start();
    Wait(1.5);
    const std::uint64_t now = recorder.GetSamplePosition();
    const CKvTimeCode predicted = reader.TimeCodeAt(now);
    recorder.Stop();
    const std::vector<CKvTimeCode> decoded = reader.TakeDecoded();
    ASSERT_GE(decoded.size(), 20u);
    EXPECT_EQ(decoded.front().GetHours(), 2u);
    for (std::size_t i = 1; i < decoded.size(); ++i) {
        ASSERT_EQ(decoded[i].ToFrames(), decoded[i - 1].ToFrames() + 1) << i;
    }
    EXPECT_EQ(decoded.back().GetFps(), 25.0);
    // The capture's position lies within a couple of frames of the last one read.
    EXPECT_LE(std::llabs(predicted.ToFrames() - decoded.back().ToFrames()), 3);
}

// Each scenario runs in a process of its own: JACK's client library keeps state of a server that went away.
TEST(SoundOutput, JackPlaysTheSourceWithoutRepeatsAndStopsToSilence) {
    RunApart(&JackScenario);
}

TEST(SoundOutput, AlsaCaptureFeedsTheTimeCodeReader) {
    RunApart(&CaptureScenario);
}

TEST(SoundOutput, AlsaThroughJackPlaysTheSourceWithoutRepeatsAndStopsToSilence) {
    RunApart(&AlsaScenario);
}

TEST(SoundOutput, WithoutADeviceTheClockRuns) {
    SKvSoundConfig config;  // kind 0
    CRampSource source;
    CKvSoundSubsystem sound(config);
    ASSERT_TRUE(sound.AttachSource(&source));
    sound.SetPosition(2.0);
    sound.SetSpeed(2.0);
    sound.Start();
    Wait(0.1);
    sound.StopAfter(0);
    const double at = sound.GetPosition();
    EXPECT_GT(at, 2.1);
    Wait(0.05);
    EXPECT_EQ(sound.GetPosition(), at);
    EXPECT_EQ(source.blocks.load(), 0);
}
