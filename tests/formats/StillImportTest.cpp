#include <gtest/gtest.h>

#include <cstring>

#include "formats/ImageBufferBridge.h"
#include "formats/StillImport.h"

// The one-pass import must give the very bytes that the bridge and the general conversion give.
TEST(StillImport, EightBitPicturesMatchTheBridgeAndConversion) {
    for (const auto& [channels, bits] :
         {std::pair{3u, 10u}, std::pair{4u, 12u}, std::pair{3u, 16u}, std::pair{4u, 8u}}) {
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
        CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true);
        format.AlignStride(width);
        ASSERT_TRUE(expected->ConvertInPlace(format));
        const std::unique_ptr<CKvImageBuffer> imported = ImportStill(still, EDepthKind::Bits8);
        ASSERT_NE(imported, nullptr);
        ASSERT_TRUE(imported->GetFormat() == expected->GetFormat());
        for (std::uint32_t y = 0; y < height; ++y)
            EXPECT_EQ(std::memcmp(imported->GetRows()[y], expected->GetRows()[y], width * 4), 0)
                << channels << " " << bits;
        EXPECT_EQ(imported->GetRows()[0][0], 255);
        EXPECT_EQ(imported->GetMetadata().GetString("Src.FileFormat"), "Test");
        EXPECT_EQ(imported->Attributes().pixelAspectX, 2.0);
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
