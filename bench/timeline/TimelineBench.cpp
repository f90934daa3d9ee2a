// A timeline element of 1,000 and of 10,000 shots over one plate, with a grading clip over each shot and a
// dissolve every tenth shot, read whole; and a playhead's render set-up of a frame near the end of each. The figures
// that matter are printed last: the read time for 10,000 shots over that for 1,000 (at most 12 is the aim; 10 would be
// linear), and the ratio of the two set-up times (about 1 is the aim: a frame must not cost more on a longer timeline).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchRatio.h"
#include "composition/Playhead.h"
#include "core/XMLReader.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"

namespace {

std::string g_plate;  // the plate's folder, with a trailing '/'

std::string Value(const char* tag, const std::string& value) {
    return std::string("<") + tag + ">\"" + value + "\"</" + tag + ">\n";
}

std::string TimelineText(int shots) {
    std::string text = "<timeline>\n" + Value("defaulttimebase", "1") + "<track>\n";
    for (int i = 0; i < shots; ++i) {
        const int in = 1001 + (i * 7) % 80;
        text += "<shot>\n" + Value("basefolder", g_plate) + Value("sequence", "plate.#.dpx") + Value("timebase", "1") +
                Value("startframe", std::to_string(in)) + Value("endframe", std::to_string(in + 9)) +
                Value("timelineposition", std::to_string(i * 10)) + "</shot>\n";
    }
    text += "</track>\n<track>\n";
    for (int i = 0; i < shots / 10; ++i) {
        text += "<operator>\n" + Value("operator", "BuiltIn.Fade") + Value("envelope", "linear up") +
                Value("timelineposition", std::to_string(i * 100 + 95)) + Value("duration", "10") + "</operator>\n";
    }
    text += "</track>\n<track>\n";
    for (int i = 0; i < shots; ++i) {
        text += "<grading>\n" + Value("timelineposition", std::to_string(i * 10)) + Value("duration", "10") +
                "<keyframe>\n" + Value("time", "0") + "<shader>\n" + Value("name", "Primary") + "<parameters>\n" +
                Value("saturation", std::to_string(0.5 + (i % 10) * 0.05)) +
                "</parameters>\n</shader>\n</keyframe>\n</grading>\n";
    }
    return text + "</track>\n</timeline>\n";
}

std::unique_ptr<CKvTimeline> Read(const CKvString& text) {
    CKvXMLReader reader;
    if (!reader.Open(text, false) || reader.NextElement()) return nullptr;
    std::unique_ptr<CKvError> error;
    return CKvTimeline::ReadXml(reader, error, SKvTimelineReadContext{});
}

void LoadTimeline(benchmark::State& state) {
    const CKvString text(TimelineText(int(state.range(0))).c_str());
    std::size_t clips = 0;
    for (auto _ : state) {
        const auto timeline = Read(text);
        if (!timeline) state.SkipWithError("the timeline does not read");
        clips += timeline ? std::size_t(timeline->GetTrack(0)->GetClipCount()) : 0;
    }
    benchmark::DoNotOptimize(clips);
}

void SetUpLastFrame(benchmark::State& state) {
    const auto timeline = Read(CKvString(TimelineText(int(state.range(0))).c_str()));
    if (!timeline) {
        state.SkipWithError("the timeline does not read");
        return;
    }
    // A playhead without a player stands at its offset: three frames before the end, inside a dissolve.
    auto* playhead = static_cast<CKvPlayhead*>(timeline->AddPlayhead(std::make_unique<CKvPlayhead>()));
    playhead->SetOffset(timeline->GetFullEnd() - 3);
    CKvFrameRequest request;
    request.readAhead = false;
    std::size_t length = 0;
    for (auto _ : state) {
        playhead->Invalidate();  // the set-up is built again from the timeline, as after an edit
        playhead->BuildRenderSetup(request);
        length += playhead->GetCompositionString(false, 0, false).GetLength();
    }
    if (length == 0) state.SkipWithError("the frame has no composition string");
    benchmark::DoNotOptimize(length);
}

BENCHMARK(LoadTimeline)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(SetUpLastFrame)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    // A plate of 100 frames (the reel only lists the files) and a user folder of our own, both removed at the end.
    char pattern[] = "/tmp/tintara-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    const std::filesystem::path root(made);
    std::filesystem::create_directories(root / "plate");
    for (int i = 1001; i <= 1100; ++i) std::ofstream(root / "plate" / ("plate." + std::to_string(i) + ".dpx")) << "x";
    g_plate = (root / "plate").string() + "/";
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Timeline read (ms)", "shots", "LoadTimeline/1000/min_time:1.000",
                        "LoadTimeline/10000/min_time:1.000", "at most 12");
    reporter.PrintRatio("Set-up of the last frame (us)", "shots", "SetUpLastFrame/1000/min_time:0.500",
                        "SetUpLastFrame/10000/min_time:0.500", "about 1");
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
