#include <algorithm>
#include <cmath>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

constexpr std::uint32_t kWidth = 20, kHeight = 12;

/// A picture with texture in every channel, values partly above 1.
Pixel Texture(std::uint32_t x, std::uint32_t y) {
    return {float(0.5 + 0.6 * std::sin(0.7 * x + 0.3 * y)), float(0.4 + 0.5 * std::cos(0.4 * x - 0.9 * y)),
            float(0.05 * x + 0.02 * y), float(0.3 + 0.01 * x)};
}

Pixel Clamped(int x, int y) {
    return Texture(std::uint32_t(std::clamp(x, 0, int(kWidth) - 1)), std::uint32_t(std::clamp(y, 0, int(kHeight) - 1)));
}

}  // namespace

TEST(FilterEffects, SeparableAndSquareFiltersAreWeightedSumsWithTheEdgeRepeated) {
    Harness h;
    const double w[4][4] = {{0.8, 0.6, 0.4, 0.2}, {0.5, 0.25, 0.1, 0.05}, {0.3, 0.2, 0.1, 0.0}, {0.1, 0.1, 0.1, 0.1}};
    h.Set("w1", w[0][0], w[0][1], w[0][2], w[0][3]);
    h.Set("w2", w[1][0], w[1][1], w[1][2], w[1][3]);
    h.Set("w3", w[2][0], w[2][1], w[2][2], w[2][3]);
    h.Set("w4", w[3][0], w[3][1], w[3][2], w[3][3]);
    h.Set("invSum", 0.25, 0.4, 0.5, 0.6);
    h.Set("center", 0.4, 0.5, 0.6, 1);
    h.Set("side", 0.1, 0.1, 0.05, 0);
    h.Set("corner", 0.05, 0.025, 0.05, 0);
    const double inv[4] = {0.25, 0.4, 0.5, 0.6};
    for (const char* name : {"filterRows9", "filterColumns9", "filter3x3"}) {
        ASSERT_TRUE(h.Run({name}, kWidth, kHeight, Texture));
        for (const auto& [x, y] : {std::pair{0, 0}, {3, 5}, {19, 11}, {10, 1}}) {
            std::array<double, 4> want{};
            for (int k = 0; k < 4; ++k) {
                double s = Texture(x, y)[k];
                if (name[6] == '3') {
                    const double centre[4] = {0.4, 0.5, 0.6, 1}, side[4] = {0.1, 0.1, 0.05, 0},
                                 corner[4] = {0.05, 0.025, 0.05, 0};
                    s *= centre[k];
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (dx || dy) s += Clamped(x + dx, y + dy)[k] * (dx && dy ? corner[k] : side[k]);
                    want[k] = s * inv[k];
                } else {
                    for (int d = 1; d <= 4; ++d)
                        for (int sign : {1, -1})
                            s +=
                                w[d - 1][k] * (name[6] == 'R' ? Clamped(x + sign * d, y) : Clamped(x, y + sign * d))[k];
                    want[k] = s * inv[k];
                }
            }
            ExpectNear(h.At(x, y), want, 2e-6, name);
        }
    }
}

TEST(FilterEffects, GlowAddsTheBlurAboveOneAndBloomTheBlurAboveItsThreshold) {
    Harness h;
    h.Set("w1", 1, 1, 1, 1);
    h.Set("w2", 1, 1, 1, 1);
    h.Set("w3", 1, 1, 1, 1);
    h.Set("w4", 1, 1, 1, 1);
    h.Set("invSum", 1.0 / 9, 1.0 / 9, 1.0 / 9, 1.0 / 9);
    h.Set("amplif", 2, 2, 2, 2);
    // A bright spot of 10 in red at (8, 6) on a picture below 1: the glow is (10 - 1) / 81 * 2 within 4 pixels
    // in both directions, on top of the input clipped to 1.
    const auto spot = [](std::uint32_t x, std::uint32_t y) {
        return x == 8 && y == 6 ? Pixel{10, 0.5f, 0.5f, 1} : Pixel{0.5f, 0.5f, 0.5f, 1};
    };
    ASSERT_TRUE(h.Run({"fxGlowPass1", "fxGlowPass2"}, kWidth, kHeight, spot));
    ExpectNear(h.At(8, 6), {1 + 9.0 / 81 * 2, 0.5, 0.5, 1}, 1e-5, "glow at the spot");
    ExpectNear(h.At(11, 3), {0.5 + 9.0 / 81 * 2, 0.5, 0.5, 1}, 1e-5, "glow within reach");
    ExpectNear(h.At(13, 6), {0.5, 0.5, 0.5, 1}, 1e-6, "beyond the glow");

    for (const char* w : {"w5", "w6", "w7"}) h.Set(w, 1, 1, 1, 1);
    h.Set("invSum", 1.0 / 15, 1.0 / 15, 1.0 / 15, 1.0 / 15);
    h.Set("threshold", 0.8, 0.8, 0.8, 0.8);
    h.Set("negThreshold", -0.8, -0.8, -0.8, -0.8);
    h.Set("intensity", 0.5, 0.5, 0.5, 0.5);
    h.Set("blend", 0.75, 0.75, 0.75, 0.75);
    ASSERT_TRUE(h.Run({"fxBloomPass1", "fxBloomPass2"}, kWidth, kHeight, spot));
    // Rows of 15 taps, then columns of 15: the spot adds (10 - 0.8) / 225 wherever both reach it.
    const auto bloom = [](double input, double blurred) {
        const double v = (blurred - 0.8) * 0.5 + input;
        return 0.75 * v + 0.25 * input;
    };
    const double lifted = 0.8 + 9.2 / 225;
    ExpectNear(h.At(3, 10), {bloom(0.5, lifted), bloom(0.5, 0.8), bloom(0.5, 0.8), bloom(1, 1)}, 1e-5, "bloom");
}

TEST(FilterEffects, MediansAndKuwaharaKeepEdgesAndDropSpecks) {
    Harness h;
    // A vertical line one pixel wide at x = 5 and a speck at (12, 4) on a ramp.
    const auto picture = [](std::uint32_t x, std::uint32_t y) {
        const float ramp = 0.02f * x + 0.01f * y;
        if (x == 5) return Pixel{1, 1, 1, 1};
        if (x == 12 && y == 4) return Pixel{5, -3, 2, 0};
        return Pixel{ramp, 0.5f - ramp, ramp * 2, 1};
    };
    const auto median = [&](int x, int y, int radius, bool rows, int k) {
        std::vector<float> v;
        for (int d = -radius; d <= radius; ++d) {
            const int px = std::clamp(rows ? x + d : x, 0, int(kWidth) - 1),
                      py = std::clamp(rows ? y : y + d, 0, int(kHeight) - 1);
            v.push_back(picture(px, py)[k]);
        }
        std::nth_element(v.begin(), v.begin() + radius, v.end());
        return double(v[radius]);
    };
    const char* names[] = {"median3H", "median3V", "median5H", "median5V", "median7H", "median7V"};
    for (int n = 0; n < 6; ++n) {
        ASSERT_TRUE(h.Run({names[n]}, kWidth, kHeight, picture));
        for (const auto& [x, y] : {std::pair{5, 4}, {12, 4}, {0, 0}, {19, 11}, {4, 7}, {13, 4}}) {
            std::array<double, 4> want{};
            for (int k = 0; k < 4; ++k) want[k] = median(x, y, 1 + n / 2, n % 2 == 0, k);
            ExpectNear(h.At(x, y), want, 0, names[n]);
        }
    }
    // The line survives the vertical median and goes under the horizontal one.
    ASSERT_TRUE(h.Run({"median3V"}, kWidth, kHeight, picture));
    EXPECT_EQ(h.At(5, 6)[0], 1.0f);

    // Kuwahara on a hard edge between two flat halves with noise on one side: every pixel takes the mean of a
    // window lying on its own side, so the edge stays where it was.
    const auto edge = [](std::uint32_t x, std::uint32_t y) {
        return x < 10 ? Pixel{0.2f + 0.01f * ((x + y) % 2), 0.2f, 0.2f, 0.5f} : Pixel{0.9f, 0.8f, 0.7f, 0.5f};
    };
    for (const char* name : {"fxKuwahara5", "fxKuwahara7"}) {
        ASSERT_TRUE(h.Run({name}, kWidth, kHeight, edge));
        ExpectNear(h.At(10, 5), {0.9, 0.8, 0.7, 0.5}, 1e-6, name);
        const Pixel left = h.At(9, 5);
        EXPECT_NEAR(left[0], 0.205, 0.006) << name;
        EXPECT_NEAR(left[1], 0.2, 1e-6) << name;
    }
}

TEST(FilterEffects, NoiseReductionAveragesOnlyAlongFlatLines) {
    Harness h;
    h.Set("maxDiff3", 0.05, 0.05);
    // A vertical edge: columns below 8 at 0.2, from 8 on at 0.8, with a small ripple along the rows.
    const auto edge = [](std::uint32_t x, std::uint32_t y) {
        const float base = x < 8 ? 0.2f : 0.8f;
        return Pixel{base + 0.01f * (y % 2), base, base, 1};
    };
    for (const char* name : {"fxNoiseReduction3", "SecondaryPass1"}) {
        ASSERT_TRUE(h.Run({name}, kWidth, kHeight, edge));
        // At x = 7 only the vertical line is flat: the mean of the pixel and the two above and below it.
        const double ripple = (0.2 + 0.01 * (5 % 2) + 0.2 + 0.01 * (4 % 2) + 0.2 + 0.01 * (6 % 2)) / 3;
        ExpectNear(h.At(7, 5), {ripple, 0.2, 0.2, 1}, 1e-6, name);
    }
    // No line is flat below a threshold of 0: the picture comes back.
    h.Set("maxDiff3", 0, 0);
    ASSERT_TRUE(h.Run({"fxNoiseReduction3"}, kWidth, kHeight, edge));
    ExpectNear(h.At(3, 3), {0.21, 0.2, 0.2, 1}, 1e-7, "no flat line");

    // The 5x5 form on a flat area averages all 17 texels and mixes with unit 1 by strength.
    h.Set("maxDiff5", 0.5, 0.5);
    h.Set("strength", 0.25, 0.5, 0.75, 1);
    std::vector<float> other(kWidth * kHeight * 4, 0.0f);
    ASSERT_TRUE(h.machine.SetTexture(1, kWidth, kHeight, 1, static_cast<std::int32_t>(ETextureTarget::Rectangle), 4,
                                     other.data(), false));
    ASSERT_TRUE(h.Run({"fxNoiseReduction5"}, kWidth, kHeight, edge));
    const double mean = (11 * 0.2 + 6 * 0.21) / 17;  // six of the texels lie on odd rows, which carry the ripple
    ExpectNear(h.At(3, 6), {0.25 * mean, 0.5 * 0.2, 0.75 * 0.2, 1}, 1e-6, "fxNoiseReduction5");
}

TEST(FilterEffects, ThinLinesAreMarkedAndSoftenedAcrossTheirLength) {
    Harness h;
    h.Set("w1", 0.5, 0.5, 0.5, 0.5);
    h.Set("invSum", 0.5, 0.5, 0.5, 0.5);
    // One bright row at y = 5 on a flat picture, and a textured row at y = 9 that must stay as it is.
    const auto lines = [](std::uint32_t x, std::uint32_t y) {
        if (y == 5) return Pixel{0.6f, 0.6f, 0.6f, 1};
        if (y == 9) return Pixel{(x % 2) ? 0.9f : 0.1f, 0.3f, 0.3f, 1};
        return Pixel{0.3f, 0.3f, 0.3f, 1};
    };
    ASSERT_TRUE(h.Run({"fxThinLinePass1H", "fxThinLinePass2H"}, kWidth, kHeight, lines));
    const double softened = (0.3 * 0.5 + 0.6 + 0.3 * 0.5) * 0.5;
    ExpectNear(h.At(7, 5), {softened, softened, softened, 1}, 1e-6, "marked row");
    ExpectNear(h.At(7, 4), {0.3, 0.3, 0.3, 1}, 1e-7, "row above");
    ExpectNear(h.At(7, 9), {0.9, 0.3, 0.3, 1}, 1e-7, "textured row");
    // The vertical passes leave a horizontal line alone.
    ASSERT_TRUE(h.Run({"fxThinLinePass1V", "fxThinLinePass2V"}, kWidth, kHeight, lines));
    ExpectNear(h.At(7, 5), {0.6, 0.6, 0.6, 1}, 1e-7, "vertical passes");
}
