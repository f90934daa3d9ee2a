// 4K DCI (4096 x 2160) 10-bit DPX graded by a primary and a 33-point cube, played in the 1920 x 1080 window on
// llvmpipe with the panels shown, at the dynamic quality of the settings' defaults with its sizes applied: frames
// loaded at a quarter of the size while playing and at half while paused, and rendered at the size loaded. Frames shown
// against frames due, from the files and from the cache; and the paused picture against the render of the same frame
// reduced as the program reduces it: to the paused load's size by the area average of the reduced decode, then to the
// size shown by the bilinear sampling of the display (its filtering setting at the default, the picture not at a whole
// zoom), both by oiiotool.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchProgram.h"
#include "BenchRatio.h"
#include "ProgramPlayback.h"

namespace {

using namespace std::chrono_literals;
using tintara_test::Picture;

constexpr int kDciFrames = 96;  // 4 seconds at 24 fps: 3.4 GB of DPX
constexpr int kDciWidth = 4096, kDciHeight = 2160;
constexpr int kComparedFrame = 5;    // its index; the file is sample.1006.dpx
constexpr int kPausedReduction = 2;  // the paused level's size: half the frame's
constexpr unsigned char kBackground = 0x2d;

// The levels and depths at their defaults (a quarter of the size, 8 bits while playing; half the size, 16 bits
// while paused), applied to the loaded size, and the picture rendered at the size loaded.
constexpr const char* kReducedLoads = R"(  <DynamicQuality>
    <EnableDownsampling>"1"</EnableDownsampling>
  </DynamicQuality>
  <Application>
    <OpenGLBlitter>
      <SourceResoultionRendering>"1"</SourceResoultionRendering>
    </OpenGLBlitter>
  </Application>
)";

bool IsBackground(const unsigned char* pixel) {
    return pixel[0] == kBackground && pixel[1] == kBackground && pixel[2] == kBackground;
}

// The picture's rectangle on the screen: in the room between the docked windows, the first and last columns of
// its middle row and the first and last rows of a column inside it that are not the background. Empty when
// nothing is shown.
struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};
Rectangle ShownPicture(const Picture& screen) {
    const int roomTop = tintara_test::PictureAreaTop(screen), roomBottom = tintara_test::PictureAreaBottom(screen);
    const int middle = (roomTop + roomBottom) / 2;
    Rectangle shown;
    int x = 0;
    while (x < screen.width && IsBackground(screen.At(x, middle))) ++x;
    shown.left = x;
    while (x < screen.width && !IsBackground(screen.At(x, middle))) ++x;
    shown.width = x - shown.left;
    const int column = shown.left + shown.width / 2;
    int y = roomTop;
    while (y < roomBottom && IsBackground(screen.At(column, y))) ++y;
    shown.top = y;
    while (y < roomBottom && !IsBackground(screen.At(column, y))) ++y;
    shown.height = y - shown.top;
    if (shown.width < 64 || shown.height < 64) return {};
    return shown;
}

// The largest difference of a channel between the screen and `expected` (the render reduced to the size shown),
// over the pixels more than 4 from the picture's border, edges in the picture included: reduced by the same filters,
// the two pictures meet there too.
struct Comparison {
    int worst = 256;
    double judged = 0;  // the share of the picture's pixels compared
};
Comparison Compare(const Picture& screen, const Rectangle& shown, const Picture& expected) {
    Comparison result;
    if (expected.width != shown.width || expected.height != shown.height) return result;
    constexpr int kMargin = 4;
    long long judged = 0;
    int worst = 0;
    for (int y = kMargin; y < shown.height - kMargin; ++y)
        for (int x = kMargin; x < shown.width - kMargin; ++x) {
            const unsigned char* want = expected.At(x, y);
            const unsigned char* seen = screen.At(shown.left + x, shown.top + y);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(seen[c]) - int(want[c])));
            ++judged;
        }
    result.worst = judged > 0 ? worst : 256;
    result.judged = double(judged) / (double(shown.width) * shown.height);
    return result;
}

// The frame rendered by the render driver at full size through the look, reduced by oiiotool as the program reduces
// it to `width` by `height`: the box filter to the paused load's size, then bilinear sampling. Reduced in one step
// with oiiotool's own filter instead, the worst difference was 3, on 13 pixels along a step of 7 codes at the chart's
// edge, which that filter spreads over a pixel and the display's sampling keeps sharp (and up to 159 at edges, which
// the comparison then had to leave out); empty on failure.
Picture RenderedScaled(const std::string& folder, const std::string& frame, int width, int height) {
    const std::string rendered = folder + "/rendered", still = rendered + "/frame.dpx";
    std::filesystem::create_directories(rendered);
    std::filesystem::copy_file(frame, still, std::filesystem::copy_options::overwrite_existing);
    const std::string look = StageFile("Look Examples/") + kPlaybackLook;
    if (std::system(("'" + std::string(TINTARA_RENDER_DRIVER) + "' '" + StageFile("settings/output/PNG.kepf") + "' '" +
                     rendered + "/out_####' '" + still + "' -lut '" + look + "' >/dev/null 2>&1")
                        .c_str()) != 0)
        return {};
    const std::string scaled = rendered + "/scaled.png";
    if (std::system(("oiiotool '" + rendered + "/out_0000.png' --resize:filter=box " +
                     std::to_string(kDciWidth / kPausedReduction) + "x" +
                     std::to_string(kDciHeight / kPausedReduction) + " --resample " + std::to_string(width) + "x" +
                     std::to_string(height) + " -d uint8 -o '" + scaled + "'")
                        .c_str()) != 0)
        return {};
    return tintara_test::ReadPpm("convert '" + scaled + "' -depth 8 ppm:-");
}

}  // namespace

bool DciPlayback() {
    const CKvSampleFootage footage(TINTARA_MAKE_SAMPLE, "dci", kDciFrames,
                                   std::to_string(kDciWidth) + "x" + std::to_string(kDciHeight));
    if (footage.Empty()) return false;
    CKvBenchRun run(kReducedLoads);
    if (run.display.Name().empty()) return false;
    CKvBenchScreen screen(run.display.Name());
    std::unique_ptr<tintara_test::Child> tintara;
    if (!StartWithPanels(run, screen, {footage.Sequence(), "-lut", StageFile("Look Examples/") + kPlaybackLook},
                         tintara)) {
        if (tintara) run.QuitThroughLauncher(*tintara);
        return false;
    }
    // The first run reads the files (from the page cache: they were just written), beyond the read-ahead done
    // while paused; the second plays from the frame cache.
    const PlayedRun first = Play(run, 3s);
    const PlayedRun steady = Play(run, 12s);
    (void)run.Command({"Playback.GotoFrame", std::to_string(kComparedFrame)});
    Picture shownScreen;
    Rectangle shown;
    Picture expected;
    Comparison compared;
    // The paused frame drawn at the paused quality; judged until it matches or the time is up.
    (void)tintara_test::WaitFor(
        [&] {
            shownScreen = screen.Grab();
            const Rectangle now = ShownPicture(shownScreen);
            if (now.width == 0) return false;
            if (now.width != shown.width || now.height != shown.height) {
                shown = now;
                expected = RenderedScaled(
                    footage.Folder(), footage.Folder() + "/sample." + std::to_string(1001 + kComparedFrame) + ".dpx",
                    shown.width, shown.height);
            }
            compared = Compare(shownScreen, shown, expected);
            return compared.worst <= 2;
        },
        30s);
    run.QuitThroughLauncher(*tintara);
    if (first.seconds == 0 || steady.seconds == 0) {
        std::fprintf(stderr, "dci: the program logged no run of playing\n%s", run.Log().c_str());
        return false;
    }
    std::printf("4K DCI, first run (from the files): %.2f s, %lld shown, %lld skipped\n", first.seconds, first.shown,
                first.skipped);
    std::printf("4K DCI, from the cache: %.2f s, %lld shown, %lld skipped\n", steady.seconds, steady.shown,
                steady.skipped);
    std::printf("4K DCI paused picture: %d x %d at (%d, %d); worst difference %d over %.0f %% of it\n", shown.width,
                shown.height, shown.left, shown.top, compared.worst, 100 * compared.judged);
    KvPrintTableRow("Panels shown, 24 fps of 4K DCI 10-bit DPX, primary and cube, first run: frames shown",
                    KvFigureText("shown", double(first.shown), "frames"), KvFigureText("due", first.Due(), "frames"),
                    first.Due() > 0 ? first.shown / first.Due() : 0, "at least 0.99");
    KvPrintTableRow("Panels shown, 24 fps of 4K DCI 10-bit DPX, primary and cube, cached: frames shown",
                    KvFigureText("shown", double(steady.shown), "frames"), KvFigureText("due", steady.Due(), "frames"),
                    steady.Due() > 0 ? steady.shown / steady.Due() : 0, "at least 0.99");
    KvPrintTableRow("4K DCI paused picture against the render reduced as the display does: worst difference of 255",
                    KvFigureText("worst", compared.worst, "codes"), KvFigureText("allowed", 2, "codes"),
                    compared.worst / 2.0, "at most 1");
    return compared.worst <= 2 && compared.judged > 0.5;
}
