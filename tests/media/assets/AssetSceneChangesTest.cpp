#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "media/assets/Asset.h"
#include "media/cache/FrameCache.h"
#include "media/reels/ReelTestSupport.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::int32_t> Cuts(const CKvAsset& asset) {
    std::vector<std::int32_t> cuts;
    for (std::int32_t i = 0; i >= 0; i = asset.NextCut(i)) cuts.push_back(i);
    return cuts;
}

// An asset over frames 0 to count − 1 of "A_%04d.png" from 1001 in `folder` (the files need not exist).
CKvRef<CKvAsset> SequenceAsset(const TempFolder& folder, int count) {
    std::vector<CKvString> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "A_%04d.png", 1001 + i);
        paths.emplace_back(folder.File(name));
    }
    auto asset = MakeRef<CKvAsset>(CKvString(folder.File("A_#.png")), EAssetKind::Sequence);
    asset->SetReel(reeltest::MakeReel(paths));
    return asset;
}

}  // namespace

// Three still scenes of textured colour (cuts at frames 10 and 20), the last one fading to black over its 40
// frames: the fade changes every frame a little and holds no cut.
TEST(AssetSceneChanges, DetectionFindsTheCutsOfASequenceAndNotItsFade) {
    if (Shell("ffmpeg -version").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder folder;
    // Still noise over a colour, the same in every frame of a scene: each tile spreads over many cells.
    const auto scene = [](const char* colour, int seconds) {
        return "-f lavfi -i 'color=c=" + std::string(colour) + ":s=64x48:r=10:d=" + std::to_string(seconds) +
               ",noise=alls=80:allf=u' ";
    };
    const std::string command = "cd '" + folder.Path() + "' && ffmpeg -v error " + scene("0xC03020", 1) +
                                scene("0x2040C0", 1) + scene("0x30C040", 4) +
                                "-filter_complex '[2]fade=t=out:st=0:d=4[g];[0][1][g]concat=n=3:v=1,format=rgb24[v]' "
                                "-map '[v]' -start_number 1001 A_%04d.png && echo done";
    ASSERT_NE(Shell(command).find("done"), std::string::npos);

    auto asset = SequenceAsset(folder, 60);
    CKvFrameCache cache(false, 0, 0);
    ASSERT_TRUE(asset->DetectSceneChanges(cache, nullptr, true));
    EXPECT_EQ(Cuts(*asset), (std::vector<std::int32_t>{0, 10, 20}));
    EXPECT_EQ(asset->GetSceneMeasure(1), 0.0);  // a repeated picture
    EXPECT_GT(asset->GetSceneMeasure(10), asset->GetThreshold(10));
    EXPECT_GT(asset->GetSceneMeasure(40), 0.0);  // the fade moves, under its threshold
    EXPECT_LT(asset->GetSceneMeasure(40), asset->GetThreshold(40));
    EXPECT_EQ(asset->GetSceneMeasure(0), asset->GetLargestSceneMeasure());
    EXPECT_FALSE(asset->IsSceneEditedByHand());

    // Saved and read into a fresh asset of the same source, the run comes back exactly.
    ASSERT_TRUE(asset->SaveSceneChanges());
    auto reread = SequenceAsset(folder, 60);
    ASSERT_TRUE(reread->LoadSceneChanges());
    EXPECT_EQ(Cuts(*reread), Cuts(*asset));
    for (std::int32_t i = 0; i < 60; ++i) EXPECT_EQ(reread->GetSceneMeasure(i), asset->GetSceneMeasure(i)) << i;
    EXPECT_EQ(reread->GetLargestSceneMeasure(), asset->GetLargestSceneMeasure());
}

TEST(AssetSceneChanges, HandMadeCutsAndTheSensitivitySurviveAReload) {
    TempFolder folder;
    auto asset = SequenceAsset(folder, 30);
    ASSERT_TRUE(asset->LoadSceneChanges());
    EXPECT_EQ(asset->GetSceneChangesPath(), CKvString(folder.File("A_#.png.scenechanges")));
    asset->SetSceneThreshold(3.5);
    asset->SetCut(12, true);
    asset->SetCut(25, true);
    asset->SetCut(25, false);
    EXPECT_TRUE(asset->IsSceneEditedByHand());
    ASSERT_TRUE(asset->SaveSceneChanges());

    auto reread = SequenceAsset(folder, 30);
    ASSERT_TRUE(reread->LoadSceneChanges());
    EXPECT_EQ(Cuts(*reread), (std::vector<std::int32_t>{0, 12}));
    EXPECT_TRUE(reread->IsSceneEditedByHand());
    EXPECT_EQ(reread->GetSceneThresholdFactor(), 3.5);
}

TEST(AssetSceneChanges, ReadsAWrittenFileLeniently) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::int32_t> cuts;
        bool manual;
        double measure3;
    } cases[] = {
        {"spaced lists, quoted across lines",
         "<?xml version=\"1.0\" ?>\n<SceneChanges><manual> yes </manual><threshold>2.5</threshold>"
         "<cuts>\" 3,\n\t7 , 99 \"</cuts><data>\"0;1.5; 2 ;\r\n700.25;4\"</data><other>x</other></SceneChanges>",
         {0, 3, 7},
         true,
         700.25},
        {"another root", "<Cuts><cuts>3</cuts></Cuts>", {0}, false, 0.0},
        {"no data", "<SceneChanges><manual>off</manual></SceneChanges>", {0}, false, 0.0},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.WriteFile("A_#.png.scenechanges", c.text);
        auto asset = SequenceAsset(folder, 10);
        ASSERT_TRUE(asset->LoadSceneChanges()) << c.name;
        EXPECT_EQ(Cuts(*asset), c.cuts) << c.name;
        EXPECT_EQ(asset->IsSceneEditedByHand(), c.manual) << c.name;
        EXPECT_EQ(asset->GetSceneMeasure(3), c.measure3) << c.name;
        EXPECT_EQ(asset->GetSceneMeasure(10), 0.0) << c.name;
    }
}

TEST(AssetSceneChanges, StepsBetweenCutsAndDerivesThresholdsFromTheNeighbours) {
    TempFolder folder;
    folder.WriteFile("A_#.png.scenechanges", "<SceneChanges><cuts>20,35</cuts><data>" +
                                                 std::string("0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;"
                                                             "1000") +
                                                 "</data></SceneChanges>");
    auto asset = SequenceAsset(folder, 50);
    ASSERT_TRUE(asset->LoadSceneChanges());
    // Walking back from a clip's length: the splits of a 50-frame clip with cuts at 0, 20 and 35.
    std::vector<std::int32_t> back;
    for (std::int32_t g = asset->PreviousCut(50); g >= 0; g = asset->PreviousCut(g)) back.push_back(g);
    EXPECT_EQ(back, (std::vector<std::int32_t>{35, 20, 0}));
    EXPECT_EQ(asset->PreviousCut(0), -1);
    EXPECT_EQ(asset->PreviousCut(51), -1);
    EXPECT_EQ(asset->NextCut(35), -1);
    EXPECT_FALSE(asset->IsCut(50));

    // Frame 25 is 5 frames from the measure 1000 (weight 6); the weights of frames 15 to 35 sum to 110:
    // mean 6000/110, times the factor 2, is below the floor 256. At factor 6 it is 6 × 6000/110 = 327.27.
    EXPECT_EQ(asset->GetThreshold(25), 256.0);
    asset->SetSceneThreshold(6.0);
    EXPECT_NEAR(asset->GetThreshold(25), 6.0 * 6000.0 / 110.0, 1e-9);
    // A new sensitivity recomputes the cuts from the measures: only frame 20 stands above its threshold.
    EXPECT_EQ(Cuts(*asset), (std::vector<std::int32_t>{0, 20}));
    EXPECT_EQ(asset->GetThreshold(-1), 1001.0);
}
