#include <cmath>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

double SignedPow(double v, double e) {
    return v < 0 ? -std::pow(-v, e) : v == 0 ? 0.0 : std::pow(v, e);
}

}  // namespace

// The input curves to linear, from their published forms (Cineon as 10^((v*1023 - 685)/300) with its black
// removed, Log C v3 EI 800, S-Log, REDlog, gamma 2.2), at code values across the range.
TEST(BuiltInEffects, ColourSpaceCurvesFollowThePublishedFormulas) {
    const double cineonBlack = std::pow(10.0, (95 - 685) / 300.0);
    struct Case {
        std::uint32_t mode;
        double (*curve)(double);
    };
    static double black = cineonBlack;
    const Case cases[] = {
        {1, [](double v) { return std::pow(10.0, v * 3.41 - 2.283333333333333); }},
        {3,
         [](double v) {
             // Log C v3 at EI 800: cut 0.010591, a 5.555556, b 0.052272, c 0.247190, d 0.385537, e 5.367655,
             // f 0.092809.
             return v > 5.367655 * 0.010591 + 0.092809
                        ? (std::pow(10.0, (v - 0.385537) / 0.247190) - 0.052272) / 5.555556
                        : (v - 0.092809) / 5.367655;
         }},
        {5, [](double v) { return (std::pow(10.0, (v * 1023 - 685) / 300.0) - black) / (1 - black); }},
        {9, [](double v) { return v > 0 ? std::pow(v, 2.2) : 0.0; }},
    };
    const std::vector<Pixel> pixels = {{0.1f, 0.35f, 0.6f, 0.3f}, {0.45f, 0.7f, 0.95f, 0.6f}};
    for (const Case& test : cases) {
        Harness h;
        const std::vector<Pixel> out = OverPixels(h, "Korvex.ColorSpace", pixels, nullptr, test.mode);
        ASSERT_EQ(out.size(), pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            std::array<double, 4> want{};
            for (int k = 0; k < 3; ++k) want[k] = test.curve(pixels[i][k]);
            want[3] = pixels[i][3];
            ExpectNear(out[i], want, 2e-4, "Korvex.ColorSpace");
        }
    }
}

TEST(BuiltInEffects, ColourSpaceStagesRunAsTheOptionsSay) {
    Harness h;
    h.Set("Exposure", 2.0, 1.5, 0.5, 7);
    h.Set("BlackLevel", -0.1, 0.0, 0.1, 7);
    h.Set("matrixR", 0.9, 0.1, 0.0, 0.01);
    h.Set("matrixG", 0.05, 0.9, 0.05, 0.0);
    h.Set("matrixB", 0.0, 0.2, 0.8, -0.01);
    h.Set("__scale3", 1, 1, 1, 1);
    // A 1D table of 2 entries mapping 0..1 to 1..0 in every channel (last stage, unit 3).
    const float invert[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_TRUE(
        h.machine.SetTexture(3, 2, 1, 1, static_cast<std::int32_t>(ETextureTarget::Texture1D), 4, invert, false));
    std::uint8_t options[8] = {};
    options[1] = options[7] = 1;  // matrix, exposure
    const Pixel c{0.2f, 0.4f, 0.6f, 0.8f};
    std::vector<Pixel> out = OverPixels(h, "Korvex.ColorSpace", {c}, options);
    const double v[3] = {0.2 * 2 - 0.1, 0.4 * 1.5, 0.6 * 0.5 + 0.1};
    const std::array<double, 4> matrixed = {0.9 * v[0] + 0.1 * v[1] + 0.01, 0.05 * v[0] + 0.9 * v[1] + 0.05 * v[2],
                                            0.2 * v[1] + 0.8 * v[2] - 0.01, 0.8};
    ASSERT_EQ(out.size(), 1u);
    ExpectNear(out[0], matrixed, 1e-6, "exposure and matrix");

    // With the last stage the table reads at v * N - 0.5 = 2v - 0.5, clamped to [0, 0.99]: 1 - (2v - 0.5).
    options[0] = 1;
    out = OverPixels(h, "Korvex.ColorSpace", {c}, options);
    std::array<double, 4> looked{};
    for (int k = 0; k < 3; ++k) looked[k] = 1 - std::min(std::max(2 * matrixed[k] - 0.5, 0.0), 0.99);
    looked[3] = 0.8;
    ExpectNear(out[0], looked, 1e-6, "last LUT stage");
}

TEST(BuiltInEffects, SimplePrimaryAndPrimaryApplyTheirStagesInOrder) {
    Harness h;
    h.Set("pregain", 1.2, 0.9, 1.1, 3);
    h.Set("preoffset", -0.05, 0.02, 0.01, 3);
    h.Set("postgain", 0.8, 1.1, 1.0, 3);
    h.Set("postoffset", 0.02, -0.01, 0.0, 3);
    h.Set("luminance", 0.2126, 0.7152, 0.0722);
    h.Set("presaturation", 1.3, 1.3, 1.3);
    h.Set("postsaturation", 0.6, 0.6, 0.6);
    h.Set("gamma", 0.5, 1.2, 2.0);
    const std::uint8_t all[3] = {1, 1, 1};
    const Pixel c{-0.1f, 0.45f, 0.7f, 0.25f};
    std::vector<Pixel> out = OverPixels(h, "Korvex.SimplePrimary", {c}, all);
    const double y = Dot3(c, 0.2126, 0.7152, 0.0722);
    const double pg[3] = {1.2, 0.9, 1.1}, po[3] = {-0.05, 0.02, 0.01}, qg[3] = {0.8, 1.1, 1.0},
                 qo[3] = {0.02, -0.01, 0.0}, gm[3] = {0.5, 1.2, 2.0};
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = SignedPow(((c[k] - y) * 1.3 + y) * pg[k] + po[k], gm[k]) * qg[k] + qo[k];
    const double y2 = v[0] * 0.2126 + v[1] * 0.7152 + v[2] * 0.0722;
    ASSERT_EQ(out.size(), 1u);
    ExpectNear(out[0], {(v[0] - y2) * 0.6 + y2, (v[1] - y2) * 0.6 + y2, (v[2] - y2) * 0.6 + y2, 0.25}, 2e-5,
               "Korvex.SimplePrimary");
    // Without options only the gains and offsets apply.
    out = OverPixels(h, "Korvex.SimplePrimary", {c});
    ExpectNear(out[0], {(c[0] * 1.2 - 0.05) * 0.8 + 0.02, (c[1] * 0.9 + 0.02) * 1.1 - 0.01, c[2] * 1.1 + 0.01, 0.25},
               1e-6, "no options");

    // Three ranges through a weight table whose rows are constant: low 0.2, mid 0.5, high 0.3 at every luma.
    std::vector<float> weights(1024 * 4 * 2);
    for (std::size_t i = 0; i < weights.size(); i += 4) {
        weights[i] = 0.2f;
        weights[i + 1] = 0.5f;
        weights[i + 2] = 0.3f;
    }
    ASSERT_TRUE(h.machine.SetTexture(2, 1024, 2, 1, static_cast<std::int32_t>(ETextureTarget::Texture2D), 4,
                                     weights.data(), false));
    h.Set("saturationLMH", 0.5, 1.0, 1.5);
    h.Set("gainLow", 1.1, 1.1, 1.1);
    h.Set("gainMid", 1.0, 0.9, 0.8);
    h.Set("gainHigh", 0.7, 0.7, 0.7);
    h.Set("offsetLow", 0.01, 0.01, 0.01);
    h.Set("offsetMid", 0.0, 0.0, 0.0);
    h.Set("offsetHigh", -0.02, 0.0, 0.02);
    h.Set("gammaMid", 0.8, 0.8, 0.8);
    std::uint8_t primary[10] = {};
    primary[0] = primary[2] = 1;  // three ranges, a gamma for the mid range
    const Pixel p{0.3f, 0.5f, 0.2f, 0.6f};
    out = OverPixels(h, "Korvex.Primary", {p}, primary);
    const double yp = Dot3(p, 0.2126, 0.7152, 0.0722);
    const double sat[3] = {0.5, 1.0, 1.5}, w[3] = {0.2, 0.5, 0.3};
    const double gains[3][3] = {{1.1, 1.1, 1.1}, {1.0, 0.9, 0.8}, {0.7, 0.7, 0.7}};
    const double offsets[3][3] = {{0.01, 0.01, 0.01}, {0, 0, 0}, {-0.02, 0, 0.02}};
    std::array<double, 4> want{0, 0, 0, 0.6};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            double v = (sat[r] * (p[k] - yp) + yp) * gains[r][k] + offsets[r][k];
            if (r == 1) v = SignedPow(v, 0.8);
            want[k] += w[r] * v;
        }
    ExpectNear(out[0], want, 2e-5, "Korvex.Primary");
}

TEST(BuiltInEffects, StereoColourMatchIsNearTheIdentityAtUnitGainAndShiftsLightnessByItsOffset) {
    Harness h;
    h.Set("gainLow", 1, 1, 1);
    const std::vector<Pixel> pixels = {{0.2f, 0.4f, 0.6f, 0.7f}, {1.4f, -0.2f, 0.5f, 2.0f}};
    std::vector<Pixel> out = OverPixels(h, "Korvex.StereoColorMatch", pixels);
    ASSERT_EQ(out.size(), 2u);
    // The two matrices are inverses to four decimals only.
    ExpectNear(out[0], {0.2, 0.4, 0.6, 0.7}, 5e-3, "identity");
    ExpectNear(out[1], {1.0, 0.0, 0.5, 2.0}, 5e-3, "clamped identity");

    // The whole way in double: cone responses, their logs, l-alpha-beta, the offset, and back.
    h.Set("offsetLow", 0.05, -0.02, 0.03);
    out = OverPixels(h, "Korvex.StereoColorMatch", {pixels[0]});
    const double rgbToLms[3][3] = {{0.3811, 0.5783, 0.0402}, {0.1967, 0.7244, 0.0782}, {0.0241, 0.1288, 0.8444}};
    const double lmsToRgb[3][3] = {{4.4679, -3.5873, 0.1193}, {-1.2186, 2.3809, -0.1624}, {0.0497, -0.2439, 1.2045}};
    double lg[3];
    for (int i = 0; i < 3; ++i) lg[i] = std::log10(Dot3(pixels[0], rgbToLms[i][0], rgbToLms[i][1], rgbToLms[i][2]) + 1);
    const double s3 = std::sqrt(3.0), s6 = std::sqrt(6.0), s2 = std::sqrt(2.0);
    const double l = (lg[0] + lg[1] + lg[2]) / s3 + 0.05;
    const double alpha = (lg[0] + lg[1] - 2 * lg[2]) / s6 - 0.02;
    const double beta = (lg[0] - lg[1]) / s2 + 0.03;
    const double back[3] = {std::pow(10.0, l / s3 + alpha / s6 + beta / s2) - 1,
                            std::pow(10.0, l / s3 + alpha / s6 - beta / s2) - 1,
                            std::pow(10.0, l / s3 - 2 * alpha / s6) - 1};
    std::array<double, 4> want{0, 0, 0, 0.7};
    for (int i = 0; i < 3; ++i)
        want[i] = Sat(lmsToRgb[i][0] * back[0] + lmsToRgb[i][1] * back[1] + lmsToRgb[i][2] * back[2]);
    ExpectNear(out[0], want, 1e-4, "lightness offset");
}

TEST(BuiltInEffects, FloatingWindowBlacksOutBeyondSlantedEdges) {
    Harness h;
    // Left edge from x = 4 at the top to x = 8 at the bottom of a 16-row picture; right edge at 28; soft over
    // 2 pixels at the left, hard at the right.
    h.Set("windowXZ", 0, 4, 28);
    h.Set("windowYW", 0, 8, 28);
    h.Set("rcpHeightAA", 1.0 / 16, 0.5, 100);
    ASSERT_TRUE(h.Run({"FloatingWindow"}, 32, 16, [](std::uint32_t, std::uint32_t) {
        return Pixel{1, 0.5f, 0.25f, 0.75f};
    }));
    for (const auto& [x, y] : {std::pair{0u, 0u}, {5u, 0u}, {6u, 8u}, {20u, 15u}, {30u, 3u}}) {
        const double t = (y + 0.5) / 16, left = t * 8 + (1 - t) * 4;
        const double m = Sat(Sat((x + 0.5 - left) * 0.5) - Sat((x + 0.5 - 28) * 100));
        ExpectNear(h.At(x, y), {m, 0.5 * m, 0.25 * m, 0.75}, 1e-6, "FloatingWindow");
    }
}
