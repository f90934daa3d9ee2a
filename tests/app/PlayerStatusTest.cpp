// What the toolbar's status bar reads of the player.
#include <gtest/gtest.h>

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
