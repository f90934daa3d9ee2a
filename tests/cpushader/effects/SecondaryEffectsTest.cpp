#include <cmath>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

/// Qualifier curves of 1024 entries in 4 rows: the hue curve a ramp (so the key is the hue), lightness and
/// saturation curves 1.
struct Curves {
    std::vector<float> texels = std::vector<float>(1024 * 4 * 4);
    Curves() {
        for (int row = 0; row < 4; ++row)
            for (int i = 0; i < 1024; ++i) {
                float* t = &texels[(row * 1024 + i) * 4];
                t[0] = float(i) / 1023;
                t[1] = t[2] = t[3] = 1;
            }
    }
};

double Hue(double r, double g, double b) {
    const double top = std::max({r, g, b}), d = top - std::min({r, g, b});
    double h = g >= top ? (b - r) / d / 6 + 1.0 / 3 : r >= top ? (g - b) / d / 6 : (r - g) / d / 6 + 2.0 / 3;
    return h - std::floor(h);
}

void Prepare(Harness& h, const Curves& curves) {
    ASSERT_TRUE(h.machine.SetTexture(2, 1024, 4, 1, static_cast<std::int32_t>(ETextureTarget::Texture2D), 4,
                                     curves.texels.data(), false));
    h.Set("strength", 1, 1, 1, 1);
    h.Set("weights", 1, 1, 1, 1);
    h.Set("invSum", 0, 0, 0, 1.0 / 9);
}

}  // namespace

TEST(SecondaryEffects, TheKeyFollowsTheQualifierCurvesAndBlursAlongRowsThenColumns) {
    const Curves curves;
    Harness h;
    Prepare(h, curves);
    // Left of column 8 orange (hue 1/12), from it on a green (hue 1/3 + ...); no smoothing (maxDiff 0).
    const Pixel orange{0.9f, 0.5f, 0.1f, 1}, green{0.2f, 0.7f, 0.4f, 1};
    const auto halves = [&](std::uint32_t x, std::uint32_t) { return x < 8 ? orange : green; };
    const double hOrange = Hue(0.9, 0.5, 0.1), hGreen = Hue(0.2, 0.7, 0.4);
    ASSERT_TRUE(h.Run({"SecondaryPass1", "SecondaryKeyPass"}, 16, 6, halves));
    ExpectNear(h.At(3, 2), {0.9, 0.5, 0.1, hOrange}, 2e-5, "key of orange");
    ExpectNear(h.At(12, 2), {0.2, 0.7, 0.4, hGreen}, 2e-5, "key of green");
    h.Set("invert", 1);
    ASSERT_TRUE(h.Run({"SecondaryPass1", "SecondaryKeyPass"}, 16, 6, halves));
    EXPECT_NEAR(h.At(3, 2)[3], 1 - hOrange, 2e-5);
    h.Set("invert", 0);

    // The horizontal blur: a mean of nine keys along the row; three of the nine at column 6 are green.
    ASSERT_TRUE(h.Run({"SecondaryPass1", "SecondaryKeyPass", "SecondaryBlurPass"}, 16, 6, halves));
    EXPECT_NEAR(h.At(6, 2)[3], (6 * hOrange + 3 * hGreen) / 9, 2e-5);
    EXPECT_NEAR(h.At(15, 2)[3], hGreen, 2e-5);  // the edge repeats
    EXPECT_EQ(h.At(6, 2)[0], 0.9f);
}

TEST(SecondaryEffects, TheGradeMixesTheGradedColourInsideTheKeyWithTheTreatedOneOutside) {
    const Curves curves;
    Harness h;
    Prepare(h, curves);
    h.Set("maxDiff3", 0.5, 0.5);
    h.Set("maxDiff5", 0.5, 0.5);
    h.Set("luminance", 0.2126, 0.7152, 0.0722);
    h.Set("saturation", 1.4, 1.4, 1.4, 1);
    h.Set("gain", 0.9, 1.1, 1.0, 1);
    h.Set("offset", 0.02, -0.01, 0.0, 0);
    h.Set("postSaturation", 0.8, 0.8, 0.8, 1);
    h.Set("outsideA", 0.5, 0.5, 0.5, 1);
    h.Set("outsideB", 0.1, 0.1, 0.1, 0);
    const Pixel c{0.3f, 0.6f, 0.45f, 1};
    ASSERT_TRUE(h.Run({"SecondaryPass1", "SecondaryKeyPass", "SecondaryBlurPass", "SecondaryGradePass"}, 12, 10,
                      [&](std::uint32_t, std::uint32_t) { return c; }));
    const double k = Hue(0.3, 0.6, 0.45);
    const double y = Dot3(c, 0.2126, 0.7152, 0.0722);
    const double gains[3] = {0.9, 1.1, 1.0}, offsets[3] = {0.02, -0.01, 0.0};
    double g[3];
    for (int i = 0; i < 3; ++i) g[i] = ((c[i] - y) * 1.4 + y) * gains[i] + offsets[i];
    const double y2 = g[0] * 0.2126 + g[1] * 0.7152 + g[2] * 0.0722;
    std::array<double, 4> want{};
    for (int i = 0; i < 3; ++i) want[i] = k * ((g[i] - y2) * 0.8 + y2) + (1 - k) * (c[i] * 0.5 + 0.1);
    want[3] = k;  // the blurred key times outsideA.w plus outsideB.w
    ExpectNear(h.At(5, 5), want, 2e-5, "SecondaryGradePass");
    ExpectNear(h.At(0, 9), want, 2e-5, "SecondaryGradePass at the corner");
}
