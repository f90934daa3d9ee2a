#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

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

// A draft of an odd-sized mosaic has no exact half or double: both roads still deliver the size they are asked
// for, in the mosaic's colour.
TEST(DeBayerPlanar, OddSizedMosaicsReachTheirDraftSizes) {
    const Rgb colour{0.25f, 0.6f, 0.9f};
    const struct {
        bool halfRoad, halfSize, keepPlanar;
    } roads[] = {{true, false, false}, {true, false, true}, {false, true, false}, {false, true, true}};
    for (const auto& road : roads)
        for (const auto& [width, height] : {std::pair{31u, 21u}, std::pair{30u, 21u}, std::pair{31u, 20u}}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << (road.halfRoad ? " half road" : " full road")
                                            << (road.keepPlanar ? ", planar" : ""));
            const EPlanarSample type = road.halfRoad ? EPlanarSample::UInt8 : EPlanarSample::Float;
            CKvPlanarImage image(width, height, true, type, EColourModel::Grey, arrangement::kSingle, false, false);
            ASSERT_TRUE(image.AllocatePlanes());
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    const float v = colour[kCells[3][(y % 2) * 2 + x % 2]];
                    if (road.halfRoad)
                        image.GetRow(0, y)[x] = static_cast<std::uint8_t>(v * 255 + 0.5f);
                    else
                        reinterpret_cast<float*>(image.GetRow(0, y))[x] = v;
                }
            }
            ASSERT_TRUE(image.SetBayerPattern(EBayerPattern::Rggb));
            CKvPlanarDeBayerOptions options;
            options.halfResolution = road.halfRoad;
            options.halfSize = road.halfSize;
            options.keepPlanar = road.keepPlanar;
            ASSERT_TRUE(DeBayerPlanar(image, &options, nullptr));
            EXPECT_EQ(image.GetWidth(), road.halfSize ? width / 2 : width);
            EXPECT_EQ(image.GetHeight(), road.halfSize ? height / 2 : height);
            EXPECT_EQ(image.IsPlanar(), road.keepPlanar);
            EXPECT_EQ(image.GetColourModel(),
                      road.halfRoad && road.keepPlanar ? EColourModel::Rgb : EColourModel::Rgba);
            if (road.keepPlanar) {
                ASSERT_TRUE(image.SetPlanar(false));
            }
            ASSERT_TRUE(image.ConvertSampleType(EPlanarSample::Float));
            auto picture = image.ToFrameBuffer(true);
            ASSERT_TRUE(picture);
            ExpectInteriorColour(*picture, colour, road.halfRoad ? 0.6f / 255 : 1e-5f);
        }
}

namespace {

/// A smooth scene in byte codes that differs by channel and along each axis, so that a colour taken from the
/// wrong site or a picture turned the wrong way shows.
float SceneCode(int channel, std::uint32_t x, std::uint32_t y) {
    const int codes[3] = {40 + 2 * int(x) + int(y), 120 + int(x) + 2 * int(y), 220 - int(x) - int(y)};
    return static_cast<float>(codes[channel]);
}

/// The scene sampled through the pattern, which names the picture's top-left cell, in picture order.
float MosaicCode(int pattern, std::uint32_t x, std::uint32_t y) {
    return SceneCode(kCells[pattern][(y % 2) * 2 + x % 2], x, y);
}

/// Gains that tell red and blue from each other and from green (white balance on): red 1.25, blue 0.75.
const CKvMetadata& Gains() {
    static const CKvMetadata gains = [] {
        CKvMetadata metadata;
        metadata.Add(CKvString("Internal.Format.BayerWB.Red"), CKvString("1.25"));
        metadata.Add(CKvString("Internal.Format.BayerWB.Blue"), CKvString("0.75"));
        return metadata;
    }();
    return gains;
}
constexpr float kGain[3] = {1.25f, 1.0f, 0.75f};

/// The scene's mosaic as a planar grey image (bytes or floats), its rows and columns stored as flagged.
std::unique_ptr<CKvPlanarImage> PlanarMosaic(std::uint32_t width, std::uint32_t height, int pattern, bool bytes,
                                             bool bottomUp, bool mirrored) {
    auto image =
        std::make_unique<CKvPlanarImage>(width, height, true, bytes ? EPlanarSample::UInt8 : EPlanarSample::Float,
                                         EColourModel::Grey, arrangement::kSingle, bottomUp, mirrored);
    if (!image->AllocatePlanes() || !image->SetBayerPattern(static_cast<EBayerPattern>(pattern))) return nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image->GetRow(0, bottomUp ? height - 1 - y : y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t column = mirrored ? width - 1 - x : x;
            if (bytes)
                row[column] = static_cast<std::uint8_t>(MosaicCode(pattern, x, y));
            else
                reinterpret_cast<float*>(row)[column] = MosaicCode(pattern, x, y) / 255;
        }
    }
    return image;
}

/// A result in picture order, top line first, as codes: planar byte RGB read through its flags, anything else
/// as the picture it normalises to.
struct Picture {
    std::uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
    [[nodiscard]] const Rgb& At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};
Picture PictureOf(CKvPlanarImage& image) {
    Picture picture{image.GetWidth(), image.GetHeight(), {}};
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    if (image.IsPlanar() && image.GetChannelCount() == 3 && image.GetSampleType() == EPlanarSample::UInt8) {
        for (std::uint32_t y = 0; y < picture.height; ++y)
            for (std::uint32_t x = 0; x < picture.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t row = image.IsBottomUp() ? picture.height - 1 - y : y;
                    const std::uint32_t column = image.IsMirrored() ? picture.width - 1 - x : x;
                    picture.pixels[std::size_t(y) * picture.width + x][c] = image.GetRow(c, row)[column];
                }
        return picture;
    }
    auto buffer = image.ToFrameBuffer(true);
    if (!buffer) return {};
    float rgba[4];
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            buffer->ReadPixelRgbaF(x, y, rgba);
            for (int c = 0; c < 3; ++c) picture.pixels[std::size_t(y) * picture.width + x][c] = rgba[c] * 255;
        }
    return picture;
}

/// Every pixel of `actual` within `tolerance` codes of `expected` (a whole picture of the same size).
void ExpectSamePicture(const Picture& actual, const Picture& expected, float tolerance) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (std::uint32_t y = 0; y < actual.height; ++y)
        for (std::uint32_t x = 0; x < actual.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(actual.At(x, y)[c], expected.At(x, y)[c], tolerance) << x << "," << y << " channel " << c;
}

}  // namespace

// A mosaic stored right to left or bottom to top (or both) is the same picture as one stored plainly: each road
// must give the plainly stored picture's colours. Only the half-resolution cells follow the storage order, so
// where an odd side leaves the picture's first line or column out of them they lie one site over.
TEST(DeBayerPlanar, StoredMirroredOrBottomUpGivesThePlainPicturesColours) {
    const CKvScaleSpec small = Shown(4, 3);
    const struct {
        const char* name;
        bool half;
        const CKvScaleSpec* shownAt;
    } roads[] = {{"full HQ", false, nullptr}, {"full LQ", false, &small}, {"half", true, nullptr}};
    const struct { bool bottomUp, mirrored; } storages[] = {{false, true}, {true, false}, {true, true}};
    for (const auto& road : roads)
        for (int pattern = 1; pattern <= 4; ++pattern)
            for (const std::uint32_t width : {12u, 13u})
                for (const std::uint32_t height : {10u, 11u})
                    for (const bool balanced : {false, true}) {
                        SCOPED_TRACE(testing::Message() << road.name << ", pattern " << pattern << ", " << width << "x"
                                                        << height << (balanced ? ", white balance" : ""));
                        CKvPlanarDeBayerOptions options;
                        options.shownAt = road.shownAt;
                        options.halfResolution = options.halfSize = options.keepPlanar = road.half;
                        const CKvMetadata* metadata = balanced ? &Gains() : nullptr;
                        auto plain = PlanarMosaic(width, height, pattern, road.half, false, false);
                        ASSERT_TRUE(plain);
                        ASSERT_TRUE(DeBayerPlanar(*plain, &options, metadata));
                        const Picture reference = PictureOf(*plain);
                        // The plainly stored picture shows the scene: at full resolution inside the edges, at half
                        // each cell's colours within their own sites' spread.
                        const std::uint32_t margin = road.half ? 0 : 3;
                        for (std::uint32_t y = margin; y + margin < reference.height; ++y)
                            for (std::uint32_t x = margin; x + margin < reference.width; ++x)
                                for (int c = 0; c < 3; ++c) {
                                    float scene = SceneCode(c, x, y);
                                    if (road.half) {  // the mean of the cell's sites of that colour
                                        float sum = 0, sites = 0;
                                        for (int site = 0; site < 4; ++site)
                                            if (kCells[pattern][site] == c) {
                                                sum += SceneCode(c, 2 * x + site % 2, 2 * y + site / 2);
                                                ++sites;
                                            }
                                        scene = sum / sites;
                                    }
                                    ASSERT_NEAR(reference.At(x, y)[c], scene * (balanced ? kGain[c] : 1),
                                                road.half ? 1.0f : 0.05f)
                                        << x << "," << y << " channel " << c;
                                }
                        for (const auto& storage : storages) {
                            SCOPED_TRACE(testing::Message() << (storage.bottomUp ? "bottom up " : "")
                                                            << (storage.mirrored ? "mirrored" : ""));
                            auto stored =
                                PlanarMosaic(width, height, pattern, road.half, storage.bottomUp, storage.mirrored);
                            ASSERT_TRUE(stored);
                            ASSERT_TRUE(DeBayerPlanar(*stored, &options, metadata));
                            // A cell one site over finds each colour up to two sites away: the scene climbs at
                            // most 2 codes a site along either axis.
                            const int shifts = road.half ? int(storage.mirrored && width % 2 == 1) +
                                                               int(storage.bottomUp && height % 2 == 1)
                                                         : 0;
                            ExpectSamePicture(PictureOf(*stored), reference, 4.0f * shifts);
                        }
                    }
}

// An image buffer names its pattern at the picture's top left whichever way its rows lie, so a buffer stored
// bottom to top gives the same picture as one stored top down, at odd heights as at even ones.
TEST(DeBayerImage, BottomUpBufferGivesTheTopDownPicture) {
    const CKvScaleSpec small = Shown(4, 3);
    const auto mosaic = [](std::uint32_t width, std::uint32_t height, int pattern, bool topToBottom) {
        const CKvPixelFormat format(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false,
                                    topToBottom);
        auto buffer = CKvImageBuffer::Create(width, height, format);
        for (std::uint32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<float*>(buffer->GetWritableRows()[y]);
            for (std::uint32_t x = 0; x < width; ++x) row[x] = MosaicCode(pattern, x, y) / 255;
        }
        buffer->Attributes().isBayer = true;
        buffer->Attributes().bayerPattern = static_cast<EBayerPattern>(pattern);
        return buffer;
    };
    for (const CKvScaleSpec* shownAt : {static_cast<const CKvScaleSpec*>(nullptr), &small})
        for (int pattern = 1; pattern <= 4; ++pattern)
            for (const std::uint32_t height : {10u, 11u})
                for (const bool balanced : {false, true}) {
                    SCOPED_TRACE(testing::Message() << (shownAt ? "LQ" : "HQ") << ", pattern " << pattern << ", "
                                                    << height << " rows" << (balanced ? ", white balance" : ""));
                    const CKvMetadata* metadata = balanced ? &Gains() : nullptr;
                    auto reference = DeBayerImage(*mosaic(13, height, pattern, true), shownAt, metadata);
                    auto bottomUp = DeBayerImage(*mosaic(13, height, pattern, false), shownAt, metadata);
                    ASSERT_TRUE(reference && bottomUp);
                    float want[4], got[4];
                    for (std::uint32_t y = 0; y < height; ++y)
                        for (std::uint32_t x = 0; x < 13; ++x) {
                            reference->ReadPixelRgbaF(x, y, want);
                            bottomUp->ReadPixelRgbaF(x, y, got);
                            for (int c = 0; c < 3; ++c) {
                                ASSERT_EQ(got[c], want[c]) << x << "," << y << " channel " << c;
                                if (x >= 3 && x + 3 < 13 && y >= 3 && y + 3 < height) {
                                    ASSERT_NEAR(want[c] * 255, SceneCode(c, x, y) * (balanced ? kGain[c] : 1), 0.05f)
                                        << x << "," << y << " channel " << c;
                                }
                            }
                        }
                }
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

// White balance on the half-resolution road keeps the mosaic's depth: a 10- or 12-bit mosaic is halved at that
// depth with the gains applied to each site, as the road halves it without gains; a float mosaic goes to bytes.
TEST(DeBayerPlanar, HalfRoadWithWhiteBalanceKeepsTheMosaicsDepth) {
    const struct {
        EPlanarSample given, halved;
        std::uint32_t full;
    } depths[] = {{EPlanarSample::Bits12, EPlanarSample::Bits12, 4095},
                  {EPlanarSample::Bits10, EPlanarSample::Bits10, 1023},
                  {EPlanarSample::Float, EPlanarSample::UInt8, 255}};
    const std::uint32_t width = 128, height = 64;
    const auto site = [&](std::uint32_t x, std::uint32_t y, std::uint32_t full) {
        return (std::uint64_t(y) * width + x) * full / (std::uint64_t(width) * height - 1);
    };
    for (const auto& depth : depths)
        for (int pattern = 1; pattern <= 4; ++pattern) {
            SCOPED_TRACE(testing::Message() << "sample type " << int(depth.given) << ", pattern " << pattern);
            CKvPlanarImage image(width, height, true, depth.given, EColourModel::Grey, arrangement::kSingle, false,
                                 false);
            ASSERT_TRUE(image.AllocatePlanes());
            ASSERT_TRUE(image.SetBayerPattern(static_cast<EBayerPattern>(pattern)));
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x) {
                    if (depth.given == EPlanarSample::Float)
                        reinterpret_cast<float*>(image.GetRow(0, y))[x] = float(site(x, y, 255)) / 255;
                    else
                        reinterpret_cast<std::uint16_t*>(image.GetRow(0, y))[x] =
                            static_cast<std::uint16_t>(site(x, y, depth.full));
                }
            CKvPlanarDeBayerOptions options;
            options.halfResolution = options.halfSize = options.keepPlanar = true;
            ASSERT_TRUE(DeBayerPlanar(image, &options, &Gains()));
            ASSERT_EQ(image.GetSampleType(), depth.halved);
            ASSERT_EQ(image.GetWidth(), width / 2);
            ASSERT_EQ(image.GetHeight(), height / 2);
            const auto sample = [&](int plane, std::uint32_t x, std::uint32_t y) -> std::uint32_t {
                return depth.halved == EPlanarSample::UInt8
                           ? image.GetRow(plane, y)[x]
                           : reinterpret_cast<const std::uint16_t*>(image.GetRow(plane, y))[x];
            };
            std::vector<bool> redLevels(depth.full + 1);
            for (std::uint32_t y = 0; y < height / 2; ++y)
                for (std::uint32_t x = 0; x < width / 2; ++x) {
                    // Each colour's gain applied by hand to its own sites, clipped at full scale.
                    double expected[3] = {0, 0, 0};
                    for (int s = 0; s < 4; ++s) {
                        const int colour = kCells[pattern][s];
                        const double gained = std::min<double>(
                            depth.full, double(site(2 * x + s % 2, 2 * y + s / 2, depth.full)) * kGain[colour]);
                        expected[colour] += colour == 1 ? std::round(gained) : gained;
                    }
                    expected[0] = std::round(expected[0]);
                    expected[2] = std::round(expected[2]);
                    expected[1] = std::ceil(expected[1] / 2);  // the two greens' mean, rounded up
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(double(sample(c, x, y)), expected[c], 1.0) << x << "," << y << " channel " << c;
                    redLevels[sample(0, x, y)] = true;
                }
            const auto levels = std::count(redLevels.begin(), redLevels.end(), true);
            if (depth.halved != EPlanarSample::UInt8) {
                EXPECT_GT(levels, 256);
            }
        }
}
