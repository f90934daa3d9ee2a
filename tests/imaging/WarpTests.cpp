#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "imaging/ImageBuffer.h"
#include "imaging/ImageWarper.h"

namespace {

CKvPixelFormat FloatRgba() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

TEST(Transform2D, OperationsAppendInCallOrder) {
    CKvTransform2D transform;
    EXPECT_TRUE(transform.IsIdentity());
    transform.Translate(1e-10, 0);
    transform.Scale(1, 1 + 1e-10);
    EXPECT_TRUE(transform.IsIdentity());
    transform.Scale(2, 3);
    transform.Translate(10, 20);
    transform.Rotate(std::numbers::pi / 2);
    double x, y;
    transform.Apply(1, 1, x, y);  // (2, 3), then (12, 23), then a quarter turn: (-23, 12)
    EXPECT_NEAR(x, -23, 1e-12);
    EXPECT_NEAR(y, 12, 1e-12);
    double back[2];
    transform.ApplyInverse(x, y, back[0], back[1]);
    EXPECT_NEAR(back[0], 1, 1e-12);
    EXPECT_NEAR(back[1], 1, 1e-12);
    EXPECT_DOUBLE_EQ(transform.GetScaleX(), 2);
    CKvTransform2D shift;
    shift.Translate(5, 0);
    transform.Concatenate(shift);
    transform.Apply(1, 1, x, y);
    EXPECT_NEAR(x, -18, 1e-12);
}

TEST(ImageWarper, CopiesShiftsAndAverages) {
    auto source = CKvImageBuffer::Create(16, 8, FloatRgba());
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const float pixel[4] = {static_cast<float>(x), static_cast<float>(y), 1, 1};
            source->WritePixelRgbaF(x, y, pixel);
        }
    }
    auto out = CKvImageBuffer::Create(16, 8, FloatRgba());
    CKvTransform2D identity;
    ASSERT_TRUE(CKvImageWarper::Warp(identity, *source, 0, 0, *out));
    float rgba[4];
    out->ReadPixelRgbaF(5, 2, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 5.0f);
    EXPECT_FLOAT_EQ(rgba[1], 2.0f);

    CKvTransform2D shift;
    shift.Translate(2, 0);
    ASSERT_TRUE(CKvImageWarper::Warp(shift, *source, 0, 0, *out));
    out->ReadPixelRgbaF(7, 1, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 5.0f);
    out->ReadPixelRgbaF(0, 1, rgba);
    EXPECT_FLOAT_EQ(rgba[3], 0.0f);  // left of the shifted picture: nothing

    // Half size: pixel 3 covers source pixels 6 and 7 (centre 6.5); the tent of reach 2 keeps the mean. Near the
    // picture's edge the taps outside count in the weight and fade the result.
    auto half = CKvImageBuffer::Create(8, 4, FloatRgba());
    CKvTransform2D shrink;
    shrink.Scale(0.5, 0.5);
    ASSERT_TRUE(CKvImageWarper::Warp(shrink, *source, 0, 0, *half));
    half->ReadPixelRgbaF(3, 2, rgba);
    EXPECT_NEAR(rgba[0], 6.5f, 1e-5);
    EXPECT_NEAR(rgba[1], 4.5f, 1e-5);
    half->ReadPixelRgbaF(3, 3, rgba);  // rows 5 to 8 of the source: row 8 lies outside
    EXPECT_NEAR(rgba[1], (5 * 0.25f + 6 * 0.75f + 7 * 0.75f) / 2, 1e-5);
}

}  // namespace
