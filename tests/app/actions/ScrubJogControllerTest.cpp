#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/actions/MovingAverage.h"
#include "app/actions/ScrubJogController.h"
#include "core/CommandMessage.h"
#include "playback/PlaybackFixtures.h"

namespace {

constexpr std::uint64_t kTick = 20'000'001;  // just past the 20 ms between evaluations

double RateOf(const std::string& posted) {
    return std::stod(posted.substr(posted.find('|') + 1));
}

/// A controller on a test player and clock; what it posts is kept as "Name|parameter".
struct ScrubRig {
    ScrubRig()
        : controller(
              *rig.engine,
              [this](std::unique_ptr<CKvCommandMessage> m) {
                  posted.push_back(std::string(m->GetName().GetText()) + "|" + m->GetParameter().GetText());
              },
              &clock) {
        rig.AddSpan(0, 1000);
    }
    void Step(std::uint64_t ns, std::int32_t x) {
        clock.now += ns;
        controller.Advance(CKvPoint{x, 0});
    }

    PlaybackRig rig;
    FakeClock clock;
    std::vector<std::string> posted;
    CKvScrubJogController controller;
};

TEST(MovingAverage, AveragesTheLastSamplesAndStartsAgainOnANewLength) {
    CKvMovingAverage average(3);
    EXPECT_EQ(average.Average(-1), -1);
    for (double x : {1.0, 2.0, 3.0, 4.0}) average.Add(x);
    EXPECT_DOUBLE_EQ(average.Average(0), (4 + 2 + 3) / 3.0);
    average.Resize(3);  // unchanged: kept
    EXPECT_DOUBLE_EQ(average.Average(0), 3.0);
    average.Resize(0);  // taken as 1, emptied
    EXPECT_EQ(average.GetLength(), 1u);
    EXPECT_EQ(average.Average(7), 7);
}

TEST(ScrubJogController, ADragPostsTheMeasuredRateThenScrubsAndEndRestoresPlayback) {
    ScrubRig s;
    s.rig.engine->Seek(100);
    s.controller.Begin(CKvPoint{0, 0});
    EXPECT_EQ(s.posted,
              (std::vector<std::string>{"Playback.Pause|", "Playback.SetLoopMode|0", "Playback.LimitFrameDrop|0"}));
    s.posted.clear();
    // 80 pixels in 20 ms at sensitivity 0.75: 80 x 0.75 / (20 ms x 8) = 375 frames per second.
    s.Step(20'000'000, 80);
    s.Step(kTick, 160);
    ASSERT_EQ(s.posted.size(), 3u);
    EXPECT_EQ(s.posted[0], "Playback.SetFps|375");
    EXPECT_EQ(s.posted[1], "Playback.ScrubForward|");
    EXPECT_NEAR(RateOf(s.posted[2]), 375, 0.01);
    s.posted.clear();
    s.Step(10'000'000, 400);  // before the next evaluation: nothing
    EXPECT_TRUE(s.posted.empty());
    s.Step(kTick, 400);  // the 240 pixels since the last evaluation
    ASSERT_EQ(s.posted.size(), 1u);
    s.rig.engine->PlayForward();
    s.Step(kTick, 400);  // no movement: under 0.01 fps pauses
    EXPECT_EQ(s.posted.back(), "Playback.Pause|");
    s.rig.engine->Stop();
    s.posted.clear();
    s.controller.End();
    EXPECT_EQ(s.posted, (std::vector<std::string>{"Playback.GotoFrame|100", "Playback.LimitFrameDrop|1",
                                                  "Playback.SetFps|24", "Playback.Pause|", "Playback.SetLoopMode|0"}));
    EXPECT_FALSE(s.controller.IsActive());
}

TEST(ScrubJogController, ReversingTheDragStartsTheAverageAgain) {
    ScrubRig s;
    s.controller.Begin(CKvPoint{0, 0});
    s.Step(kTick, 80);
    s.Step(kTick, 160);
    s.Step(kTick, 480);  // a faster drag to the right, 1500 frames per second
    s.posted.clear();
    s.Step(kTick, 400);  // 80 pixels to the left
    s.Step(kTick, 320);
    ASSERT_EQ(s.posted.size(), 3u);
    EXPECT_EQ(s.posted[0], "Playback.ScrubBackward|");
    // Only the leftward speeds are averaged: the filter was reset on the turn.
    EXPECT_NEAR(RateOf(s.posted[1]), 375, 0.01);
    EXPECT_NEAR(RateOf(s.posted[2]), 375, 0.01);
}

TEST(ScrubJogController, TransportCommandsChangeTheStateRestoredAtTheEnd) {
    ScrubRig s;
    s.controller.NoteTransport(false);  // idle: now playing backward
    s.controller.Begin(CKvPoint{0, 0});
    s.posted.clear();
    s.controller.End();
    EXPECT_EQ(s.posted[3], "Playback.Pause|");  // Begin saved the paused player
    s.controller.SetShuttleActive(true);        // no shuttle attached: nothing
    EXPECT_FALSE(s.controller.IsShuttleMode());
}

}  // namespace
