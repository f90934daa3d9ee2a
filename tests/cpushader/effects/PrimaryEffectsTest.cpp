#include <cmath>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

double SignedPow(double v, double e) {
    return v < 0 ? -std::pow(-v, e) : v == 0 ? 0.0 : std::pow(v, e);
}

const std::vector<Pixel> kPixels = {{0.2f, 0.5f, 0.8f, 0.9f}, {-0.25f, 0.05f, 1.3f, 0.5f}, {0.7f, 0.3f, 0.1f, 1.0f}};

// The power approximation is good to a few parts in a million; the rest is float rounding.
constexpr double kPowTolerance = 2e-5;

}  // namespace

TEST(PrimaryEffects, ClosedFormulasMatchDoubleReferences) {
    Harness h;
    h.Set("gain", 1.5, 0.5, 2.0, 0.75);
    h.Set("gamma", 0.5, 2.2, 1.25, 3.0);
    h.Set("negPivotCM1", -0.18, -0.18, -0.18, 0.1);
    h.Set("contrast", 1.4, 1.4, 1.4, 0.5);
    h.Set("RCoeffs", 0.8, 0.15, 0.05, 0.01);
    h.Set("GCoeffs", 0.1, 0.85, 0.05, -0.02);
    h.Set("BCoeffs", 0.02, 0.1, 0.88, 0.03);
    h.Set("slope", 1.2, 0.9, 1.1, 5.0);
    h.Set("offset", -0.05, 0.02, 0.01, 5.0);
    h.Set("power", 0.8, 1.3, 1.0, 5.0);
    h.Set("saturation", 0.7, 0.7, 0.7, 0.7);
    h.Set("luminance", 0.2126, 0.7152, 0.0722, 0);
    h.Set("black", 0.05, 0.06, 0.07, 0.1);
    h.Set("inScale", 1.1, 1.2, 1.3, 1.0);
    h.Set("refBlack", 0.01, 0.02, 0.03, 0.04);
    h.Set("outScale", 0.9, 0.8, 0.7, 0.5);
    h.Set("scale", 1.5, 1.25, 0.75, 2.0);
    h.Set("exponent", 0.6, 1.7, 2.4, 9.0);
    struct Case {
        const char* name;
        std::array<double, 4> (*expected)(const Pixel& c);
        double tolerance;
    };
    const Case cases[] = {
        {"gain",
         [](const Pixel& c) {
             return std::array<double, 4>{c[0] * 1.5, c[1] * 0.5, c[2] * 2.0, c[3] * 0.75};
         },
         1e-6},
        {"gamma",
         [](const Pixel& c) {
             return std::array<double, 4>{SignedPow(c[0], 0.5), SignedPow(c[1], 2.2), SignedPow(c[2], 1.25), c[3]};
         },
         kPowTolerance},
        {"contrast",
         [](const Pixel& c) {
             return std::array<double, 4>{c[0] * 1.4 - 0.18, c[1] * 1.4 - 0.18, c[2] * 1.4 - 0.18, c[3] * 0.5 + 0.1};
         },
         1e-6},
        {"colorspace",
         [](const Pixel& c) {
             return std::array<double, 4>{Dot3(c, 0.8, 0.15, 0.05) + 0.01, Dot3(c, 0.1, 0.85, 0.05) - 0.02,
                                          Dot3(c, 0.02, 0.1, 0.88) + 0.03, c[3]};
         },
         1e-6},
        {"slopeOffsetPower",
         [](const Pixel& c) {
             return std::array<double, 4>{SignedPow(c[0] * 1.2 - 0.05, 0.8), SignedPow(c[1] * 0.9 + 0.02, 1.3),
                                          SignedPow(c[2] * 1.1 + 0.01, 1.0), c[3]};
         },
         kPowTolerance},
        {"bleachBypass",
         [](const Pixel& c) {
             const double l = Dot3(c, 0.2126, 0.7152, 0.0722);
             const double gain[3] = {1.5, 0.5, 2.0};
             std::array<double, 4> out{};
             for (int k = 0; k < 3; ++k) out[k] = ((c[k] * l - l * l) * 0.7 + l * l) * gain[k];
             out[3] = c[3];
             return out;
         },
         1e-6},
        {"powerRemap",
         [](const Pixel& c) {
             const double e[3] = {0.6, 1.7, 2.4}, black[3] = {0.05, 0.06, 0.07}, in[3] = {1.1, 1.2, 1.3},
                          out[3] = {0.9, 0.8, 0.7}, ref[3] = {0.01, 0.02, 0.03};
             std::array<double, 4> r{};
             for (int k = 0; k < 3; ++k) r[k] = SignedPow((c[k] - black[k]) * in[k], e[k]) * out[k] + ref[k];
             r[3] = c[3] * 0.5 + 0.04;
             return r;
         },
         kPowTolerance},
        {"powerRemap2",
         [](const Pixel& c) {
             const double e[3] = {0.6, 1.7, 2.4}, black[3] = {0.05, 0.06, 0.07}, scale[3] = {1.5, 1.25, 0.75},
                          ref[3] = {0.01, 0.02, 0.03};
             std::array<double, 4> r{};
             for (int k = 0; k < 3; ++k) r[k] = (SignedPow(c[k], e[k]) - black[k]) * scale[k] + ref[k];
             r[3] = (c[3] - 0.1) * 2.0 + 0.04;
             return r;
         },
         kPowTolerance},
    };
    for (const Case& test : cases) {
        const std::vector<Pixel> out = OverPixels(h, test.name, kPixels);
        ASSERT_EQ(out.size(), kPixels.size()) << test.name;
        for (std::size_t i = 0; i < kPixels.size(); ++i)
            ExpectNear(out[i], test.expected(kPixels[i]), test.tolerance, test.name);
    }
}

TEST(PrimaryEffects, TonalRangesBlendByLumaAndKeyedOnesKeepTheOutside) {
    Harness h;
    // Low weight reaches 0 at luma 0.5, high starts at 0.6.
    h.Set("rcpLowMid", 2.0);
    h.Set("midHigh", 0.6);
    h.Set("rcpOneMinusMidHigh", 2.5);
    h.Set("gainLow", 2.0, 2.0, 2.0, 9);
    h.Set("gainMid", 0.5, 0.5, 0.5, 9);
    h.Set("gainHigh", 1.25, 1.0, 0.75, 9);
    const std::vector<Pixel> pixels = {{0.1f, 0.2f, 0.3f, 0.5f}, {0.5f, 0.55f, 0.6f, 0.5f}, {0.9f, 0.95f, 1.0f, 0.5f}};
    const std::vector<Pixel> out = OverPixels(h, "gainLowMidHigh", pixels);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Pixel& c = pixels[i];
        const double y = Dot3(c, 0.299, 0.587, 0.114);
        const double low = Sat(1 - 2 * y), high = Sat(y - 0.6) * 2.5, mid = Sat(1 - low - high);
        const double gh[3] = {1.25, 1.0, 0.75};
        std::array<double, 4> want{};
        for (int k = 0; k < 3; ++k) want[k] = low * c[k] * 2 + mid * c[k] * 0.5 + high * c[k] * gh[k];
        want[3] = c[3];
        ExpectNear(out[i], want, 1e-6, "gainLowMidHigh");
    }

    // A flat orange picture: the key of its own hue, lightness and saturation is 1 (every tolerance wide), the
    // key of another hue 0. The 3x3 filter is a mean, so the filtered colour is the colour.
    h.Set("center", 0.2, 0.2, 0.2);
    h.Set("side", 0.1, 0.1, 0.1);
    h.Set("corner", 0.1, 0.1, 0.1);
    h.Set("invSum", 1, 1, 1);
    h.Set("toleranceHLS", 0.2, 1, 1);
    h.Set("oneOverToleranceHLS", 10, 10, 10);
    h.Set("gain", 0.5, 0.5, 0.5, 1);
    const Pixel orange{0.9f, 0.5f, 0.1f, 1.0f};
    const auto flat = [&](std::uint32_t, std::uint32_t) { return orange; };
    // Hue of (0.9, 0.5, 0.1): red is the maximum, (g - b) / (max - min) / 6 = 0.4 / 0.8 / 6.
    for (const auto& [middle, key] : {std::pair{1.0 / 12, 1.0}, std::pair{0.6, 0.0}, std::pair{1.0 / 12 + 0.15, 0.5}}) {
        h.Set("middleHLS", middle, 0.5, 0.8);
        ASSERT_TRUE(h.Run({"gainQualified"}, 5, 4, flat));
        const Pixel got = h.At(2, 2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], orange[k] * (1 - 0.5 * key), 1e-5) << middle << " " << k;
    }
}
