// The timeline window over one shot track of 1,000 and of 10,000 clips of 48 frames, 1920 pixels wide and
// following the master playhead over ten seconds: a redraw after the playhead moved one frame (the heads, the
// clips that pass under them, the ruler) and a full redraw of every window. The figures printed last: the
// redraw of 10,000 clips over that of 1,000 (at most 1.2: only what is visible costs), and the full redraw of
// 1,000 clips in milliseconds (under 8).
#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "playback/PlaybackFixtures.h"
#include "support/ui/PixelHost.h"

namespace {

struct Rig {
    explicit Rig(int clips) {
        {
            CKvPlaybackEditLock edit(*player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            for (int i = 0; i < clips; ++i) track->InsertClip(i * 48, TestShot(0, 48));
            timeline->AddTrack(std::move(track));
            player.engine->GetComposition()->AddTimeline(std::move(timeline));
        }
        SKvTimelineEditorServices services;
        services.settings = &player.settings;
        editor = std::make_unique<CKvTimelineEditor>(host.root.get(), services);
        editor->SetGeometry(CKvRect{0, 0, 1920, 300}, true);
        editor->SetPlaybackEngine(player.engine.get());
        editor->SetViewMode(std::int32_t(EKvTimelineViewMode::Master));
        editor->SetVisibleRange(editor->GetLeftEdge(), 10.0);
        player.engine->Seek(clips * 24);
        editor->CentreOnPlayhead(true);
        host.root->RenderChildren(true);
    }
    ~Rig() { editor.reset(); }

    PixelHost host;
    PlaybackRig player;
    std::unique_ptr<CKvTimelineEditor> editor;
};

void RedrawAfterAStep(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    std::int32_t step = 1;
    for (auto _ : state) {
        rig.player.engine->Seek(rig.player.engine->GetPosition() + step);
        step = -step;
        rig.editor->CentreOnPlayhead(false);
        rig.host.root->RenderChildren(false);
    }
}

void FullRedraw(benchmark::State& state) {
    Rig rig(int(state.range(0)));
    for (auto _ : state) rig.host.root->RenderChildren(true);
}

BENCHMARK(RedrawAfterAStep)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(FullRedraw)->Arg(1'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CKvRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Timeline redraw after a step (ms)", "clips", "RedrawAfterAStep/1000/min_time:1.000",
                        "RedrawAfterAStep/10000/min_time:1.000", "at most 1.2");
    if (const auto full = reporter.Time("FullRedraw/1000/min_time:1.000"))
        KvPrintTableRow("Full timeline redraw, 1,000 clips at 1920 (ms)", KvFigureText("ours", *full, "ms"),
                        KvFigureText("aim", 8.0, "ms"), *full / 8.0, "under 1");
    benchmark::Shutdown();
    return 0;
}
