// The timeline window of the real program, drawn by llvmpipe under Xvfb at 1920 x 1080, over compositions of 1,000
// and of 10,000 shots of 48 frames of the sample footage, named on the command line and shown 6 seconds wide around
// their middle, the window following the player. A redraw's cost is the processor time that the whole program spends on
// it, all threads, over a paced series of zooms by a notch of the wheel with Ctrl, in and out in turns (every clip on
// screen drawn again), less the same time left alone, so that the load of a shared machine weighs on it less than
// on a clock:
//   - over 10,000 shots against 1,000: only what is visible may cost;
//   - over 1,000 shots against 8 ms;
//   - and 24 fps played from the cache over 10,000 shots while the view is scrolled and zoomed: frames shown
//     against frames due (over 1,000 too, in the report).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "BenchProcess.h"
#include "BenchProgram.h"
#include "BenchRatio.h"
#include "ProgramPlayback.h"

namespace {

using namespace std::chrono_literals;
using tintara_test::Picture;

constexpr int kClipFrames = 48;
constexpr int kPacedEvents = 80;
constexpr auto kPace = 120ms;  // well over a redraw, so that each event is drawn on its own
constexpr std::uint8_t kControl = 37, kKeyPress = 2, kKeyRelease = 3, kButtonPress = 4, kButtonRelease = 5;

// `text` with the value of the first element named `field` replaced; empty when it has none.
std::string With(std::string text, const std::string& field, const std::string& value) {
    const std::size_t at = text.find("<" + field + ">\"");
    if (at == std::string::npos) return {};
    const std::size_t from = at + field.size() + 3;
    return text.replace(from, text.find('"', from) - from, value);
}

// The saved composition of the footage alone, its one shot repeated `clips` times end to end, each taking one half
// of the footage in turn; the player in the middle, and the window following it ("Master").
std::string ManyShots(const std::string& one, int clips) {
    const std::size_t begin = one.find("      <shot>\n");
    const std::size_t end = one.find("</shot>\n", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    const std::string shot = one.substr(begin, end + 8 - begin);
    const auto with = With;
    std::string text =
        with(with(one.substr(0, begin), "mastertime", std::to_string(clips * kClipFrames / 2)), "currentview", "3");
    if (text.empty()) return {};
    text.reserve(one.size() + shot.size() * std::size_t(clips));
    for (int i = 0; i < clips; ++i) {
        const int first = 1001 + (i % 2) * kClipFrames;
        const std::string copy = with(
            with(with(shot, "timelineposition", std::to_string(i * kClipFrames)), "startframe", std::to_string(first)),
            "endframe", std::to_string(first + kClipFrames - 1));
        if (copy.empty()) return {};
        text += copy;
    }
    return text + one.substr(end + 8);
}

// The processor seconds that the program spends on `events` calls of `send`, `kPace` apart, less what it spends in
// the same time untouched; per event, in milliseconds. Negative when it cannot be read.
template <typename Send>
double MillisecondsPerEvent(pid_t pid, Send&& send) {
    const auto spend = [&](bool touched) {
        const double before = KvProcessCpuSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPacedEvents; ++i) {
            if (touched) send(i);
            std::this_thread::sleep_until(start + (i + 1) * kPace);
        }
        std::this_thread::sleep_for(300ms);  // the last one drawn
        const double after = KvProcessCpuSeconds(pid);
        return before < 0 || after < 0 ? -1.0 : after - before;
    };
    // In turns, each one's least, so that a stray burst of the program's other work counts for neither.
    double idle = 1e9, busy = 1e9;
    for (int round = 0; round < 2; ++round) {
        idle = std::min(idle, spend(false));
        busy = std::min(busy, spend(true));
    }
    std::printf("timeline: %.3f s of processor time untouched, %.3f s over %d events\n", idle, busy, kPacedEvents);
    if (idle < 0 || busy < 0) return -1;
    return std::max(0.0, 1000 * (busy - idle) / kPacedEvents);
}

struct STimelineFigures {
    double zoomMs = -1;
    PlayedRun played;
};

// The timeline window's top on the screen, where the picture's room ends.
std::optional<int> TimelineTop(CKvBenchScreen& screen) {
    const Picture shown = screen.Grab();
    if (shown.Empty()) return std::nullopt;
    return tintara_test::PictureAreaBottom(shown) + 1;
}

// The session is not saved in the background: a zoom is a change, and its save, which copies and writes the whole
// composition once the zooms stop, fell into the untouched time that is taken off (over 10,000 shots more than
// the zooms themselves cost).
constexpr const char* kNoAutosave = "  <AutoSave>\n    <Enabled>\"0\"</Enabled>\n  </AutoSave>\n";

bool Measure(const std::string& settings, const std::string& composition, int clips, STimelineFigures& figures) {
    CKvBenchRun run(settings + kNoAutosave);
    if (run.display.Name().empty()) return false;
    CKvBenchScreen screen(run.display.Name());
    // Another build of the program beside this one, for a figure and its peer from the same run.
    const char* other = std::getenv("TINTARA_BENCH_PROGRAM");
    auto tintara = other != nullptr && *other != 0 ? run.Start({composition}, other) : run.Start({composition});
    const bool opened =
        run.WaitUntilRunning(*tintara) &&
        tintara_test::WaitFor([&] { return run.Log().find("from the command line") != std::string::npos; }, 60s);
    if (!opened) {
        std::fprintf(stderr, "timeline: %d shots did not open from the command line\n%s", clips, run.Log().c_str());
        run.QuitThroughLauncher(*tintara);
        return false;
    }
    std::this_thread::sleep_for(4s);  // the first frames drawn and the read-ahead around the player done
    const std::optional<int> top = TimelineTop(screen);
    const bool placed = top.has_value();
    if (placed) {
        screen.Click(192, *top + 14);  // the toolbar's "6s"
        std::this_thread::sleep_for(1s);
    }
    const std::pair<int, int> track{960, top.value_or(0) + kTrackRowOffset};
    const Picture before = screen.Grab();
    if (placed) {
        screen.MoveTo(track.first, track.second);
        figures.zoomMs = MillisecondsPerEvent(tintara->Pid(), [&](int i) {
            const std::uint8_t wheel = i % 2 == 0 ? 4 : 5;  // in by a notch, then out again
            screen.Fake(kKeyPress, kControl);
            screen.Fake(kButtonPress, wheel);
            screen.Fake(kButtonRelease, wheel);
            screen.Fake(kKeyRelease, kControl);
        });
    }
    const Picture after = screen.Grab();
    const bool moved = !before.Empty() && !after.Empty() && before.rgb != after.rgb;
    if (placed && moved) {
        (void)Play(run, 6s);  // the frames read into the cache
        figures.played = PlayWhile(run, 12s, 250ms, [&](int step) { ScrollOrZoomTimeline(screen, track, step); });
    }
    run.QuitThroughLauncher(*tintara);
    if (!placed || !moved || figures.zoomMs < 0) {
        std::fprintf(stderr, "timeline: %d shots: %s\n", clips,
                     !placed  ? "the timeline window was not found"
                     : !moved ? "the screen did not change"
                              : "no times");
        return false;
    }
    std::printf("timeline, %d shots: %.2f ms a zoom\n", clips, figures.zoomMs);
    return true;
}

}  // namespace

bool TimelineInProgram(const std::string& sequence, const std::string& folder, const std::string& settings) {
    std::string one;
    {
        CKvBenchRun run(settings);
        auto tintara = run.Start({sequence});
        if (run.WaitUntilRunning(*tintara)) one = run.SavedComposition();
        run.QuitThroughLauncher(*tintara);
    }
    const std::string small = folder + "/shots-1000.kvcp", large = folder + "/shots-10000.kvcp";
    for (const auto& [path, clips] : {std::pair{small, 1'000}, std::pair{large, 10'000}}) {
        const std::string text = ManyShots(one, clips);
        std::ofstream(path) << text;
        if (text.empty()) {
            std::fprintf(stderr, "timeline: the footage's composition held no shot\n%s", one.c_str());
            return false;
        }
    }
    STimelineFigures few, many;
    if (!Measure(settings, small, 1'000, few) || !Measure(settings, large, 10'000, many)) return false;
    KvPrintTableRow("Timeline shown 6 s wide at 1920, a redraw (zoomed by a notch): processor time (ms)",
                    KvFigureText("10,000 shots", many.zoomMs, "ms"), KvFigureText("1,000 shots", few.zoomMs, "ms"),
                    few.zoomMs > 0 ? many.zoomMs / few.zoomMs : 0, "at most 1.2");
    KvPrintTableRow(
        "Timeline shown 6 s wide at 1920, 1,000 shots, a full redraw (zoomed by a notch): processor time (ms)",
        KvFigureText("ours", few.zoomMs, "ms"), KvFigureText("aim", 8.0, "ms"), few.zoomMs / 8.0, "under 1");
    for (const auto& [figures, clips] : {std::pair{&few, 1'000}, std::pair{&many, 10'000}})
        std::printf("timeline, %d shots, 24 fps while scrolled and zoomed: %.2f s, %lld shown, %lld skipped\n", clips,
                    figures->played.seconds, figures->played.shown, figures->played.skipped);
    if (many.played.seconds == 0) {
        std::fprintf(stderr, "timeline: the program logged no run of playing\n");
        return false;
    }
    KvPrintTableRow("Timeline alone, 10,000 shots, 24 fps while the view is scrolled and zoomed: frames shown",
                    KvFigureText("shown", double(many.played.shown), "frames"),
                    KvFigureText("due", many.played.Due(), "frames"),
                    many.played.Due() > 0 ? many.played.shown / many.played.Due() : 0, "at least 0.99");
    return true;
}
