#include <gtest/gtest.h>

#include <cstring>

#include "formats/ImageBufferBridge.h"
#include "formats/StillImport.h"

// The one-pass imports must give the very bytes that the bridge and the general conversion give.
TEST(StillImport, EightBitAndFloatPicturesMatchTheBridgeAndConversion) {
    const struct {
        EDepthKind depth;
        EPixelPrecision precision;
        std::uint32_t sampleBytes;
    } depths[] = {{EDepthKind::Bits8, EPixelPrecision::Bits8, 1}, {EDepthKind::Float32, EPixelPrecision::Float, 4}};
    for (const auto& [depth, precision, sampleBytes] : depths) {
        for (const auto& [channels, bits] :
             {std::pair{3u, 10u}, std::pair{4u, 12u}, std::pair{3u, 16u}, std::pair{4u, 8u}, std::pair{4u, 10u}}) {
            const std::uint32_t width = 256, height = 3;
            CKvStillImage still;
            ASSERT_TRUE(still.Allocate(width, height, channels, bits));
            const std::uint32_t top = (1u << bits) - 1;
            std::uint32_t value = 0;
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t i = 0; i < width * channels; ++i)
                    still.Row(y)[i] = static_cast<std::uint16_t>(value++ * 37 % (top + 1));
            still.Row(0)[0] = static_cast<std::uint16_t>(top);
            still.SetPixelAspect(2.0);
            still.SetProperty("Src.FileFormat", CKvString("Test"));

            std::unique_ptr<CKvImageBuffer> expected = kvbridge::ToImageBuffer(still);
            ASSERT_NE(expected, nullptr);
            CKvPixelFormat format(EPixelLayout::Rgba, precision, EChannelOrder::Rgb, false, true);
            format.AlignStride(width);
            ASSERT_TRUE(expected->ConvertInPlace(format));
            const std::unique_ptr<CKvImageBuffer> imported = ImportStill(still, depth);
            ASSERT_NE(imported, nullptr);
            ASSERT_TRUE(imported->GetFormat() == expected->GetFormat());
            for (std::uint32_t y = 0; y < height; ++y)
                EXPECT_EQ(std::memcmp(imported->GetRows()[y], expected->GetRows()[y], width * 4 * sampleBytes), 0)
                    << sampleBytes << " " << channels << " " << bits;
            float first[4];
            imported->ReadRowRgbaF(0, 0, 1, first);
            EXPECT_EQ(first[0], 1.0f);
            EXPECT_EQ(imported->GetMetadata().GetString("Src.FileFormat"), "Test");
            EXPECT_EQ(imported->Attributes().pixelAspectX, 2.0);
        }
    }
}

TEST(StillImport, DeeperRequestsKeepSixteenBits) {
    CKvStillImage still;
    ASSERT_TRUE(still.Allocate(4, 2, 3, 10));
    const std::unique_ptr<CKvImageBuffer> imported = ImportStill(still, EDepthKind::Max16f);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetFormat().GetPrecision(), EPixelPrecision::Int16);
    EXPECT_EQ(imported->GetFormat().GetLayout(), EPixelLayout::Rgb);
}

// Half-float samples are no integers: at any depth they reach the buffer with their values.
TEST(StillImport, HalfFloatPicturesKeepTheirValues) {
    for (const EDepthKind depth : {EDepthKind::Bits8, EDepthKind::Float32}) {
        CKvStillImage still;
        ASSERT_TRUE(still.Allocate(2, 1, 3, 16));
        still.SetSampleType(EStillSampleType::Half);
        for (std::uint32_t i = 0; i < 6; ++i) still.Row(0)[i] = i < 3 ? 0x3C00 : 0x3800;  // 1.0 and 0.5
        const std::unique_ptr<CKvImageBuffer> imported = ImportStill(still, depth);
        ASSERT_NE(imported, nullptr);
        float rgba[8];
        imported->ReadRowRgbaF(0, 0, 2, rgba);
        EXPECT_EQ(rgba[0], 1.0f);
        EXPECT_EQ(rgba[4], 0.5f);
    }
}
