#include <gtest/gtest.h>

#include "PlaybackFixtures.h"
#include "core/MemoryManager.h"
#include "imaging/RenderQuality.h"

namespace {

CKvString RamSetting(int percent) {
    CKvString text;
    text.Format("<values><System><Cache><RAMPercentage>\"%d\"</RAMPercentage></Cache></System></values>", percent);
    return text;
}

}  // namespace

TEST(PlaybackSettings, TheCacheBudgetIsAShareOfPhysicalMemoryOfAtLeast64MB) {
    const struct {
        std::uint64_t physical;
        int percent;
        std::uint64_t limitMB;
    } cases[] = {{4096, 50, 2048}, {4096, 90, 3276}, {4096, 0, 64}, {100, 10, 64}};
    for (const auto& c : cases) {
        PlaybackRig rig(RamSetting(c.percent), c.physical);
        EXPECT_EQ(CKvMemoryManager::Instance().GetLimit(), c.limitMB * 1'048'576) << c.percent;
        CKvString line;
        line.Format("  Cache:    %dMB", static_cast<int>(c.limitMB));
        EXPECT_TRUE(rig.log.Contains(line.GetText())) << line.GetText();
        EXPECT_TRUE(rig.log.Contains("Cache Setup (RAM)"));
    }
}

TEST(PlaybackSettings, ChangingTheRamShareKeepsTheOpenCompositionsRate) {
    PlaybackRig rig;
    rig.engine->SetFrameRate(30);  // as a composition file sets it
    rig.engine->SetPlaybackRate(60);
    rig.settings.Set(CKvString("System.Cache.RAMPercentage"), std::uint32_t{25});
    rig.engine->ApplySetting(CKvString("System.Cache.RAMPercentage"));
    EXPECT_EQ(rig.engine->GetBaseFrameRate(), 30.0);
    EXPECT_EQ(rig.engine->GetPlaybackRate(), 30.0);  // back to the base rate
    EXPECT_EQ(CKvMemoryManager::Instance().GetLimit(), 1024u * 1'048'576);
}

TEST(PlaybackSettings, QualitiesComeFromTheDynamicQualitySettings) {
    {
        PlaybackRig rig;
        EXPECT_EQ(rig.engine->GetPausedQuality()->ToText(), CKvString("1,max16f"));
        EXPECT_EQ(rig.engine->GetPlayingQuality()->ToText(), CKvString("2,8"));
    }
    PlaybackRig rig(
        "<values><DynamicQuality><WhenPlaying><Resolution>\"3\"</Resolution><ColorDepth>\"32f\"</ColorDepth>"
        "</WhenPlaying></DynamicQuality></values>");
    EXPECT_EQ(rig.engine->GetPlayingQuality()->GetLevel(), 3u);
    EXPECT_EQ(rig.engine->GetPlayingQuality()->GetDepth(), EDepthKind::Float32);
    const int resets = rig.display.viewResets;
    rig.settings.Set(CKvString("DynamicQuality.WhenPaused.Resolution"), CKvString("0"));
    rig.engine->ApplySetting(CKvString("DynamicQuality.WhenPaused.Resolution"));
    EXPECT_EQ(rig.engine->GetPausedQuality()->GetLevel(), 0u);
    EXPECT_EQ(rig.display.viewResets, resets + 1);  // the frames of the old quality are dropped
}

TEST(PlaybackSettings, PlaybackSettingsAreReadAndTheLoopModeWrittenBack) {
    CKvString text(
        "<values><Playback><LoopMode>\"2\"</LoopMode><MaxFrameDrop>\"3\"</MaxFrameDrop></Playback>"
        "</values>");
    {
        PlaybackRig rig(text);
        EXPECT_EQ(rig.engine->GetLoopMode(), EKvLoopMode::PingPong);
        rig.engine->SetLoopMode(1);
        rig.engine.reset();
        EXPECT_EQ(rig.settings.GetUInt(CKvString("Playback.LoopMode"), 0), 1u);
        EXPECT_EQ(rig.settings.GetUInt(CKvString("LTC.OutputLTC"), 7), 0u);  // stored back when missing
    }
}
