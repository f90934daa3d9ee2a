// The frame sequencer over a listing of 10,000 and of 100,000 files: numbered sequences of 240 frames (some with
// a gap), names that differ only in case, movies and metadata files, as a day of shooting lists them. The run
// includes the sort and the split at gaps that a browser asks for. The figure that matters is printed last: the
// time for 100,000 files over the time for 10,000 (at most 12 is the aim; 10 would be linear).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "media/reels/SequenceScanner.h"

namespace {

std::vector<CKvString> Listing(int count) {
    std::vector<CKvString> paths;
    paths.reserve(static_cast<std::size_t>(count));
    char path[128];
    for (int i = 0; paths.size() < static_cast<std::size_t>(count); ++i) {
        const int sequence = i / 240;
        const int frame = i % 240 + 86400;
        if (i % 500 == 499) {
            std::snprintf(path, sizeof path, "/shoot/day%d/clip_%05d.mov", sequence / 100, i);
        } else if (i % 997 == 0) {
            std::snprintf(path, sizeof path, "/shoot/day%d/A%04d_C%03d.%07d.dpx.reel", sequence / 100, sequence,
                          sequence % 7, frame);
        } else if (frame % 240 == 117) {
            continue;  // a dropped frame: a gap to split at
        } else {
            // Every third sequence has a twin whose name differs only in case.
            const char letter = sequence % 3 == 0 && (i & 1) ? 'a' : 'A';
            std::snprintf(path, sizeof path, "/shoot/day%d/%c%04d_C%03d.%07d.dpx", sequence / 100, letter, sequence,
                          sequence % 7, frame);
        }
        paths.emplace_back(path);
    }
    return paths;
}

void ScanFiles(benchmark::State& state) {
    const std::vector<CKvString> paths = Listing(static_cast<int>(state.range(0)));
    CKvFrameSequencer::SOptions options;
    options.splitAtGaps = true;
    std::size_t reels = 0;
    for (auto _ : state) {
        CKvFrameSequencer scanner(paths, options);
        scanner.Wait();
        for (const CKvString& name : scanner.GetReelNames()) reels += scanner.FindReel(name)->GetFrameCount();
    }
    benchmark::DoNotOptimize(reels);
    state.counters["files"] = static_cast<double>(paths.size());
}

BENCHMARK(ScanFiles)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Reel scan", "100,000 files", "ScanFiles/100000/min_time:1.000", "10,000 files",
                        "ScanFiles/10000/min_time:1.000", "at most 12");
    benchmark::Shutdown();
    return 0;
}
