#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PlaybackFixtures.h"

namespace {

enum class Start { Forward, Backward };

/// The positions after each tick of one frame interval.
std::vector<std::int32_t> Ticks(PlaybackRig& rig, int ticks) {
    std::vector<std::int32_t> positions;
    for (int i = 0; i < ticks; ++i) {
        (void)rig.Tick();
        positions.push_back(rig.engine->GetPosition());
    }
    return positions;
}

}  // namespace

TEST(PlaybackTransport, LoopModesTurnAtTheEndsOfTheInAndOutRange) {
    // In 10, out 20 (exclusive): the last frame forward is 19. Expected runs worked out by hand.
    const struct {
        const char* name;
        std::uint32_t loopMode;
        Start start;
        std::int32_t from;
        std::vector<std::int32_t> expected;
        EPlaybackState state;
    } cases[] = {
        {"loop forward", 0, Start::Forward, 18, {19, 10, 11}, EPlaybackState::PlayingForward},
        {"loop backward", 0, Start::Backward, 11, {10, 19, 18}, EPlaybackState::PlayingBackward},
        {"ping-pong at the end", 2, Start::Forward, 18, {19, 18, 17}, EPlaybackState::PlayingBackward},
        {"ping-pong at the start", 2, Start::Backward, 11, {10, 11, 12}, EPlaybackState::PlayingForward},
        {"single run forward", 1, Start::Forward, 18, {19, 19, 19}, EPlaybackState::Stopped},
        {"single run backward", 1, Start::Backward, 11, {10, 10, 10}, EPlaybackState::Stopped},
        {"unknown mode runs once", 7, Start::Forward, 18, {19, 19, 19}, EPlaybackState::Stopped},
    };
    for (const auto& c : cases) {
        PlaybackRig rig;
        rig.AddSpan(0, 100, 10, 20);
        rig.engine->Seek(c.from);
        rig.engine->SetLoopMode(c.loopMode);
        if (c.start == Start::Forward)
            rig.engine->PlayForward();
        else
            rig.engine->PlayBackward();
        EXPECT_EQ(Ticks(rig, 3), c.expected) << c.name;
        EXPECT_EQ(rig.engine->GetState(), c.state) << c.name;
    }
}

TEST(PlaybackTransport, OneFrameRangeInPingPongStaysOnItsFrame) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, 10, 11);
    rig.engine->Seek(10);
    rig.engine->SetLoopMode(2);
    rig.engine->PlayForward();
    EXPECT_EQ(Ticks(rig, 3), (std::vector<std::int32_t>{10, 10, 10}));
}

TEST(PlaybackTransport, FromTheLastFrameThereIsTheNextMoveMeetsTheEndOfTheRange) {
    // A remote "GotoFrame" may put the player on the first or last 32-bit frame; the move after it turns at the
    // range of [0, 100) as from any frame outside it, instead of wrapping round to the other end.
    const struct {
        const char* name;
        std::int32_t from;
        std::function<void(CKvPlaybackEngine&)> move;
        std::int32_t expected;
    } cases[] = {
        {"step forward", INT32_MAX, [](CKvPlaybackEngine& e) { e.StepForward(); }, 99},
        {"step backward", INT32_MIN, [](CKvPlaybackEngine& e) { e.StepBackward(); }, 0},
        {"move by frames", INT32_MAX, [](CKvPlaybackEngine& e) { e.MoveByFrames(5); }, 99},
        // Playing from outside runs to the range's far end, then loops.
        {"play forward", INT32_MAX, [](CKvPlaybackEngine& e) { e.PlayForward(); }, 0},
        {"play backward", INT32_MIN, [](CKvPlaybackEngine& e) { e.PlayBackward(); }, 99},
    };
    for (const auto& c : cases) {
        PlaybackRig rig;
        rig.AddSpan(0, 100);
        rig.engine->Seek(c.from);
        c.move(*rig.engine);
        if (rig.engine->IsPlaying()) (void)rig.Tick();
        EXPECT_EQ(rig.engine->GetPosition(), c.expected) << c.name;
        double ready = 0;
        EXPECT_TRUE(rig.engine->RequestFrames(ready)) << c.name;  // nothing to load past the ends
    }
}

TEST(PlaybackTransport, StepsStopAtTheEndsAndMoveByFramesMovesSilently) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, 10, 20);
    rig.engine->Seek(18);
    rig.engine->StepForward();
    EXPECT_EQ(rig.engine->GetPosition(), 19);
    rig.engine->StepForward();  // loop mode does not apply to steps
    EXPECT_EQ(rig.engine->GetPosition(), 19);
    rig.engine->StepBackward();
    EXPECT_EQ(rig.engine->GetPosition(), 18);
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::Stopped);

    rig.engine->MoveByFrames(-5);
    EXPECT_EQ(rig.engine->GetPosition(), 13);
    rig.engine->MoveByFrames(0);
    EXPECT_EQ(rig.engine->GetPosition(), 13);
    rig.engine->MoveByFrames(100);  // stops on the last frame
    EXPECT_EQ(rig.engine->GetPosition(), 19);
    EXPECT_EQ(rig.engine->GetFrameStep(), 1u);
}

TEST(PlaybackTransport, AStepLeavesItsFrameDueForTheNextPlaybackStep) {
    // The run loop fetches and draws a frame only when the engine's advance says one is due.
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->Seek(50);
    rig.engine->ClearDirty();
    const struct {
        const char* what;
        std::function<void()> move;
    } moves[] = {{"step forward", [&] { rig.engine->StepForward(); }},
                 {"step backward", [&] { rig.engine->StepBackward(); }},
                 {"move by frames", [&] { rig.engine->MoveByFrames(4); }}};
    for (const auto& [what, move] : moves) {
        move();
        EXPECT_TRUE(rig.engine->Advance()) << what;
        rig.engine->ClearDirty();
        EXPECT_FALSE(rig.engine->Advance()) << what << ": once drawn, nothing more is due";
    }
}

TEST(PlaybackTransport, FrameStepTwoShowsEveryOtherFrameAtTheRealTimePace) {
    PlaybackRig rig("<values><Playback><FrameStep>\"2\"</FrameStep></Playback></values>");
    rig.AddSpan(0, 100);
    ASSERT_EQ(rig.engine->GetFrameStep(), 2u);
    rig.engine->PlayForward();
    // 24 fps: the first target comes after two intervals (1/12 s), and moves two positions.
    EXPECT_FALSE(rig.Tick());
    EXPECT_TRUE(rig.Tick());
    EXPECT_EQ(rig.engine->GetPosition(), 2);
    EXPECT_FALSE(rig.Tick());
    EXPECT_TRUE(rig.Tick());
    EXPECT_EQ(rig.engine->GetPosition(), 4);
}

TEST(PlaybackTransport, AFrameStepOfZeroIsRefused) {
    PlaybackRig rig("<values><Playback><FrameStep>\"0\"</FrameStep></Playback></values>");
    rig.AddSpan(0, 100);
    EXPECT_EQ(rig.engine->GetFrameStep(), 1u);
    rig.engine->SetFrameStep(0);
    EXPECT_EQ(rig.engine->GetFrameStep(), 1u);
    rig.engine->PlayForward();
    EXPECT_TRUE(rig.Tick());
    EXPECT_EQ(rig.engine->GetPosition(), 1);
}

TEST(PlaybackTransport, AHugeRateIsCappedAndAdvancesWithoutDividingByZero) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->SetPlaybackRate(1e12);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), CKvPlaybackEngine::kMaxRate);
    rig.engine->PlayForward();
    rig.clock.now += 1'000'000'000;
    EXPECT_TRUE(rig.engine->Advance());
    EXPECT_GT(rig.engine->GetPosition(), 0);
}

TEST(PlaybackTransport, TellsTheRunLoopHowLongItMaySleepAndLogsWhatARunShowed) {
    PlaybackRig rig;  // a refresh of 10 ms
    rig.AddSpan(0, 100);
    const std::uint64_t interval = rig.display.FrameDurationForRate(24), early = rig.display.period;
    EXPECT_EQ(rig.engine->GetTimeToNextFrame(), 0u) << "stopped";
    rig.engine->PlayForward();
    for (int frame = 0; frame < 3; ++frame) {
        rig.clock.now += interval;
        ASSERT_TRUE(rig.engine->Advance());
        EXPECT_EQ(rig.engine->GetTimeToNextFrame(), 0u) << "the advanced frame is not drawn yet";
        rig.engine->ClearDirty();  // as the run loop does once the frame is drawn
    }
    // The next frame is due an interval after this one, and may come a refresh early.
    EXPECT_EQ(rig.engine->GetTimeToNextFrame(), interval - early);
    rig.clock.now += interval - early - 1'000'000;
    EXPECT_EQ(rig.engine->GetTimeToNextFrame(), 1'000'000u);
    rig.clock.now += 1'000'000;
    EXPECT_EQ(rig.engine->GetTimeToNextFrame(), 0u);
    rig.engine->Stop();
    EXPECT_TRUE(rig.log.Contains("at 24.000 fps: 3 frames shown, 0 skipped"));
}

TEST(PlaybackTransport, AFrameDrawnAgainWhilePlayingIsNotCountedAsShownAgain) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->PlayForward();
    for (int frame = 0; frame < 3; ++frame) {
        rig.clock.now += rig.display.FrameDurationForRate(24);
        ASSERT_TRUE(rig.engine->Advance());
        rig.engine->ClearDirty();
        // Something asked for the same frame to be drawn again (a grade, a view setting) before the next one came.
        rig.engine->SetDirty();
        rig.engine->ClearDirty();
    }
    rig.engine->Stop();
    EXPECT_TRUE(rig.log.Contains("at 24.000 fps: 3 frames shown, 0 skipped"));
}

TEST(PlaybackTransport, ALateTickRebasesTheClockAndShowsOnlyTheNextFrame) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->PlayForward();
    EXPECT_TRUE(rig.Tick());
    EXPECT_EQ(rig.engine->GetPosition(), 1);
    // Five intervals late; the 100 Hz display refreshes within one interval, so one step is allowed.
    EXPECT_TRUE(rig.Tick(5));
    EXPECT_EQ(rig.engine->GetPosition(), 2);
    EXPECT_TRUE(rig.engine->FramesDropped());
    EXPECT_EQ(rig.engine->GetFramesSkipped(), 0);
    // The new run starts at the late tick with that frame counted: it stays for two intervals.
    EXPECT_FALSE(rig.Tick());
    EXPECT_TRUE(rig.Tick());
    EXPECT_EQ(rig.engine->GetPosition(), 3);
}

TEST(PlaybackTransport, EveryFrameDrawnInARunOfLateTicksCountsAsShown) {
    // Each tick comes late, as on a loaded machine or when more is asked than can be drawn: each one starts a new
    // run of frames, moves by what the refresh allows and draws that frame, which counts as shown. Without sound.
    const struct {
        double rate;
        double lateBy;  // intervals
        std::int32_t moves;
        const char* logged;
    } cases[] = {{24, 5, 1, "at 24.000 fps: 5 frames shown, 0 skipped"},
                 {1000, 30, 10, "at 1000.000 fps: 5 frames shown, 36 skipped"}};
    for (const auto& [rate, lateBy, moves, logged] : cases) {
        PlaybackRig rig;  // a refresh of 10 ms
        rig.AddSpan(0, 1000);
        rig.engine->SetPlaybackRate(rate);
        rig.engine->PlayForward();
        for (int tick = 1; tick <= 4; ++tick) {
            ASSERT_TRUE(rig.Tick(lateBy)) << rate;
            EXPECT_EQ(rig.engine->GetPosition(), tick * moves) << rate;
        }
        rig.engine->ClearDirty();
        rig.engine->Stop();
        EXPECT_TRUE(rig.log.Contains(logged)) << rate << ": " << rig.log.Text();
    }
}

TEST(PlaybackTransport, WithoutTheLimitALateTickSkipsFrames) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->SetLimitFrameDrop(false);
    rig.engine->PlayForward();
    EXPECT_TRUE(rig.Tick(5));
    EXPECT_EQ(rig.engine->GetPosition(), 5);
    EXPECT_EQ(rig.engine->GetFramesSkipped(), 4);
}

TEST(PlaybackTransport, ATickBeforeTheNextFrameIsDueMovesNothing) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->PlayForward();
    EXPECT_FALSE(rig.Tick(0.5));
    EXPECT_EQ(rig.engine->GetPosition(), 0);
    EXPECT_TRUE(rig.Tick(0.5));
    EXPECT_EQ(rig.engine->GetPosition(), 1);
}

TEST(PlaybackTransport, ShuttleHoldsTheTransportUntilSpeedZero) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->Seek(50);
    rig.engine->SetSpeed(-2);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 48.0);
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::PlayingBackward);
    rig.engine->PlayForward();
    rig.engine->Stop();
    rig.engine->StepForward();
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::PlayingBackward);
    EXPECT_EQ(Ticks(rig, 2), (std::vector<std::int32_t>{49, 48}));
    rig.engine->SetSpeed(0);
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::Stopped);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 24.0);
}

TEST(PlaybackTransport, SingleRunWithAShuttleStaysOnTheLastFrameInAPlayingState) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, 10, 20);
    rig.engine->Seek(18);
    rig.engine->SetLoopMode(1);
    rig.engine->SetSpeed(1);
    EXPECT_EQ(Ticks(rig, 3), (std::vector<std::int32_t>{19, 19, 19}));
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::PlayingForward);
}

TEST(PlaybackTransport, PlayingFromOutsideTheInAndOutPointsRunsIntoTheRange) {
    PlaybackRig rig;
    rig.AddSpan(0, 100, 10, 20);
    rig.engine->Seek(30);
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetPlaybackRange().first, 10);
    EXPECT_EQ(rig.engine->GetPlaybackRange().end, 100);
    rig.engine->Stop();
    rig.engine->Seek(5);
    rig.engine->PlayForward();
    EXPECT_EQ(rig.engine->GetPlaybackRange().first, 0);
    EXPECT_EQ(rig.engine->GetPlaybackRange().end, 20);
}

TEST(PlaybackTransport, RatesFollowTheBaseRate) {
    PlaybackRig rig("<values><Playback><DefaultFPS>\"25\"</DefaultFPS></Playback></values>");
    EXPECT_EQ(rig.engine->GetBaseFrameRate(), 25.0);
    EXPECT_EQ(rig.engine->GetFramePeriod(), 40'000'000u);
    rig.engine->SetFrameRate(24);
    rig.engine->SetPlaybackRate(48);
    rig.engine->SetFrameRate(30);  // keeps the ratio of two
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 60.0);
    rig.engine->SetPlaybackRate(0.5);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 1.0);
}

TEST(PlaybackTransport, SoundFollowsThePictureAndAStepSoundsOneFrame) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.sound.timeline = rig.engine->GetComposition()->GetTimeline(0);
    rig.engine->Seek(24);
    rig.engine->PlayBackward();
    EXPECT_TRUE(rig.sound.running);
    EXPECT_DOUBLE_EQ(rig.sound.position, 25.0 / 24.0);  // backward: the end of the frame
    EXPECT_DOUBLE_EQ(rig.sound.speed, -1.0);
    rig.engine->Stop();
    EXPECT_FALSE(rig.sound.running);
    rig.engine->StepForward();
    EXPECT_TRUE(rig.sound.running);
    EXPECT_EQ(rig.sound.stopDelay, 41'666'667u);
}

TEST(PlaybackTransport, ThePlaybackStepDrawsOnlyWhenAFrameMoved) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.engine->PlayForward();
    std::vector<IKvCompositionSource*> sources;
    bool late = true;
    ASSERT_TRUE(rig.engine->PlaybackStep(sources, &late));  // the first frame is drawn
    EXPECT_FALSE(late);
    EXPECT_EQ(sources.size(), 1u);
    sources.clear();
    EXPECT_FALSE(rig.engine->PlaybackStep(sources));  // nothing due yet
    EXPECT_TRUE(sources.empty());
    rig.clock.now += rig.display.FrameDurationForRate(24);
    EXPECT_TRUE(rig.engine->PlaybackStep(sources));
    EXPECT_EQ(rig.engine->GetPosition(), 1);
}

namespace {

/// Frames that stay loading while `holding` is set.
class HeldFrameCache final : public CKvPlaceholderFrameCache {
public:
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t position, bool& noPicture, CKvString& error,
                             const CKvMetadata* metadata) override {
        return holding ? nullptr : CKvPlaceholderFrameCache::Lock(key, position, noPicture, error, metadata);
    }
    bool holding = false;
};

}  // namespace

TEST(PlaybackTransport, AFrameStillLoadingIsWaitedForInsteadOfPassedOver) {
    auto cache = std::make_unique<HeldFrameCache>();
    HeldFrameCache& held = *cache;
    PlaybackRig rig(CKvString(), 4096, std::move(cache));
    rig.AddSpan(0, 100);
    rig.engine->PlayForward();
    std::vector<IKvCompositionSource*> sources;
    ASSERT_TRUE(rig.engine->PlaybackStep(sources));
    const std::uint64_t interval = rig.display.FrameDurationForRate(24);
    held.holding = true;
    rig.clock.now += interval;
    bool late = false;
    EXPECT_FALSE(rig.engine->PlaybackStep(sources, &late));
    EXPECT_TRUE(late);
    EXPECT_EQ(rig.engine->GetPosition(), 1);
    // Three intervals on, frame 1 is still not drawn: it is asked for again, and the position stays.
    rig.clock.now += 3 * interval;
    EXPECT_FALSE(rig.engine->PlaybackStep(sources, &late));
    EXPECT_TRUE(late);
    EXPECT_EQ(rig.engine->GetPosition(), 1);
    held.holding = false;
    sources.clear();
    ASSERT_TRUE(rig.engine->PlaybackStep(sources, &late));
    EXPECT_FALSE(late);
    EXPECT_EQ(rig.engine->GetPosition(), 1);
    EXPECT_EQ(sources.size(), 1u);
    // Once it is drawn playback goes on from there, late as it is, one frame at a time.
    rig.clock.now += interval;
    ASSERT_TRUE(rig.engine->PlaybackStep(sources));
    EXPECT_EQ(rig.engine->GetPosition(), 2);
}
