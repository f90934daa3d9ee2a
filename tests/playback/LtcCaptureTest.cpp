// The product's own time-code input: the sound output captures from ALSA's default device, here JACK's plug-in
// fed by libltc, and the slaved player follows what it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "../sound/JackFixtures.h"
#include "PlaybackFixtures.h"
#include "playback/SoundOutput.h"
#include "support/TempFolder.h"

namespace {

void SlavedScenario() {
    TempFolder folder;
    JackServer server;
    RequireServer(server);
    LtcSource source;  // 02:00:00:00 on, at 25 fps
    ASSERT_TRUE(source.IsUp());
    UseAlsaConfiguration(folder,
                         "pcm.ltcjack { type jack capture_ports { 0 \"ltcsource:out_1\" } }\n"
                         "pcm.!default { type plug slave.pcm \"ltcjack\" }\n");

    // No sound driver for the output: only the capture is real.
    PlaybackRig rig(
        "<values><LTC><SlaveToLTC>\"1\"</SlaveToLTC></LTC>"
        "<System><Sound><Driver>\"0\"</Driver></Sound></System></values>",
        4096, std::make_unique<CKvPlaceholderFrameCache>(), [](SKvPlaybackServices& services) {
            services.sound = std::make_unique<CKvSoundOutput>(*services.settings, *services.logger);
        });
    rig.AddSpan(0, 1000);
    ASSERT_TRUE(rig.engine->IsSlavedToLtc());

    constexpr std::int32_t kStart = 2 * 3600 * 25;
    const auto advanceFor = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            (void)rig.engine->Advance();
            Wait(0.02);
        }
    };
    // Wait for the reader to lock on and the player to run.
    for (int i = 0; i < 100 && rig.engine->GetState() != EPlaybackState::PlayingForward; ++i) advanceFor(0.05);
    ASSERT_EQ(rig.engine->GetState(), EPlaybackState::PlayingForward);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 25.0);
    const std::int32_t first = rig.engine->GetPosition();
    const auto firstRead = std::chrono::steady_clock::now();
    EXPECT_GE(first, kStart);
    EXPECT_LT(first, kStart + 10 * 25);
    // A second later the player has moved on by as much time code as time passed (however long the last step
    // took on a loaded machine).
    advanceFor(1.0);
    const std::int32_t later = rig.engine->GetPosition();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstRead).count();
    EXPECT_NEAR(later - first, 25 * elapsed, 4) << elapsed << " s";

    // Switching slaving off stops the capture; the player keeps its place.
    rig.engine->SetSlaveToLtc(false);
    EXPECT_FALSE(rig.engine->IsSlavedToLtc());
}

}  // namespace

TEST(PlaybackLtcCapture, TheSlavedPlayerFollowsTimeCodeFromTheSoundCapture) {
    RunApart(&SlavedScenario);
}
