// The real program playing the sample footage (1080p 10-bit DPX) on llvmpipe under Xvfb, with the timeline, the
// grading panel and the three scopes shown, each figure beside its peer from the same run:
//   - graded by a primary and a 33-point cube, at 24 fps: frames shown against frames due (the program logs each
//     run of playing when it stops), also while the timeline view is scrolled and zoomed; and at the highest
//     rate it accepts, against a bare loop of our own that uploads, shades (a primary and a 3-D texture lookup)
//     and swaps the same frames;
//   - from start to the first frame on screen (the timeline shown), against ffplay on the same sequence (the first
//     frame carries a white square, watched on the screen for both);
//   - paused and untouched: the share of one core that it uses;
//   - looping a sequence several times the cache's budget: its memory beyond the empty program's, against the
//     budget;
//   - 4K DCI at the dynamic quality's reduced sizes (DciPlayback.cpp);
//   - the scopes following the picture while it plays (`Histogram.UpdateMode` 0; by default they read it only
//     while stopped), at 24 fps: frames shown against frames due.
//   - the timeline window over 1,000 and 10,000 shots: its redraws, and playing while it is worked
//     (TimelinePlayback.cpp).
//   bench_program_playback [rate] [start] [paused] [memory] [dci] [scopes] [timeline]     all seven, or those named
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BareGLLoop.h"
#include "BenchProcess.h"
#include "BenchProgram.h"
#include "BenchRatio.h"
#include "ProgramPlayback.h"
#include "formats/DpxFormat.h"
#include "formats/StillImage.h"
#include "system/TintaraFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tintara_test::Child;
using tintara_test::ReadAll;
using tintara_test::WaitFor;

constexpr int kFrames = 96;            // 4 seconds at 24 fps: 800 MB of DPX
constexpr int kBareLoopPictures = 24;  // held decoded in memory by the bare loop

// Full resolution and depth while playing too: the figures are of 1080p 10-bit frames, not of a proxy.
constexpr const char* kFullQuality = R"(  <DynamicQuality>
    <WhenPlaying>
      <Resolution>"0"</Resolution>
      <ColorDepth>"max16f"</ColorDepth>
    </WhenPlaying>
    <WhenPaused>
      <Resolution>"0"</Resolution>
      <ColorDepth>"max16f"</ColorDepth>
    </WhenPaused>
  </DynamicQuality>
)";

// The scopes read every picture shown, playing or not.
constexpr const char* kScopesAlways = R"(  <Histogram>
    <UpdateMode>"0"</UpdateMode>
  </Histogram>
)";

// Watches the screen for the white square of the sample's first frame (picture pixels 48 to 111 on both axes):
// its middle white while the pixels beside it, right of it and below it, are not, so that nothing else white (a
// window, a splash) passes for it. `scale` and the offset place the picture on the screen.
class FirstFrameWatch {
public:
    FirstFrameWatch(const std::string& display, double scale, int left, int top) {
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const auto place = [&](double x, double y) {
            return std::pair<int, int>{left + int(x * scale + 0.5), top + int(y * scale + 0.5)};
        };
        m_inside = place(80, 80);
        m_beside = {place(150, 80), place(80, 150)};
    }
    ~FirstFrameWatch() { xcb_disconnect(m_connection); }
    // The time at which the square was first seen, polled every millisecond until `patience` has passed.
    std::optional<Clock::time_point> Wait(std::chrono::seconds patience) {
        const Clock::time_point deadline = Clock::now() + patience;
        while (m_root != 0 && Clock::now() < deadline) {
            const std::optional<bool> inside = IsWhite(m_inside);
            const Clock::time_point now = Clock::now();
            if (!inside) return std::nullopt;
            if (*inside && IsWhite(m_beside[0]) == false && IsWhite(m_beside[1]) == false) return now;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

private:
    std::optional<bool> IsWhite(std::pair<int, int> at) {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(at.first),
                                              std::int16_t(at.second), 1, 1, ~0u),
                                nullptr);
        if (reply == nullptr) return std::nullopt;
        const std::uint8_t* pixel = xcb_get_image_data(reply);
        const bool white = xcb_get_image_data_length(reply) >= 3 && pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240;
        std::free(reply);
        return white;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::pair<int, int> m_inside;
    std::array<std::pair<int, int>, 2> m_beside;
};

std::vector<SBareFrame> ReadPictures(const std::string& folder, int count) {
    std::vector<SBareFrame> pictures;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/sample." + std::to_string(1001 + i) + ".dpx";
        const std::string bytes = ReadAll(path);
        const auto image = CKvDpxFormat().Read(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), CKvString(path.c_str()));
        if (!image || image->Channels() != 3 || image->BitDepth() != 10) return {};
        SBareFrame& picture = pictures.emplace_back();
        picture.width = image->Width();
        picture.height = image->Height();
        picture.rgb.resize(image->RowSamples() * image->Height());
        for (std::uint32_t y = 0; y < image->Height(); ++y)
            std::copy_n(image->Row(y), image->RowSamples(), picture.rgb.data() + y * image->RowSamples());
    }
    return pictures;
}

// The resident set in MiB, from /proc/PID/status.
double ResidentMiB(pid_t pid) {
    std::istringstream status(ReadAll("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

int CacheBudgetMiB(const std::string& log) {
    const std::size_t at = log.find("  Cache:");
    int megabytes = -1;
    if (at != std::string::npos) std::sscanf(log.c_str() + at, "  Cache: %dMB", &megabytes);
    return megabytes;
}

bool ScopesWhilePlaying(const std::string& sequence) {
    CKvBenchRun run(std::string(kFullQuality) + kScopesAlways);
    if (run.display.Name().empty()) return false;
    CKvBenchScreen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    if (!StartWithPanels(run, screen, {sequence, "-lut", StageFile("Look Examples/") + kPlaybackLook}, tintara)) {
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    // The first run reads the files into the cache; the second plays from it.
    const PlayedRun warm = Play(run, 8s);
    const PlayedRun steady = Play(run, 12s);
    run.QuitThroughLauncher(*tintara);
    if (warm.seconds == 0 || steady.seconds == 0) {
        std::fprintf(stderr, "scopes: the program logged no run of playing\n%s", run.Log().c_str());
        return false;
    }
    std::printf("24 fps with the scopes following, from the cache: %.2f s, %lld shown, %lld skipped\n", steady.seconds,
                steady.shown, steady.skipped);
    KvPrintTableRow("Panels shown, the three scopes reading every frame, 24 fps of 1080p 10-bit DPX: frames shown",
                    KvFigureText("shown", double(steady.shown), "frames"), KvFigureText("due", steady.Due(), "frames"),
                    steady.Due() > 0 ? steady.shown / steady.Due() : 0, "at least 0.99");
    return true;
}

bool Rates(const std::string& sequence, const std::string& folder) {
    CKvBenchRun run(kFullQuality);
    if (run.display.Name().empty()) return false;
    CKvBenchScreen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    std::pair<int, int> track;
    if (!StartWithPanels(run, screen, {sequence, "-lut", StageFile("Look Examples/") + kPlaybackLook}, tintara,
                         &track)) {
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    // The first run reads the files into the cache; the second plays from it; the third while the timeline view
    // is scrolled and zoomed.
    const PlayedRun warm = Play(run, 8s);
    const PlayedRun steady = Play(run, 12s);
    const PlayedRun scrolled = PlayWhile(run, 12s, 250ms, [&](int step) { ScrollOrZoomTimeline(screen, track, step); });
    (void)run.Command({"Playback.SetFps", "1000"});
    const PlayedRun fastest = Play(run, 10s);
    run.QuitThroughLauncher(*tintara);
    if (warm.seconds == 0 || steady.seconds == 0 || scrolled.seconds == 0 || fastest.seconds == 0) {
        std::fprintf(stderr, "rate: the program logged no run of playing\n%s", run.Log().c_str());
        return false;
    }
    std::printf("24 fps, first run (from disk): %.2f s, %lld shown, %lld skipped\n", warm.seconds, warm.shown,
                warm.skipped);
    std::printf("24 fps, from the cache: %.2f s, %lld shown, %lld skipped\n", steady.seconds, steady.shown,
                steady.skipped);
    std::printf("1000 fps asked: %.2f s, %lld shown (%.2f a second), %lld skipped\n", fastest.seconds, fastest.shown,
                fastest.shown / fastest.seconds, fastest.skipped);
    std::printf("24 fps, scrolling and zooming the timeline: %.2f s, %lld shown, %lld skipped\n", scrolled.seconds,
                scrolled.shown, scrolled.skipped);
    KvPrintTableRow("Panels shown, 24 fps of 1080p 10-bit DPX, primary and 33-point cube: frames shown",
                    KvFigureText("shown", double(steady.shown), "frames"), KvFigureText("due", steady.Due(), "frames"),
                    steady.Due() > 0 ? steady.shown / steady.Due() : 0, "at least 0.99");
    KvPrintTableRow("Panels shown, 24 fps while the timeline is scrolled and zoomed: frames shown",
                    KvFigureText("shown", double(scrolled.shown), "frames"),
                    KvFigureText("due", scrolled.Due(), "frames"),
                    scrolled.Due() > 0 ? scrolled.shown / scrolled.Due() : 0, "at least 0.99");

    // The bare loop on a display of its own, the program gone.
    const std::vector<SBareFrame> pictures = ReadPictures(folder, kBareLoopPictures);
    tintara_test::Display display;
    std::string failure;
    const double bare = pictures.empty() ? 0 : RunBareGLLoop(display.Name(), pictures, 240, failure);
    if (bare <= 0) {
        std::fprintf(stderr, "rate: the bare loop did not run: %s\n",
                     pictures.empty() ? "no pictures" : failure.c_str());
        return false;
    }
    const double ours = fastest.shown / fastest.seconds;
    std::printf("bare upload, shade and swap loop: %.2f frames a second\n", bare);
    KvPrintTableRow("Panels shown, uncapped playback, same frames: frames a second",
                    KvFigureText("Tintara", ours, "fps"), KvFigureText("bare GL loop", bare, "fps"), ours / bare,
                    "at least 1");
    return true;
}

bool StartToFirstFrame(const std::string& sequence, const std::string& folder) {
    // The program fits the picture into the room that the docked timeline window and toolbar leave, centred: its
    // place is read from the screen of a first run, untimed. ffplay shows it as it is at its window's corner.
    double fit = 0;
    int left = 0, top = 0;
    {
        CKvBenchRun run;
        CKvBenchScreen screen(run.display.Name());
        auto tintara = run.Start({sequence});
        // Placed once two screens in a row show the picture at the same place, with its white square where the
        // place says: the main window shows small at first, before it takes the screen.
        const auto white = [](const tintara_test::Picture& shown, double x, double y) {
            const unsigned char* pixel = shown.At(int(x + 0.5), int(y + 0.5));
            return pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240;
        };
        const auto place = [&] {
            const tintara_test::Picture shown = screen.Grab();
            if (shown.Empty()) return false;
            const int before = left;
            fit = tintara_test::Fit(shown);
            top = tintara_test::PictureTop(shown);
            left = tintara_test::PictureLeft(shown, top, fit);
            return left > 0 && left == before && white(shown, left + 80 * fit, top + 80 * fit) &&
                   !white(shown, left + 150 * fit, top + 80 * fit);
        };
        const bool placed = run.WaitUntilRunning(*tintara) && tintara_test::WaitFor(place, 60s);
        run.QuitThroughLauncher(*tintara);
        std::printf("start: the picture at (%d, %d), scaled by %.3f\n", left, top, fit);
        if (!placed) {
            std::fprintf(stderr, "start: the first frame was not found on the screen\n");
            return false;
        }
    }
    const auto ours = [&]() -> double {
        CKvBenchRun run;
        FirstFrameWatch watch(run.display.Name(), fit, left, top);
        const Clock::time_point start = Clock::now();
        auto tintara = run.Start({sequence});
        const auto shown = watch.Wait(60s);
        if (!shown) return -1;
        run.QuitThroughLauncher(*tintara);
        return std::chrono::duration<double>(*shown - start).count();
    };
    const auto theirs = [&]() -> double {
        tintara_test::Display display;
        FirstFrameWatch watch(display.Name(), 1.0, 0, 0);
        const Clock::time_point start = Clock::now();
        Child ffplay("/usr/bin/ffplay",
                     {"-v", "error", "-an", "-left", "0", "-top", "0", "-framerate", "24", "-start_number", "1001",
                      "-i", folder + "/sample.%04d.dpx"},
                     {"DISPLAY=" + display.Name()}, "/dev/null");
        const auto shown = watch.Wait(60s);
        ffplay.Signal(SIGTERM);
        (void)ffplay.Wait(10s);
        return shown ? std::chrono::duration<double>(*shown - start).count() : -1;
    };
    // Taken in turns so that the machine's load weighs on both alike; each one's best.
    double best = 1e9, bestPeer = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double a = ours(), b = theirs();
        std::printf("start to first frame, round %d: Tintara %.3f s, ffplay %.3f s\n", round + 1, a, b);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "start: no first frame was seen (Tintara %.3f, ffplay %.3f)\n", a, b);
            return false;
        }
        best = std::min(best, a);
        bestPeer = std::min(bestPeer, b);
    }
    KvPrintTableRow("Timeline shown, from start to the first frame on screen, 1080p 10-bit DPX",
                    KvFigureText("Tintara", best, "s"), KvFigureText("ffplay", bestPeer, "s"), best / bestPeer,
                    "at most 1");
    return true;
}

bool PausedLoad(const std::string& sequence) {
    CKvBenchRun run(kFullQuality);
    CKvBenchScreen screen(run.display.Name());
    std::unique_ptr<Child> tintara;
    if (!StartWithPanels(run, screen, {sequence, "-lut", StageFile("Look Examples/") + kPlaybackLook}, tintara)) {
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    screen.MoveTo(900, 300);          // over the picture, away from the panels
    std::this_thread::sleep_for(4s);  // the read-ahead done
    const double share = KvProcessCoreShare(tintara->Pid(), 10s);
    run.QuitThroughLauncher(*tintara);
    if (share < 0) return false;
    std::printf("paused: %.1f %% of one core\n", 100 * share);
    KvPrintTableRow("Panels shown, paused and untouched: share of one core", KvFigureText("Tintara", 100 * share, "%"),
                    KvFigureText("one core", 100, "%"), share, "below 0.03");
    return true;
}

bool LoopMemory(const std::string& sequence) {
    // One per cent of the machine's memory, the least the settings give above the floor of 64 MB.
    const std::string settings = std::string(kFullQuality) +
                                 "  <System>\n    <Cache>\n      <RAMPercentage>\"1\"</RAMPercentage>\n"
                                 "    </Cache>\n  </System>\n";
    const auto peak = [&](bool looping, int& budget) -> double {
        CKvBenchRun run(settings);
        CKvBenchScreen screen(run.display.Name());
        std::unique_ptr<Child> tintara;
        if (!looping) tintara = run.Start({});
        if (looping ? !StartWithPanels(run, screen, {sequence}, tintara) : !run.WaitUntilRunning(*tintara)) {
            if (tintara) run.QuitThroughLauncher(*tintara);
            return -1;
        }
        std::this_thread::sleep_for(3s);
        if (looping && !run.Command({"Playback.Forward"})) return -1;
        double highest = 0;
        for (int i = 0; i < 150; ++i) {  // 15 s: more than three times round the loop
            highest = std::max(highest, ResidentMiB(tintara->Pid()));
            std::this_thread::sleep_for(100ms);
        }
        budget = CacheBudgetMiB(run.Log());
        run.QuitThroughLauncher(*tintara);
        return highest;
    };
    int budget = -1, emptyBudget = -1;
    const double empty = peak(false, emptyBudget), looping = peak(true, budget);
    if (empty < 0 || looping < 0 || budget <= 0) {
        std::fprintf(stderr, "memory: a run failed (empty %.0f MiB, looping %.0f MiB, budget %d MiB)\n", empty, looping,
                     budget);
        return false;
    }
    const double frameMiB = 1920.0 * 1080 * 8 / 1048576;  // RGBA, 16 bits a sample
    std::printf("memory: empty %.0f MiB, looping %.0f MiB, cache budget %d MiB, sequence %.1f times the budget\n",
                empty, looping, budget, kFrames * frameMiB / budget);
    KvPrintTableRow("Panels shown, looping beyond the cache's budget: memory beyond the empty program's",
                    KvFigureText("beyond empty", looping - empty, "MiB"), KvFigureText("budget", budget, "MiB"),
                    (looping - empty) / budget, "at most 1.15");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> wanted(argv + 1, argv + argc);
    const auto runs = [&](const char* name) { return wanted.empty() || wanted.count(name) != 0; };
    const CKvSampleFootage footage(TINTARA_MAKE_SAMPLE, "playback", kFrames);
    if (footage.Empty()) return 1;
    const std::string& folder = footage.Folder();
    const std::string sequence = footage.Sequence();
    bool good = true;
    if (runs("rate")) good &= Rates(sequence, folder);
    if (runs("start")) good &= StartToFirstFrame(sequence, folder);
    if (runs("paused")) good &= PausedLoad(sequence);
    if (runs("memory")) good &= LoopMemory(sequence);
    if (runs("dci")) good &= DciPlayback();
    if (runs("scopes")) good &= ScopesWhilePlaying(sequence);
    if (runs("timeline")) good &= TimelineInProgram(sequence, folder, kFullQuality);
    return good ? 0 : 1;
}
