#include <cmath>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

TEST(LookEffects, ToneLooksMatchTheirFormulas) {
    Harness h;
    h.Set("numOfColors", 4, 4, 4, 4);
    h.Set("invNumOfColors", 0.25, 0.25, 0.25, 0.25);
    h.Set("inverse", 1, 0.5, 0.25, 0);
    h.Set("IQMask", 0, 0.2, -0.1, 0);
    h.Set("color", 0.6, 0.3, 0.9, 0.5);
    h.Set("invColor", 0.4, 0.7, 0.1, 0.5);
    const std::vector<Pixel> pixels = {{0.3f, 0.62f, 1.4f, 0.8f}, {-0.2f, 0.1f, 0.45f, 0.3f}};
    const auto poster = [](double v) { return std::floor(Sat(v) * 4 + 0.5) * 0.25; };
    const std::vector<Pixel> posterized = OverPixels(h, "fxPosterize", pixels);
    const std::vector<Pixel> inverted = OverPixels(h, "fxInvert", pixels);
    const std::vector<Pixel> sepia = OverPixels(h, "fxSepia", pixels);
    const std::vector<Pixel> twoStrip = OverPixels(h, "fxTechnicolorTwoStrip", pixels);
    ASSERT_EQ(twoStrip.size(), 2u);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Pixel& c = pixels[i];
        ExpectNear(posterized[i], {poster(c[0]), poster(c[1]), poster(c[2]), c[3]}, 1e-7, "fxPosterize");
        ExpectNear(inverted[i], {1 - c[0], 0.5, 0.25 * (1 - c[2]) + 0.75 * c[2], c[3]}, 1e-6, "fxInvert");
        // YIQ with the chroma replaced by the tone's I and Q, and back.
        const double y = Dot3(c, 0.2989, 0.5866, 0.1144);
        ExpectNear(sepia[i],
                   {y * 1.000162113398 + 0.2 * 0.956268145567 - 0.1 * 0.620971871091,
                    y * 1.000035166139 - 0.2 * 0.271705204519 + 0.1 * 0.648373780342,
                    y * 1.000270243429 - 0.2 * 1.105299613107 - 0.1 * 1.702164049643, c[3]},
                   1e-6, "fxSepia");
        const double g2 = 0.8 * c[1] + 0.2 * c[2];
        ExpectNear(twoStrip[i], {c[0], g2, g2, c[3]}, 1e-6, "fxTechnicolorTwoStrip");
    }

    // Blend modes by the sign of their selectors; the last one not below 0 wins.
    const Pixel c = pixels[0];
    const double colour[4] = {0.6, 0.3, 0.9, 0.5}, inverse[4] = {0.4, 0.7, 0.1, 0.5};
    struct Mode {
        int selected;  // -1: none
        double (*value)(double c, double colour, double inverse);
    };
    const Mode modes[] = {{-1, [](double, double colour, double) { return colour; }},
                          {0, [](double c, double colour, double) { return c * colour; }},
                          {1, [](double c, double colour, double) { return c + colour; }},
                          {2, [](double c, double, double inverse) { return 1 - (1 - c) * inverse; }},
                          {3, [](double c, double colour, double) { return std::max(c, colour); }},
                          {4, [](double c, double colour, double) { return std::min(c, colour); }}};
    for (const Mode& mode : modes) {
        for (int k = 0; k < 5; ++k) {
            const char name[] = {'c', 'm', 'p', char('0' + k), 0};
            // Each component marks the chosen mode its own way; in x and z earlier selectors are not negative
            // either, and the later one must win.
            h.Set(name, k == mode.selected || (k < mode.selected && k == 0) ? 1 : -1, k == mode.selected ? 0 : -1,
                  k <= mode.selected ? 0.5 : -0.5, k == mode.selected ? 2 : -2);
        }
        const std::vector<Pixel> out = OverPixels(h, "fxBlendColor", {c});
        ASSERT_EQ(out.size(), 1u);
        std::array<double, 4> want{};
        for (int k = 0; k < 4; ++k) {
            want[k] = mode.selected < 0 ? colour[k] : modes[mode.selected + 1].value(c[k], colour[k], inverse[k]);
        }
        ExpectNear(out[0], want, 1e-6, "fxBlendColor");
    }
}

TEST(LookEffects, DitheredPosterizeMakesACheckerOfAFlatGrey) {
    Harness h;
    h.Set("numOfColors", 1, 1, 1, 1);
    h.Set("invNumOfColors", 1, 1, 1, 1);
    ASSERT_TRUE(h.Run({"fxPosterizeDither"}, 6, 4, [](std::uint32_t, std::uint32_t) {
        return Pixel{0.5f, 0.5f, 0.5f, 0.7f};
    }));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 6; ++x) {
            const double same = (x % 2) == (y % 2) ? 1.0 : 0.0;
            ExpectNear(h.At(x, y), {1 - same, same, 1 - same, 0.7}, 1e-7, "fxPosterizeDither");
        }
}

// Edge looks on a picture with a ramp in red and a step in green, against Sobel gradients taken directly.
TEST(LookEffects, EdgeAndReliefLooksFollowTheSobelGradients) {
    constexpr std::uint32_t kW = 12, kH = 8;
    const auto picture = [](std::uint32_t x, std::uint32_t y) {
        return Pixel{0.05f * x + 0.02f * y, x >= 6 ? 0.8f : 0.2f, 0.1f * (y % 3), 0.6f};
    };
    const auto at = [&](int x, int y, int k) {
        return double(
            picture(std::uint32_t(std::clamp(x, 0, int(kW) - 1)), std::uint32_t(std::clamp(y, 0, int(kH) - 1)))[k]);
    };
    const auto sobel = [&](int x, int y, int k) {
        const double gx = (at(x + 1, y - 1, k) + 2 * at(x + 1, y, k) + at(x + 1, y + 1, k)) -
                          (at(x - 1, y - 1, k) + 2 * at(x - 1, y, k) + at(x - 1, y + 1, k));
        const double gy = (at(x - 1, y + 1, k) + 2 * at(x, y + 1, k) + at(x + 1, y + 1, k)) -
                          (at(x - 1, y - 1, k) + 2 * at(x, y - 1, k) + at(x + 1, y - 1, k));
        return gx * gx + gy * gy;
    };
    Harness h;
    h.Set("desatCoeffs", 0.3, 0.6, 0.1);
    h.Set("lineWidth", 2.5);
    h.Set("embossLevel", 0.5, 0.3, 0.2);
    h.Set("exponent", 8);
    h.Set("ambient", 0.2, 0.2, 0.2, 0.2);
    h.Set("diffuse", 0.9, 0.8, 0.7, 1);
    h.Set("specular", 0.5, 0.5, 0.5, 0.5);
    const std::pair<int, int> places[] = {{5, 3}, {6, 4}, {0, 0}, {2, 7}, {11, 2}};
    ASSERT_TRUE(h.Run({"fxEdgeDetect"}, kW, kH, picture));
    for (const auto& [x, y] : places)
        ExpectNear(h.At(x, y), {std::sqrt(sobel(x, y, 0)), std::sqrt(sobel(x, y, 1)), std::sqrt(sobel(x, y, 2)), 0.6},
                   2e-6, "fxEdgeDetect");
    ASSERT_TRUE(h.Run({"fxSketch"}, kW, kH, picture));
    for (const auto& [x, y] : places) {
        const double s = std::max(0.3 * sobel(x, y, 0) + 0.6 * sobel(x, y, 1) + 0.1 * sobel(x, y, 2), 1e-8);
        const double k = 1 - Sat(std::sqrt(s));
        ExpectNear(h.At(x, y), {k, k, k, 0.6}, 2e-6, "fxSketch");
    }
    ASSERT_TRUE(h.Run({"fxEdgeLines"}, kW, kH, picture));
    for (const auto& [x, y] : places) {
        const double s = std::max(Sat(sobel(x, y, 0) + sobel(x, y, 1) + sobel(x, y, 2)), 1e-8);
        const double m = 1 - std::floor(Sat(std::sqrt(s)) * 2.5);
        ExpectNear(h.At(x, y), {at(x, y, 0) * m, at(x, y, 1) * m, at(x, y, 2) * m, 0.6}, 2e-6, "fxEdgeLines");
    }
    const auto height = [&](int x, int y) { return 0.5 * at(x, y, 0) + 0.3 * at(x, y, 1) + 0.2 * at(x, y, 2); };
    ASSERT_TRUE(h.Run({"fxEmbossFlat"}, kW, kH, picture));
    for (const auto& [x, y] : places) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            v += (1.5 * at(x, y + 1, k) - 3 * at(x, y, k) + 1.5 * at(x - 1, y, k)) * (k == 0   ? 0.5
                                                                                      : k == 1 ? 0.3
                                                                                               : 0.2);
        ExpectNear(h.At(x, y), {v + 1.0 / 3, v + 1.0 / 3, v + 1.0 / 3, 0.6}, 2e-6, "fxEmbossFlat");
    }
    ASSERT_TRUE(h.Run({"fxEmbossLighting"}, kW, kH, picture));
    for (const auto& [x, y] : places) {
        const double hx = height(x + 1, y) - height(x - 1, y), hy = height(x, y - 1) - height(x, y + 1);
        const double norm = std::sqrt(hx * hx + hy * hy + 1);
        const double n[3] = {-hx / norm, -hy / norm, 1 / norm};
        const double r[3] = {2 * n[2] * n[0], 2 * n[2] * n[1], 2 * n[2] * n[2] - 1};
        const double sp = std::pow(Sat(r[0] * 0.35777 + r[1] * 0.2683 + r[2] * 0.8944), 8);
        const double base = height(x, y) * 1.2;
        ExpectNear(h.At(x, y), {sp * 0.5 + 0.9 * base, sp * 0.5 + 0.8 * base, sp * 0.5 + 0.7 * base, 0.6}, 2e-5,
                   "fxEmbossLighting");
    }
}

TEST(LookEffects, NightLooksUseTheScotopicLuminance) {
    const auto scotopic = [](double x, double y, double z) { return y * (1.33 * (1 + (y + z) / x) - 1.68); };
    Harness h;
    h.Set("colorTone", 0.6, 0.8, 1.2, 9);
    const std::vector<Pixel> pixels = {{0.3f, 0.5f, 0.2f, 0.4f}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}};
    const std::vector<Pixel> out = OverPixels(h, "fxScotopicNight", pixels);
    ASSERT_EQ(out.size(), 3u);
    const Pixel& c = pixels[0];
    const double v =
        scotopic(Dot3(c, 0.5149, 0.3244, 0.1607), Dot3(c, 0.2654, 0.6704, 0.0642), Dot3(c, 0.0248, 0.1248, 0.8504));
    ExpectNear(out[0], {v * 0.6, v * 0.8, v * 1.2, 0.4}, 2e-6, "fxScotopicNight");
    ExpectNear(out[1], {0, 0, 0, 1}, 0, "black");
    ExpectNear(out[2], {2.31 * 0.5 * 0.6, 2.31 * 0.5 * 0.8, 2.31 * 0.5 * 1.2, 1}, 2e-6, "grey");

    // The two passes over a flat picture: no blur, so both copies are the bleached colour's scotopic value.
    h.Set("w1", 0, 0, 0, 0);
    h.Set("w2", 0, 0, 0, 0);
    h.Set("w3", 0, 0, 0, 0);
    h.Set("w4", 0, 0, 0, 0);
    h.Set("invSum", 1, 1, 1, 1);
    h.Set("bleachBypass", 0.5, 0.5, 0.5, 0.5);
    h.Set("desat", 0.1, 0.2, 0.3, 0);
    ASSERT_TRUE(
        h.Run({"fxNightBleachPass1", "fxNightBleachPass2"}, 8, 6, [&](std::uint32_t, std::uint32_t) { return c; }));
    const double l = (c[0] + c[1] + c[2]) * 0.5;
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = 0.5 * ((c[k] * l - l * l) * 0.75 + l * l) * 2 + 0.5 * c[k];
    const Pixel bleached{float(p[0]), float(p[1]), float(p[2]), 0};
    const double n = scotopic(std::max(Dot3(bleached, 0.5149, 0.3244, 0.1607), 0.001),
                              Dot3(bleached, 0.2654, 0.6704, 0.0642), Dot3(bleached, 0.0248, 0.1248, 0.8504));
    const double luma = 4 * Dot3(c, 0.07475, 0.14675, 0.0285);
    std::array<double, 4> want{};
    const double tone[3] = {0.6, 0.8, 1.2}, desat[3] = {0.1, 0.2, 0.3};
    for (int k = 0; k < 3; ++k) {
        const double m = Sat(luma + desat[k]);
        want[k] = m * c[k] + (1 - m) * n * tone[k];
    }
    want[3] = c[3];
    ExpectNear(h.At(3, 3), want, 1e-5, "night bleach");
}

TEST(LookEffects, ChromaLimitersCutTheAmplitudeToTheSignalLimits) {
    Harness h;
    // Yellow in YIQ: Y + A passes 0.999, so the amplitude becomes 0.999 - Y along the same hue.
    const std::vector<Pixel> pixels = {{1, 1, 0, 0.5f}, {0.4f, 0.5f, 0.45f, 1}, {0, 0, 0, 0.25f}};
    const std::vector<Pixel> out = OverPixels(h, "fxChromaLimitYIQ", pixels);
    ASSERT_EQ(out.size(), 3u);
    const auto limited = [](const Pixel& c) {
        const double y = Dot3(c, 0.2989, 0.5866, 0.1144), i = Dot3(c, 0.5959, -0.2741, -0.3218),
                     q = Dot3(c, 0.2113, -0.5227, 0.3113);
        const double a = std::hypot(i, q);
        const double cut = std::min({y - std::max(y - a, -0.297), std::min(y + a, 0.999) - y, 0.538}) / a;
        const double i2 = i * cut, q2 = q * cut;
        return std::array<double, 4>{std::max(1.000162113398 * y + 0.956268145567 * i2 + 0.620971871091 * q2, 0.0),
                                     std::max(1.000035166139 * y - 0.271705204519 * i2 - 0.648373780342 * q2, 0.0),
                                     std::max(1.000270243429 * y - 1.105299613107 * i2 + 1.702164049643 * q2, 0.0),
                                     c[3]};
    };
    ExpectNear(out[0], limited(pixels[0]), 2e-6, "yellow");
    ExpectNear(out[1], limited(pixels[1]), 2e-6, "within the limits");
    ExpectNear(out[2], {0, 0, 0, 0.25}, 0, "black");
    // All chroma removed by the bias: the inverse rows' first entries times the luma.
    h.Set("clampScale", 0, 0, 0, 1);
    const std::vector<Pixel> grey = OverPixels(h, "fxChromaLimitYUV", {pixels[1]});
    const double y = Dot3(pixels[1], 0.299, 0.587, 0.114);
    ExpectNear(grey[0], {y, y, y, 1}, 2e-6, "fxChromaLimitYUV");
}
