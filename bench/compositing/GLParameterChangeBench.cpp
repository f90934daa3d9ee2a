// One 960 x 540 float frame graded by a primary and a gain layer through the OpenGL engine and read back: with
// the gain changed before every frame (a slider being dragged) beside the same frame unchanged. Programs are
// cached by their text, so the changed frame compiles nothing ("compiles" counts what it did) and re-runs only
// the layer's script.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/SurfacelessGL.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "imaging/ImageBuffer.h"
#include "support/TestCompositionSource.h"

#include "BenchRatio.h"

namespace {

constexpr std::int32_t kWidth = 960, kHeight = 540;

CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

struct Scene {
    CSurfacelessGL gl;
    std::unique_ptr<CKvGLCompositingEngine> engine;
    std::unique_ptr<CKvImageBuffer> frame = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    std::unique_ptr<CKvImageBuffer> out = CKvImageBuffer::Create(kWidth, kHeight, RgbaFloat());
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    CTestCompositionSource source;

    Scene() {
        if (!gl.GetFailure().empty()) return;
        engine = std::make_unique<CKvGLCompositingEngine>(&gl.GetContext(), nullptr);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<float*>(frame->GetWritableRows()[y]);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                row[4 * x] = float(x) / kWidth;
                row[4 * x + 1] = float(y) / kHeight;
                row[4 * x + 2] = 0.5f;
                row[4 * x + 3] = 1;
            }
        }
        source.inputs["A"] = frame.get();
        auto primary = std::make_unique<CKvGradingLayer>();
        primary->SetShaderId(CKvString("SlopeOffsetPower"));
        (void)primary->SetNumber(CKvString("slope.r"), 1.1, CKvString("1"));
        (void)primary->SetNumber(CKvString("power.g"), 0.9, CKvString("1"));
        (void)grading->AddLayer(std::move(primary));
        auto gain = std::make_unique<CKvGradingLayer>();
        gain->SetShaderId(CKvString("Gain"));
        (void)gain->SetNumber(CKvString("gain.r"), 0.3, CKvString("0"));
        (void)grading->AddLayer(std::move(gain));
    }

    bool Render() {
        CKvRenderRequest request;
        request.composition = "A|" + source.AddGrading(*grading);
        request.source = &source;
        request.canvasWidth = request.outputWidth = kWidth;
        request.canvasHeight = request.outputHeight = kHeight;
        request.outputRect = CKvRect{0, 0, kWidth, kHeight};
        request.target = out.get();
        return engine->Render(request);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Run(benchmark::State& state, bool change) {
    Scene& scene = TheScene();
    if (!scene.engine) {
        state.SkipWithError(("no OpenGL context: " + scene.gl.GetFailure()).c_str());
        return;
    }
    if (!scene.Render()) state.SkipWithError("the render failed");
    const std::uint64_t compiled = scene.engine->GetCompileCount();
    double gain = 0.3;
    for (auto _ : state) {
        if (change) {
            gain = gain > 0.6 ? 0.3 : gain + 0.01;
            (void)scene.grading->GetLayer(1)->SetNumber(CKvString("gain.r"), gain, CKvString("0"));
        }
        if (!scene.Render()) state.SkipWithError("the render failed");
    }
    state.counters["compiles"] = double(scene.engine->GetCompileCount() - compiled);
}

void BM_GLFrameUnchanged(benchmark::State& state) {
    Run(state, false);
}
void BM_GLFrameWithParameterChanged(benchmark::State& state) {
    Run(state, true);
}

/// Both kinds of frame in turn, each timed on its own, so that the load of the machine weighs on both alike:
/// "ratio" is the changed frame's wall time over the unchanged one's.
void BM_GLFramesInTurn(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.engine) {
        state.SkipWithError(("no OpenGL context: " + scene.gl.GetFailure()).c_str());
        return;
    }
    if (!scene.Render()) state.SkipWithError("the render failed");
    const std::uint64_t compiled = scene.engine->GetCompileCount();
    using Clock = std::chrono::steady_clock;
    Clock::duration unchanged{}, changed{};
    double gain = 0.3;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!scene.Render()) state.SkipWithError("the render failed");
        unchanged += Clock::now() - start;
        start = Clock::now();
        gain = gain > 0.6 ? 0.3 : gain + 0.01;
        (void)scene.grading->GetLayer(1)->SetNumber(CKvString("gain.r"), gain, CKvString("0"));
        if (!scene.Render()) state.SkipWithError("the render failed");
        changed += Clock::now() - start;
    }
    const double frames = double(state.iterations());
    state.counters["unchanged_ms"] = std::chrono::duration<double, std::milli>(unchanged).count() / frames;
    state.counters["changed_ms"] = std::chrono::duration<double, std::milli>(changed).count() / frames;
    state.counters["ratio"] = double(changed.count()) / double(unchanged.count());
    state.counters["compiles"] = double(scene.engine->GetCompileCount() - compiled);
}

BENCHMARK(BM_GLFramesInTurn)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_GLFrameUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GLFrameWithParameterChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("OpenGL frame of 960x540 with a layer parameter changed", "changed",
                        "BM_GLFrameWithParameterChanged/min_time:2.000", "unchanged",
                        "BM_GLFrameUnchanged/min_time:2.000", "at most 1.2");
    benchmark::Shutdown();
    return 0;
}
