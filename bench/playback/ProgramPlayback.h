#pragma once

// The real program playing on a display of its own, for the playback benchmarks: its runs of playing as it logs
// them, and the panels a colourist works with shown beside the picture.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchProgram.h"
#include "BenchScreen.h"
#include "system/TintaraFixture.h"

/// A primary and a 33-point cube.
inline constexpr const char* kPlaybackLook = "Film Print.look";

inline std::string StageFile(const std::string& name) {
    return std::string(TINTARA_STAGE_DIR) + "/" + name;
}

/// One step of a user working the timeline view while it plays, at `track` (a point on its first track): in turns
/// zooming in with Ctrl and the wheel, dragging the view along with the middle button, zooming out, dragging back.
inline void ScrollOrZoomTimeline(CKvBenchScreen& screen, std::pair<int, int> track, int step) {
    constexpr std::uint8_t kControl = 37, kKeyPress = 2, kKeyRelease = 3, kPress = 4, kRelease = 5;
    const auto [x, y] = track;
    switch (step % 4) {
        case 0:
        case 2:
            screen.MoveTo(x, y);
            screen.Fake(kKeyPress, kControl);
            screen.Fake(kPress, step % 4 == 0 ? 4 : 5);
            screen.Fake(kRelease, step % 4 == 0 ? 4 : 5);
            screen.Fake(kKeyRelease, kControl);
            break;
        default:
            screen.MoveTo(x, y);
            screen.Fake(kPress, 2);
            for (int i = 1; i <= 6; ++i) screen.MoveTo(x + (step % 4 == 1 ? 10 : -10) * i, y);
            screen.Fake(kRelease, 2);
            break;
    }
}

/// Starts the program with `arguments` and shows what a colourist works with: the timeline window (shown with
/// the footage), the grading panel (the clip selected and a Primary added) and the three scopes docked at the
/// right. `track` becomes a point on the timeline's first track. False, with the reason on the standard error, when
/// a panel did not show.
inline bool StartWithPanels(CKvBenchRun& run, CKvBenchScreen& screen, const std::vector<std::string>& arguments,
                            std::unique_ptr<tintara_test::Child>& tintara, std::pair<int, int>* track = nullptr) {
    if (!screen.Usable() || !OpenWithPrimary(run, screen, arguments, tintara)) {
        std::fprintf(stderr, "panels: the grading panel did not show\n%s\n", run.Log().c_str());
        return false;
    }
    for (const char* scope :
         {"Tools.HistogramToggleVisible", "Tools.VectorscopeToggleVisible", "Tools.WaveformToggleVisible"})
        if (!run.Command({scope})) {
            std::fprintf(stderr, "panels: %s failed\n", scope);
            return false;
        }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the scopes docked and drawn
    if (track != nullptr) {
        const tintara_test::Picture shown = screen.Grab();
        if (shown.Empty()) return false;
        *track = {600, tintara_test::PictureAreaBottom(shown) + kTrackRowOffset};
    }
    return true;
}

/// 4K DCI with the panels shown (DciPlayback.cpp): true when the paused picture is the render's scaled down.
bool DciPlayback();
/// The timeline window over 1,000 and 10,000 shots of `sequence` (TimelinePlayback.cpp), the program run with
/// `settings`; files go into `folder`. False when a figure could not be taken.
bool TimelineInProgram(const std::string& sequence, const std::string& folder, const std::string& settings);
