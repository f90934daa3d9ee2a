// One 64 x 64 region of a 1920 x 1080 picture found again in the next frame, where the picture has moved by
// (+4, +2), searching 128 pixels each way on every processor the tracker takes. The counter "fps" is the figure
// (at least 24 on 8 cores is the aim); the table row gives it over 24.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchRatio.h"
#include "grading/RegionTracker.h"
#include "imaging/PlanarImage.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// A quadratic hash of the position, shifted by (dx, dy).
void Fill(CKvPlanarImage& picture, int dx, int dy) {
    for (int c = 0; c < 3; ++c) {
        std::uint8_t* plane = picture.GetChannelData(1u << c);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const int u = static_cast<int>(x) - dx;
                const int v = static_cast<int>(y) - dy;
                const int value = ((u * u * (7 + c) + v * v * (13 - c) + u * v * 5) >> 3) & 255;
                plane[y * picture.GetLineStride() + x] = static_cast<std::uint8_t>(value);
            }
    }
}

void TrackRegion(benchmark::State& state) {
    CKvPlanarImage first(kWidth, kHeight, true, EPlanarSample::UInt8, EColourModel::Rgb, 25, false, false);
    CKvPlanarImage second(kWidth, kHeight, true, EPlanarSample::UInt8, EColourModel::Rgb, 25, false, false);
    if (!first.AllocatePlanes() || !second.AllocatePlanes()) {
        state.SkipWithError("no memory for the frames");
        return;
    }
    Fill(first, 0, 0);
    Fill(second, 4, 2);
    for (auto _ : state) {
        CKvRegionTracker tracker({928, 508, 992, 572}, 128, 128);
        if (!tracker.Track(first, second)) state.SkipWithError("the region was not found");
        benchmark::DoNotOptimize(tracker.GetCentreX());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(TrackRegion)->Unit(benchmark::kMillisecond)->UseRealTime();
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // No peer program tracks regions this way: the row sets our frames a second beside the aim of 24.
    if (const auto ms = reporter.Time("TrackRegion/real_time"); ms && *ms > 0)
        KvPrintTableRow("64-pixel region through 1080p", KvFigureText("tracked", 1000 / *ms, "fps"), "none",
                        1000 / *ms / 24, "at least 1");
    benchmark::Shutdown();
    return 0;
}
