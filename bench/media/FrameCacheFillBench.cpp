// How fast the frame cache fills at its default settings, beside ffmpeg decoding the same material in the same
// run: 2048×1080 10-bit DPX frames, an uncompressed 2048×1080 AVI that our own movie reader serves, and 1080p
// ProRes and H.264 movies that the movie host decodes, which ffmpeg decodes to the same pictures, and the ProRes
// movie delivered as its own 10-bit Y'CbCr beside ffmpeg decoding it without a conversion.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/Environment.h"
#include "core/settings/Settings.h"
#include "formats/DpxFormat.h"
#include "formats/StillImage.h"
#include "media/cache/FrameCache.h"
#include "media/movie/MovieHostConnection.h"
#include "media/movies/VideoFrameLoaderFactory.h"

#include "BenchProcess.h"
#include "BenchRatio.h"

namespace {

constexpr std::uint32_t kWidth = 2048, kHeight = 1080;
constexpr int kFrames = 48;
constexpr int kMovieFrames = 24;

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

/// Runs ffmpeg with the arguments; false when it does not start or fails.
bool RunFfmpeg(const std::vector<std::string>& arguments) {
    return KvRunTimed(arguments).status == 0;
}

/// An uncompressed movie of the same size, written by ffmpeg, and the cache keys of its frames.
struct Movie {
    std::string path;
    std::vector<CKvString> keys;

    Movie() : path((TheSequence().folder / "plate.avi").string()) {
        const std::string source =
            "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=24";
        if (!RunFfmpeg({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", source, "-frames:v",
                        std::to_string(kMovieFrames), "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-y", path}))
            std::abort();
        for (int frame = 0; frame < kMovieFrames; ++frame)
            keys.emplace_back("Video::" + path + "::" + std::to_string(frame));
    }
};

Movie& TheMovie() {
    static Movie movie;
    return movie;
}

constexpr int kCompressedFrames = 48;

/// A compressed 1080p movie written by ffmpeg, the cache keys of its frames, and the picture format that ffmpeg
/// is to decode it to: the depth in which the movie host delivers it.
struct CompressedMovie {
    std::string path;
    std::string pixelFormat;
    std::vector<CKvString> keys;

    CompressedMovie(const char* name, const std::vector<std::string>& encoder, std::string decodedAs,
                    const std::string& keySuffix = {})
        : path((TheSequence().folder / name).string()), pixelFormat(std::move(decodedAs)) {
        std::vector<std::string> arguments = {"ffmpeg",    "-nostdin",
                                              "-v",        "error",
                                              "-f",        "lavfi",
                                              "-i",        "testsrc2=size=1920x1080:rate=24",
                                              "-frames:v", std::to_string(kCompressedFrames)};
        arguments.insert(arguments.end(), encoder.begin(), encoder.end());
        arguments.insert(arguments.end(), {"-y", path});
        if (!RunFfmpeg(arguments)) std::abort();
        for (int frame = 0; frame < kCompressedFrames; ++frame)
            keys.emplace_back("Video::" + path + "::" + std::to_string(frame) + keySuffix);
    }
};

CompressedMovie& TheProRes() {
    // 10-bit 4:2:2, delivered as 16-bit RGB.
    static CompressedMovie movie("plate_prores.mov",
                                 {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}, "rgb48le");
    return movie;
}

CompressedMovie& TheProResYCbCr() {
    // The same, delivered as its 10-bit Y'CbCr codes to keys that take them, with the 'v210' switch on.
    static CompressedMovie movie("plate_prores_ycbcr.mov",
                                 {"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"}, "", "::AnyCS");
    return movie;
}

/// The movie host's 'v210' switch on while the object lives; the movie host reads it when it opens a movie.
class V210Switch {
public:
    V210Switch() {
        std::filesystem::create_directories(std::filesystem::path(Path()).parent_path());
        CKvSettings settings(CKvString(Path().c_str()), CKvString("values"), false);
        settings.Set(CKvString("Application.FileFormats.QuickTime.PixelFormats.v210"), true);
        if (!settings.Save(false)) std::abort();
    }
    ~V210Switch() { std::filesystem::remove(Path()); }
    V210Switch(const V210Switch&) = delete;
    V210Switch& operator=(const V210Switch&) = delete;

private:
    static std::string Path() {
        return (TheSequence().folder / "config" / "Velmora/Utility/6.0/settings/User_Settings.xml").string();
    }
};

CompressedMovie& TheH264() {
    // 8-bit 4:2:0 with B-frames, delivered as 8-bit BGRA.
    static CompressedMovie movie("plate_h264.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "24"}, "bgra");
    return movie;
}

/// Frames a second of each benchmark, by name.
std::map<std::string, double> g_fps;

/// One fill of a fresh cache: every frame requested for the current round, then waited for.
void FillCache(benchmark::State& state, const std::vector<CKvString>& keys) {
    const int frames = static_cast<int>(keys.size());
    for (auto _ : state) {
        CKvFrameCache cache(false, 0, 0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) (void)cache.Request(keys[i], i, i, nullptr);
        cache.NextRound();
        for (bool all = false; !all;) {
            all = true;
            // Renewed every round, as a player does: the requests stay fresh.
            for (int i = 0; i < frames; ++i) all = cache.Request(keys[i], i, i, nullptr) && all;
            cache.NextRound();
            if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (cache.GetFrameCount() != static_cast<std::uint32_t>(frames)) state.SkipWithError("not every frame loaded");
    }
    state.counters["fps"] = benchmark::Counter(frames * double(state.iterations()), benchmark::Counter::kIsRate);
}

void CacheFill(benchmark::State& state) {
    FillCache(state, TheSequence().keys);
}

void CacheFillMovie(benchmark::State& state) {
    FillCache(state, TheMovie().keys);
}

void CacheFillProRes(benchmark::State& state) {
    FillCache(state, TheProRes().keys);
}

void CacheFillProResYCbCr(benchmark::State& state) {
    const V210Switch on;
    FillCache(state, TheProResYCbCr().keys);
}

void CacheFillH264(benchmark::State& state) {
    FillCache(state, TheH264().keys);
}

/// ffmpeg decoding the input to nothing, with its default threads; converted to `pixelFormat` when one is given,
/// as the movie host converts.
void Decode(benchmark::State& state, const std::string& input, int frames, const std::string& pixelFormat = {}) {
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-i", input};
    // The same pictures as the movie host's: every chroma sample interpolated, exact rounding.
    if (!pixelFormat.empty())
        arguments.insert(arguments.end(), {"-vf", "scale=flags=bicubic+accurate_rnd+full_chroma_int+full_chroma_inp",
                                           "-pix_fmt", pixelFormat});
    arguments.insert(arguments.end(), {"-f", "null", "-"});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunFfmpeg(arguments)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(frames * double(state.iterations()), benchmark::Counter::kIsRate);
}

void FfmpegDecode(benchmark::State& state) {
    Decode(state, (TheSequence().folder / "plate.%04d.dpx").string(), kFrames);
}

void FfmpegDecodeMovie(benchmark::State& state) {
    Decode(state, TheMovie().path, kMovieFrames);
}

void FfmpegDecodeProRes(benchmark::State& state) {
    Decode(state, TheProRes().path, kCompressedFrames, TheProRes().pixelFormat);
}

void FfmpegDecodeProResYCbCr(benchmark::State& state) {
    Decode(state, TheProResYCbCr().path, kCompressedFrames);
}

void FfmpegDecodeH264(benchmark::State& state) {
    Decode(state, TheH264().path, kCompressedFrames, TheH264().pixelFormat);
}

BENCHMARK(CacheFill)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CacheFillMovie)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegDecodeMovie)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CacheFillProRes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegDecodeProRes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CacheFillProResYCbCr)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegDecodeProResYCbCr)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CacheFillH264)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegDecodeH264)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// Prints the two rates side by side after the table.
class SideBySide : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto fps = run.counters.find("fps");
            if (fps == run.counters.end() || run.error_occurred) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            g_fps[name] = fps->second.value;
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
    RegisterMovieFrameLoaders();
    CKvMovieHostConnection::SetProgramPath(std::string(TINTARA_STAGE_DIR) + "/bin/MovieHost");
    benchmark::Initialize(&argc, argv);
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [](double ours, double peer) { return peer > 0 ? ours / peer : 0.0; };
    const auto row = [&](const char* what, const char* ours, const char* peer, const char* aim) {
        char figure[96];
        std::snprintf(figure, sizeof figure, "Frame cache fill, %s", what);
        KvPrintTableRow(figure, KvFigureText("ours", g_fps[ours], "fps"), KvFigureText("ffmpeg", g_fps[peer], "fps"),
                        ratio(g_fps[ours], g_fps[peer]), aim);
    };
    row("2048x1080 10-bit DPX", "CacheFill", "FfmpegDecode", "at least 2");
    row("2048x1080 uncompressed AVI", "CacheFillMovie", "FfmpegDecodeMovie", "at least 0.5");
    row("1920x1080 ProRes 422 HQ, 16-bit", "CacheFillProRes", "FfmpegDecodeProRes", "at least 0.5");
    row("1920x1080 ProRes 422 HQ, 10-bit Y'CbCr", "CacheFillProResYCbCr", "FfmpegDecodeProResYCbCr", "at least 0.5");
    row("1920x1080 H.264, 8-bit", "CacheFillH264", "FfmpegDecodeH264", "at least 0.5");
    benchmark::Shutdown();
    return 0;
}
