// render_driver against ffmpeg on the same job: 96 frames of 2048 x 1080 10-bit DPX through a 33-point cube into
// 10-bit DPX, each as a whole process. Prints both times and their ratio (at most 0.5 is the aim), and the peak
// memory of render_driver for 24, 96 and 288 frames (it must not grow with the number of frames: past the first
// frames of each renderer it stays where it is).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/DpxFormat.h"

#include "BenchProcess.h"
#include "BenchRatio.h"

namespace {

constexpr std::uint32_t kWidth = 2048, kHeight = 1080;
constexpr int kFrames = 96;

void WriteFrames(const std::string& folder) {
    CKvStillImage image;
    if (!image.Allocate(kWidth, kHeight, 3, 10)) std::abort();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            std::uint16_t* row = image.Row(y);
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                row[3 * x] = static_cast<std::uint16_t>((x + frame * 7) % 1024);
                row[3 * x + 1] = static_cast<std::uint16_t>((y * 3 + frame) % 1024);
                row[3 * x + 2] = static_cast<std::uint16_t>((x ^ y) % 1024);
            }
        }
        char name[64];
        std::snprintf(name, sizeof name, "/in/f.%04d.dpx", 1001 + frame);
        CKvString error;
        if (!CKvDpxFormat().WriteFile(CKvString((folder + name).c_str()), image, nullptr, error)) std::abort();
    }
}

void WriteCube(const std::string& path) {
    std::ofstream cube(path);
    cube << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r)
                cube << std::pow(r / 32.0, 0.8) << ' ' << std::pow(g / 32.0, 1.1) << ' ' << std::pow(b / 32.0, 0.9)
                     << '\n';
}

}  // namespace

int main() {
    char pattern[] = "/tmp/tintara-render-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/in");
    WriteFrames(folder);
    WriteCube(folder + "/look.cube");
    const std::string driver = std::string(TINTARA_STAGE_DIR) + "/tools/render_driver";
    const std::string preset = std::string(TINTARA_STAGE_DIR) + "/settings/output/DPX 10-bit.kepf";

    const auto ours = [&](const std::string& out, const std::string& range, int times = 1) {
        std::filesystem::remove_all(folder + "/" + out);
        std::vector<std::string> words{driver, preset, folder + "/" + out + "/f_####.dpx"};
        // A playlist of the sequence `times` over.
        if (times > 1) words.push_back("L[");
        for (int i = 0; i < times; ++i) {
            if (times > 1) words.push_back("Q[");
            words.push_back(folder + "/in/f.1001.dpx");
            if (!range.empty()) words.push_back(range);
            if (times > 1) words.push_back("]Q");
        }
        if (times > 1) words.push_back("]L");
        words.insert(words.end(), {"-lut", folder + "/look.cube"});
        return KvRunTimed(words);
    };
    const auto theirs = [&] {
        std::filesystem::remove_all(folder + "/ff");
        std::filesystem::create_directories(folder + "/ff");
        return KvRunTimed({"ffmpeg", "-v", "error", "-y", "-start_number", "1001", "-i", folder + "/in/f.%04d.dpx",
                           "-vf", "lut3d=file=" + folder + "/look.cube:interp=trilinear", "-pix_fmt", "gbrp10be",
                           folder + "/ff/f_%04d.dpx"});
    };
    // Alternate the two so that the machine's load weighs on both alike; keep each one's best.
    SKvTimedRun best{1e9, 0, 0}, bestPeer{1e9, 0, 0};
    for (int round = 0; round < 2; ++round) {
        const SKvTimedRun a = ours("out", "");
        const SKvTimedRun b = theirs();
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "render_output: a run failed (render_driver %d, ffmpeg %d)\n", a.status, b.status);
            std::filesystem::remove_all(folder);
            return 1;
        }
        if (a.seconds < best.seconds) best = a;
        if (b.seconds < bestPeer.seconds) bestPeer = b;
    }
    const SKvTimedRun short24 = ours("short", "1001-1024");
    const SKvTimedRun long288 = ours("long", "", 3);
    if (short24.status != 0 || long288.status != 0) {
        std::fprintf(stderr, "render_output: a run failed (24 frames %d, 288 frames %d)\n", short24.status,
                     long288.status);
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::printf("render_output: 96 frames 2048x1080 10-bit DPX through a 33-point cube\n");
    std::printf("  render_driver  %7.2f s  peak %6ld MiB (24 frames: %ld MiB, 288 frames: %ld MiB)\n", best.seconds,
                best.peakKiB / 1024, short24.peakKiB / 1024, long288.peakKiB / 1024);
    std::printf("  ffmpeg lut3d   %7.2f s  peak %6ld MiB\n", bestPeer.seconds, bestPeer.peakKiB / 1024);
    std::printf("  ratio          %7.2f (aim: at most 0.5)\n", best.seconds / bestPeer.seconds);
    KvPrintTableRow("Render of 96 frames 2048x1080 10-bit DPX through a 33-point cube",
                    KvFigureText("render_driver", best.seconds, "s"),
                    KvFigureText("ffmpeg lut3d", bestPeer.seconds, "s"), best.seconds / bestPeer.seconds,
                    "at most 0.5");
    std::filesystem::remove_all(folder);
    return 0;
}
