#include <gtest/gtest.h>

#include "PlaybackFixtures.h"
#include "playback/SoundOutput.h"

namespace {

constexpr const char* kNoDevice =
    "<values><LTC><OutputLTC>\"1\"</OutputLTC></LTC><System><Sound><Driver>\"0\"</Driver></Sound></System>"
    "</values>";

}  // namespace

TEST(PlaybackSoundOutput, TheEnginePlaysTheGeneratorOfItsSoundOutput) {
    // Driver 0 is no device: the sound subsystem runs its clock, which takes any source.
    PlaybackRig rig(kNoDevice, 4096, std::make_unique<CKvPlaceholderFrameCache>(), [](SKvPlaybackServices& services) {
        auto output = std::make_unique<CKvSoundOutput>(*services.settings, *services.logger);
        CKvSoundOutput* raw = output.get();
        services.sound = std::move(output);
        services.makeLtcOutput = [raw] { return raw->CreateLtcOutput(); };
    });
    ASSERT_TRUE(rig.engine->HasLtcOutput());
    EXPECT_TRUE(rig.engine->GetSound().HasSource());
    rig.engine->SetPlaybackRate(48);  // off the base rate the generator is silent
    EXPECT_FALSE(rig.engine->GetSound().HasSource());
    rig.engine->SetPlaybackRate(24);
    EXPECT_TRUE(rig.engine->GetSound().HasSource());
}

TEST(PlaybackSoundOutput, ATimelineIsAttachedAndDetached) {
    CKvString text(kNoDevice);
    CKvSettings settings(&text, CKvString("values"), false);
    CapturingLogger log;
    ASSERT_TRUE(settings.Load());
    CKvSoundOutput output(settings, log);
    CKvTimeline timeline(24.0);
    output.AttachTimeline(&timeline);
    EXPECT_TRUE(output.HasSource());
    output.SetPosition(1.5);
    output.SetSpeed(-1);
    output.Start();
    output.StopAfter(0);
    output.AttachTimeline(nullptr);
    EXPECT_FALSE(output.HasSource());
}
