// A primary correction (slope, offset, sign-preserving power per channel, saturation about the luma) over a
// 1920 x 1080 RGBA float frame: the CPU shader machine's program against the same formula compiled as a plain
// per-pixel loop with the C library's power, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "cpushader/CpuShaderMachine.h"
#include "cpushader/ShaderBuilder.h"
#include "imaging/ImageBuffer.h"

#include "BenchRatio.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr float kSlope[4] = {1.1f, 0.95f, 1.05f, 1};
constexpr float kOffset[4] = {-0.02f, 0.01f, 0.015f, 0};
constexpr float kPower[3] = {0.9f, 1.1f, 1.05f};
constexpr float kSaturation = 1.2f;

CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

std::unique_ptr<CKvImageBuffer> Frame() {
    auto frame = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<float*>(frame->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            row[4 * x] = float(x) / kWidth;
            row[4 * x + 1] = float(y) / kHeight;
            row[4 * x + 2] = 0.5f - float(x) / kWidth * 0.6f;
            row[4 * x + 3] = 1;
        }
    }
    return frame;
}

CKvShaderProgram Primary() {
    CKvShaderBuilder b("primary");
    const CKvShaderValue c = b.Texel(0, b.PixelCentre());
    const CKvShaderValue v = b.Mad(c, b.Constant(kSlope[0], kSlope[1], kSlope[2], kSlope[3]),
                                   b.Constant(kOffset[0], kOffset[1], kOffset[2], kOffset[3]));
    CKvShaderValue out = v;
    for (int k = 0; k < 3; ++k) {
        const CKvShaderValue channel = v.Component(k);
        const CKvShaderValue power = b.Pow(b.Abs(channel), b.Constant(kPower[k]));
        out = out.With(k, b.Cmp(channel, b.Neg(power), power));
    }
    const CKvShaderValue luma = b.Dp3(out, b.Constant(0.2126f, 0.7152f, 0.0722f, 0), 4);
    b.SetResult(b.Lrp(b.Constant(kSaturation), out, luma).With(3, c.w()));
    return b.Take();
}

void Machine(benchmark::State& state) {
    auto source = Frame();
    auto destination = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    const CKvShaderProgram program = Primary();
    CKvCpuShaderMachine machine;
    machine.SetThreadCount(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state)
        if (!machine.RunPrograms(destination.get(), source.get(), &program, 1, nullptr, {})) state.SkipWithError("run");
}

void PlainLoop(benchmark::State& state) {
    auto source = Frame();
    auto destination = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    for (auto _ : state) {
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            const auto* in = reinterpret_cast<const float*>(source->GetRows()[y]);
            auto* out = reinterpret_cast<float*>(destination->GetWritableRows()[y]);
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                float v[3];
                for (int k = 0; k < 3; ++k) {
                    const float t = in[4 * x + k] * kSlope[k] + kOffset[k];
                    const float p = t > 0 ? std::pow(t, kPower[k]) : t < 0 ? -std::pow(-t, kPower[k]) : 0.0f;
                    v[k] = p;
                }
                const float luma = (v[0] * 0.2126f + v[1] * 0.7152f) + v[2] * 0.0722f;
                for (int k = 0; k < 3; ++k) out[4 * x + k] = kSaturation * v[k] + (1 - kSaturation) * luma;
                out[4 * x + 3] = in[4 * x + 3];
            }
        }
        benchmark::DoNotOptimize(destination->GetRows()[0]);
    }
}

}  // namespace

BENCHMARK(Machine)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Primary on 1920x1080 float, one thread", "machine", "Machine/1/real_time", "plain loop",
                        "PlainLoop/real_time", "none set");
    reporter.PrintRatio("Primary on 1920x1080 float, eight threads", "machine", "Machine/8/real_time", "plain loop",
                        "PlainLoop/real_time", "none set");
    benchmark::Shutdown();
    return 0;
}
