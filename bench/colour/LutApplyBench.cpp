// Our trilinear cube lookup against ffmpeg's lut3d filter (interp=trilinear) on the same 2048 x 1080 float frame
// and the same 33-point cube, both on one thread. ffmpeg runs as a program: its time per frame is that of a run
// through lut3d less that of the same run through the null filter, so reading the frames and starting the
// program cost it nothing. The figure that matters is printed last: our time over ffmpeg's (at most 0.67 is the
// aim).
#include <benchmark/benchmark.h>

#include "colour/LutReader.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "BenchProcess.h"
#include "BenchRatio.h"

namespace {

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kCube = 33;
constexpr int kFfmpegFrames = 12;

// A cube that bends every channel by the other two, written as cube text: the file ffmpeg reads too.
const std::string& CubeText() {
    static const std::string text = [] {
        std::string out = "LUT_3D_SIZE 33\n";
        char line[96];
        const float s = 1.0f / (kCube - 1);
        for (std::uint32_t b = 0; b < kCube; ++b)
            for (std::uint32_t g = 0; g < kCube; ++g)
                for (std::uint32_t r = 0; r < kCube; ++r) {
                    const float x = r * s, y = g * s, z = b * s;
                    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", 0.8f * x * x + 0.2f * z,
                                  0.5f * y + 0.5f * x * z, 1.0f - 0.7f * z + 0.1f * y * y);
                    out += line;
                }
        return out;
    }();
    return text;
}

CKvLut& Cube() {
    static CKvLut lut;
    if (lut.IsEmpty()) {
        std::string bytes = CubeText();
        CKvString error;
        if (!ReadLut(lut, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, CKvString("bench.cube"), {},
                     &error))
            std::abort();
    }
    return lut;
}

// Pixels spread over the whole cube, in [0, 1].
std::vector<float> Frame() {
    std::vector<float> rgba(4 * std::size_t(kWidth) * kHeight);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = (i % 4 == 3) ? 1.0f : unit(random);
    return rgba;
}

void OursApplyCube33(benchmark::State& state) {
    const CKvLut& lut = Cube();
    const std::vector<float> source = Frame();
    std::vector<float> frame = source;
    for (auto _ : state) {
        state.PauseTiming();
        frame = source;
        state.ResumeTiming();
        lut.ApplyToPixels(frame.data(), std::size_t(kWidth) * kHeight);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

std::string TempPath(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/tintara_lut_bench_" + std::to_string(::getpid()) + "_" +
           name;
}

// Seconds for one ffmpeg run over kFfmpegFrames copies of the frame through `filter`; negative when it fails.
double TimeFfmpeg(const std::string& input, const std::string& filter) {
    const std::vector<std::string> argv{"ffmpeg",
                                        "-v",
                                        "error",
                                        "-nostdin",
                                        "-threads",
                                        "1",
                                        "-filter_threads",
                                        "1",
                                        "-stream_loop",
                                        std::to_string(kFfmpegFrames - 1),
                                        "-f",
                                        "rawvideo",
                                        "-pix_fmt",
                                        "gbrpf32le",
                                        "-s",
                                        "2048x1080",
                                        "-i",
                                        input,
                                        "-vf",
                                        filter,
                                        "-f",
                                        "null",
                                        "-"};
    const SKvTimedRun run = KvRunTimed(argv);
    return run.status == 0 ? run.seconds : -1;
}

void FfmpegLut3dCube33(benchmark::State& state) {
    const std::string framePath = TempPath("frame.raw"), cubePath = TempPath("cube.cube");
    {
        KvWritePlanarFloatFrame(framePath, Frame(), 4);
        std::ofstream(cubePath, std::ios::binary) << CubeText();
    }
    const std::string lut3d = "lut3d=file=" + cubePath + ":interp=trilinear";
    for (auto _ : state) {
        const double seconds = KvBestDifference([&] { return TimeFfmpeg(framePath, lut3d); },
                                                [&] { return TimeFfmpeg(framePath, "null"); });
        if (seconds < 0) {
            state.SkipWithError("ffmpeg did not run lut3d");
            break;
        }
        state.SetIterationTime(seconds / kFfmpegFrames);
    }
    std::remove(framePath.c_str());
    std::remove(cubePath.c_str());
}

BENCHMARK(OursApplyCube33)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(FfmpegLut3dCube33)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

/// Prints as the console does and keeps each benchmark's time per iteration for the ratio.
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("33-point cube on 2048x1080 float, one thread", "ours", "OursApplyCube33/min_time:1.000",
                        "ffmpeg lut3d", "FfmpegLut3dCube33/iterations:2/manual_time", "at most 0.67");
    benchmark::Shutdown();
    return 0;
}
