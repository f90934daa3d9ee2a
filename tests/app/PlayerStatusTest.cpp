// What the toolbar's status bar reads of the player.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "app/PlayerStatus.h"
#include "app/QuietDisplay.h"
#include "playback/PlaybackFixtures.h"

// The first figure is the player's frame rate as set, paused or playing: not how often the display happened to
// draw (a slider dragged over a paused picture redraws it many times a second).
TEST(PlayerStatus, TheFirstFigureIsThePlayersFrameRateWhateverTheDisplayRedraws) {
    PlaybackRig rig;
    rig.engine->SetFrameRate(25);
    QuietDisplay display;
    for (int i = 0; i < 7; ++i) (void)display.Update(true);
    ASSERT_GT(display.GetPictureRate(), 0);
    CKvPlayerStatus status(*rig.engine, &display);
    const CKvStatusReadings paused = status.ReadStatus();
    EXPECT_EQ(paused.playState, EStatusPlayState::Stopped);
    EXPECT_DOUBLE_EQ(paused.frameRate, 25);
    EXPECT_DOUBLE_EQ(paused.clockRate, 25);
    // A faster clock is the second figure's; the first stays the player's rate.
    rig.engine->SetPlaybackRate(50);
    EXPECT_DOUBLE_EQ(status.ReadStatus().frameRate, 25);
    EXPECT_DOUBLE_EQ(status.ReadStatus().clockRate, 50);
}

// While stopped the status bar hands the usage reporting the display's passes and video memory.
TEST(PlayerStatus, ReportsTheDisplaysPassesAndVideoMemoryToTheUsageReporting) {
    PlaybackRig rig;
    QuietDisplay display;
    CKvPlayerStatus status(*rig.engine, &display);
    status.ReportDisplayUsage();  // nowhere to go: nothing happens
    std::vector<std::pair<std::uint32_t, std::uint64_t>> heard;
    status.SetUsageReport([&](std::uint32_t passes, std::uint64_t bytes) { heard.emplace_back(passes, bytes); });
    status.ReportDisplayUsage();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, 0u) << "no engine made: no passes";
    EXPECT_EQ(heard[0].second, display.GetMemoryUsage());
}
