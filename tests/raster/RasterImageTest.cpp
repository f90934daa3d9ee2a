#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "raster/RasterImage.h"

namespace {

std::vector<std::uint8_t> PixelAt(const CKvRasterImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = image.GetRows()[y] + std::size_t(x) * image.GetBytesPerPixel();
    return {p, p + image.GetBytesPerPixel()};
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

TEST(RasterImage, StrideRoundsRowsUpToFourBytes) {
    const struct { std::uint32_t bpp, stride, bytes; } cases[] = {{3, 16, 48}, {4, 20, 60}, {1, 8, 24}};
    for (const auto& [bpp, stride, bytes] : cases) {
        auto image = CKvRasterImage::Create(5, 3, bpp, false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetLineStride(), stride) << bpp;
        EXPECT_EQ(image->GetImageBytes(), bytes) << bpp;
    }
}

TEST(RasterImage, RowTableFollowsTheRowOrder) {
    auto image = CKvRasterImage::Create(2, 3, 4, false);
    const std::uint8_t* data = image->GetData();
    EXPECT_EQ(image->GetRows()[0], data + 2 * 8);  // bottom row stored first
    image->FlipVertical();
    EXPECT_EQ(image->GetRows()[0], data);
    EXPECT_TRUE(image->IsTopToBottom());
}

TEST(RasterImage, FillAndCloneAfterCropStayInsideTheCrop) {
    // A 4 × 4 image cropped to its 2 × 2 centre: filling the crop must leave the ring around it alone, and the
    // clone must hold only the crop, even though the shared stride runs past it.
    auto image = CKvRasterImage::Create(4, 4, 4, true);
    image->Fill(0xFF000000u);
    image->Crop({1, 1, 3, 3});
    ASSERT_EQ(image->GetWidth(), 2u);
    image->Fill(0xFFFFFFFFu);
    auto clone = image->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetWidth(), 2u);
    EXPECT_EQ(clone->GetLineStride(), 8u);
    for (std::uint32_t y = 0; y < 2; ++y) EXPECT_EQ(Bytes(clone->GetRows()[y], clone->GetRows()[y] + 8), Bytes(8, 255));
    image->SetDataOffset(0);
    const std::uint8_t* base = image->GetData();
    int white = 0;
    for (int i = 0; i < 64; i += 4) white += base[i] == 255;
    EXPECT_EQ(white, 4);
}

TEST(RasterImage, CropClampsIntoTheImage) {
    auto image = CKvRasterImage::Create(10, 10, 3, false);
    const std::uint8_t* data = image->GetData();
    image->Crop({-5, -5, 2, 2});
    EXPECT_EQ(image->GetWidth(), 2u);
    EXPECT_EQ(image->GetHeight(), 2u);
    EXPECT_EQ(image->GetData(), data);  // stored row 0, column 0
    image->Crop({1, 1, 50, 50});
    EXPECT_EQ(image->GetData(), data + image->GetLineStride() + 3);
}

TEST(RasterImage, PremultipliesFourByteFillsAndKeepsThreeByteColours) {
    auto four = CKvRasterImage::Create(3, 1, 4, false);
    four->Fill(0x80FF8040u);  // alpha 128, blue 255, green 128, red 64
    EXPECT_EQ(PixelAt(*four, 2, 0), (Bytes{32, 64, 128, 128}));
    auto three = CKvRasterImage::Create(3, 1, 3, false);
    three->SetChannelOrder(EChannelOrder::Bgr);
    three->Fill(0x00FF8040u);
    EXPECT_EQ(PixelAt(*three, 0, 0), (Bytes{255, 128, 64}));
    std::uint8_t r, g, b, a;
    three->GetPixelRgba8(1, 0, r, g, b, a);
    EXPECT_EQ((Bytes{r, g, b, a}), (Bytes{64, 128, 255, 0}));
}

TEST(RasterImage, RotatesAQuarterTurn) {
    for (const std::int32_t mode : {0, 1}) {
        auto image = CKvRasterImage::Create(2, 1, 4, false);
        image->SetPixel({0, 0}, 0xFF0000AAu);  // A
        image->SetPixel({1, 0}, 0xFF0000BBu);  // B
        image->Rotate90(mode);
        ASSERT_EQ(image->GetWidth(), 1u);
        ASSERT_EQ(image->GetHeight(), 2u);
        // Counter-clockwise puts the right pixel on top; clockwise the left one.
        EXPECT_EQ(PixelAt(*image, 0, 0)[0], mode == 0 ? 0xBB : 0xAA) << mode;
        EXPECT_EQ(PixelAt(*image, 0, 1)[0], mode == 0 ? 0xAA : 0xBB) << mode;
    }
}

TEST(RasterImage, TintAndStripAlpha) {
    auto image = CKvRasterImage::Create(2, 2, 4, false);
    image->Fill(0xFF804020u);
    image->Tint(0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(*image, 1, 1), (Bytes{0x20, 0x40, 0x80, 255}));
    image->Tint(0xFF000080u);  // red × 129 >> 8, green and blue to 0
    EXPECT_EQ(PixelAt(*image, 0, 0), (Bytes{16, 0, 0, 255}));
    image->StripAlpha();
    EXPECT_EQ(image->GetBytesPerPixel(), 3u);
    EXPECT_EQ(image->GetLineStride(), 8u);
    EXPECT_EQ(PixelAt(*image, 1, 0), (Bytes{16, 0, 0}));
}

TEST(RasterImage, TestPatternSquares) {
    auto image = CKvRasterImage::Create(64, 64, 4, true);
    image->DrawTestPattern();
    EXPECT_EQ(PixelAt(*image, 40, 5), (Bytes{127, 128, 0, 255}));  // square (1, 0)
    EXPECT_EQ(PixelAt(*image, 5, 40), (Bytes{255, 0, 128, 255}));  // square (0, 1)
    // Below 32 pixels there is one square, of the first square's colour, and no division by zero.
    auto small = CKvRasterImage::Create(20, 7, 3, false);
    small->DrawTestPattern();
    EXPECT_EQ(PixelAt(*small, 19, 6), (Bytes{255, 0, 0}));
}

TEST(RasterImage, PackColourClampsAndRounds) {
    EXPECT_EQ(PackColour(1.0f, 0.5f, 0.0f, 1.0f), 0xFF0080FFu);
    EXPECT_EQ(PackColour(2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f), 0x800000FFu);
}

TEST(RasterImage, SwapExchangesEverything) {
    auto a = CKvRasterImage::Create(3, 2, 4, false);
    auto b = CKvRasterImage::Create(5, 1, 3, true);
    const std::uint8_t* aData = a->GetData();
    a->Swap(*b);
    EXPECT_EQ(a->GetWidth(), 5u);
    EXPECT_EQ(a->GetBytesPerPixel(), 3u);
    EXPECT_TRUE(a->IsTopToBottom());
    EXPECT_EQ(b->GetData(), aData);
    EXPECT_TRUE(b->IsKindOf(CKvRasterImage::GetTypeId()));
}
