// The stereo match on a pair that ImageMagick makes: the right eye is the left moved, turned and given more red.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedObject.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/PanScan.h"
#include "grading/StereoMatch.h"
#include "imaging/PlanarImage.h"
#include "support/Shell.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::int32_t kAllGeometry = kStereoHorizontal | kStereoVertical | kStereoRotation | kStereoScale;

/// A smooth fractal picture, then `operations` applied by ImageMagick.
std::unique_ptr<CKvPlanarImage> Plasma(const std::string& operations) {
    const std::string bytes = Shell("convert -seed 7 -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                    " plasma:fractal -blur 0x1 " + operations + " -depth 8 rgb:-");
    auto picture = std::make_unique<CKvPlanarImage>(kWidth, kHeight, true, EPlanarSample::UInt8, EColourModel::Rgb, 25,
                                                    false, false);
    if (bytes.size() != std::size_t{3} * kWidth * kHeight || !picture->AllocatePlanes()) return nullptr;
    for (int c = 0; c < 3; ++c) {
        std::uint8_t* plane = picture->GetChannelData(1u << c);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                plane[y * picture->GetLineStride() + x] =
                    static_cast<std::uint8_t>(bytes[(std::size_t(y) * kWidth + x) * 3 + c]);
    }
    return picture;
}

double Parameter(CKvGrading& grading, const char* name) {
    double value = -1000;
    grading.GetLayer(0)->GetOrInitNumber(CKvString(name), value, CKvString("0"));
    return value;
}

double MeanOf(const CKvPlanarImage& picture, std::uint32_t bit) {
    double sum = 0;
    const std::uint8_t* plane = picture.GetChannelData(bit);
    for (std::uint32_t y = 0; y < picture.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < picture.GetWidth(); ++x) sum += plane[y * picture.GetLineStride() + x];
    return sum / (double(picture.GetWidth()) * picture.GetHeight() * 255);
}

}  // namespace

TEST(StereoMatch, IdenticalEyesNeedNoCorrection) {
    auto left = Plasma("");
    auto right = Plasma("");
    ASSERT_TRUE(left && right) << "ImageMagick made no picture";
    auto leftGrading = MakeRef<CKvGrading>();
    auto rightGrading = MakeRef<CKvGrading>();
    auto correction = MakeRef<CKvPanScan>(0);
    ASSERT_TRUE(StereoColorMatch(*left, *right, false, kAllGeometry | kStereoGlobalColour, leftGrading.Get(),
                                 rightGrading.Get(), correction.Get(), {}, {}));
    for (const char* name : {"gain.X", "offset.Y", "gain.Z"}) {
        EXPECT_EQ(Parameter(*leftGrading, name), 0) << name;
        EXPECT_EQ(Parameter(*rightGrading, name), 0) << name;
    }
    EXPECT_EQ(correction->Evaluate(CKvPanScan::ScaleX, 0), 1);
    EXPECT_EQ(correction->Evaluate(CKvPanScan::Rotation, 0), 0);
    EXPECT_EQ(correction->Evaluate(CKvPanScan::PanX, 0), 0);
    EXPECT_EQ(correction->Evaluate(CKvPanScan::PanY, 0), 0);
}

TEST(StereoMatch, MovedTurnedAndRedderEyeIsMatched) {
    auto left = Plasma("");
    // 10 pixels right, 3 down, 1 degree about the centre, red doubled.
    auto right =
        Plasma("-virtual-pixel edge -distort SRT '960,540 1 1 970,543' -channel R -evaluate multiply 2 +channel");
    ASSERT_TRUE(left && right) << "ImageMagick made no picture";
    const double leftMean = MeanOf(*left, 1);
    const double rightMean = MeanOf(*right, 1);
    auto leftGrading = MakeRef<CKvGrading>();
    auto rightGrading = MakeRef<CKvGrading>();
    auto correction = MakeRef<CKvPanScan>(0);
    ASSERT_TRUE(StereoColorMatch(*left, *right, true, kAllGeometry | kStereoGlobalColour, leftGrading.Get(),
                                 rightGrading.Get(), correction.Get(), {}, {}));
    // Equalised histograms hide the red gain from the point matching. The horizontal offset goes into the pan: 10 /
    // 1920 of the width, half on each eye through the mirror.
    EXPECT_NEAR(correction->Evaluate(CKvPanScan::PanX, 0), 10.0 / 1920 * 100, 0.01);
    // Each eye turns by half the angle between them.
    EXPECT_NEAR(std::fabs(correction->Evaluate(CKvPanScan::Rotation, 0)), 0.5, 0.1);
    EXPECT_NEAR(correction->Evaluate(CKvPanScan::ScaleX, 0), 1, 0.005);
    // Our shaders compute x 2^gain + offset: the red means of the two graded eyes meet.
    const double gradedLeft =
        leftMean * std::exp2(Parameter(*leftGrading, "gain.X")) + Parameter(*leftGrading, "offset.X");
    const double gradedRight =
        rightMean * std::exp2(Parameter(*rightGrading, "gain.X")) + Parameter(*rightGrading, "offset.X");
    EXPECT_NEAR(gradedLeft, gradedRight, 1.0 / 255);
}

TEST(StereoMatch, FlatFrameFailsTheAlignmentButKeepsTheColourLayer) {
    CKvPlanarImage left(256, 128, true, EPlanarSample::UInt8, EColourModel::Rgb, 25, false, false);
    CKvPlanarImage right(256, 128, true, EPlanarSample::UInt8, EColourModel::Rgb, 25, false, false);
    ASSERT_TRUE(left.AllocatePlanes() && right.AllocatePlanes());
    ASSERT_TRUE(left.FillChannels(7, {0.5f, 0.5f, 0.5f, 1}) && right.FillChannels(7, {0.5f, 0.5f, 0.5f, 1}));
    auto leftGrading = MakeRef<CKvGrading>();
    auto rightGrading = MakeRef<CKvGrading>();
    auto correction = MakeRef<CKvPanScan>(0);
    correction->SetValueAtCurrent(CKvPanScan::PanX, 2);
    int reports = 0;
    SKvStereoProgress progress;
    progress.setProgress = [&](double fraction) {
        EXPECT_TRUE(std::isfinite(fraction));
        ++reports;
    };
    EXPECT_FALSE(StereoColorMatch(left, right, false, kAllGeometry, leftGrading.Get(), rightGrading.Get(),
                                  correction.Get(), {}, progress));
    ASSERT_EQ(leftGrading->GetLayerCount(), 1u);
    EXPECT_EQ(leftGrading->GetLayer(0)->Find(CKvString("gainMid.X")), nullptr);
    EXPECT_EQ(correction->Evaluate(CKvPanScan::PanX, 0), 2);
    EXPECT_GT(reports, 0);
}

TEST(StereoMatch, EyesWithGainAndOffsetMeetInTheMiddle) {
    auto left = Plasma("");
    auto right = Plasma("-channel R -function polynomial 0.5,0.4 +channel");
    ASSERT_TRUE(left && right) << "ImageMagick made no picture";
    auto leftGrading = MakeRef<CKvGrading>();
    auto rightGrading = MakeRef<CKvGrading>();
    ASSERT_TRUE(StereoColorMatch(*left, *right, false, kStereoGlobalColour, leftGrading.Get(), rightGrading.Get(),
                                 nullptr, {}, {}));
    // Both eyes through x 2^gain + offset: the red means meet, and green needs nothing.
    const auto graded = [](const CKvPlanarImage& picture, CKvGrading& grading) {
        return MeanOf(picture, 1) * std::exp2(Parameter(grading, "gain.X")) + Parameter(grading, "offset.X");
    };
    EXPECT_NEAR(graded(*left, *leftGrading), graded(*right, *rightGrading), 1.0 / 255);
    EXPECT_NEAR(Parameter(*leftGrading, "gain.X"), -0.5, 0.01);  // half of log2 of the deviations' ratio 1/2
    EXPECT_EQ(Parameter(*leftGrading, "gain.Y"), 0);
}

TEST(StereoMatch, EyeWithNothingToMatchFailsWithFiniteProgress) {
    // Every value of the left eye lies at least half way up, the right eye is black: no block matches.
    auto left = Plasma("+level 50%,100%");
    auto right = Plasma("-fill black -colorize 100");
    ASSERT_TRUE(left && right) << "ImageMagick made no picture";
    auto correction = MakeRef<CKvPanScan>(0);
    std::vector<double> fractions;
    SKvStereoProgress progress;
    progress.setProgress = [&](double fraction) { fractions.push_back(fraction); };
    EXPECT_FALSE(
        StereoColorMatch(*left, *right, false, kAllGeometry, nullptr, nullptr, correction.Get(), {}, progress));
    ASSERT_FALSE(fractions.empty());
    for (const double fraction : fractions) EXPECT_TRUE(std::isfinite(fraction));
    EXPECT_EQ(correction->Evaluate(CKvPanScan::PanX, 0), 0);
}

TEST(StereoMatch, ShownPointsGrowWithEachMatchAndEndAsTheResiduals) {
    auto left = Plasma("");
    // 10 pixels right and 4 down: offsets count y upwards, so 4 down is -4.
    auto right = Plasma("-virtual-pixel edge -distort SRT '960,540 1 0 970,544'");
    ASSERT_TRUE(left && right) << "ImageMagick made no picture";
    std::vector<std::vector<SKvStereoPair>> shown;
    SKvStereoProgress progress;
    progress.showPairs = [&](const std::vector<SKvStereoPair>& pairs) { shown.push_back(pairs); };
    auto correction = MakeRef<CKvPanScan>(0);
    ASSERT_TRUE(StereoColorMatch(*left, *right, false, kStereoHorizontal | kStereoVertical, nullptr, nullptr,
                                 correction.Get(), {}, progress));
    EXPECT_TRUE(shown.empty()) << "the setting is off";

    SKvStereoAlignSettings settings;
    settings.showPoints = true;
    std::vector<SKvStereoPair> final;
    ASSERT_TRUE(StereoColorMatch(*left, *right, false, kStereoHorizontal | kStereoVertical, nullptr, nullptr,
                                 correction.Get(), settings, progress, &final));
    ASSERT_GE(shown.size(), 4u);
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        ASSERT_EQ(shown[i].size(), i + 1) << "one more point after each match";
        EXPECT_NEAR(shown[i].back().dx, 10, 0.5);
        EXPECT_NEAR(shown[i].back().dy, -4, 0.5);
        EXPECT_GT(shown[i].back().y, 0);
        EXPECT_LT(shown[i].back().y, kHeight);
    }
    const std::vector<SKvStereoPair>& last = shown.back();
    ASSERT_EQ(last.size(), final.size());
    EXPECT_EQ(last.size(), shown[shown.size() - 2].size());
    for (std::size_t i = 0; i < last.size(); ++i) {
        // Each point moved half way to its match, and what is left of its offset is nearly nothing.
        EXPECT_NEAR(last[i].x, shown[shown.size() - 2][i].x + 5, 0.5);
        EXPECT_NEAR(last[i].y, shown[shown.size() - 2][i].y - 2, 0.5);
        EXPECT_NEAR(last[i].dx, 0, 0.5);
        EXPECT_NEAR(last[i].dy, 0, 0.5);
        EXPECT_EQ(last[i].x, final[i].x);
    }
}
