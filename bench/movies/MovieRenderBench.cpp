// render_driver against ffmpeg on the same jobs: 96 frames of 1920 x 1080 10-bit DPX, graded (ours with the
// primary of a shipped look and a 33-point cube, ffmpeg with the cube alone) into ProRes 422 HQ, DNxHR HQX and
// H.264, each as a whole process. Prints the times and their ratios (at most 0.7 is the aim), and checks that
// every movie holds each frame once.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "BenchProcess.h"
#include "BenchRatio.h"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 96;

// A scene with smooth gradients and a moving edge, as footage has, so that the encoders see real work.
void WriteFrames(const std::string& folder) {
    CKvStillImage image;
    if (!image.Allocate(kWidth, kHeight, 3, 10)) std::abort();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            std::uint16_t* row = image.Row(y);
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const double u = double(x) / kWidth, v = double(y) / kHeight, t = frame / 24.0;
                const bool edge = (x + frame * 12) % 640 < 320;
                row[3 * x] = static_cast<std::uint16_t>(512 + 300 * std::sin(7 * u + t) * std::cos(5 * v));
                row[3 * x + 1] = static_cast<std::uint16_t>(edge ? 700 - 200 * v : 300 + 200 * u);
                row[3 * x + 2] = static_cast<std::uint16_t>(400 + 250 * std::cos(9 * v - 2 * t) + 64 * ((x ^ y) & 1));
            }
        }
        KvWriteBenchFrame(folder, frame, image);
    }
}

int FrameCount(const std::string& movie) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0 '" +
        movie + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int count = -1;
    if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
    pclose(pipe);
    return count;
}

}  // namespace

int main() {
    char pattern[] = "/tmp/tintara-movie-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/in");
    WriteFrames(folder);
    KvWriteBenchCube(folder + "/look.cube");
    const std::string stage = TINTARA_STAGE_DIR;
    const std::string driver = stage + "/tools/render_driver";
    const struct {
        const char* name;
        const char* preset;
        std::vector<std::string> encoder;  // ffmpeg's
    } jobs[] = {
        {"ProRes 422 HQ", "ProRes 422 HQ.kepf", {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}},
        {"DNxHR HQX", "DNxHR HQX.kepf", {"-c:v", "dnxhd", "-profile:v", "dnxhr_hqx", "-pix_fmt", "yuv422p10le"}},
        {"H.264", "H.264.kepf", {"-c:v", "libx264", "-crf", "20", "-preset", "medium", "-pix_fmt", "yuv420p"}},
    };
    int status = 0;
    std::printf("render_movies: 96 frames 1920x1080 10-bit DPX, a primary and a 33-point cube\n");
    for (const auto& job : jobs) {
        const std::string ours = folder + "/ours.mov", theirs = folder + "/theirs.mov";
        const auto runOurs = [&] {
            std::filesystem::remove(ours);
            return KvRunTimed({driver, stage + "/settings/output/" + job.preset, ours, folder + "/in/f.1001.dpx",
                               "-lut", stage + "/Look Examples/Golden Hour.look", "-calibration",
                               folder + "/look.cube"});
        };
        const auto runTheirs = [&] {
            std::vector<std::string> words{"ffmpeg",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-framerate",
                                           "24",
                                           "-start_number",
                                           "1001",
                                           "-i",
                                           folder + "/in/f.%04d.dpx",
                                           "-vf",
                                           "lut3d=file=" + folder + "/look.cube:interp=trilinear"};
            words.insert(words.end(), job.encoder.begin(), job.encoder.end());
            words.push_back(theirs);
            return KvRunTimed(words);
        };
        // Alternate the two so that the machine's load weighs on both alike; keep each one's best.
        SKvTimedRun best{1e9, 0, 0}, bestPeer{1e9, 0, 0};
        for (int round = 0; round < 2; ++round) {
            const SKvTimedRun a = runOurs();
            const SKvTimedRun b = runTheirs();
            if (a.status != 0 || b.status != 0) {
                std::fprintf(stderr, "render_movies: %s failed (render_driver %d, ffmpeg %d)\n", job.name, a.status,
                             b.status);
                status = 1;
                break;
            }
            if (a.seconds < best.seconds) best = a;
            if (b.seconds < bestPeer.seconds) bestPeer = b;
        }
        if (status != 0) break;
        // Each frame once: a movie of more packets encoded some twice, of fewer lost some.
        const int frames = FrameCount(ours);
        if (frames != kFrames) {
            std::fprintf(stderr, "render_movies: %s holds %d frames, not %d\n", job.name, frames, kFrames);
            status = 1;
        }
        std::printf("  %-14s render_driver %7.2f s (peak %ld MiB), ffmpeg %7.2f s, ratio %.2f (aim: at most 0.7)\n",
                    job.name, best.seconds, best.peakKiB / 1024, bestPeer.seconds, best.seconds / bestPeer.seconds);
        // On a machine whose every core is busy, each process's time follows the work it does: the processor
        // time of both (the movie host's within render_driver's) tells that apart from how they overlap.
        const double cpu = best.userSeconds + best.systemSeconds;
        const double peerCpu = bestPeer.userSeconds + bestPeer.systemSeconds;
        std::printf("  %-14s processor time: render_driver %.2f s, ffmpeg %.2f s, ratio %.2f\n", "", cpu, peerCpu,
                    peerCpu > 0 ? cpu / peerCpu : 0.0);
        KvPrintTableRow(std::string("Render of 96 frames 1920x1080 10-bit DPX graded to ") + job.name,
                        KvFigureText("render_driver", best.seconds, "s"),
                        KvFigureText("ffmpeg lut3d", bestPeer.seconds, "s"), best.seconds / bestPeer.seconds,
                        "at most 0.7");
    }
    std::filesystem::remove_all(folder);
    return status;
}
