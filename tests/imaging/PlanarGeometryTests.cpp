#include <gtest/gtest.h>

#include <cstring>

#include "PlanarTestImage.h"
#include "imaging/PlanarImage.h"

namespace {

using S = EPlanarSample;
using M = EColourModel;

TEST(PlanarGeometry, PowerOfTwoResizes) {
    auto image = MakePlanarImage(1024, 768, true, S::UInt8, M::Grey, 33);
    ASSERT_TRUE(image->Resize(256, 192, 2, 2));
    EXPECT_EQ(image->GetWidth(), 256u);
    EXPECT_EQ(image->GetHeight(), 192u);
    EXPECT_FALSE(image->Resize(100, 64, 2, 2));
    auto same = MakePlanarImage(8, 8, true, S::UInt8, M::Grey, 33);
    const std::uint8_t* data = same->GetPlaneData(0);
    ASSERT_TRUE(same->Resize(8, 8, 2, 2));
    EXPECT_EQ(same->GetPlaneData(0), data);
    ASSERT_TRUE(same->Resize(32, 32, 2, 2));
    EXPECT_EQ(same->GetWidth(), 32u);
}

TEST(PlanarGeometry, HalvingAveragesAndDoublingWeighsTheNearerPixel) {
    auto image = MakePlanarImage(4, 2, true, S::UInt16, M::Grey, 33);
    const std::uint16_t rows[2][4] = {{100, 300, 1000, 2000}, {500, 700, 3000, 4000}};
    for (int r = 0; r < 2; ++r) std::memcpy(image->GetRow(0, r), rows[r], 8);
    ASSERT_TRUE(image->HalveSize(S::UInt16, true, true));
    std::uint16_t halved[2];
    std::memcpy(halved, image->GetRow(0, 0), 4);
    EXPECT_EQ(halved[0], 400);
    EXPECT_EQ(halved[1], 2500);

    auto small = MakePlanarImage(2, 1, true, S::Float, M::Grey, 33);
    const float pixels[2] = {0.0f, 1.0f};
    std::memcpy(small->GetRow(0, 0), pixels, 8);
    ASSERT_TRUE(small->DoubleSize(S::Float));
    float doubled[4];
    std::memcpy(doubled, small->GetRow(0, 1), 16);
    EXPECT_FLOAT_EQ(doubled[0], 0.0f);  // the first column alone
    EXPECT_FLOAT_EQ(doubled[1], 0.25f);
    EXPECT_FLOAT_EQ(doubled[2], 0.75f);
    EXPECT_FLOAT_EQ(doubled[3], 1.0f);  // clamped at the last pixel
}

TEST(PlanarGeometry, ResampleUsesTheEdgeRowsAlone) {
    auto image = MakePlanarImage(1, 4, false, S::Float, M::Rgba, 1);
    for (std::uint32_t r = 0; r < 4; ++r) {
        const float pixel[4] = {static_cast<float>(r), 0, 0, 1};
        std::memcpy(image->GetRow(0, r), pixel, 16);
    }
    ASSERT_TRUE(image->Resample(1, 8, 4, 4));
    float first, second, last;
    std::memcpy(&first, image->GetRow(0, 0), 4);
    std::memcpy(&second, image->GetRow(0, 1), 4);
    std::memcpy(&last, image->GetRow(0, 7), 4);
    EXPECT_FLOAT_EQ(first, 0.0f);
    EXPECT_FLOAT_EQ(second, 1024.0f / 4095);  // position 3072: a quarter step past row 0
    EXPECT_FLOAT_EQ(last, 3.0f);
    // A single row grown to several repeats it, linear or not, on a resampled width or the same one.
    for (const auto& kinds : {std::pair{4, 4}, std::pair{0, 4}, std::pair{4, 0}})
        for (const std::uint32_t width : {3u, 7u}) {
            auto line = MakePlanarImage(3, 1, false, S::UInt16, M::Rgba, 1, 0x5A);
            ASSERT_TRUE(line->Resample(width, 5, kinds.first, kinds.second));
            for (std::uint32_t r = 0; r < 5; ++r)
                for (std::uint32_t i = 0; i < line->GetRowBytes(); ++i)
                    ASSERT_EQ(line->GetRow(0, r)[i], 0x5A) << kinds.first << kinds.second << " " << width << " " << r;
        }

    auto half = MakePlanarImage(4, 4, false, S::Half, M::Rgba, 1);
    ASSERT_TRUE(half->Resize(6, 6, 4, 4));
    EXPECT_EQ(half->GetSampleType(), S::Half);
    ASSERT_TRUE(half->Resize(8, 8, 4, 4, true));
    EXPECT_EQ(half->GetSampleType(), S::Float);
    EXPECT_FALSE(MakePlanarImage(4, 4, true, S::UInt8, M::Grey, 33)->Resize(6, 6, 4, 4));
    // Mip-map blend: 16 -> 6 lies halfway between the halvings to 8 and to 4, so the result is the mean of
    // those two resampled to 6.
    auto mip = MakePlanarImage(16, 16, false, S::Float, M::Rgba, 1);
    for (std::uint32_t r = 0; r < 16; ++r) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const float pixel[4] = {static_cast<float>(x * x), static_cast<float>(r), 0, 1};
            std::memcpy(mip->GetRow(0, r) + 16 * x, pixel, 16);
        }
    }
    auto eight = mip->Clone(CKvPlanarImage::ECloneMode::CopyPlanes);
    auto four = mip->Clone(CKvPlanarImage::ECloneMode::CopyPlanes);
    ASSERT_TRUE(eight->Resize(8, 8, 2, 2) && eight->Resample(6, 6, 4, 4));
    ASSERT_TRUE(four->Resize(4, 4, 2, 2) && four->Resample(6, 6, 4, 4));
    ASSERT_TRUE(mip->Resize(6, 6, 5, 4));
    ASSERT_EQ(mip->GetWidth(), 6u);
    for (std::uint32_t r = 0; r < 6; ++r) {
        for (std::uint32_t i = 0; i < 24; ++i) {
            float a, b, blended;
            std::memcpy(&a, eight->GetRow(0, r) + 4 * i, 4);
            std::memcpy(&b, four->GetRow(0, r) + 4 * i, 4);
            std::memcpy(&blended, mip->GetRow(0, r) + 4 * i, 4);
            EXPECT_FLOAT_EQ(blended, (a + b) / 2) << r << " " << i;
        }
    }

    auto reduce = MakePlanarImage(100, 50, false, S::UInt8, M::Rgba, 1);
    ASSERT_TRUE(reduce->Resize(30, 20, 2, 4));
    EXPECT_EQ(reduce->GetWidth(), 30u);
    EXPECT_EQ(reduce->GetHeight(), 20u);
}

TEST(PlanarGeometry, MirroringKeepsThePictureAtTheRowStart) {
    auto image = MakePlanarImage(3, 1, true, S::UInt8, M::Grey, 33, 9);  // rows padded to 64 bytes
    const std::uint8_t row[3] = {1, 2, 3};
    std::memcpy(image->GetRow(0, 0), row, 3);
    ASSERT_TRUE(image->Flip(0, 3));
    EXPECT_EQ(image->GetRow(0, 0)[0], 3);
    EXPECT_EQ(image->GetRow(0, 0)[2], 1);
    EXPECT_EQ(image->GetRow(0, 0)[3], 9);
}

TEST(PlanarGeometry, CopyRect) {
    auto image = MakePlanarImage(8, 8, true, S::UInt8, M::Grey, 33);
    EXPECT_FALSE(image->CopyRect({0, 0, 4, 4}, nullptr, 2, 2));  // overlaps itself
    image->GetRow(0, 1)[2] = 77;
    ASSERT_TRUE(image->CopyRect({2, 1, 4, 3}, nullptr, 5, 5));
    EXPECT_EQ(image->GetRow(0, 5)[5], 77);
    CKvPlanarImage empty;
    ASSERT_TRUE(image->CopyRect({2, 1, 4, 3}, &empty, 3, 4));
    EXPECT_EQ(empty.GetWidth(), 5u);
    EXPECT_EQ(empty.GetHeight(), 6u);
    EXPECT_EQ(empty.GetRow(0, 4)[3], 77);
}

TEST(PlanarGeometry, ResizeCanvasCentresWithOpaqueBlack) {
    auto image = MakePlanarImage(100, 100, false, S::UInt8, M::Rgba, 1, 200);
    image->GetRow(0, 10)[0] = 5;  // picture pixel (0, 10): lands at (10, 0)
    ASSERT_TRUE(image->ResizeCanvas(120, 80));
    EXPECT_EQ(image->GetWidth(), 120u);
    const std::uint8_t* top = image->GetRow(0, 0);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(top[4 * 10], 5);
    EXPECT_EQ(top[4 * 11], 200);
    EXPECT_EQ(top[4 * 110], 0);
}

TEST(PlanarGeometry, ShrinkInPlace) {
    auto image = MakePlanarImage(64, 4, true, S::UInt8, M::Grey, 33);
    for (std::uint32_t r = 0; r < 4; ++r) image->GetRow(0, r)[0] = static_cast<std::uint8_t>(r);
    EXPECT_FALSE(image->ShrinkInPlace(65, 4));
    ASSERT_TRUE(image->ShrinkInPlace(128, 2));  // 64-byte rows without padding: only the geometry changes
    EXPECT_EQ(image->GetRow(0, 1)[0], 2);
    auto padded = MakePlanarImage(10, 4, true, S::UInt8, M::Grey, 33);
    for (std::uint32_t r = 0; r < 4; ++r) std::memset(padded->GetRow(0, r), static_cast<int>(r + 1), 10);
    ASSERT_TRUE(padded->ShrinkInPlace(20, 2));
    EXPECT_EQ(padded->GetRow(0, 0)[9], 1);
    EXPECT_EQ(padded->GetRow(0, 0)[10], 2);
    EXPECT_EQ(padded->GetRow(0, 1)[19], 4);
}

TEST(PlanarGeometry, CopyToAndScaleTo) {
    auto image = MakePlanarImage(4, 2, true, S::UInt8, M::Grey, 33, 50);
    CKvPlanarImage flipped(4, 2, true, S::UInt8, M::Grey, 33, true, false);
    image->GetRow(0, 0)[0] = 1;
    ASSERT_TRUE(image->CopyTo(flipped, false, false));
    EXPECT_EQ(flipped.GetRow(0, 1)[0], 1);  // moved to the other end of a bottom-up image
    EXPECT_EQ(image->GetRow(0, 0)[0], 1);

    CKvPlanarImage small(2, 1, true, S::UInt8, M::Grey, 33, false, false);
    ASSERT_TRUE(image->ScaleTo(2, 2, &small, false, false));
    EXPECT_EQ(small.GetWidth(), 2u);
    EXPECT_EQ(small.GetRow(0, 0)[0], 38);  // (1 + 50 + 50 + 50) / 4, rounded

    auto rgba = MakePlanarImage(1, 1, false, S::UInt8, M::Rgba, 1);
    rgba->GetRow(0, 0)[0] = 255;
    CKvPlanarImage hls(1, 1, true, S::Float, M::Hls, 25, false, false);
    ASSERT_TRUE(rgba->CopyTo(hls, false, false));
    float lightness;
    std::memcpy(&lightness, hls.GetRow(1, 0), 4);
    EXPECT_FLOAT_EQ(lightness, 0.5f);
}

}  // namespace
