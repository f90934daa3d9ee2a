#include <gtest/gtest.h>

#include "PlaybackFixtures.h"

namespace {

/// Incoming LTC as the test sets it.
struct LtcState {
    bool moving = false;
    bool forward = true;
    CKvTimeCode last;
    std::uint64_t sample = 0;
    double sampleRate = 48000;
};

class FakeLtcInput final : public IKvLtcInput {
public:
    explicit FakeLtcInput(LtcState& state) : m_state(state) {}
    [[nodiscard]] bool IsMoving() const override { return m_state.moving; }
    [[nodiscard]] bool IsForward() const override { return m_state.forward; }
    [[nodiscard]] CKvTimeCode GetLastTimeCode() const override { return m_state.last; }
    /// Running at the last time code's rate from sample 0 = the last time code.
    [[nodiscard]] CKvTimeCode TimeCodeAt(std::uint64_t sample) const override {
        CKvTimeCode code = m_state.last;
        code.AddFrames(static_cast<std::int64_t>(static_cast<double>(sample) / m_state.sampleRate * code.GetFps()));
        return code;
    }
    [[nodiscard]] std::uint64_t GetSamplePosition() const override { return m_state.sample; }
    [[nodiscard]] double GetSampleRate() const override { return m_state.sampleRate; }

private:
    LtcState& m_state;
};

struct LtcOutputState {
    CKvTimeCode timeCode;
    CKvTimeCode hold;
    int holds = 0;
};

class FakeLtcOutput final : public IKvLtcOutput {
public:
    explicit FakeLtcOutput(LtcOutputState& state) : m_state(state) {}
    void SetTimeCode(const CKvTimeCode& timeCode) override { m_state.timeCode = timeCode; }
    void SetHoldTimeCode(const CKvTimeCode& timeCode) override {
        m_state.hold = timeCode;
        ++m_state.holds;
    }

private:
    LtcOutputState& m_state;
};

}  // namespace

TEST(PlaybackLtc, SlavedPlaybackFollowsTheTimeCodeTimesTheMultiplier) {
    LtcState ltc;
    ltc.last = CKvTimeCode(0, 0, 1, 0, 24.0);
    PlaybackRig rig("<values><LTC><SlaveToLTC>\"1\"</SlaveToLTC><Multiplier>\"2\"</Multiplier></LTC></values>", 4096,
                    std::make_unique<CKvPlaceholderFrameCache>(), [&](SKvPlaybackServices& services) {
                        services.makeLtcInput = [&] { return std::make_unique<FakeLtcInput>(ltc); };
                    });
    rig.AddSpan(0, 1000);
    ASSERT_TRUE(rig.engine->IsSlavedToLtc());
    // Standing still at one second: the time code itself is scaled.
    (void)rig.engine->Advance();
    EXPECT_EQ(rig.engine->GetPosition(), 48);
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::Stopped);

    // Running backward: the player plays backward at the time code's rate times the multiplier.
    ltc.moving = true;
    ltc.forward = false;
    ltc.last = CKvTimeCode(0, 0, 2, 0, 24.0);
    ltc.sample = 1000;
    EXPECT_TRUE(rig.engine->Advance());
    EXPECT_EQ(rig.engine->GetState(), EPlaybackState::PlayingBackward);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 48.0);
    EXPECT_EQ(rig.engine->GetPosition(), 48);  // the time code at the reference sample
    // Half a second of capture later, read at an offset scaled by the multiplier: one second of LTC on.
    ltc.sample += 24000;
    EXPECT_TRUE(rig.engine->Advance());
    EXPECT_EQ(rig.engine->GetPosition(), 48 + 24);
}

TEST(PlaybackLtc, WithoutACaptureSlavingStaysOff) {
    PlaybackRig rig("<values><LTC><SlaveToLTC>\"1\"</SlaveToLTC></LTC></values>", 4096,
                    std::make_unique<CKvPlaceholderFrameCache>(), [](SKvPlaybackServices& services) {
                        services.makeLtcInput = [] { return std::unique_ptr<IKvLtcInput>(); };
                    });
    EXPECT_FALSE(rig.engine->IsSlavedToLtc());
}

TEST(PlaybackLtc, TheGeneratorSoundsOnlyAtTheBaseRateAndHoldsWhileStopped) {
    LtcOutputState out;
    PlaybackRig rig("<values><LTC><OutputLTC>\"1\"</OutputLTC></LTC></values>", 4096,
                    std::make_unique<CKvPlaceholderFrameCache>(), [&](SKvPlaybackServices& services) {
                        services.makeLtcOutput = [&] { return std::make_unique<FakeLtcOutput>(out); };
                    });
    rig.AddSpan(0, 1000);
    ASSERT_TRUE(rig.engine->HasLtcOutput());
    EXPECT_TRUE(rig.sound.generator);
    EXPECT_TRUE(rig.sound.running);
    rig.engine->SetPlaybackRate(48);
    EXPECT_FALSE(rig.sound.generator);
    rig.engine->SetPlaybackRate(24);
    EXPECT_TRUE(rig.sound.generator);
    EXPECT_TRUE(rig.sound.running);

    rig.engine->Seek(48);
    EXPECT_EQ(out.hold.ToFrames(), 48);
    rig.engine->PlayForward();
    EXPECT_EQ(out.hold.ToFrames(), 0);  // cleared: the generator runs
    rig.engine->Stop();
    EXPECT_EQ(out.hold.ToFrames(), 48);
    EXPECT_TRUE(rig.sound.running);  // LTC keeps sounding while stopped
}

TEST(PlaybackSdi, ALockedOutputPacesPlaybackAndShowsItsQueuedPosition) {
    PlaybackRig rig;
    rig.AddSpan(0, 100);
    rig.display.sdiRunning = true;
    rig.display.sdiRate = 24;
    rig.engine->PlayForward();
    ASSERT_TRUE(rig.engine->IsSdiLocked());
    EXPECT_FALSE(rig.display.notPlaying);
    // Each call moves one step while the queue has room, whatever the clock says.
    rig.engine->ClearDirty();
    EXPECT_TRUE(rig.engine->Advance());
    rig.engine->OnSdiFrameDue();
    EXPECT_TRUE(rig.engine->Advance());
    rig.engine->OnSdiFrameDue();
    EXPECT_EQ(rig.engine->GetPosition(), 2);
    // Two frames queued: the one on the output is the older.
    rig.display.sdiQueued = 2;
    EXPECT_EQ(rig.engine->GetShownPosition(), 1);
    rig.display.sdiQueued = 3;  // full
    EXPECT_FALSE(rig.engine->Advance());
    EXPECT_EQ(rig.engine->GetPosition(), 2);
    EXPECT_FALSE(rig.engine->WantsSdiPriority());
    rig.display.sdiQueued = 1;
    EXPECT_TRUE(rig.engine->WantsSdiPriority());
}
