// The real program on a display of its own (Xvfb): a folder of 500 2K DPX sequences typed into the path bar of
// the desktop, from the Return to the moment every tile of the first screen shows its picture, over the second it
// may take (at most 1). The machine's load stands beside the figure: the pictures share the processors with the
// interface, which is drawn in software.
//   bench_program_desktop [runs]     the runs (3 by default), each with a program of its own; the best counts
// With TINTARA_BENCH_PROGRAM set, that build of the program runs instead, for a figure beside another build's.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BenchProgram.h"
#include "BenchRatio.h"
#include "BenchScreen.h"
#include "system/TintaraFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSequences = 500;
// Where the desktop's controls sit in the 1920 x 1080 window: the free end of the path bar, which a click opens
// for typing, and the list of tiles below the toolbars.
constexpr int kPathBarX = 700, kPathBarY = 37;
constexpr int kListTop = 60;
constexpr std::uint8_t kKeyPress = 2, kKeyRelease = 3, kReturnKey = 36;  // Return in the server's key map
// No new picture for this long: the first screen is complete.
constexpr auto kSettled = 4s;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool IsMagenta(const unsigned char* p) {
    return p[0] > 235 && p[1] < 20 && p[2] > 235;
}

// The tiles that show their picture: the pictures are magenta, so each is one magenta rectangle (the scrub bar
// along its top darkens only a strip), counted once at its top row.
int ShownPictures(const tintara_test::Picture& screen) {
    int count = 0;
    for (int y = kListTop; y < screen.height; ++y) {
        int run = 0;
        for (int x = 0; x <= screen.width; ++x) {
            if (x < screen.width && IsMagenta(screen.At(x, y))) {
                ++run;
                continue;
            }
            if (run >= 8 && !IsMagenta(screen.At(x - run / 2, y - 1))) ++count;
            run = 0;
        }
    }
    return count;
}

struct SFirstScreen {
    double listed = 0, first = 0, last = 0;  // seconds from the Return
    double returnAt = 0;                     // the monotonic clock's seconds, for a profile's time window
    int pictures = 0;
};

// One run: a program of its own, the folder typed, the screen watched until no new picture comes.
std::optional<SFirstScreen> MeasureOnce(const std::string& folder) {
    CKvBenchRun run;
    CKvBenchScreen screen(run.display.Name());
    if (!screen.Usable()) return std::nullopt;
    const char* other = std::getenv("TINTARA_BENCH_PROGRAM");
    std::unique_ptr<tintara_test::Child> tintara =
        other != nullptr && *other != 0 ? run.Start({}, other) : run.Start({});
    if (!run.WaitUntilRunning(*tintara)) return std::nullopt;
    run.Xdotool("mousemove 960 540 key d");
    std::this_thread::sleep_for(2s);  // the desktop shown
    run.Xdotool("mousemove " + std::to_string(kPathBarX) + " " + std::to_string(kPathBarY) + " sleep 0.3 click 1");
    std::this_thread::sleep_for(500ms);
    run.Xdotool("key --repeat 100 BackSpace");
    run.Xdotool("type --delay 20 '" + folder + "/'");
    std::this_thread::sleep_for(500ms);
    const std::string listing = folder + "/: ";
    const Clock::time_point start = Clock::now();
    screen.Fake(kKeyPress, kReturnKey);
    screen.Fake(kKeyRelease, kReturnKey);

    SFirstScreen figures;
    figures.returnAt = Seconds(start.time_since_epoch());
    Clock::time_point lastChange = start;
    while (Clock::now() - lastChange < kSettled && Clock::now() - start < 120s) {
        const tintara_test::Picture shown = screen.Grab();
        const Clock::time_point at = Clock::now();
        if (shown.Empty()) return std::nullopt;
        if (figures.listed == 0 && run.Log().find(listing) != std::string::npos) figures.listed = Seconds(at - start);
        const int pictures = ShownPictures(shown);
        if (pictures > figures.pictures) {
            if (figures.pictures == 0) figures.first = Seconds(at - start);
            figures.pictures = pictures;
            figures.last = Seconds(at - start);
            lastChange = at;
        }
    }
    run.QuitThroughLauncher(*tintara);
    if (figures.pictures == 0) {
        std::fprintf(stderr, "no picture came\n%s\n", run.Log().c_str());
        return std::nullopt;
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char pattern[] = "/tmp/tintara-program-desktop-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    const std::string frame = (root / "frame.dpx").string();
    if (std::system(("oiiotool --pattern constant:color=1,0,1 2048x1080 3 -d uint10 -o '" + frame + "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        std::fprintf(stderr, "oiiotool cannot make the 2K frame: no figure\n");
        fs::remove_all(root);
        return 0;
    }
    // 500 sequences of two frames each, all one frame through hard links: the pictures are decoded, not read from
    // a slow disk.
    const fs::path sequences = root / "sequences";
    fs::create_directories(sequences);
    for (int s = 0; s < kSequences; ++s)
        for (int f = 1; f <= 2; ++f) {
            char name[64];
            std::snprintf(name, sizeof name, "shot%03d.%04d.dpx", s, 1000 + f);
            fs::create_hard_link(frame, sequences / name);
        }

    std::optional<SFirstScreen> best;
    double load = 0;
    for (int i = 0; i < runs; ++i) {
        const double before = KvLoadAverage();
        const std::optional<SFirstScreen> figures = MeasureOnce(sequences.string());
        if (!figures) continue;
        std::printf(
            "run %d at load %.0f: listed %.0f ms, first picture %.0f ms, %d pictures at %.0f ms "
            "(Return at %.3f s of the monotonic clock)\n",
            i + 1, before, figures->listed * 1e3, figures->first * 1e3, figures->pictures, figures->last * 1e3,
            figures->returnAt);
        if (!best || figures->last < best->last) {
            best = figures;
            load = before;
        }
    }
    fs::remove_all(root);
    if (!best) {
        std::fprintf(stderr, "no run of the program showed the folder\n");
        return 1;
    }
    char figure[96];
    std::snprintf(figure, sizeof figure, "First screen of 500 2K DPX in the program (load %.0f)", load);
    KvPrintTableRow(figure, KvFigureText((std::to_string(best->pictures) + " tiles").c_str(), best->last * 1e3, "ms"),
                    KvFigureText("budget", 1000.0, "ms"), best->last, "at most 1");
    return 0;
}
