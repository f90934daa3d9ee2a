#include "colour/ColourMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ColourMaths, HueLightnessSaturation) {
    const struct {
        double r, g, b;
        double h, l, s;
    } cases[] = {
        {1, 0, 0, 0, 0.5, 1},
        {0, 1, 0, 120, 0.5, 1},
        {0, 0, 1, 240, 0.5, 1},
        {0.4, 0.4, 0.4, 0, 0.4, 0},
        {1, 0, 0.5, 330, 0.5, 1},  // the negative hue wraps into [0, 360)
        {0.75, 0.5, 0.25, 30, 0.5, 0.5},
        {0.9, 0.8, 0.7, 30, 0.8, 0.5},
    };
    for (const auto& c : cases) {
        double h, l, s;
        RgbToHls(c.r, c.g, c.b, h, l, s);
        EXPECT_NEAR(h, c.h, 1e-9) << c.r << c.g << c.b;
        EXPECT_NEAR(l, c.l, 1e-12);
        EXPECT_NEAR(s, c.s, 1e-12);
        double r, g, b;
        HlsToRgb(h, l, s, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(g, c.g, 1e-12);
        EXPECT_NEAR(b, c.b, 1e-12);
    }
    double h, s, v;
    RgbToHsv(0.5, 0.25, 0.25, h, s, v);
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(RgbHsvSaturation(0, 0, 0), 0);
    // Hues a turn apart give one colour.
    double a[3], b[3], c[3];
    HlsToRgb(-120, 0.4, 0.6, a[0], a[1], a[2]);
    HlsToRgb(240, 0.4, 0.6, b[0], b[1], b[2]);
    HlsToRgb(600, 0.4, 0.6, c[0], c[1], c[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-12);
        EXPECT_NEAR(c[i], b[i], 1e-12);
    }
}

TEST(ColourMaths, FloatFormsClampAndKeepAlpha) {
    float h, l, s;
    RgbToHlsF({-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.3f}, h, l, s);
    EXPECT_FLOAT_EQ(h, 120);  // (0, 1, 0)
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(s, 1);
    CKvColorF colour{0, 0, 0, 0.25f};
    HlsToRgbF(30, 0.5f, 0.5f, colour);
    EXPECT_FLOAT_EQ(colour.red, 0.75f);
    EXPECT_FLOAT_EQ(colour.blue, 0.25f);
    EXPECT_FLOAT_EQ(colour.alpha, 0.25f);
}

TEST(ColourMaths, LabOfTheWhitePointAndLumaStandards) {
    double x, y, z, l, a, b;
    RgbToXyz(1, 1, 1, x, y, z);
    XyzToLab(x, y, z, l, a, b);
    EXPECT_NEAR(l, 100, 1e-9);
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 0, 1e-9);
    XyzToLab(0, 0, 0, l, a, b);
    EXPECT_EQ(l, 0);
    XyzToLab(1, 2, 1, l, a, b);
    EXPECT_EQ(l, 100);
    XyzToLab(0.18, 0.18, 0.18, l, a, b);
    EXPECT_NEAR(l, 116 * std::cbrt(0.18) - 16, 1e-9);  // 49.5, middle grey

    double luma, cb, cr;
    RgbToYCbCr(0.2, 0.5, 0.9, 7, luma, cb, cr);  // past the table: BT.601
    EXPECT_DOUBLE_EQ(luma, RgbLuma(0.2, 0.5, 0.9, 0));
    EXPECT_DOUBLE_EQ(cb, (0.9 - luma) * 0.5 / (1 - 0.114));
    RgbToYCbCr(0.2, 0.5, 0.9, 4, luma, cb, cr);
    EXPECT_DOUBLE_EQ(cb, 0.9 - luma);
    EXPECT_DOUBLE_EQ(cr, 0.2 - luma);
    EXPECT_DOUBLE_EQ(RgbLuma(1, 1, 1, 2), 0.2125 + 0.7154 + 0.0721);
}

TEST(ColourMaths, LogOpponentRoundTrip) {
    double l, alpha, beta, r, g, b;
    RgbToLogOpponent(0.3, 0.6, 0.1, l, alpha, beta);
    LogOpponentToRgb(l, alpha, beta, r, g, b);
    // The two published matrices, rounded to four digits, invert each other to about two.
    EXPECT_NEAR(r, 0.3, 1e-2);
    EXPECT_NEAR(g, 0.6, 1e-2);
    EXPECT_NEAR(b, 0.1, 1e-2);
}

TEST(ColourMaths, LegalRanges) {
    // By hand with the YIQ matrix: red's chroma is 117 units and its lower excursion -23; yellow's peak is 131.
    const struct {
        double r, g, b;
        int yiq;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {0.5, 0.5, 0.5, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 2}};
    for (const auto& c : cases) EXPECT_EQ(LegalRangeYiq(c.r, c.g, c.b), c.yiq) << c.r << c.g << c.b;
    EXPECT_EQ(LegalRangeYCbCr(0, 0, 0), 0);
    EXPECT_EQ(LegalRangeYCbCr(1, 1, 1), 0);
    EXPECT_EQ(LegalRangeYCbCr(1, 1, 0), 2);
}

TEST(ColourMaths, LimitToLegalChroma) {
    CKvColorF legal{0.5f, 0.5f, 0.5f, 7.0f};
    EXPECT_TRUE(LimitToLegalChromaF(legal));
    EXPECT_EQ(legal.alpha, 7.0f);  // untouched, not even clamped

    CKvColorF yellow{1, 1, 0, 1};
    const double luma = RgbYiqY(1, 1, 0);
    EXPECT_FALSE(LimitToLegalChromaF(yellow));
    EXPECT_NEAR(RgbYiqY(yellow.red, yellow.green, yellow.blue), luma, 1e-3);
    // The peak now sits at 100 units: luma level plus half the chroma.
    const double i = RgbYiqI(yellow.red, yellow.green, yellow.blue), q = RgbYiqQ(yellow.red, yellow.green, yellow.blue);
    const double level = (660 * luma + 53.55) / 7.14;
    EXPECT_NEAR(level + 185.232 * std::sqrt(i * i + q * q) / 2, 100, 0.5);
    EXPECT_LE(LegalRangeYiq(yellow.red, yellow.green, yellow.blue), 1);
}
