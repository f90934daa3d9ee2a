#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/Metadata.h"
#include "cpushader/AlexaLogC.h"
#include "cpushader/DeBayer.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PlanarFormat.h"
#include "imaging/PlanarImage.h"
#include "imaging/ScaleSpec.h"

namespace {

using Rgb = std::array<float, 3>;

/// The colour (0 red, 1 green, 2 blue) of each site of a 2x2 cell, top line first, by pattern code.
constexpr int kCells[5][4] = {{1, 1, 1, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}, {0, 1, 1, 2}, {1, 0, 2, 1}};

/// A mosaic that samples a flat colour through the pattern, as one float channel, rows stored in either order.
std::unique_ptr<CKvImageBuffer> FlatMosaic(std::uint32_t width, std::uint32_t height, int pattern, const Rgb& colour,
                                           bool topToBottom) {
    const CKvPixelFormat format(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false,
                                topToBottom);
    auto mosaic = CKvImageBuffer::Create(width, height, format);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(mosaic->GetWritableRows()[y]);  // picture line y from the top
        for (std::uint32_t x = 0; x < width; ++x) row[x] = colour[kCells[pattern][(y % 2) * 2 + x % 2]];
    }
    mosaic->Attributes().isBayer = true;
    mosaic->Attributes().bayerPattern = static_cast<EBayerPattern>(pattern);
    return mosaic;
}

/// Every pixel three or more away from the edge shows the colour (the taps clamp there, and the two-pass
/// interpolation carries that one pixel further in).
void ExpectInteriorColour(const CKvImageBuffer& picture, const Rgb& colour, float tolerance = 1e-5f) {
    float rgba[4];
    for (std::uint32_t y = 3; y + 3 < picture.GetHeight(); ++y)
        for (std::uint32_t x = 3; x + 3 < picture.GetWidth(); ++x) {
            picture.ReadPixelRgbaF(x, y, rgba);
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(rgba[c], colour[c], tolerance) << x << "," << y << " channel " << c;
            ASSERT_NEAR(rgba[3], 1.0f, 1e-6);
        }
}

CKvScaleSpec Shown(double width, double height) {
    CKvScaleSpec spec;
    spec.SetWidth(width, false);
    spec.SetHeight(height, false);
    return spec;
}

}  // namespace

TEST(DeBayerImage, InterpolatesEveryPatternAndRowOrderAtEachQuality) {
    const Rgb colour{0.8f, 0.5f, 0.2f};
    const CKvScaleSpec small = Shown(4, 3), medium = Shown(8, 6);
    const struct {
        const CKvScaleSpec* shownAt;
        const char* log[5];
    } qualities[] = {
        {nullptr,
         {"", "CPU deBayer (HQDeBayerGC/HQDeBayerBR)", "CPU deBayer (HQDeBayerCG/HQDeBayerBR)",
          "CPU deBayer (HQDeBayerCG/HQDeBayerRB)", "CPU deBayer (HQDeBayerGC/HQDeBayerRB)"}},
        {&small,
         {"", "CPU deBayer (LQDeBayerGBRG)", "CPU deBayer (LQDeBayerBGGR)", "CPU deBayer (LQDeBayerRGGB)",
          "CPU deBayer (LQDeBayerGRBG)"}},
        {&medium,
         {"", "CPU deBayer (SQDeBayerGBRG)", "CPU deBayer (SQDeBayerBGGR)", "CPU deBayer (SQDeBayerRGGB)",
          "CPU deBayer (SQDeBayerGRBG)"}},
    };
    for (const auto& quality : qualities)
        for (int pattern = 1; pattern <= 4; ++pattern)
            for (const bool topToBottom : {true, false}) {
                SCOPED_TRACE(testing::Message() << quality.log[pattern] << (topToBottom ? " top down" : " bottom up"));
                auto mosaic = FlatMosaic(14, 10, pattern, colour, topToBottom);
                auto result = DeBayerImage(*mosaic, quality.shownAt, nullptr);
                ASSERT_TRUE(result);
                EXPECT_FALSE(result->Attributes().isBayer);
                EXPECT_TRUE(result->IsTopToBottom());
                EXPECT_EQ(result->GetFormat().GetPrecision(), EPixelPrecision::Float);
                ExpectInteriorColour(*result, colour);
                CKvString log;
                result->GetPipeline().Describe(log);
                EXPECT_NE(log.Find(quality.log[pattern]), -1) << log.GetText();
                EXPECT_TRUE(mosaic->Attributes().isBayer);  // the source is left as it was
            }
}

TEST(DeBayerImage, ChoosesItsQualityFromTheShownSize) {
    const struct {
        double width, height;
        const char* prefix;
        bool artifactRemoval;
    } cases[] = {
        {1000, 750, "LQ", false}, {2000, 1500, "SQ", false}, {3500, 2625, "HQ", false}, {3800, 2850, "HQ", true}};
    for (const auto& c : cases) {
        const CKvScaleSpec shown = Shown(c.width, c.height);
        const CKvDeBayerQuality quality = ChooseDeBayerQuality(&shown, 4000, 3000);
        EXPECT_STREQ(quality.prefix, c.prefix) << c.width;
        EXPECT_EQ(quality.artifactRemoval, c.artifactRemoval) << c.width;
    }
    EXPECT_STREQ(ChooseDeBayerQuality(nullptr, 4000, 3000).prefix, "HQ");
}

TEST(DeBayerImage, BalancesTheWhiteFromTheFileOrTheClip) {
    const Rgb raw{0.4f, 0.5f, 0.4f};
    CKvMetadata file;
    file.Add(CKvString("Internal.Format.BayerWB.Red"), CKvString("2"));
    auto mosaic = FlatMosaic(12, 8, 3, raw, true);
    ExpectInteriorColour(*DeBayerImage(*mosaic, nullptr, &file), {0.8f, 0.5f, 0.4f});

    CKvMetadata clip = file;
    clip.Add(CKvString("Internal.UseClipBayerWB"), CKvString("1"));
    clip.Add(CKvString("Internal.Clip.BayerWB.Blue"), CKvString("0.5"));
    auto bottomUp = FlatMosaic(12, 8, 2, raw, false);
    ExpectInteriorColour(*DeBayerImage(*bottomUp, nullptr, &clip), {0.4f, 0.5f, 0.2f});

    CKvImageBuffer plain(*mosaic);
    plain.Attributes().isBayer = false;
    EXPECT_FALSE(DeBayerImage(plain, nullptr, nullptr));
    EXPECT_TRUE(DeBayerInPlace(plain, nullptr, nullptr));  // nothing to do
    EXPECT_TRUE(DeBayerInPlace(*mosaic, nullptr, nullptr));
    EXPECT_FALSE(mosaic->Attributes().isBayer);
    EXPECT_EQ(mosaic->GetFormat().GetLayout(), EPixelLayout::Rgba);
}

TEST(DeBayerPlanar, InterpolatesAMosaicAndTurnsAPlainGreyImageIntoRgba) {
    const Rgb colour{0.25f, 0.6f, 0.9f};
    for (int pattern = 1; pattern <= 4; ++pattern)
        for (const bool bottomUp : {false, true})
            for (const std::uint32_t height : {8u, 9u})
                for (const bool half : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "pattern " << pattern << (bottomUp ? " bottom up, " : " top down, ") << height
                                 << " rows" << (half ? ", half resolution" : ", full"));
                    CKvPlanarImage image(12, height, true, half ? EPlanarSample::UInt8 : EPlanarSample::Float,
                                         EColourModel::Grey, arrangement::kSingle, bottomUp, false);
                    ASSERT_TRUE(image.AllocatePlanes());
                    // The pattern names the cell at the picture's top left, whichever way the rows are stored.
                    for (std::uint32_t y = 0; y < height; ++y)
                        for (std::uint32_t x = 0; x < 12; ++x) {
                            const float v = colour[kCells[pattern][(y % 2) * 2 + x % 2]];
                            std::uint8_t* row = image.GetRow(0, bottomUp ? height - 1 - y : y);
                            if (half)
                                row[x] = static_cast<std::uint8_t>(v * 255 + 0.5f);
                            else
                                reinterpret_cast<float*>(row)[x] = v;
                        }
                    ASSERT_TRUE(image.SetBayerPattern(static_cast<EBayerPattern>(pattern)));
                    CKvPlanarDeBayerOptions options;
                    options.halfResolution = half;
                    options.halfSize = half;
                    options.keepPlanar = half;
                    ASSERT_TRUE(DeBayerPlanar(image, &options, nullptr));
                    if (half) {
                        // One pixel per cell: 64, 153, 230 as bytes.
                        EXPECT_EQ(image.GetWidth(), 6u);
                        EXPECT_EQ(image.GetHeight(), 4u);
                        EXPECT_TRUE(image.IsPlanar());
                        EXPECT_EQ(image.GetRow(0, 1)[2], 64);
                        EXPECT_EQ(image.GetRow(1, 1)[2], 153);
                        EXPECT_EQ(image.GetRow(2, 1)[2], 230);
                    } else {
                        auto picture = image.ToFrameBuffer(true);
                        ASSERT_TRUE(picture);
                        ExpectInteriorColour(*picture, colour);
                    }
                }
    CKvPlanarImage grey(4, 2, true, EPlanarSample::Float, EColourModel::Grey, arrangement::kSingle, false, false);
    ASSERT_TRUE(grey.AllocatePlanes());
    reinterpret_cast<float*>(grey.GetRow(0, 1))[3] = 0.75f;
    ASSERT_TRUE(DeBayerPlanar(grey, nullptr, nullptr));
    EXPECT_EQ(grey.GetColourModel(), EColourModel::Rgba);
    auto rgba = grey.ToFrameBuffer(true);
    float pixel[4];
    rgba->ReadPixelRgbaF(3, 1, pixel);
    EXPECT_FLOAT_EQ(pixel[0], 0.75f);
    EXPECT_FLOAT_EQ(pixel[2], 0.75f);
    CKvPlanarImage colourImage(4, 2, false, EPlanarSample::Float, EColourModel::Rgba, arrangement::kRgba, false, false);
    EXPECT_FALSE(DeBayerPlanar(colourImage, nullptr, nullptr));
}

// ARRI's published Log C (v3) parameters for t = c log10(a x + b) + d over scene-linear x (a = 1/0.18 for every
// index): b is our black offset, c the encoding gain, d the encoding offset; the cut in x is (1/9 - b) x 0.18.
TEST(AlexaLogC, MatchesThePublishedCurveParameters) {
    const struct {
        double exposureIndex, cut, b, c, d;
    } published[] = {{160, 0.005561, 0.080216, 0.269036, 0.381991},
                     {400, 0.008318, 0.064901, 0.256598, 0.383999},
                     {800, 0.010591, 0.052272, 0.247190, 0.385537},
                     {1600, 0.013047, 0.038625, 0.237781, 0.387093}};
    for (const auto& p : published) {
        CKvAlexaLogC curve;
        AlexaLogCCurve(curve, p.exposureIndex);
        EXPECT_NEAR(curve.blackOffset, p.b, 2e-5) << p.exposureIndex;
        EXPECT_NEAR(curve.encodingGain, p.c, 2e-6) << p.exposureIndex;
        EXPECT_NEAR(curve.encodingOffset, p.d, 2e-5) << p.exposureIndex;
        EXPECT_NEAR((curve.cutPoint - curve.blackOffset) * 0.18, p.cut, 5e-6) << p.exposureIndex;
        EXPECT_NEAR(curve.graySignalRcp, 100.0 * p.exposureIndex / 400.0, 1e-9);
    }
    // The nominal 5600 K leaves the colour as it is; tungsten light, heavy in red and short of blue, takes red
    // down and blue up; green stays.
    const std::array<double, 9> nominal = AlexaWhiteBalanceMatrix(5600), tungsten = AlexaWhiteBalanceMatrix(3200);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(nominal[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12) << i;
    EXPECT_LT(tungsten[0], 0.95);
    EXPECT_GT(tungsten[8], 1.05);
    EXPECT_EQ(tungsten[4], 1.0);
    EXPECT_EQ(AlexaCctIndex(2000), 0u);
    EXPECT_EQ(AlexaCctIndex(4300), 9u);
    EXPECT_EQ(AlexaCctIndex(12000), 16u);
}

TEST(AlexaLogC, EncodesMidGreyAtItsCodeValueOnceAndClearsTheMark) {
    const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    auto frame = CKvImageBuffer::Create(2, 1, format);
    // Mid grey lies 0.01 above the black signal 16/4095 at exposure index 400; the effect adds 0.0039063096.
    const float grey = static_cast<float>(0.01 + 16.0 / 4095.0 - 0.0039063096);
    const float pixels[2][4] = {{grey, grey, grey, 1}, {0.5f, 0.5f, 0.5f, 1}};
    for (std::uint32_t x = 0; x < 2; ++x) frame->WritePixelRgbaF(x, 0, pixels[x]);
    frame->Attributes().isLogC = true;
    ASSERT_TRUE(ApplyAlexaLogC(*frame, false, true));
    EXPECT_FALSE(frame->Attributes().isLogC);
    float out[4];
    frame->ReadPixelRgbaF(0, 0, out);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], 400.0 / 1023.0, 2e-5);
    frame->ReadPixelRgbaF(1, 0, out);
    const float bright = out[0];
    EXPECT_GT(bright, 0.8f);
    // The mark is gone: a second call changes nothing.
    ASSERT_TRUE(ApplyAlexaLogC(*frame, false, true));
    frame->ReadPixelRgbaF(1, 0, out);
    EXPECT_EQ(out[0], bright);
}
