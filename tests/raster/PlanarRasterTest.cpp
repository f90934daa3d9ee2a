#include <gtest/gtest.h>

#include "imaging/PlanarImage.h"
#include "raster/PlanarRaster.h"
#include "raster/RasterImage.h"

TEST(PlanarRaster, SharesPackedRowsAndCopiesPaddedOnes) {
    for (const std::uint32_t width : {4u, 3u}) {
        CKvPlanarImage image(width, 2, false, EPlanarSample::UInt8, EColourModel::Rgba, 1, true, false);
        ASSERT_TRUE(image.AllocatePlanes());
        for (std::uint32_t row = 0; row < 2; ++row)
            for (std::uint32_t i = 0; i < width * 4; ++i) image.GetRow(0, row)[i] = std::uint8_t(row * 100 + i);
        auto raster = ToRasterImage(image);
        ASSERT_NE(raster, nullptr) << width;
        EXPECT_FALSE(raster->IsTopToBottom());
        // Storage row 0 of a bottom-up picture is its bottom row.
        EXPECT_EQ(raster->GetRows()[1][5], 5);
        EXPECT_EQ(raster->GetRows()[0][5], 105);
        const bool shared = image.GetLineStride() == width * 4;
        EXPECT_EQ(raster->GetRows()[1] == image.GetRow(0, 0), shared) << width;
    }
    CKvPlanarImage planar(4, 2, true, EPlanarSample::UInt8, EColourModel::Rgba, 1, false, false);
    ASSERT_TRUE(planar.AllocatePlanes());
    EXPECT_EQ(ToRasterImage(planar), nullptr);
    CKvPlanarImage mirrored(4, 2, false, EPlanarSample::UInt8, EColourModel::Rgba, 1, false, true);
    ASSERT_TRUE(mirrored.AllocatePlanes());
    EXPECT_EQ(ToRasterImage(mirrored), nullptr);
}
