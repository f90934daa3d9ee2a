#include <jack/jack.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "TintaraFixture.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// The sound that the real Tintara plays, heard on a paced JACK server of the test's own (the dummy driver needs no
// sound card), beside the picture that the X server shows.

namespace {

using Clock = std::chrono::steady_clock;

/// A JACK server without a sound card, named for this test, and a client that records what Tintara sends it with
/// the time each block was taken.
class JackListener {
public:
    JackListener() : m_name("tintara-system-" + std::to_string(::getpid())) {
        const std::string server = m_name;
        const char* argv[] = {"jackd", "-n",    server.c_str(), "--no-realtime", "-d",   "dummy",
                              "-r",    "48000", "-p",           "256",           nullptr};
        m_pid = SpawnTiedToTest("jackd", const_cast<char**>(argv), nullptr, nullptr, false);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        jack_set_error_function([](const char*) {});  // the tries before the server is up are expected to fail
        jack_set_info_function([](const char*) {});
        for (int i = 0; i < 200 && m_pid > 0 && m_client == nullptr; ++i) {
            jack_status_t status{};
            m_client = jack_client_open("listener", jack_options_t(JackNoStartServer | JackServerName), &status,
                                        m_name.c_str());
            if (m_client == nullptr) std::this_thread::sleep_for(25ms);
        }
        if (m_client == nullptr) return;
        m_port = jack_port_register(m_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &JackListener::Process, this);
        jack_activate(m_client);
    }
    ~JackListener() {
        if (m_client != nullptr) jack_client_close(m_client);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        // A client of a server that went away leaves its semaphores behind, under this server's name.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
            if (entry.path().filename().string().find(m_name + "_") != std::string::npos)
                std::filesystem::remove(entry.path(), ignored);
    }
    [[nodiscard]] bool IsUp() const { return m_client != nullptr; }
    [[nodiscard]] const std::string& Name() const { return m_name; }

    /// Connects the first output port of the named client to the recorder; false when it does not appear.
    bool Listen(const std::string& client) {
        return WaitFor(
            [&] {
                const char** ports =
                    jack_get_ports(m_client, (client + ":.*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
                const bool found = ports != nullptr && ports[0] != nullptr &&
                                   jack_connect(m_client, ports[0], jack_port_name(m_port)) == 0;
                jack_free(ports);
                return found;
            },
            30s);
    }

    /// The time of the first sample after `from` whose magnitude exceeds `level`; empty when none has come yet.
    std::optional<Clock::time_point> FirstAbove(Clock::time_point from, float level) {
        const std::lock_guard lock(m_mutex);
        for (const Block& block : m_blocks) {
            for (std::size_t i = 0; i < block.samples.size(); ++i) {
                const Clock::time_point at = block.taken + std::chrono::microseconds(std::int64_t(i) * 1000000 / 48000);
                if (at >= from && std::fabs(block.samples[i]) > level) return at;
            }
        }
        return std::nullopt;
    }
    /// Whether any sample since `from` was not silent.
    bool HeardSince(Clock::time_point from) { return FirstAbove(from, 0.01f).has_value(); }

private:
    struct Block {
        Clock::time_point taken;
        std::vector<float> samples;
    };

    static int Process(jack_nframes_t frames, void* self) {
        auto& listener = *static_cast<JackListener*>(self);
        const auto* data = static_cast<const float*>(jack_port_get_buffer(listener.m_port, frames));
        Block block{Clock::now(), std::vector<float>(data, data + frames)};
        const std::lock_guard lock(listener.m_mutex);
        listener.m_blocks.push_back(std::move(block));
        return 0;
    }

    std::string m_name;
    pid_t m_pid = -1;
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::mutex m_mutex;
    std::vector<Block> m_blocks;
};

/// Watches one pixel of the root window and keeps the times at which it turned white.
class FlashWatcher {
public:
    FlashWatcher(const std::string& display, int x, int y) : m_x(x), m_y(y) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_thread = std::thread([this] { Watch(); });
    }
    ~FlashWatcher() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        xcb_disconnect(m_connection);
    }
    /// The first time after `from` that the pixel was white; empty when it has not been since.
    std::optional<Clock::time_point> FirstFlash(Clock::time_point from) {
        const std::lock_guard lock(m_mutex);
        for (const Clock::time_point at : m_flashes)
            if (at >= from) return at;
        return std::nullopt;
    }

private:
    void Watch() {
        bool wasWhite = false;
        while (!m_stop) {
            xcb_get_image_reply_t* reply =
                xcb_get_image_reply(m_connection,
                                    xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(m_x),
                                                  std::int16_t(m_y), 1, 1, ~0u),
                                    nullptr);
            const Clock::time_point now = Clock::now();
            if (reply == nullptr) break;
            const std::uint8_t* pixel = xcb_get_image_data(reply);
            const bool white =
                xcb_get_image_data_length(reply) >= 3 && pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240;
            std::free(reply);
            if (white && !wasWhite) {
                const std::lock_guard lock(m_mutex);
                m_flashes.push_back(now);
            }
            wasWhite = white;
            std::this_thread::sleep_for(1ms);
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    const int m_x, m_y;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_flashes;
    std::thread m_thread;
};

}  // namespace

using TintaraSound = TintaraFixture;

TEST_F(TintaraSound, PlaysTheClickOfItsSoundWithinFiftyMillisecondsOfTheFlashAfterASeek) {
    if (std::system("jackd --version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "jackd or ImageMagick is not installed";
    JackListener jack;
    ASSERT_TRUE(jack.IsUp()) << "the dummy JACK server did not start";
    // Three seconds of footage; a white square flashes in frames 0, 24 and 48, each with a 10 ms click.
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 72));
    // A small window: on a loaded machine the software rasteriser draws a full-screen picture late enough to
    // show the frame after its sound, and the picture's lateness is not the player's to mend.
    WriteSettings(
        "  <Application>\n    <MainWindow>\n      <WindowState>\"1\"</WindowState>\n"
        "      <Position>\"0,0,960,600\"</Position>\n    </MainWindow>\n  </Application>\n");
    ++runs;
    std::filesystem::remove(folder.UserFolder() + "log/Tintara.log");
    std::vector<std::string> environment = Environment();
    environment.push_back("JACK_DEFAULT_SERVER=" + jack.Name());
    environment.push_back("JACK_NO_START_SERVER=1");
    Child tintara(TINTARA_PROGRAM, {shots + "/sample.1001.dpx", "-s", shots + "/sample.wav"}, environment,
                  OutputPath());
    ASSERT_TRUE(WaitUntilRunning(tintara)) << Output() << Log();
    ASSERT_TRUE(jack.Listen("Tintara")) << Log();

    // Frame 0 shows the square: find where it is on the screen.
    const std::string screenFile = folder.File("screen.png");
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root '" + screenFile + "'";
    int flashX = -1, flashY = -1;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (std::system(grab.c_str()) != 0) return false;
            const Picture screen = ReadPpm("convert '" + screenFile + "' -depth 8 ppm:-");
            for (int y = 0; y < screen.height / 3 && flashX < 0; y += 2)
                for (int x = 0; x < screen.width / 4 && flashX < 0; x += 2) {
                    const unsigned char* p = screen.At(x, y);
                    const unsigned char* q = screen.At(x + 12, y + 12);
                    if (p[0] == 255 && p[1] == 255 && p[2] == 255 && q[0] == 255 && q[1] == 255 && q[2] == 255)
                        flashX = x + 6, flashY = y + 6;
                }
            return flashX >= 0;
        },
        30s))
        << "the flash of the first frame is not on the screen";
    FlashWatcher watcher(display.Name(), flashX, flashY);

    // A seek before playing and one while playing; each next flash comes four frames later. A sound put at the
    // wrong place after a seek is off by as much every time; a loaded machine draws a picture late now and then,
    // so each kind of seek has three tries and the closest counts.
    const struct {
        const char* command;
        const char* then;
    } seeks[] = {{"Playback.GotoFrame 20", "Playback.Forward"}, {"Playback.GotoFrame 44", nullptr}};
    std::vector<long long> apart[2];
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_EQ(Launcher({"-command", "Playback.Pause"}), 0) << ReadAll(folder.File("launcher.txt"));
        for (std::size_t kind = 0; kind < 2; ++kind) {
            const auto& [command, then] = seeks[kind];
            ASSERT_EQ(LauncherCommand(command), 0) << ReadAll(folder.File("launcher.txt"));
            if (then != nullptr) {
                std::this_thread::sleep_for(500ms);  // the sought frame is loaded and shown before playing starts
                ASSERT_EQ(Launcher({"-command", then}), 0) << ReadAll(folder.File("launcher.txt"));
            }
            const Clock::time_point sent = Clock::now();
            std::optional<Clock::time_point> flash, click;
            ASSERT_TRUE(WaitFor(
                [&] {
                    flash = watcher.FirstFlash(sent);
                    click = jack.FirstAbove(sent, 0.3f);
                    return flash && click;
                },
                20s))
                << command << ": " << (flash ? "" : "no flash ") << (click ? "" : "no click ") << Log();
            apart[kind].push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*click - *flash).count());
        }
    }
    // A program built with a sanitizer draws too slowly for the picture to keep time; it must still play both.
    if (kSanitized) {
        QuitThroughLauncher(tintara);
        return;
    }
    for (std::size_t kind = 0; kind < 2; ++kind) {
        long long closest = apart[kind][0];
        for (const long long value : apart[kind])
            if (std::abs(value) < std::abs(closest)) closest = value;
        EXPECT_LE(std::abs(closest), 50) << seeks[kind].command << ": the click came "
                                         << testing::PrintToString(apart[kind]) << " ms after the flash";
    }
    EXPECT_TRUE(jack.HeardSince(Clock::now() - 1s)) << "the chord under the clicks went silent";
    QuitThroughLauncher(tintara);
}
