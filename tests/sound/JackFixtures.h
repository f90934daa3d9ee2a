#pragma once

// A paced JACK server without a sound card for the sound tests, a client that plays libltc's time code into it,
// and a way to run a scenario in a process of its own.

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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TempFolder.h"

extern char** environ;

/// Appends a port's buffer, which JACK hands over through its own semaphores, to a recording.
[[gnu::noinline]] inline void CopyFromPort(const float* port, std::uint32_t frames, std::vector<float>& recording) {
    recording.insert(recording.end(), port, port + frames);
}

/// Opens a client of the current server by exactly that name, asking again for up to five seconds: a server that
/// is still starting answers none, and a loaded one under the sanitizers now and then refuses one although it
/// serves others.
inline jack_client_t* OpenClient(const char* name) {
    for (int i = 0; i < 200; ++i) {
        jack_status_t status{};
        const auto options = jack_options_t(JackNoStartServer | JackUseExactName);
        if (jack_client_t* client = jack_client_open(name, options, &status)) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return nullptr;
}

/// A paced JACK server without a sound card, of a name of its own, and a client that records what reaches it.
class JackServer {
public:
    explicit JackServer(int playbackPorts = 2, int rate = 48000)
        : m_name("tintara-test-" + std::to_string(getpid()) + "-" + std::to_string(++s_count)) {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        std::vector<std::string> args{"jackd", "-n",    m_name, "--no-realtime",
                                      "-d",    "dummy", "-r",   std::to_string(rate),
                                      "-p",    "1024",  "-P",   std::to_string(playbackPorts)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "jackd", &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (m_pid) m_client = OpenClient("recorder");
        if (!m_client) return;
        for (int c = 0; c < 2; ++c)
            m_ports[c] = jack_port_register(m_client, c ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &JackServer::Process, this);
        jack_set_xrun_callback(m_client, &JackServer::XRun, this);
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
            // A port counts once it is connected: a request that the loaded server refused is made again.
            int connected = 0;
            for (; ports && ports[n] && n < 2; ++n) {
                const int result = jack_connect(m_client, ports[n], jack_port_name(m_ports[n]));
                if (result == 0 || result == EEXIST) ++connected;
            }
            jack_free(ports);
            if (connected == 2) return true;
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
    /// How many periods the server found a client late for: each may cost the recording a period of sound.
    [[nodiscard]] int XRuns() const { return m_xruns.load(); }
    /// Both channels' recordings at once, so that they stay side by side sample for sample: a period recorded
    /// between two takes of one channel each would shift one against the other.
    std::pair<std::vector<float>, std::vector<float>> TakeBoth() {
        const std::lock_guard lock(m_mutex);
        return {std::exchange(m_recorded[0], {}), std::exchange(m_recorded[1], {})};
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

    static int XRun(void* self) {
        static_cast<JackServer*>(self)->m_xruns++;
        return 0;
    }

    static inline int s_count = 0;  // each server of the run has a name of its own
    std::string m_name;
    pid_t m_pid = 0;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_ports[2] = {};
    std::mutex m_mutex;
    std::vector<float> m_recorded[2];
    std::atomic<int> m_xruns{0};
};

/// A JACK client that plays libltc's time code from 02:00:00:00 at 25 fps on its port "ltcsource:out_1".
class LtcSource {
public:
    LtcSource() {
        m_client = OpenClient("ltcsource");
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
    // JACK's metadata store (Berkeley DB) keeps allocations past the client's close.
    const char* leakSet = std::getenv("LSAN_OPTIONS");
    const std::string leakSaved = leakSet ? leakSet : "";
    const std::string leakOptions = (leakSaved.empty() ? "" : leakSaved + ":") +
                                    "suppressions=" + std::string(TINTARA_SOURCE_DIR) +
                                    "/tests/sound/Jack.lsan-suppressions";
    setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
    EXPECT_EXIT(
        {
            scenario();
            // The parent sees only this process's standard error: say there what failed.
            const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result.total_part_count(); ++i)
                if (result.GetTestPartResult(i).failed())
                    std::fprintf(stderr, "%s:%d: %s\n", result.GetTestPartResult(i).file_name(),
                                 result.GetTestPartResult(i).line_number(), result.GetTestPartResult(i).message());
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    if (set)
        setenv("TSAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("TSAN_OPTIONS");
    if (leakSet)
        setenv("LSAN_OPTIONS", leakSaved.c_str(), 1);
    else
        unsetenv("LSAN_OPTIONS");
}

inline void Wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

/// A scenario without a JACK server ends its process with 2, which the test reports.
inline void RequireServer(const JackServer& server) {
    if (server.IsUp()) return;
    std::fprintf(stderr, "jackd cannot start here\n");
    std::exit(2);
}

/// Makes `text` ALSA's configuration file of last say, kept in `folder`.
inline void UseAlsaConfiguration(TempFolder& folder, const std::string& text) {
    const std::string asoundrc = folder.File("asoundrc");
    std::ofstream(asoundrc) << text;
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + asoundrc).c_str(), 1);
}
