#include "colour/Lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A cube whose entry (r, g, b) is an affine function of the indices, different per channel, so that a mixed-up
// axis or stride shows. Trilinear interpolation of it is exact.
void FillAffineCube(CKvLut& lut) {
    const std::uint32_t n = lut.GetSize();
    const float s = 1.0f / float(n - 1);
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r) {
                float* e = lut.GetEntry(r, g, b);
                e[0] = 0.5f * r * s + 0.25f * b * s;
                e[1] = 0.1f + 0.8f * g * s;
                e[2] = 1.0f - b * s + 0.125f * r * s;
                e[3] = 1.0f;
            }
}

std::array<float, 3> AffineAt(float r, float g, float b) {
    return {0.5f * r + 0.25f * b, 0.1f + 0.8f * g, 1.0f - b + 0.125f * r};
}

}  // namespace

TEST(Lut, ResizeLimitsAndKeepsDomainOnSameSize) {
    CKvLut lut;
    EXPECT_FALSE(lut.Resize(257, true));
    EXPECT_FALSE(lut.Resize(65537, false));
    EXPECT_TRUE(lut.IsEmpty());
    ASSERT_TRUE(lut.Resize(65536, false));
    EXPECT_EQ(lut.GetEntryCount(), 65536u);

    ASSERT_TRUE(lut.Resize(17, true));
    EXPECT_EQ(lut.GetStrideG(), 4u * 17);
    EXPECT_EQ(lut.GetStrideB(), 4u * 17 * 17);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lut.GetData().data()) % 16, 0u);
    lut.SetUniformDomain(-1, 2);
    ASSERT_TRUE(lut.Resize(17, true));
    EXPECT_EQ(lut.GetDomainMin()[0], -1.0f);
    ASSERT_TRUE(lut.Resize(9, true));
    EXPECT_EQ(lut.GetDomainMin()[0], 0.0f);  // a new size starts at [0, 1]
}

TEST(Lut, DomainScalesPutTheEndsOnTexelCentres) {
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(33, false));
    lut.SetDomain({0, 0.5f, 0.25f, 0}, {1, 0.5f, 2.25f, 1});
    EXPECT_FLOAT_EQ(lut.GetIndexScale()[0], 32.0f);
    EXPECT_FLOAT_EQ(lut.GetIndexScale()[1], 32.0f * 10000.0f);  // an empty channel domain
    EXPECT_FLOAT_EQ(lut.GetIndexScale()[2], 16.0f);
    // Minimum on the centre of texel 0, maximum on the centre of texel 32 (of 33).
    for (int c : {0, 2}) {
        EXPECT_NEAR(lut.GetDomainMin()[c] * lut.GetTexScale()[c] + lut.GetTexOffset()[c], 0.5 / 33, 1e-6);
        EXPECT_NEAR(lut.GetDomainMax()[c] * lut.GetTexScale()[c] + lut.GetTexOffset()[c], 32.5 / 33, 1e-6);
    }
}

TEST(Lut, OneDLookupEdgesAndChannels) {
    // Entry i: R = i, G = 10 i, B = 100 i over five entries on [0, 1]: one cell is 0.25 wide.
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(5, false));
    for (std::uint32_t i = 0; i < 5; ++i) {
        float* e = lut.GetEntry(i);
        e[0] = float(i);
        e[1] = 10.0f * i;
        e[2] = 100.0f * i;
        e[3] = 1;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        float red;  // G and B follow at 10 and 100 times
    } cases[] = {
        {0.0f, 0.0f},     {0.375f, 1.5f}, {1.0f, 4.0f}, {7.0f, 4.0f},  // the top gives the last entry
        {-0.125f, -0.5f},                                              // half a cell below extrapolates
        {-0.25f, 0.0f},   {-3.0f, 0.0f},  {nan, 0.0f},                 // a cell or more below: the first entry
    };
    for (const auto& [in, red] : cases) {
        float rgb[3] = {in, in, in};
        lut.Lookup(rgb);
        EXPECT_FLOAT_EQ(rgb[0], red) << in;
        EXPECT_FLOAT_EQ(rgb[1], 10 * red) << in;
        EXPECT_FLOAT_EQ(rgb[2], 100 * red) << in;
    }
}

TEST(Lut, CubeLookupIsTrilinearOnEveryAxis) {
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(9, true));
    FillAffineCube(lut);
    lut.SetDomain({0, 0, 0, 0}, {2, 1, 0.5f, 1});
    const float points[][3] = {{0.3f, 0.7f, 0.1f}, {1.9f, 0.05f, 0.45f}, {2.0f, 1.0f, 0.5f}, {0, 0, 0}};
    for (const auto& p : points) {
        float rgb[3] = {p[0], p[1], p[2]};
        lut.Lookup(rgb);
        const auto expected = AffineAt(p[0] / 2, p[1], p[2] / 0.5f);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], expected[c], 1e-6) << p[0] << " " << c;
    }
    // The row form gives the lookup's values and leaves alpha alone.
    float pixels[8] = {0.3f, 0.7f, 0.1f, 0.25f, 5, -5, 0.2f, 0.75f};
    float single[3] = {0.3f, 0.7f, 0.1f};
    lut.ApplyToPixels(pixels, 2);
    lut.Lookup(single);
    EXPECT_EQ(pixels[0], single[0]);
    EXPECT_EQ(pixels[2], single[2]);
    EXPECT_EQ(pixels[3], 0.25f);
    EXPECT_EQ(pixels[7], 0.75f);
}

TEST(Lut, PreLutRunsFirst) {
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(2, false));
    for (std::uint32_t i = 0; i < 2; ++i) std::fill_n(lut.GetEntry(i), 4, float(i));  // identity on [0, 1]
    auto pre = std::make_unique<CKvLut>();
    ASSERT_TRUE(pre->Resize(2, false));
    std::fill_n(pre->GetEntry(0), 4, 1.0f);  // inverts
    std::fill_n(pre->GetEntry(1), 4, 0.0f);
    lut.SetNext(std::move(pre));
    float rgb[3] = {0.25f, 0.5f, 1.0f};
    lut.Apply(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.75f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);
    float pixel[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    lut.ApplyToPixels(pixel, 1);
    EXPECT_FLOAT_EQ(pixel[0], 0.75f);
}

TEST(Lut, UpsampleToPowerOfTwoSizes) {
    const struct {
        std::uint32_t size;
        bool cube;
        std::uint32_t expected;
    } cases[] = {{33, true, 64}, {200, false, 128}, {64, false, 64}, {17, true, 32}};
    for (const auto& [size, cube, expected] : cases) {
        CKvLut lut;
        ASSERT_TRUE(lut.Resize(size, cube));
        if (cube) {
            FillAffineCube(lut);
        } else {
            for (std::uint32_t i = 0; i < size; ++i) std::fill_n(lut.GetEntry(i), 4, float(i) / float(size - 1));
        }
        ASSERT_TRUE(lut.UpsampleToPowerOfTwo(128)) << size;
        EXPECT_EQ(lut.GetSize(), expected) << size;
        EXPECT_EQ(lut.Is3D(), cube);
        // Catmull-Rom through evenly spaced samples of an affine function reproduces it.
        float rgb[3] = {0.3f, 0.61f, 0.9f};
        lut.Lookup(rgb);
        const auto affine = AffineAt(0.3f, 0.61f, 0.9f);
        const float expectedRgb[3] = {cube ? affine[0] : 0.3f, cube ? affine[1] : 0.61f, cube ? affine[2] : 0.9f};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], expectedRgb[c], 1e-5) << size << " " << c;
    }
}

TEST(Lut, ResampleRefusesNothingToDo) {
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(5, false));
    EXPECT_FALSE(lut.Resample(0));
    EXPECT_FALSE(lut.Resample(65537));
    EXPECT_EQ(lut.GetSize(), 5u);
    CKvLut empty;
    EXPECT_FALSE(empty.Resample(4));
}

TEST(Lut, ExtractCurvesFollowsEachAxis) {
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(5, true));
    FillAffineCube(lut);
    lut.SetUniformDomain(0, 2);
    auto curves = lut.ExtractCurves(9);
    ASSERT_TRUE(curves);
    EXPECT_FALSE(curves->Is3D());
    EXPECT_EQ(curves->GetSize(), 9u);
    EXPECT_EQ(curves->GetDomainMax()[0], 2.0f);
    const float* last = curves->GetEntry(8);
    const auto red = AffineAt(1, 0, 0), green = AffineAt(0, 1, 0), blue = AffineAt(0, 0, 1);
    EXPECT_NEAR(last[0], red[0], 1e-6);
    EXPECT_NEAR(last[1], green[1], 1e-6);
    EXPECT_NEAR(last[2], blue[2], 1e-6);
    CKvLut oneD;
    ASSERT_TRUE(oneD.Resize(4, false));
    EXPECT_FALSE(oneD.ExtractCurves(4));
}

TEST(Lut, RowKernelGivesTheLookupsValues) {
    CKvLut lut;
    ASSERT_TRUE(lut.Resize(17, true));
    std::uint32_t state = 3;
    for (float& v : lut.GetData()) {
        state = state * 1664525u + 1013904223u;
        v = float(state >> 8) / float(1 << 24);
    }
    lut.SetDomain({-0.5f, 0, 0.25f, 0}, {1.5f, 1, 0.75f, 1});
    // Whole frames go through the kernel: in range, out of it, at the ends and not a number, and an odd count.
    const std::size_t count = 20001;
    std::vector<float> pixels(4 * count);
    const float specials[] = {-0.5f,  1.5f, 0.25f, 0.75f, -100.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(),
                              -0.55f, 1.0f, 0.0f};
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        pixels[i] = i % 7 == 0 ? specials[(i / 7) % 10] : float(state >> 8) / float(1 << 23) - 0.5f;
    }
    std::vector<float> expected = pixels;
    for (std::size_t i = 0; i < count; ++i) lut.Lookup(&expected[4 * i]);
    lut.ApplyToPixels(pixels.data(), count);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (std::isnan(expected[i])) {
            ASSERT_TRUE(std::isnan(pixels[i])) << i;  // an alpha that was not a number stays so
            continue;
        }
        ASSERT_EQ(pixels[i], expected[i]) << "pixel " << i / 4 << " channel " << i % 4;
    }
}
