// The real program grading the sample footage (1080p 10-bit DPX) on llvmpipe under Xvfb, at full resolution:
//   - a drag of the Primary's Offset wheel, one pointer step at a time, each step sent through the X server's test
//     extension: the time from the step to the first change of a sky pixel of the picture on the screen, against
//     two frames of a 60 Hz display;
//   - paused and untouched with the grading panel shown: the share of one core that the program uses;
//   - playing a second of the footage in a loop at 24 fps while the wheel is dragged at 60 pointer steps a second:
//     the frames shown against those due.
//   bench_grading_drag [drag] [paused] [playing]     all, or those named
#include <unistd.h>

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
#include "BenchScreen.h"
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

bool DragLatency(const std::string& sequence) {
    CKvBenchRun run(kSettings);
    CKvBenchScreen screen(run.display.Name());
    if (!screen.Usable()) {
        std::fprintf(stderr, "drag: the display has no test extension\n");
        return false;
    }
    std::unique_ptr<Child> tintara;
    const auto opened = OpenWithPrimary(run, screen, {sequence}, tintara);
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
    CKvBenchRun run(kSettings);
    CKvBenchScreen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    const auto opened = screen.Usable() ? OpenWithPrimary(run, screen, {sequence}, tintara) : std::nullopt;
    if (!opened) {
        std::fprintf(stderr, "playing: no Primary's wheel showed\n");
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    // Once round the loop first, so that the frames come from the cache.
    (void)Play(run, 3s);
    const auto [x, y] = opened->wheel;
    screen.MoveTo(x, y);
    screen.Fake(4, 1);
    // Twenty steps of a pixel right and twenty back, each a 60 Hz frame after the last, for 10 s.
    const PlayedRun dragged = PlayWhile(run, 10s, 16667us, [&, x = x, y = y](int step) {
        const int phase = step % 40;
        screen.MoveTo(x + (phase < 20 ? phase : 40 - phase), y);
    });
    screen.Fake(5, 1);
    run.QuitThroughLauncher(*tintara);
    if (dragged.seconds == 0) {
        std::fprintf(stderr, "playing: the program logged no run of playing\n%s", run.Log().c_str());
        return false;
    }
    const double due = dragged.Due();
    std::printf("playing while dragging: %.2f s at %.2f fps, %lld shown, %lld skipped\n", dragged.seconds, dragged.fps,
                dragged.shown, dragged.skipped);
    KvPrintTableRow("Playing 1080p at 24 fps while a wheel is dragged: frames shown",
                    KvFigureText("shown", double(dragged.shown), "frames"), KvFigureText("due", due, "frames"),
                    due > 0 ? dragged.shown / due : 0, "at least 0.99");
    return true;
}

bool PausedWithPanel(const std::string& sequence) {
    CKvBenchRun run(kSettings);
    CKvBenchScreen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    if (!screen.Usable() || !OpenWithPrimary(run, screen, {sequence}, tintara)) {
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
