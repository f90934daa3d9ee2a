// The real program grading the sample footage (1080p 10-bit DPX) on llvmpipe under Xvfb, at full resolution:
//   - a drag of the Primary's Offset wheel, one pointer step at a time, each step sent through the X server's test
//     extension: the time from the step to the first change of a sky pixel of the picture on the screen, against
//     two frames of a 60 Hz display;
//   - paused and untouched with the grading panel shown: the share of one core that the program uses;
//   - playing a second of the footage in a loop at 24 fps while the wheel is dragged at 60 pointer steps a second:
//     the frames shown against those due.
//   bench_grading_drag [drag] [paused] [playing]     all, or those named
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BenchProgram.h"
#include "BenchRatio.h"
#include "system/GradingScreen.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tintara_test::Child;
using tintara_test::Picture;
using tintara_test::ReadAll;
using tintara_test::WaitFor;

constexpr double kTwoFramesMs = 2 * 1000.0 / 60;
constexpr int kSteps = 60;
constexpr int kStepPixels = 10;

// Full resolution and depth while paused: the picture is graded at 1080p, not on a proxy. A tenth of the disc's
// radius for each pixel, so that every step of the drag changes the picture by a few codes.
constexpr const char* kSettings = R"(  <DynamicQuality>
    <WhenPaused>
      <Resolution>"0"</Resolution>
      <ColorDepth>"max16f"</ColorDepth>
    </WhenPaused>
  </DynamicQuality>
  <UserInteraction>
    <VTrackball>
      <SpeedRatio>"0.1"</SpeedRatio>
    </VTrackball>
  </UserInteraction>
)";

// The fixture of the system tests as a plain object: a display, a user folder and a port of its own.
struct GradingRun : tintara_test::TintaraFixture {
    GradingRun() {
        port = tintara_test::FreePort();
        WriteSettings(kSettings);
    }
    void TestBody() override {}
};

// The pointer and the screen of a display, through one connection: the pointer moves through the test extension
// (as a device would move it), the screen is read pixel by pixel or whole.
class Screen {
public:
    explicit Screen(const std::string& display) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(m_connection, &m_testExtension);
        m_canFake = test != nullptr && test->present != 0;
    }
    ~Screen() { xcb_disconnect(m_connection); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    [[nodiscard]] bool Usable() const { return m_root != 0 && m_canFake; }

    /// Sends one input event (6 motion, 4 button press, 5 button release) and flushes it to the server.
    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint8_t type, detail;
            std::uint16_t pad0;
            std::uint32_t time, root, pad1, pad2;
            std::int16_t rootX, rootY;
            std::uint8_t pad3[7];
            std::uint8_t device;
        } request{};
        static_assert(sizeof request == 36);
        request.type = type;
        request.detail = detail;
        request.root = m_root;
        request.rootX = std::int16_t(x);
        request.rootY = std::int16_t(y);
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_protocol_request_t protocol{1, &m_testExtension, 2 /* FakeInput */, 1};
        (void)xcb_send_request(m_connection, 0, parts + 2, &protocol);
        xcb_flush(m_connection);
    }
    void MoveTo(int x, int y) { Fake(6, 0, x, y); }
    void Click(int x, int y) {
        MoveTo(x, y);
        Fake(4, 1);
        Fake(5, 1);
    }

    /// The pixel at (x, y) as 0xRRGGBB; empty when the server did not answer.
    std::optional<std::uint32_t> Pixel(int x, int y) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        if (reply == nullptr) return std::nullopt;
        std::uint32_t value = 0;
        if (xcb_get_image_data_length(reply) >= 4) std::memcpy(&value, xcb_get_image_data(reply), 4);
        std::free(reply);
        return value & 0xFFFFFFu;
    }

    /// The whole screen as 8-bit RGB, read in bands that fit the server's request size.
    Picture Grab() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        Picture picture;
        picture.width = screen->width_in_pixels;
        picture.height = screen->height_in_pixels;
        picture.rgb.resize(std::size_t(picture.width) * picture.height * 3);
        for (int top = 0; top < picture.height; top += 64) {
            const int rows = std::min(64, picture.height - top);
            xcb_get_image_reply_t* reply =
                xcb_get_image_reply(m_connection,
                                    xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, std::int16_t(top),
                                                  std::uint16_t(picture.width), std::uint16_t(rows), ~0u),
                                    nullptr);
            if (reply == nullptr) return {};
            const std::uint8_t* data = xcb_get_image_data(reply);
            if (xcb_get_image_data_length(reply) < picture.width * rows * 4) {
                std::free(reply);
                return {};
            }
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const std::uint8_t* bgrx = data + (std::size_t(y) * picture.width + x) * 4;
                    unsigned char* rgb = &picture.rgb[((std::size_t(top) + y) * picture.width + x) * 3];
                    rgb[0] = bgrx[2];
                    rgb[1] = bgrx[1];
                    rgb[2] = bgrx[0];
                }
            std::free(reply);
        }
        return picture;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_canFake = false;
    xcb_extension_t m_testExtension{"XTEST", 0};
};

// The first track's row below the top of the timeline window: its toolbar, ruler and the view's header.
constexpr int kTrackRowOffset = 63 + 24 + 9;

// Opens the footage, selects its clip and adds a Primary: the grading panel shows under the timeline window with
// the Primary's wheels. The centre of the Offset wheel and a sky pixel of the picture on the screen; empty on failure.
struct Opened {
    std::pair<int, int> wheel, sky;
};
std::optional<Opened> OpenWithPrimary(GradingRun& run, Screen& screen, const std::string& sequence,
                                      std::unique_ptr<Child>& tintara) {
    // Another build of the program beside this one, for a figure and its peer from the same run.
    const char* other = std::getenv("TINTARA_BENCH_PROGRAM");
    tintara = run.Start({sequence}, other != nullptr && *other != 0 ? other : TINTARA_PROGRAM);
    if (!run.WaitUntilRunning(*tintara)) return std::nullopt;
    // Once the composition can be saved the footage is in the timeline window.
    if (!WaitFor([&] { return run.SavedComposition().find("</KorvexComposition>") != std::string::npos; }, 60s))
        return std::nullopt;
    std::this_thread::sleep_for(1s);  // the first frame drawn
    const Picture first = screen.Grab();
    if (first.Empty()) return std::nullopt;
    const int shownBottom = tintara_test::PictureAreaBottom(first);
    screen.Click(600, shownBottom + kTrackRowOffset);
    std::this_thread::sleep_for(500ms);
    if (run.LauncherCommand("Grading_Interface.AddPrimary") != 0) return std::nullopt;
    Opened opened;
    const bool found = WaitFor(
        [&] {
            const Picture shown = screen.Grab();
            if (shown.Empty() || tintara_test::PictureAreaBottom(shown) >= shownBottom - 200) return false;
            opened.wheel = tintara_test::FirstWheel(shown, shown.height - 240);
            const double fit = tintara_test::Fit(shown);
            const int top = tintara_test::PictureTop(shown);
            const int left = tintara_test::PictureLeft(shown, top, fit);
            opened.sky = {left + int(1700 * fit), top + int(300 * fit)};
            return opened.wheel.first > 0;
        },
        30s);
    if (!found) return std::nullopt;
    std::this_thread::sleep_for(2s);  // the read-ahead done and the panel drawn
    return opened;
}

bool DragLatency(const std::string& sequence) {
    GradingRun run;
    Screen screen(run.display.Name());
    if (!screen.Usable()) {
        std::fprintf(stderr, "drag: the display has no test extension\n");
        return false;
    }
    std::unique_ptr<Child> tintara;
    const auto opened = OpenWithPrimary(run, screen, sequence, tintara);
    if (!opened) {
        std::fprintf(stderr, "drag: no Primary's wheel showed\n%s\n", run.Log().c_str());
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    const auto [x, y] = opened->wheel;
    screen.MoveTo(x, y);
    std::this_thread::sleep_for(200ms);
    screen.Fake(4, 1);
    std::this_thread::sleep_for(300ms);
    // Steps to the right and back, so that the offset stays within the disc; each after a pause, so that the
    // program is idle when it comes.
    std::vector<double> latencies;
    int missed = 0;
    for (int step = 0; step < kSteps; ++step) {
        std::this_thread::sleep_for(150ms);
        const std::optional<std::uint32_t> before = screen.Pixel(opened->sky.first, opened->sky.second);
        if (!before) break;
        screen.MoveTo(x + (step % 2 == 0 ? kStepPixels : -kStepPixels), y);
        const Clock::time_point sent = Clock::now();
        const Clock::time_point deadline = sent + 2s;
        std::optional<Clock::time_point> changed;
        while (Clock::now() < deadline) {
            const std::optional<std::uint32_t> now = screen.Pixel(opened->sky.first, opened->sky.second);
            if (now && *now != *before) {
                changed = Clock::now();
                break;
            }
            std::this_thread::sleep_for(200us);
        }
        if (changed)
            latencies.push_back(std::chrono::duration<double, std::milli>(*changed - sent).count());
        else
            ++missed;
    }
    screen.Fake(5, 1);
    run.QuitThroughLauncher(*tintara);
    if (latencies.size() < kSteps / 2) {
        std::fprintf(stderr, "drag: the picture changed after %zu of %d steps\n", latencies.size(), kSteps);
        return false;
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double high = latencies[latencies.size() * 9 / 10];
    std::printf(
        "drag: %zu steps seen, %d not; fastest %.1f ms, median %.1f ms, 90th percentile %.1f ms, slowest %.1f ms\n",
        latencies.size(), missed, latencies.front(), median, high, latencies.back());
    KvPrintTableRow("Wheel drag step to the changed picture on screen, 1080p, 90th percentile",
                    KvFigureText("Tintara", high, "ms"), KvFigureText("two 60 Hz frames", kTwoFramesMs, "ms"),
                    high / kTwoFramesMs, "at most 1");
    return missed == 0;
}

bool PlayingWhileDragging(const std::string& sequence) {
    GradingRun run;
    Screen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    const auto opened = screen.Usable() ? OpenWithPrimary(run, screen, sequence, tintara) : std::nullopt;
    if (!opened) {
        std::fprintf(stderr, "playing: no Primary's wheel showed\n");
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    // Once round the loop first, so that the frames come from the cache.
    const auto play = [&](auto during) {
        const std::size_t before = PlayedRuns(run.Log()).size();
        if (run.LauncherCommand("Playback.Forward") != 0) return PlayedRun{};
        during();
        if (run.LauncherCommand("Playback.Pause") != 0) return PlayedRun{};
        std::vector<PlayedRun> runs;
        (void)WaitFor([&] { return (runs = PlayedRuns(run.Log())).size() > before; }, 10s);
        return runs.size() > before ? runs.back() : PlayedRun{};
    };
    (void)play([] { std::this_thread::sleep_for(3s); });
    const auto [x, y] = opened->wheel;
    screen.MoveTo(x, y);
    screen.Fake(4, 1);
    const PlayedRun dragged = play([&, x = x, y = y] {
        // Twenty steps of a pixel right and twenty back, each a 60 Hz frame after the last, for 10 s.
        const Clock::time_point start = Clock::now();
        for (int step = 0; Clock::now() - start < 10s; ++step) {
            const int phase = step % 40;
            screen.MoveTo(x + (phase < 20 ? phase : 40 - phase), y);
            std::this_thread::sleep_until(start + step * 16667us);
        }
    });
    screen.Fake(5, 1);
    run.QuitThroughLauncher(*tintara);
    if (dragged.seconds == 0) {
        std::fprintf(stderr, "playing: the program logged no run of playing\n%s", run.Log().c_str());
        return false;
    }
    const double due = std::floor(dragged.seconds * dragged.fps);
    std::printf("playing while dragging: %.2f s at %.2f fps, %lld shown, %lld skipped\n", dragged.seconds, dragged.fps,
                dragged.shown, dragged.skipped);
    KvPrintTableRow("Playing 1080p at 24 fps while a wheel is dragged: frames shown",
                    KvFigureText("shown", double(dragged.shown), "frames"), KvFigureText("due", due, "frames"),
                    due > 0 ? dragged.shown / due : 0, "at least 0.99");
    return true;
}

bool PausedWithPanel(const std::string& sequence) {
    GradingRun run;
    Screen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    if (!screen.Usable() || !OpenWithPrimary(run, screen, sequence, tintara)) {
        std::fprintf(stderr, "paused: no Primary's wheel showed\n");
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    screen.MoveTo(900, 300);  // over the picture, away from the panel
    std::this_thread::sleep_for(3s);
    const double share = KvProcessCoreShare(tintara->Pid(), 10s);
    run.QuitThroughLauncher(*tintara);
    if (share < 0) return false;
    KvPrintTableRow("Paused with the grading panel shown: share of one core", KvFigureText("Tintara", 100 * share, "%"),
                    KvFigureText("one core", 100, "%"), share, "below 0.03");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> wanted(argv + 1, argv + argc);
    const auto runs = [&](const char* name) { return wanted.empty() || wanted.count(name) != 0; };
    const CKvSampleFootage footage(TINTARA_MAKE_SAMPLE, "grading", 4);
    if (footage.Empty()) return 1;
    const std::string sequence = footage.Sequence();
    bool good = true;
    if (runs("drag")) good &= DragLatency(sequence);
    if (runs("paused")) good &= PausedWithPanel(sequence);
    if (runs("playing")) {
        const CKvSampleFootage loop(TINTARA_MAKE_SAMPLE, "grading-play", 24);
        good &= !loop.Empty() && PlayingWhileDragging(loop.Sequence());
    }
    return good ? 0 : 1;
}
