// A full simple primary (pre-saturation, gain and offset, sign-preserving gamma, gain and offset,
// post-saturation) over a 2048 x 1080 RGBA float frame on one thread of the CPU shader machine, beside
// ffmpeg's lut3d filter (trilinear, one thread) applying a 33-point cube to the same frame as planar float.
// The machine runs with and without the gamma (argument 1 and 0), and also applies the same cube as a render does.
// ffmpeg runs as a child in the same program run: its figure is the time of 40 frames through lut3d less the time of
// the same 40 frames through the null filter, per frame, so that reading the input does not count.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/ScriptInterpreter.h"
#include "cpushader/CpuShaderMachine.h"
#include "imaging/ImageBuffer.h"

#include "BenchProcess.h"
#include "BenchRatio.h"

namespace {

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 1080;
constexpr int kFfmpegFrames = 40;
constexpr int kCube = 33;

CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

float Red(std::uint32_t x, std::uint32_t) {
    return float(x) / kWidth;
}
float Green(std::uint32_t, std::uint32_t y) {
    return float(y) / kHeight;
}
float Blue(std::uint32_t x, std::uint32_t y) {
    return 0.8f - 0.5f * float(x + y) / (kWidth + kHeight);
}

std::unique_ptr<CKvImageBuffer> Frame() {
    auto frame = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<float*>(frame->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            row[4 * x] = Red(x, y);
            row[4 * x + 1] = Green(x, y);
            row[4 * x + 2] = Blue(x, y);
            row[4 * x + 3] = 1;
        }
    }
    return frame;
}

void SetVector(CKvScriptInterpreter& parameters, const char* name, double x, double y, double z, double w) {
    (void)parameters.SetVector(CKvString(name), std::array{x, y, z, w});
}

void MachineSimplePrimary(benchmark::State& state) {
    auto source = Frame();
    auto destination = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    CKvScriptInterpreter parameters;
    SetVector(parameters, "pregain", 1.1, 0.95, 1.05, 1);
    SetVector(parameters, "preoffset", -0.02, 0.01, 0.015, 0);
    SetVector(parameters, "postgain", 0.98, 1.02, 1.0, 1);
    SetVector(parameters, "postoffset", 0.01, 0, -0.01, 0);
    SetVector(parameters, "luminance", 0.2126, 0.7152, 0.0722, 0);
    SetVector(parameters, "presaturation", 1.2, 1.2, 1.2, 1);
    SetVector(parameters, "postsaturation", 0.9, 0.9, 0.9, 1);
    SetVector(parameters, "gamma", 0.9, 1.1, 1.05, 1);
    const std::uint8_t options[3] = {std::uint8_t(state.range(0)), 1, 1};  // gamma, pre-saturation, post-saturation
    const CKvString name("Korvex.SimplePrimary");
    CKvCpuShaderMachine machine;
    machine.SetThreadCount(1);
    for (auto _ : state)
        if (!machine.Run(destination.get(), source.get(), &name, 1, &parameters, {}, options))
            state.SkipWithError(machine.LastError().GetText());
}

/// The warm grade of the cube given to ffmpeg, as the table the machine samples (red fastest).
std::vector<float> WarmCube() {
    std::vector<float> texels;
    texels.reserve(std::size_t(kCube) * kCube * kCube * 4);
    for (int b = 0; b < kCube; ++b)
        for (int g = 0; g < kCube; ++g)
            for (int r = 0; r < kCube; ++r)
                texels.insert(texels.end(), {float(std::pow(r / 32.0, 0.9)), float(std::pow(g / 32.0, 1.1)),
                                             float(std::pow(b / 32.0, 1.05)), 1.0f});
    return texels;
}

/// The cube applied as a render applies it: the built-in 3D table effect, coordinates onto the texel centres.
void MachineCube33(benchmark::State& state) {
    auto source = Frame();
    auto destination = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    const std::vector<float> cube = WarmCube();
    CKvCpuShaderMachine machine;
    machine.SetThreadCount(1);
    if (!machine.SetTexture(1, kCube, kCube, kCube, static_cast<std::int32_t>(ETextureTarget::Texture3D), 4,
                            cube.data(), false)) {
        state.SkipWithError("the cube was refused");
        return;
    }
    CKvScriptInterpreter parameters;
    const double scale = (kCube - 1.0) / kCube, offset = 0.5 / kCube;
    SetVector(parameters, "__scale1", scale, scale, scale, 1);
    SetVector(parameters, "__offset1", offset, offset, offset, 0);
    const CKvString name("Korvex.LUT.3D");
    for (auto _ : state)
        if (!machine.Run(destination.get(), source.get(), &name, 1, &parameters, {}))
            state.SkipWithError(machine.LastError().GetText());
}

/// Runs ffmpeg with these arguments, its output thrown away; the wall time in seconds, or a negative value.
double RunFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"ffmpeg"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const SKvTimedRun run = KvRunTimed(words);
    return run.status == 0 ? run.seconds : -1;
}

/// The frame as planar float G, B, R (ffmpeg's gbrpf32le) and a 33-point cube of a warm grade, in a folder
/// that is removed afterwards.
struct FfmpegInputs {
    std::filesystem::path folder;
    std::string frame, cube;

    FfmpegInputs() {
        char pattern[] = "/tmp/tintara-lut3d-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        frame = (folder / "frame.gbrpf32").string();
        cube = (folder / "grade.cube").string();
        std::ofstream raw(frame, std::ios::binary);
        for (float (*plane)(std::uint32_t, std::uint32_t) : {Green, Blue, Red})
            for (std::uint32_t y = 0; y < kHeight; ++y)
                for (std::uint32_t x = 0; x < kWidth; ++x) {
                    const float v = plane(x, y);
                    raw.write(reinterpret_cast<const char*>(&v), sizeof v);
                }
        std::ofstream text(cube);
        text << "LUT_3D_SIZE 33\n";
        for (int b = 0; b < 33; ++b)
            for (int g = 0; g < 33; ++g)
                for (int r = 0; r < 33; ++r)
                    text << std::pow(r / 32.0, 0.9) << ' ' << std::pow(g / 32.0, 1.1) << ' ' << std::pow(b / 32.0, 1.05)
                         << '\n';
    }
    ~FfmpegInputs() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    [[nodiscard]] double Seconds(const std::string& filter) const {
        return RunFfmpeg({"-nostdin",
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
                          std::to_string(kWidth) + "x" + std::to_string(kHeight),
                          "-i",
                          frame,
                          "-vf",
                          filter,
                          "-f",
                          "null",
                          "-"});
    }
};

void FfmpegLut3d(benchmark::State& state) {
    const FfmpegInputs inputs;
    for (auto _ : state) {
        const double filtered = inputs.Seconds("lut3d=file=" + inputs.cube + ":interp=trilinear");
        const double plain = inputs.Seconds("null");
        if (filtered < 0 || plain < 0) {
            state.SkipWithError("ffmpeg with the lut3d filter did not run");
            return;
        }
        state.SetIterationTime((filtered - plain) / kFfmpegFrames);
    }
}

}  // namespace

BENCHMARK(MachineSimplePrimary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MachineCube33)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegLut3d)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Simple primary on 2048x1080 float, one thread", "machine", "MachineSimplePrimary/1/real_time",
                        "ffmpeg lut3d", "FfmpegLut3d/iterations:3/manual_time", "at most 0.5");
    reporter.PrintRatio("33-point cube through the render's table effect on 2048x1080 float, one thread", "machine",
                        "MachineCube33/real_time", "ffmpeg lut3d", "FfmpegLut3d/iterations:3/manual_time",
                        "at most 0.67");
    benchmark::Shutdown();
    return 0;
}
