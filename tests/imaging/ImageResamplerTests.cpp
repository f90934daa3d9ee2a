#include <gtest/gtest.h>

#include <cstring>

#include "imaging/ImageBuffer.h"
#include "imaging/ImageResampler.h"

namespace {

CKvPixelFormat Grey8() {
    return CKvPixelFormat(EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::None, false, true);
}

TEST(ImageResampler, AveragesWhenShrinkingAndInterpolatesWhenGrowing) {
    auto source = CKvImageBuffer::Create(4, 2, Grey8());
    const std::uint8_t rows[2][4] = {{0, 100, 200, 40}, {20, 120, 220, 60}};
    for (int r = 0; r < 2; ++r) std::memcpy(source->GetWritableRows()[r], rows[r], 4);
    auto half = CKvImageBuffer::Create(
        2, 1, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    ASSERT_TRUE(CKvImageResampler::Resample(nullptr, *source, *half));
    float rgba[4];
    half->ReadPixelRgbaF(0, 0, rgba);
    EXPECT_NEAR(rgba[0], 60.0f / 255, 1e-6);  // (0 + 100 + 20 + 120) / 4
    half->ReadPixelRgbaF(1, 0, rgba);
    EXPECT_NEAR(rgba[1], 130.0f / 255, 1e-6);

    const CKvRect right{2, 0, 4, 1};
    auto wide = CKvImageBuffer::Create(
        4, 1, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    ASSERT_TRUE(CKvImageResampler::Resample(&right, *source, *wide));
    const float expected[4] = {200, 200 - 160 * 0.25f, 200 - 160 * 0.75f, 40};
    for (std::uint32_t x = 0; x < 4; ++x) {
        wide->ReadPixelRgbaF(x, 0, rgba);
        EXPECT_NEAR(rgba[0], expected[x] / 255, 1e-6) << x;
    }
    const CKvRect outside{10, 10, 20, 20};
    EXPECT_FALSE(CKvImageResampler::Resample(&outside, *source, *wide));
}

TEST(FrameBuffer, YCbCrMatrixIsStoredAsFloats) {
    CKvImageBuffer buffer;
    buffer.SetYCbCrMatrix({{{1, 0, 1.402, -0.701}, {1, -0.344, -0.714, 0.529}, {1, 1.772, 0, -0.886}}});
    EXPECT_TRUE(buffer.Attributes().hasColourMatrix);
    EXPECT_FLOAT_EQ(buffer.Attributes().colourMatrix[2], 1.402f);
    EXPECT_FLOAT_EQ(buffer.Attributes().colourMatrix[11], -0.886f);
}

}  // namespace
