#include "timeline/ReelLook.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/settings/Property.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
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

/// A look with a colour-space layer and a lift layer, and the mask when one is given.
std::string LookText(const CKvMask* mask = nullptr) {
    auto grading = MakeRef<CKvGrading>();
    (void)grading->AddLayer(Layer("Korvex.ColorSpace", "gamma", 2.2));
    (void)grading->AddLayer(Layer("Korvex.Lift", "lift", 0.125));
    CKvString text;
    EXPECT_TRUE(grading->WriteLookFile(text, mask, 0));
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

// The shot's colour-space layer shares its data with the timeline's per-format grading: the matrix is the shot's
// alone. A look's mask becomes the shot's, and loading again starts the grading afresh.
TEST(ReelLook, TheMatrixStaysInTheShotAndTheLooksMaskAndASecondLoadReplaceWhatWasThere) {
    TempFolder folder;
    const std::string look = folder.File("masked.look");
    CKvMaskContour square(CKvString("square"));
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        square.AddPoint({x, y, 1.0}, 0);
    auto mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(square));
    std::ofstream(look) << LookText(mask.Get());

    auto shot = NewShot("/shoot/a001.siv", look);
    auto formatGrading = MakeRef<CKvGrading>();
    (void)formatGrading->AddLayer(Layer("Korvex.ColorSpace", "matrixR.X", 1.0));
    shot->GetColorSpaceGrading().GetLayer(0)->ShareData(*formatGrading->GetLayer(0));
    const auto kept = MakeRef<CKvGrading>(shot->GetColorSpaceGrading());  // shares the shot's layer list

    for (int load = 0; load < 2; ++load) {
        KvLoadReelLook(*shot);
        CKvGrading* grading = shot->GetKeyframedGrading().GetCurrentGrading();
        ASSERT_EQ(grading->GetLayerCount(), 1u) << load;
        EXPECT_EQ(grading->GetLayer(0)->GetShaderId(), "Korvex.Lift") << load;
        EXPECT_FALSE(shot->GetHeldMask().IsEmpty()) << load;
        ASSERT_TRUE(MatrixEntry(*shot, "matrixR.X")) << load;
        EXPECT_DOUBLE_EQ(MatrixEntry(*shot, "matrixR.X")->GetDouble(0), 1.611) << load;
        EXPECT_DOUBLE_EQ(MatrixEntry(*shot, "matrixG.Y")->GetDouble(0), 1.525) << load;
        EXPECT_DOUBLE_EQ(formatGrading->GetLayer(0)->Find("matrixR.X")->GetDouble(0), 1.0) << load;
        EXPECT_FALSE(formatGrading->GetLayer(0)->Find("matrixG.Y")) << load;
        EXPECT_FALSE(kept->FindLayer(0)->Find("matrixG.Y")) << load;
    }
}
