// The three scopes of one 1920 x 1080 float frame (the analysis a pass makes of the readout image), against
// ffmpeg's histogram, waveform and vectorscope filters on the same frame: both on one thread, then ours on the
// threads the program gives a pass against ffmpeg on every processor. ffmpeg runs as a program: its time per frame
// is that of a run through the three filters (each on its own copy of the converted frame) less that of the same
// run through the conversion alone, the best of three runs; ours is the best of three runs of as many frames. The
// figures that matter are printed last: our time over ffmpeg's (at most 0.5 is the aim). The report also shows a
// digest of our three grids for each thread count: the counts add, so the digests agree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BenchRatio.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ImageAnalysis.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr int kFfmpegFrames = 12;

// A smooth picture with grain, in [0, 1]: every scope has something to spread.
std::vector<float> Frame() {
    std::vector<float> rgb(3 * std::size_t(kWidth) * kHeight);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> grain(-0.02f, 0.02f);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            float* p = &rgb[(std::size_t(y) * kWidth + x) * 3];
            p[0] = std::clamp(float(x) / kWidth + grain(random), 0.0f, 1.0f);
            p[1] = std::clamp(float(y) / kHeight + grain(random), 0.0f, 1.0f);
            p[2] = std::clamp(0.5f + grain(random), 0.0f, 1.0f);
        }
    return rgb;
}

// FNV-1a over the histogram's bins and the two grids.
std::uint64_t Digest(const CKvImageAnalysis& analysis) {
    std::uint64_t digest = 14695981039346656037ull;
    const auto add = [&](const std::vector<std::uint32_t>& words) {
        for (const std::uint32_t word : words) digest = (digest ^ word) * 1099511628211ull;
    };
    add(analysis.GetHistogram().bins);
    add(analysis.GetWaveform().grid);
    add(analysis.GetVectorscope().grid);
    return digest;
}

// `threads` 0: as many as the program gives a pass.
std::uint32_t OurThreads(std::int64_t threads) {
    return threads > 0 ? std::uint32_t(threads) : CKvImageAnalysis::DefaultThreadCount();
}

void OursThreeScopes(benchmark::State& state) {
    auto image = CKvImageBuffer::Create(
        kWidth, kHeight, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    const std::vector<float> rgb = Frame();
    for (std::uint32_t y = 0; y < kHeight; ++y)
        std::copy_n(&rgb[std::size_t(y) * kWidth * 3], kWidth * 3,
                    reinterpret_cast<float*>(image->GetWritableRows()[y]));
    CKvImageAnalysis analysis{0};
    for (const EAnalysisScope scope :
         {EAnalysisScope::Histogram, EAnalysisScope::Waveform, EAnalysisScope::Vectorscope})
        analysis.SetActive(scope, true);
    analysis.SetWaveformSize(256 * 3, 256);
    analysis.SetVectorscopeSize(256);
    const std::uint32_t threads = OurThreads(state.range(0));
    analysis.SetThreadCount(threads);
    analysis.Analyse(*image, {});  // the pass's buffers and tables, once
    std::printf("our grids on %u threads: digest %016llx\n", threads,
                static_cast<unsigned long long>(Digest(analysis)));
    // Timed as ffmpeg is: the best of three runs of the same number of frames.
    for (auto _ : state) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            for (int frame = 0; frame < kFfmpegFrames; ++frame) analysis.Analyse(*image, {});
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.SetIterationTime(best / kFfmpegFrames);
    }
}

std::string TempPath(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/tintara_scopes_bench_" + std::to_string(::getpid()) +
           "_" + name;
}

// `threads` 0 lets ffmpeg use every processor.
double TimeFfmpeg(const std::string& input, const std::string& graph, int threads) {
    const std::string count = std::to_string(threads > 0 ? threads : int(std::thread::hardware_concurrency()));
    const std::vector<std::string> argv{"ffmpeg",
                                        "-v",
                                        "error",
                                        "-nostdin",
                                        "-threads",
                                        count,
                                        "-filter_threads",
                                        count,
                                        "-filter_complex_threads",
                                        count,
                                        "-stream_loop",
                                        std::to_string(kFfmpegFrames - 1),
                                        "-f",
                                        "rawvideo",
                                        "-pix_fmt",
                                        "gbrpf32le",
                                        "-s",
                                        "1920x1080",
                                        "-i",
                                        input,
                                        "-filter_complex",
                                        graph,
                                        "-f",
                                        "null",
                                        "-"};
    const SKvTimedRun run = KvRunTimed(argv);
    return run.status == 0 ? run.seconds : -1;
}

void FfmpegThreeScopes(benchmark::State& state) {
    const std::string framePath = TempPath("frame.raw");
    { KvWritePlanarFloatFrame(framePath, Frame(), 3); }
    const std::string scopes =
        "format=gbrp10le,split=3[a][b][c];[a]histogram[h];[b]waveform=display=parade[w];[c]vectorscope[v];"
        "[h]nullsink;[w]nullsink;[v]nullsink";
    const std::string conversion = "format=gbrp10le,split=3[a][b][c];[a]nullsink;[b]nullsink;[c]nullsink";
    for (auto _ : state) {
        const int threads = static_cast<int>(state.range(0));
        const double seconds = KvBestDifference([&] { return TimeFfmpeg(framePath, scopes, threads); },
                                                [&] { return TimeFfmpeg(framePath, conversion, threads); });
        if (seconds < 0) {
            state.SkipWithError("ffmpeg did not run the scope filters");
            break;
        }
        state.SetIterationTime(seconds / kFfmpegFrames);
    }
    std::remove(framePath.c_str());
}

// One thread, then all: ours on the program's threads, ffmpeg on every processor.
BENCHMARK(OursThreeScopes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Arg(1)->Arg(0);
BENCHMARK(FfmpegThreeScopes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("histogram, parade and vectorscope of 1920x1080 float, one thread each", "ours",
                        "OursThreeScopes/1/iterations:2/manual_time", "ffmpeg scopes",
                        "FfmpegThreeScopes/1/iterations:2/manual_time", "at most 0.5");
    char all[160];
    std::snprintf(all, sizeof all,
                  "histogram, parade and vectorscope of 1920x1080 float, ours on %u threads (a pass's), ffmpeg on %u",
                  OurThreads(0), std::thread::hardware_concurrency());
    reporter.PrintRatio(all, "ours", "OursThreeScopes/0/iterations:2/manual_time", "ffmpeg scopes",
                        "FfmpegThreeScopes/0/iterations:2/manual_time", "at most 0.5");
    benchmark::Shutdown();
    return 0;
}
