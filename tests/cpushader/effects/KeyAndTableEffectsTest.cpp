#include <cmath>
#include <cstring>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

constexpr auto k1D = static_cast<std::int32_t>(ETextureTarget::Texture1D);
constexpr auto k3D = static_cast<std::int32_t>(ETextureTarget::Texture3D);

/// Linear interpolation in a table of n entries at coordinate v (position v * n - 0.5, clamped to
/// [0, n - 1.01]).
double Interpolate(const std::vector<double>& entries, double v) {
    const double n = double(entries.size());
    const double p = std::min(std::max(std::isnan(v) ? 0.0 : v * n - 0.5, 0.0), n - 1.01);
    const int i = int(p);
    return entries[i] + (entries[i + 1] - entries[i]) * (p - i);
}

}  // namespace

TEST(KeyAndTableEffects, ScreenKeyPullsGreenAndBlueScreensAndPacksTheKey) {
    Harness h;
    h.Set("scaleToOne", 4);
    const Pixel green{0.1f, 0.6f, 0.2f, 0.9f};
    const double k = Sat((0.6 - 0.2) * 4);  // 1
    const Pixel greenish{0.3f, 0.4f, 0.35f, 1.0f};
    const double kg = (0.4f - 0.35f) * 4;  // 0.2
    struct Case {
        double screen, remap, showRange;
        Pixel in;
        std::array<double, 4> want;
    };
    const Case cases[] = {
        {-1, 0, 0, green, {0.1, 0.6, 0.2, 1 - k}},
        {-1, 0, 1, green, {0.1 * (1 - k), 0.6 * (1 - k), 0.2 * (1 - k), 0.9}},
        {-1, 1, 0, green, {2000 + 0.1, 2000 + 0.6, 2000 + 0.2, 0.9}},
        {1, 1, 1, green, {0.1, 0.6, 0.2, 0.9}},  // a blue screen: nothing keyed, the colour packed as it is
        {-1, 0, 0, greenish, {0.3, 0.4, 0.35, 1 - kg}},
        {-1, 1, 0, greenish, {1200 + 0.3, 1200 + 0.4, 1200 + 0.35, 1.0}},
        {-1,
         0.5,
         0.5,
         greenish,
         {0.5 * (1200 + 0.3) + 0.5 * (0.5 * 0.3 * (1 - kg) + 0.5 * 0.3),
          0.5 * (1200 + 0.4) + 0.5 * (0.5 * 0.4 * (1 - kg) + 0.5 * 0.4),
          0.5 * (1200 + 0.35) + 0.5 * (0.5 * 0.35 * (1 - kg) + 0.5 * 0.35), 0.5 * 1.0 + 0.5 * (0.5 + 0.5 * (1 - kg))}},
    };
    for (const Case& test : cases) {
        h.Set("screenColor", test.screen);
        h.Set("remap", test.remap, test.remap, test.remap, test.remap);
        h.Set("showRange", test.showRange, test.showRange, test.showRange, test.showRange);
        const std::vector<Pixel> out = OverPixels(h, "fxScreenKey", {test.in});
        ASSERT_EQ(out.size(), 1u);
        ExpectNear(out[0], test.want, 1e-6, "fxScreenKey");
    }
    // The matte reads the key back from the packed red: 0.2 plus a thousandth of the red channel.
    h.Set("screenColor", -1);
    h.Set("remap", 1, 1, 1, 1);
    h.Set("showRange", 0, 0, 0, 0);
    ASSERT_TRUE(
        h.Run({"fxScreenKey", "fxScreenKeyMatte"}, 4, 2, [&](std::uint32_t, std::uint32_t) { return greenish; }));
    ExpectNear(h.At(1, 1), {0.2 + 0.0003, 0.2 + 0.0003, 0.2 + 0.0003, 1.0}, 1e-5, "fxScreenKeyMatte");
}

TEST(KeyAndTableEffects, AlphaFromColourAndTheMissingTexturePattern) {
    Harness h;
    h.Set("desatCoeffs", 0.299, 0.587, 0.114, 0.5);
    const std::vector<Pixel> out = OverPixels(h, "alphaFromColor", {{0.2f, 0.4f, 0.6f, 0.5f}, {2, 2, 2, 2}});
    ASSERT_EQ(out.size(), 2u);
    ExpectNear(out[0], {0.2, 0.4, 0.6, 0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6 + 0.25}, 1e-6, "alphaFromColor");
    ExpectNear(out[1], {2, 2, 2, 1}, 0, "alphaFromColor clipped");

    ASSERT_TRUE(h.Run({"Korvex.BadTexture"}, 100, 70, [](std::uint32_t, std::uint32_t) { return Pixel{}; }));
    for (const auto& [x, y] : {std::pair{0u, 0u}, {32u, 0u}, {32u, 32u}, {70u, 40u}, {99u, 5u}}) {
        const bool differ = ((x / 32) % 2) != ((y / 32) % 2);
        const double ramp = differ ? std::fmod((x + 0.5) / 64, 1.0) + std::fmod((y + 0.5) / 64, 1.0) : 0.0;
        ExpectNear(h.At(x, y), {1, ramp, ramp, 1}, 1e-6, "Korvex.BadTexture");
    }
    // The pass-through keeps every bit.
    const Pixel odd{-0.0f, 1e-40f, 3.0e38f, -2.5f};
    const std::vector<Pixel> same = OverPixels(h, "passThrough", {odd});
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(std::memcmp(same[0].data(), odd.data(), sizeof odd), 0);
}

TEST(KeyAndTableEffects, LutEffectsInterpolateTheirTablesAndKeepAlpha) {
    Harness h;
    // Curves of 5 entries, a different shape per channel; the domain 0..1 put on the texel centres.
    const std::vector<double> curves[3] = {
        {0.0, 0.1, 0.3, 0.6, 1.0}, {1.0, 0.8, 0.5, 0.3, 0.2}, {0.2, 0.25, 0.5, 0.9, 0.95}};
    std::vector<float> table(5 * 4);
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) table[4 * i + k] = float(curves[k][i]);
        table[4 * i + 3] = 7;  // never looked up
    }
    ASSERT_TRUE(h.machine.SetTexture(1, 5, 1, 1, k1D, 4, table.data(), false));
    h.Set("__scale1", 0.8, 0.8, 0.8, 1);
    h.Set("__offset1", 0.1, 0.1, 0.1, 0);
    const std::vector<Pixel> pixels = {{0.0f, 0.5f, 1.0f, 0.3f}, {0.37f, -2.0f, 5.0f, 0.6f}, {0.9f, 0.12f, 0.66f, 1}};
    std::vector<Pixel> out = OverPixels(h, "Korvex.LUT.1D", pixels);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::array<double, 4> want{};
        for (int k = 0; k < 3; ++k) want[k] = Interpolate(curves[k], pixels[i][k] * 0.8f + 0.1f);
        want[3] = pixels[i][3];
        ExpectNear(out[i], want, 1e-6, "Korvex.LUT.1D");
    }

    // A 2 x 2 x 2 cube is trilinear between its corners: corner (r, g, b) holds (g, b, r) plus 0.5 r g b.
    std::vector<float> cube(8 * 4);
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                float* t = &cube[4 * (r + 2 * g + 4 * b)];
                t[0] = float(g) + 0.5f * r * g * b;
                t[1] = float(b);
                t[2] = float(r);
                t[3] = 0;
            }
    ASSERT_TRUE(h.machine.SetTexture(2, 2, 2, 2, k3D, 4, cube.data(), false));
    const auto trilinear = [](double r, double g, double b) {
        const auto pos = [](double v) { return std::min(std::max(v * 2 - 0.5, 0.0), 0.99); };
        const double fr = pos(r), fg = pos(g), fb = pos(b);
        return std::array<double, 3>{fg + 0.5 * fr * fg * fb, fb, fr};
    };
    out = OverPixels(h, "Korvex.LUT.1D3D", pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        double shaped[3];
        for (int k = 0; k < 3; ++k) shaped[k] = Interpolate(curves[k], pixels[i][k] * 0.8f + 0.1f);
        const auto t = trilinear(shaped[0], shaped[1], shaped[2]);
        ExpectNear(out[i], {t[0], t[1], t[2], pixels[i][3]}, 1e-6, "Korvex.LUT.1D3D");
    }
    ASSERT_TRUE(h.machine.SetTexture(1, 2, 2, 2, k3D, 4, cube.data(), false));
    out = OverPixels(h, "Korvex.LUT.3D", pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto t = trilinear(pixels[i][0] * 0.8f + 0.1f, pixels[i][1] * 0.8f + 0.1f, pixels[i][2] * 0.8f + 0.1f);
        ExpectNear(out[i], {t[0], t[1], t[2], pixels[i][3]}, 1e-6, "Korvex.LUT.3D");
    }

    // The three-strip look reads its cube at sat(c) * 0.75 + 1/64.
    Harness strip;
    ASSERT_TRUE(strip.machine.SetTexture(2, 2, 2, 2, k3D, 4, cube.data(), false));
    out = OverPixels(strip, "fxTechnicolor(3strip)", pixels);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto q = [&](int k) { return Sat(pixels[i][k]) * 0.75 + 0.015625; };
        const auto t = trilinear(q(0), q(1), q(2));
        ExpectNear(out[i], {t[0], t[1], t[2], pixels[i][3]}, 1e-6, "fxTechnicolor(3strip)");
    }
}
