#include <gtest/gtest.h>

#include <vector>

#include "media/assets/TimelineReel.h"
#include "support/TempFolder.h"
#include "timeline/clips/SceneCuts.h"
#include "timeline/clips/ShotClip.h"

// Cuts at reel frames 5, 20, 35 and 60 of a 100-frame movie.
TEST(SceneCuts, SplitATrimmedClipWhereItsPicturesChangeAndOnlyInsideIt) {
    TempFolder folder;
    const CKvString path(folder.File("a.mov"));
    auto asset = MakeRef<CKvAsset>(path, EAssetKind::VideoFile);
    asset->SetLength(100);
    ASSERT_TRUE(asset->LoadSceneChanges());
    for (std::int32_t cut : {5, 20, 35, 60}) asset->SetCut(cut, true);
    auto reel = MakeRef<CKvTimelineReel>(path, asset);

    const struct {
        std::int32_t position, sourceIn, duration;
        std::vector<std::int32_t> frames;
    } cases[] = {
        // Untrimmed at 100: clip frame = reel frame.
        {100, 0, 50, {135, 120, 105}},
        // Trimmed by ten frames at the head: reel frame 20 is clip frame 10; the cut at 5 lies before the clip.
        {100, 10, 50, {125, 110}},
        // A cut on the clip's first frame needs no split; one on the frame after its end is outside.
        {0, 20, 40, {15}},
    };
    for (const auto& c : cases) {
        const CKvShotClip clip(c.position, 24.0, reel, c.sourceIn, c.sourceIn + c.duration, c.duration);
        EXPECT_EQ(SceneCutSplitFrames(clip), c.frames) << c.sourceIn << " " << c.duration;
    }
}
