#include "timeline/ReelLook.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/settings/Property.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "media/assets/Asset.h"
#include "support/TempFolder.h"
#include "timeline/clips/ShotClip.h"

namespace {

std::unique_ptr<CKvGradingLayer> Layer(const char* shader, const char* parameter, double value) {
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(shader);
    (void)layer->SetNumber(parameter, value, CKvString());
    return layer;
}

/// A look with a colour-space layer and a lift layer, and no mask.
std::string LookText() {
    auto grading = MakeRef<CKvGrading>();
    (void)grading->AddLayer(Layer("Korvex.ColorSpace", "gamma", 2.2));
    (void)grading->AddLayer(Layer("Korvex.Lift", "lift", 0.125));
    CKvString text;
    EXPECT_TRUE(grading->WriteLookFile(text, nullptr, 0));
    return text.Str();
}

std::unique_ptr<CKvShotClip> NewShot(const std::string& mediaPath, const std::string& lookPath) {
    auto asset = MakeRef<CKvAsset>(CKvString(mediaPath.c_str()), EAssetKind::VideoFile);
    asset->SetLength(100);
    asset->SetLookPath(CKvString(lookPath.c_str()));
    auto reel = MakeRef<CKvTimelineReel>(CKvString(mediaPath.c_str()), asset);
    auto shot = std::make_unique<CKvShotClip>(0, 25.0, reel, 0, 99, 100);
    // What the shot carried before: a layer of its own, so that a reset shows.
    (void)shot->GetKeyframedGrading().GetCurrentGrading()->AddLayer(Layer("Korvex.Gain", "gain", 2.0));
    return shot;
}

const CKvProperty* MatrixEntry(CKvShotClip& shot, const char* name) {
    CKvGradingLayer* layer = shot.GetColorSpaceGrading().GetLayer(0);
    return layer ? layer->Find(name) : nullptr;
}

}  // namespace

TEST(ReelLook, LookReplacesTheGradingLeavesOutColourSpaceAndGivesAnEmptyMask) {
    TempFolder folder;
    const std::string look = folder.File("grade.look");
    std::ofstream(look) << LookText();
    for (const char* media : {"/shoot/a001.siv", "/shoot/A002.SIV", "/shoot/a003.mov"}) {
        auto shot = NewShot(media, look);
        KvLoadReelLook(*shot);
        CKvGrading* grading = shot->GetKeyframedGrading().GetCurrentGrading();
        ASSERT_TRUE(grading) << media;
        ASSERT_EQ(grading->GetLayerCount(), 1u) << media;
        EXPECT_EQ(grading->GetLayer(0)->GetShaderId(), "Korvex.Lift") << media;
        EXPECT_TRUE(shot->GetHeldMask().IsEmpty()) << media;
        const CKvProperty* rx = MatrixEntry(*shot, "matrixR.X");
        const CKvProperty* bz = MatrixEntry(*shot, "matrixB.Z");
        if (std::string(media).ends_with(".mov")) {
            EXPECT_FALSE(rx) << media;
        } else {
            ASSERT_TRUE(rx && bz) << media;
            EXPECT_DOUBLE_EQ(rx->GetDouble(0), 1.611);
            EXPECT_DOUBLE_EQ(bz->GetDouble(0), 2.08);
            // The matrix goes to the colour-space grading only.
            EXPECT_FALSE(grading->GetLayer(0)->Find("matrixR.X"));
        }
    }
}

TEST(ReelLook, NoLookOrAnUnreadableOneLeavesTheShotAsItWas) {
    TempFolder folder;
    for (const std::string& look : {std::string(), folder.File("missing.look")}) {
        auto shot = NewShot("/shoot/a001.siv", look);
        KvLoadReelLook(*shot);
        CKvGrading* grading = shot->GetKeyframedGrading().GetCurrentGrading();
        ASSERT_EQ(grading->GetLayerCount(), 1u);
        EXPECT_EQ(grading->GetLayer(0)->GetShaderId(), "Korvex.Gain");
        EXPECT_FALSE(MatrixEntry(*shot, "matrixR.X"));
    }
}
