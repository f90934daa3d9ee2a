// render_driver against ffmpeg on the same job: 96 frames of 2048 x 1080 10-bit DPX through a 33-point cube into
// 10-bit DPX, each as a whole process held to 8 and to 16 processors. Prints both times and their ratio (at most
// a third is the aim), each one's peak memory (ours under 800 MiB) and system time per second of user time (ours
// under a fifth), and the peak memory of render_driver for 24 and 288 frames (it must not grow with the number of
// frames: past the first frames of each renderer it stays where it is).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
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
        KvWriteBenchFrame(folder, frame, image);
    }
}

}  // namespace

int main() {
    char pattern[] = "/tmp/tintara-render-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/in");
    WriteFrames(folder);
    KvWriteBenchCube(folder + "/look.cube");
    const std::string driver = std::string(TINTARA_STAGE_DIR) + "/tools/render_driver";
    const std::string preset = std::string(TINTARA_STAGE_DIR) + "/settings/output/DPX 10-bit.kepf";

    // Each run is held to the first `cores` processors, so that the figures compare alike across machines.
    const auto onCores = [](unsigned cores, std::vector<std::string> words) {
        words.insert(words.begin(), {"taskset", "-c", "0-" + std::to_string(cores - 1)});
        return KvRunTimed(words);
    };
    const auto ours = [&](unsigned cores, const std::string& out, const std::string& range, int times = 1) {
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
        return onCores(cores, words);
    };
    const auto theirs = [&](unsigned cores) {
        std::filesystem::remove_all(folder + "/ff");
        std::filesystem::create_directories(folder + "/ff");
        return onCores(cores, {"ffmpeg", "-v", "error", "-y", "-start_number", "1001", "-i", folder + "/in/f.%04d.dpx",
                               "-vf", "lut3d=file=" + folder + "/look.cube:interp=trilinear", "-pix_fmt", "gbrp10be",
                               folder + "/ff/f_%04d.dpx"});
    };
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    std::printf("render_output: 96 frames 2048x1080 10-bit DPX through a 33-point cube\n");
    for (const unsigned wanted : {8u, 16u}) {
        const unsigned cores = std::min(wanted, machine);
        // Alternate the two so that the machine's load weighs on both alike; keep each one's best.
        SKvTimedRun best{1e9, 0, 0}, bestPeer{1e9, 0, 0};
        for (int round = 0; round < 2; ++round) {
            const SKvTimedRun a = ours(cores, "out", "");
            const SKvTimedRun b = theirs(cores);
            if (a.status != 0 || b.status != 0) {
                std::fprintf(stderr, "render_output: a run failed (render_driver %d, ffmpeg %d)\n", a.status, b.status);
                std::filesystem::remove_all(folder);
                return 1;
            }
            // Every round shows, with the machine's load: what the kernel spends on the fresh pages of a render
            // (the file cache written above all) swings from one run to the next, and the faster round alone hides it.
            std::printf(
                "  %u cores, round %d, load %.1f: render_driver %.2f s user %.2f s system %.2f s (%.2f per user "
                "second), ffmpeg %.2f s user %.2f s system %.2f s\n",
                cores, round + 1, KvLoadAverage(), a.seconds, a.userSeconds, a.systemSeconds,
                a.systemSeconds / std::max(1e-9, a.userSeconds), b.seconds, b.userSeconds, b.systemSeconds);
            if (a.seconds < best.seconds) best = a;
            if (b.seconds < bestPeer.seconds) bestPeer = b;
        }
        const std::string on = " on " + std::to_string(cores) + " cores";
        std::printf("  %u cores\n", cores);
        std::printf("    render_driver  %7.2f s  user %6.2f s  system %6.2f s  peak %6ld MiB\n", best.seconds,
                    best.userSeconds, best.systemSeconds, best.peakKiB / 1024);
        std::printf("    ffmpeg lut3d   %7.2f s  user %6.2f s  system %6.2f s  peak %6ld MiB\n", bestPeer.seconds,
                    bestPeer.userSeconds, bestPeer.systemSeconds, bestPeer.peakKiB / 1024);
        std::printf("    ratio          %7.2f (aim: at most 0.33)\n", best.seconds / bestPeer.seconds);
        KvPrintTableRow("Render of 96 frames 2048x1080 10-bit DPX through a 33-point cube" + on,
                        KvFigureText("render_driver", best.seconds, "s"),
                        KvFigureText("ffmpeg lut3d", bestPeer.seconds, "s"), best.seconds / bestPeer.seconds,
                        "at most 0.33");
        KvPrintTableRow("Peak memory of that render" + on,
                        KvFigureText("render_driver", static_cast<double>(best.peakKiB) / 1024, "MiB"),
                        KvFigureText("ffmpeg lut3d", static_cast<double>(bestPeer.peakKiB) / 1024, "MiB"),
                        static_cast<double>(best.peakKiB) / static_cast<double>(std::max(1L, bestPeer.peakKiB)),
                        "render_driver under 800 MiB");
        const double systemShare = best.systemSeconds / std::max(1e-9, best.userSeconds);
        const double peerShare = bestPeer.systemSeconds / std::max(1e-9, bestPeer.userSeconds);
        KvPrintTableRow("System time of that render, per second of user time" + on,
                        KvFigureText("render_driver", systemShare, "s"), KvFigureText("ffmpeg lut3d", peerShare, "s"),
                        systemShare / std::max(1e-9, peerShare), "render_driver under 0.2 s");
    }
    // Memory must not grow with the number of frames: past the first frames of each renderer it stays put.
    const unsigned cores = std::min(16u, machine);
    const SKvTimedRun short24 = ours(cores, "short", "1001-1024");
    const SKvTimedRun long288 = ours(cores, "long", "", 3);
    if (short24.status != 0 || long288.status != 0) {
        std::fprintf(stderr, "render_output: a run failed (24 frames %d, 288 frames %d)\n", short24.status,
                     long288.status);
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::printf("  peak memory on %u cores: 24 frames %ld MiB, 288 frames %ld MiB\n", cores, short24.peakKiB / 1024,
                long288.peakKiB / 1024);
    std::filesystem::remove_all(folder);
    return 0;
}
