// How fast the frame cache fills with 2048×1080 10-bit DPX frames at its default settings, beside ffmpeg
// decoding the same files in the same run.

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/Environment.h"
#include "formats/DpxFormat.h"
#include "formats/StillImage.h"
#include "media/cache/FrameCache.h"
#include "platform/Process.h"

namespace {

constexpr std::uint32_t kWidth = 2048, kHeight = 1080;
constexpr int kFrames = 48;

struct Sequence {
    std::filesystem::path folder;
    std::vector<CKvString> keys;

    Sequence() {
        folder = std::filesystem::temp_directory_path() / ("tintara-cache-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        CKvStillImage image;
        if (!image.Allocate(kWidth, kHeight, 3, 10)) std::abort();
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            std::uint16_t* sample = image.Row(y);
            for (std::uint32_t x = 0; x < kWidth * 3; ++x)
                sample[x] = static_cast<std::uint16_t>((x * 7 + y * 3) & 1023);
        }
        for (int frame = 0; frame < kFrames; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "plate.%04d.dpx", frame);
            const std::string path = (folder / name).string();
            CKvString error;
            if (!CKvDpxFormat().WriteFile(CKvString(path), image, nullptr, error)) std::abort();
            keys.emplace_back(path);
        }
    }
    ~Sequence() { std::filesystem::remove_all(folder); }
};

Sequence& TheSequence() {
    static Sequence sequence;
    return sequence;
}

double g_cacheFps = 0, g_ffmpegFps = 0;

/// One fill of a fresh cache: every frame requested for the current round, then waited for.
void CacheFill(benchmark::State& state) {
    Sequence& sequence = TheSequence();
    for (auto _ : state) {
        CKvFrameCache cache(false, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) (void)cache.Request(sequence.keys[i], i, i, nullptr);
        cache.NextRound();
        for (bool all = false; !all;) {
            all = true;
            // Renewed every round, as a player does: the requests stay fresh.
            for (int i = 0; i < kFrames; ++i) all = cache.Request(sequence.keys[i], i, i, nullptr) && all;
            cache.NextRound();
            if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (cache.GetFrameCount() != kFrames) state.SkipWithError("not every frame loaded");
    }
    state.counters["fps"] = benchmark::Counter(kFrames * double(state.iterations()), benchmark::Counter::kIsRate);
}

/// ffmpeg decoding the same files to nothing, with its default threads.
void FfmpegDecode(benchmark::State& state) {
    Sequence& sequence = TheSequence();
    const std::string pattern = (sequence.folder / "plate.%04d.dpx").string();
    const std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-i", pattern, "-f", "null", "-"};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::ChildProcess child;
        if (!platform::SpawnProcess("/usr/bin/ffmpeg", arguments, {}, child)) {
            state.SkipWithError("ffmpeg did not start");
            break;
        }
        const int status = platform::WaitForChild(child.pid);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(kFrames * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(CacheFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// Prints the two rates side by side after the table.
class SideBySide : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto fps = run.counters.find("fps");
            if (fps == run.counters.end() || run.error_occurred) continue;
            (run.benchmark_name().rfind("CacheFill", 0) == 0 ? g_cacheFps : g_ffmpegFps) = fps->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A user folder of its own: the cache runs at its default settings, and the user's settings stay untouched.
    const std::filesystem::path home = TheSequence().folder / "config";
    std::filesystem::create_directories(home);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    (void)CKvEnvironment::Instance();
    benchmark::Initialize(&argc, argv);
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("frame cache fill, %ux%u 10-bit DPX: %.1f fps; ffmpeg decode of the same files: %.1f fps; ratio %.2f\n",
                kWidth, kHeight, g_cacheFps, g_ffmpegFps, g_ffmpegFps > 0 ? g_cacheFps / g_ffmpegFps : 0.0);
    benchmark::Shutdown();
    return 0;
}
