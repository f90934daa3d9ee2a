// The render set-up of one frame near the end of a timeline whose tracks hold 1,000 and 10,000 clips: two shot
// tracks with a dissolve track between them and a grading track on top. "Play" moves on by one frame per set-up,
// as playback does, read-ahead included; "Seek" jumps to another frame each time, which starts the track cursors
// and the read-ahead window afresh. The figures that matter are printed last: the time at 10,000 clips over that
// at 1,000 (about 1 is the aim: a frame's set-up must not grow with the timeline). "SharedCopy", "OwnCopy" and
// "Save" copy a composition of such a timeline and write its file text, as undo and the autosave do: they grow
// with the timeline, and the console shows what they cost on the thread that runs them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "media/assets/Asset.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"

#include "BenchRatio.h"

namespace {

constexpr std::int32_t kClipFrames = 10;

class CPlayer : public IKvPlayheadPlayer {
public:
    std::int32_t GetCurrentFrame() const override { return frame; }
    std::int32_t GetDisplayedFrame() const override { return frame; }
    CKvFraming* GetOutputFraming() override { return nullptr; }
    bool IsGradingEnabled() const override { return true; }
    bool IsGradingPanelEnabled() const override { return true; }
    bool IsStereoGeometryEnabled() const override { return true; }
    bool IsReadoutActive() const override { return false; }
    const CKvPlayhead* GetCurrentPlayhead() const override { return nullptr; }
    std::optional<CKvPlayRange> GetPlayRange() const override { return range; }
    EKvLoopMode GetLoopMode() const override { return EKvLoopMode::Loop; }

    std::int32_t frame = 0;
    std::optional<CKvPlayRange> range;
};

CKvRef<CKvTimelineReel> Movie(const char* path, std::int32_t frames) {
    auto asset = MakeRef<CKvAsset>(CKvString(path), EAssetKind::VideoFile);
    asset->SetLength(frames);
    return MakeRef<CKvTimelineReel>(CKvString(path), asset);
}

std::unique_ptr<CKvTimeline> MakeTimeline(std::int32_t clips) {
    static CKvPlayheadFactory factory;
    KvSetPlayheadFactory(&factory);
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    timeline->SetCompositing(true);
    const auto track = [&](EKvClipKind kind) -> CKvTrack& {
        return *timeline->GetTrack(timeline->AddTrack(std::make_unique<CKvTrack>(kind)));
    };
    const auto a = Movie("/media/a.mov", clips * kClipFrames);
    const auto b = Movie("/media/b.mov", clips * kClipFrames);
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Korvex.Blur");
    (void)grading->AddLayer(std::move(layer));
    CKvTrack& lower = track(EKvClipKind::Shot);
    CKvTrack& dissolves = track(EKvClipKind::Operator);
    CKvTrack& upper = track(EKvClipKind::Shot);
    CKvTrack& gradings = track(EKvClipKind::Grading);
    for (std::int32_t i = 0; i < clips; ++i) {
        const std::int32_t start = i * kClipFrames;
        lower.InsertClip(start, std::make_unique<CKvShotClip>(start, 24.0, a, start, start + kClipFrames, kClipFrames));
        upper.InsertClip(start, std::make_unique<CKvShotClip>(start, 24.0, b, start, start + kClipFrames, kClipFrames));
        dissolves.InsertClip(
            start + 5, std::make_unique<CKvOperatorClip>(start + 5, 5, CKvOperatorClip::Fade, CKvOperatorClip::LinearUp,
                                                         CKvOperatorClip::Fade, CKvOperatorClip::ConstantDown));
        gradings.InsertClip(start, std::make_unique<CKvGradingClip>(start, kClipFrames,
                                                                    MakeRef<CKvKeyframedGrading>(grading), nullptr));
    }
    return timeline;
}

// The frames visited: the last 500 of the timeline, over and over.
std::int32_t FrameAt(std::int32_t clips, std::uint64_t step, std::uint64_t stride) {
    const std::int32_t end = clips * kClipFrames;
    return end - 500 + static_cast<std::int32_t>((step * stride) % 500);
}

// The benchmark library calls a benchmark several times to size its runs: each timeline is built once.
CKvTimeline& TimelineOf(std::int32_t clips) {
    static std::map<std::int32_t, std::unique_ptr<CKvTimeline>> timelines;
    std::unique_ptr<CKvTimeline>& timeline = timelines[clips];
    if (timeline == nullptr) timeline = MakeTimeline(clips);
    return *timeline;
}

void Build(benchmark::State& state, bool seek) {
    const auto clips = static_cast<std::int32_t>(state.range(0));
    CKvTimeline* timeline = &TimelineOf(clips);
    auto& playhead = dynamic_cast<CKvPlayhead&>(*timeline->GetPlayhead(0));
    CPlayer player;
    player.range = CKvPlayRange{0, clips * kClipFrames};
    playhead.SetPlayer(&player);
    std::uint64_t step = 0;
    CKvFrameRequest request;
    for (auto _ : state) {
        player.frame = FrameAt(clips, ++step, seek ? 211 : 1);
        if (seek) playhead.Invalidate();
        playhead.BuildRenderSetup(request);
        benchmark::DoNotOptimize(playhead.GetPendingSetup().mainString.GetText());
    }
}

void Play(benchmark::State& state) {
    Build(state, false);
}
void Seek(benchmark::State& state) {
    Build(state, true);
}

// A composition of one such timeline, built once for each length.
const CKvComposition& CompositionOf(std::int32_t clips) {
    static std::map<std::int32_t, CKvRef<CKvComposition>> compositions;
    CKvRef<CKvComposition>& composition = compositions[clips];
    if (!composition) {
        composition = MakeRef<CKvComposition>();
        composition->AddTimeline(MakeTimeline(clips));
    }
    return *composition;
}

// The copy an undo step takes (sharing the clips' data), the one an autosave takes on the main thread (sharing
// none of it), and the file text that the autosave thread makes of its copy.
void Copy(benchmark::State& state, bool shareClipData) {
    const CKvComposition& composition = CompositionOf(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        const auto copy = MakeRef<CKvComposition>(composition, nullptr, shareClipData);
        benchmark::DoNotOptimize(copy.Get());
    }
}
void SharedCopy(benchmark::State& state) {
    Copy(state, true);
}
void OwnCopy(benchmark::State& state) {
    Copy(state, false);
}
void Save(benchmark::State& state) {
    const CKvComposition& composition = CompositionOf(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        CKvString text;
        composition.Save(text);
        benchmark::DoNotOptimize(text.GetText());
    }
}

BENCHMARK(SharedCopy)->Arg(1'000)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(OwnCopy)->Arg(1'000)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Save)->Arg(1'000)->Arg(2'500)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Play)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(Seek)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    // The settings the playhead reads go to a user folder of the benchmark's own.
    char folder[] = "/tmp/tintara-bench-XXXXXX";
    if (mkdtemp(folder) != nullptr) setenv("XDG_CONFIG_HOME", folder, 1);
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Playhead set-up of the next frame while playing", "clips", "Play/1000/min_time:0.500",
                        "Play/10000/min_time:0.500", "about 1");
    reporter.PrintRatio("Playhead set-up of a frame after a seek", "clips", "Seek/1000/min_time:0.500",
                        "Seek/10000/min_time:0.500", "about 1");
    benchmark::Shutdown();
    return 0;
}
