// The timeline window over one shot track of 1,000 and of 10,000 clips of 48 frames, 1920 pixels wide and
// following the master playhead over ten seconds: a redraw after the playhead moved one frame (the heads, the
// clips that pass under them, the ruler) and a full redraw of every window. The figures printed last: the
// redraw of 10,000 clips over that of 1,000 (at most 1.2: only what is visible costs), the full redraw of
// 1,000 clips in milliseconds (under 8), and, over 10,000 clips, the frames of a playback at 24 fps while the user
// drags the view along with the middle button and zooms with Ctrl and the wheel: the mean frame against the 41.7 ms
// that a frame may take, and the share of frames over it against the 1% that may drop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

// The user's own gestures, delivered to the editor as the host routes them.
void Gesture(Rig& rig, EMouseKind kind, std::int32_t x, bool control = false, std::int32_t wheel = 0) {
    auto event = std::make_unique<CKvMouseEvent>(rig.editor.get(), kind, x, 150);
    event->control = control;
    event->wheelDelta = wheel;
    rig.host.Deliver(std::move(event));
}

struct SPlaybackFrames {
    double meanMs = 0;
    double droppedShare = 0;                   // of the frames, those that took longer than a frame lasts
    double narrowestSpan = 0, widestSpan = 0;  // seconds: the wheel must have zoomed for the figures to count
};

// Each frame the playhead moves on one frame and the view follows it, as the display's pass asks, while the pointer
// drags the view by a few pixels and every sixth frame the wheel zooms in or out by one notch, back and forth.
SPlaybackFrames PlayWhileScrollingAndZooming(int clips, int frames, double frameMs) {
    Rig rig(clips);
    Gesture(rig, EMouseKind::MiddlePress, 960);
    std::int32_t x = 960;
    std::int32_t direction = 1;
    std::vector<double> times;
    times.reserve(std::size_t(frames));
    SPlaybackFrames result;
    result.narrowestSpan = result.widestSpan = rig.editor->GetSpan();
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        rig.player.engine->Seek(rig.player.engine->GetPosition() + 1);
        rig.editor->CentreOnPlayhead(false);
        if (x <= 200 || x >= 1720) direction = -direction;
        x += 7 * direction;
        Gesture(rig, EMouseKind::Move, x);
        if (i % 6 == 0) Gesture(rig, EMouseKind::Wheel, x, true, (i / 6) % 8 < 4 ? -120 : 120);  // a notch
        rig.host.root->RenderChildren(false);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        result.narrowestSpan = std::min(result.narrowestSpan, rig.editor->GetSpan());
        result.widestSpan = std::max(result.widestSpan, rig.editor->GetSpan());
    }
    Gesture(rig, EMouseKind::MiddleRelease, x);
    double total = 0;
    for (const double t : times) total += t;
    result.meanMs = total / double(frames);
    result.droppedShare =
        double(std::count_if(times.begin(), times.end(), [&](double t) { return t > frameMs; })) / double(frames);
    return result;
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
    // A hundred seconds of playback at 24 fps.
    constexpr double kFrameMs = 1000.0 / 24.0;
    const SPlaybackFrames played = PlayWhileScrollingAndZooming(10'000, 2400, kFrameMs);
    std::printf("span while zooming: %.2f to %.2f s\n", played.narrowestSpan, played.widestSpan);
    if (played.widestSpan - played.narrowestSpan < 0.1)
        std::fprintf(stderr, "the wheel did not zoom: the playback figures measure no zooming\n");
    KvPrintTableRow("Frame while scrolling and zooming in playback, 10,000 clips (ms)",
                    KvFigureText("ours", played.meanMs, "ms"), KvFigureText("a frame at 24 fps", kFrameMs, "ms"),
                    played.meanMs / kFrameMs, "under 1");
    KvPrintTableRow("Frames over 1/24 s while scrolling and zooming (%)",
                    KvFigureText("ours", 100.0 * played.droppedShare, "%"), KvFigureText("aim", 1.0, "%"),
                    100.0 * played.droppedShare / 1.0, "under 1");
    benchmark::Shutdown();
    return 0;
}
