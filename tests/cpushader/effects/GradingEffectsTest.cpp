#include <cmath>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

struct Hls {
    double h, l, s;
};

/// RGB to HLS as graders know it: hue from the sector of the largest channel (green over red over blue on
/// ties), lightness the mid-range, saturation the spread over the sum or over two minus it.
Hls ToHls(const Pixel& c) {
    const double top = Sat(std::max({double(c[0]), double(c[1]), double(c[2])}));
    const double bottom = Sat(std::min({double(c[0]), double(c[1]), double(c[2])}));
    const double d = std::max(top - bottom, 1e-10), sum = top + bottom, l = sum / 2;
    const double s = l > 0.5 ? d / (2 - sum) : d / sum;
    const double r = Sat(c[0]), g = Sat(c[1]), b = Sat(c[2]);
    double h = c[2] >= top ? (r - g) / d / 6 + 2.0 / 3 : (g - b) / d / 6;
    if (c[0] >= top) h = (g - b) / d / 6;
    if (c[1] >= top) h = (b - r) / d / 6 + 1.0 / 3;
    return {h - std::floor(h), l, s};
}

std::array<double, 3> FromHls(double h, double l, double s) {
    const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s, m1 = 2 * l - m2;
    const double k[3] = {Sat(std::fabs(h - 0.5) * 6 - 1), Sat(2 - 6 * std::fabs(h - 1.0 / 3)),
                         Sat(2 - 6 * std::fabs(h - 2.0 / 3))};
    return {k[0] * m2 + (1 - k[0]) * m1, k[1] * m2 + (1 - k[1]) * m1, k[2] * m2 + (1 - k[2]) * m1};
}

std::array<double, 3> Shift(const Pixel& c, double dh, double dl, double ds) {
    const Hls hls = ToHls(c);
    const double h = hls.h + dh;
    return FromHls(h - std::floor(h), Sat(hls.l + dl), Sat(hls.s + ds));
}

const std::vector<Pixel> kPixels = {
    {0.8f, 0.3f, 0.2f, 0.5f}, {0.1f, 0.6f, 0.4f, 0.7f}, {0.3f, 0.35f, 0.9f, 1.0f}, {1.5f, 1.2f, 0.3f, 0.25f}};

}  // namespace

TEST(GradingEffects, HlsShiftsMatchADoubleConversion) {
    // The conversion alone: a zero shift gives the colour back, clipped into [0, 1] (and the pixel with red
    // 1.5 and green 1.2 takes its hue from the green sector, both being at the clamped maximum).
    Harness h;
    h.Set("shift", 0.1, -0.05, 0.2);
    const std::vector<Pixel> out = OverPixels(h, "hlsShift", kPixels);
    ASSERT_EQ(out.size(), kPixels.size());
    for (std::size_t i = 0; i < kPixels.size(); ++i) {
        const auto want = Shift(kPixels[i], 0.1, -0.05, 0.2);
        ExpectNear(out[i], {want[0], want[1], want[2], kPixels[i][3]}, 2e-6, "hlsShift");
    }
    Harness zero;
    const std::vector<Pixel> same = OverPixels(zero, "hlsShift", {kPixels[0], kPixels[3]});
    ExpectNear(same[0], {0.8, 0.3, 0.2, 0.5}, 2e-6, "zero shift");
    ExpectNear(same[1], {1.0, 1.0, 0.3, 0.25}, 2e-6, "zero shift of an over-range pixel");
}

TEST(GradingEffects, TonalRangeGradingsBlendTheirRangesByLuma) {
    Harness h;
    h.Set("rcpLowMid", 2.5);  // the low weight is 0 from luma 0.4
    h.Set("midHigh", 0.5);
    h.Set("rcpOneMinusMidHigh", 2.0);
    h.Set("offsetLow", 0.1, 0.0, -0.1, 9);
    h.Set("offsetMid", 0.0, 0.05, 0.0, 9);
    h.Set("offsetHigh", -0.05, -0.05, 0.1, 9);
    h.Set("luminance", 0.2126, 0.7152, 0.0722);
    h.Set("saturationLow", 0.5, 0.5, 0.5);
    h.Set("saturationMid", 1.2, 1.2, 1.2);
    h.Set("saturationHigh", 0.8, 0.8, 0.8);
    h.Set("gainLow", 1.1, 1.0, 0.9);
    h.Set("gainMid", 1.0, 1.0, 1.0);
    h.Set("gainHigh", 0.9, 1.0, 1.2);
    h.Set("contrastGainLow", 1.2, 1.2, 1.2);
    h.Set("contrastGainMid", 0.9, 1.0, 1.1);
    h.Set("contrastGainHigh", 1.0, 1.0, 1.0);
    h.Set("offsetGainLow", 0.45, 0.5, 0.55);
    h.Set("offsetGainMid", 0.5, 0.5, 0.5);
    h.Set("offsetGainHigh", 0.52, 0.5, 0.48);
    h.Set("shiftLoMidHi_H", 0.05, 0.0, -0.1);
    h.Set("shiftLoMidHi_L", 0.0, 0.02, 0.0);
    h.Set("shiftLoMidHi_S", 0.1, 0.0, -0.2);
    const auto weights = [](double y) {
        const double low = Sat(1 - 2.5 * y), high = Sat(y - 0.5) * 2.0;
        return std::array<double, 3>{low, Sat(1 - low - high), high};
    };
    const double offsets[3][3] = {{0.1, 0, -0.1}, {0, 0.05, 0}, {-0.05, -0.05, 0.1}};
    const double sats[3] = {0.5, 1.2, 0.8}, gains[3][3] = {{1.1, 1.0, 0.9}, {1, 1, 1}, {0.9, 1.0, 1.2}};
    const double contrast[3][3] = {{1.2, 1.2, 1.2}, {0.9, 1.0, 1.1}, {1, 1, 1}};
    const double offsetGain[3][3] = {{0.45, 0.5, 0.55}, {0.5, 0.5, 0.5}, {0.52, 0.5, 0.48}};
    const double dh[3] = {0.05, 0, -0.1}, dl[3] = {0, 0.02, 0}, ds[3] = {0.1, 0, -0.2};
    const std::vector<Pixel> pixels(kPixels.begin(), kPixels.begin() + 3);
    const std::vector<Pixel> offset = OverPixels(h, "OffsetLowMidHigh", pixels);
    const std::vector<Pixel> saturation = OverPixels(h, "saturationAndGainLowMidHigh", pixels);
    const std::vector<Pixel> shifted = OverPixels(h, "hlsShiftLowMidHigh", pixels);
    const std::vector<Pixel> unkeyed = OverPixels(h, "gradingUnkeyed", pixels);
    ASSERT_EQ(unkeyed.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Pixel& c = pixels[i];
        const auto w = weights(Dot3(c, 0.299, 0.587, 0.114));
        const auto ws = weights(Dot3(c, 0.2126, 0.7152, 0.0722));
        const double ys = Dot3(c, 0.2126, 0.7152, 0.0722);
        std::array<double, 4> wantOffset{0, 0, 0, c[3]}, wantSaturation{0, 0, 0, c[3]}, wantShift{0, 0, 0, c[3]},
            wantUnkeyed{0, 0, 0, c[3]};
        Pixel graded{0, 0, 0, c[3]};
        for (int r = 0; r < 3; ++r) {
            const auto s = Shift(c, dh[r], dl[r], ds[r]);
            for (int k = 0; k < 3; ++k) {
                wantOffset[k] += w[r] * (c[k] + offsets[r][k]);
                wantSaturation[k] += ws[r] * ((c[k] - ys) * sats[r] + ys) * gains[r][k];
                wantShift[k] += w[r] * s[k];
                graded[k] += float(w[r] * ((c[k] - 0.5) * contrast[r][k] + offsetGain[r][k]));
            }
        }
        for (int r = 0; r < 3; ++r) {
            const auto s = Shift(graded, dh[r], dl[r], ds[r]);
            for (int k = 0; k < 3; ++k) wantUnkeyed[k] += w[r] * s[k];
        }
        ExpectNear(offset[i], wantOffset, 2e-6, "OffsetLowMidHigh");
        ExpectNear(saturation[i], wantSaturation, 2e-6, "saturationAndGainLowMidHigh");
        ExpectNear(shifted[i], wantShift, 5e-6, "hlsShiftLowMidHigh");
        ExpectNear(unkeyed[i], wantUnkeyed, 2e-5, "gradingUnkeyed");
    }
}

// Keyed gradings over a picture of two flat halves: a red one that the key selects and a blue one that it
// leaves out (for `grading`, to the contrast of the tonal ranges). Away from the seam the 3x3 filter (a mean) sees one
// colour only.
TEST(GradingEffects, KeyedGradingsCorrectOnlyInsideTheKey) {
    Harness h;
    h.Set("center", 0.2, 0.2, 0.2);
    h.Set("side", 0.1, 0.1, 0.1);
    h.Set("corner", 0.1, 0.1, 0.1);
    h.Set("invSum", 1, 1, 1);
    const Pixel red{0.8f, 0.3f, 0.2f, 0.5f}, blue{0.2f, 0.3f, 0.8f, 0.5f};
    const Hls key = ToHls(red);
    h.Set("middleHLS", key.h + 0.95, key.l, key.s);  // the hue distance wraps around the circle
    h.Set("toleranceHLS", 0.1, 0.5, 0.5);
    h.Set("oneOverToleranceHLS", 20, 20, 20);
    h.Set("offset", 0.1, -0.1, 0.05, 0.2);
    h.Set("luminance", 0.2126, 0.7152, 0.0722);
    h.Set("saturation", 1.5, 1.5, 1.5, 1.0);  // gradingPivot: per range, 1 for the custom one
    h.Set("gain", 0.9, 1.1, 1.0);
    h.Set("shift", 0.2, 0.1, -0.1);
    h.Set("contrastGainLow", 2, 2, 2);
    h.Set("contrastGainMid", 2, 2, 2);
    h.Set("contrastGainHigh", 2, 2, 2);
    h.Set("contrastGainCustom", 0.5, 0.5, 0.5);
    h.Set("offsetGainLow", 0.5, 0.5, 0.5);
    h.Set("offsetGainMid", 0.5, 0.5, 0.5);
    h.Set("offsetGainHigh", 0.5, 0.5, 0.5);
    h.Set("offsetGainCustom", 0.6, 0.5, 0.4);
    h.Set("rcpLowMid", 2.0);
    h.Set("midHigh", 0.5);
    h.Set("rcpOneMinusMidHigh", 2.0);
    for (const char* name : {"offsetGainMPivotCGLow", "offsetGainMPivotCGMid", "offsetGainMPivotCGHigh"})
        h.Set(name, -0.5, -0.5, -0.5);
    h.Set("offsetGainMPivotCGCustom", 0.35, 0.25, 0.15);
    h.Set("negPivotCM1", -0.2, -0.2, -0.2, 0.1);
    h.Set("contrast", 1.4, 1.4, 1.4, 0.5);
    for (const char* name : {"negPivotLowCM1", "negPivotMidCM1", "negPivotHighCM1"}) h.Set(name, -0.2, -0.2, -0.2);
    for (const char* name : {"contrastLow", "contrastMid", "contrastHigh"}) h.Set(name, 1.4, 1.4, 1.4);
    const auto halves = [&](std::uint32_t x, std::uint32_t) { return x < 6 ? red : blue; };
    const double yb = Dot3(blue, 0.2126, 0.7152, 0.0722);
    const double ys = Dot3(red, 0.2126, 0.7152, 0.0722);
    struct Case {
        const char* name;
        std::array<double, 4> inside, outside;
    };
    const std::array<double, 4> unchanged{blue[0], blue[1], blue[2], blue[3]};
    const auto shifted = Shift(red, 0.2, 0.1, -0.1);
    Pixel custom{};
    for (int k = 0; k < 3; ++k) custom[k] = float((red[k] - 0.5) * 0.5 + (k == 0 ? 0.6 : k == 1 ? 0.5 : 0.4));
    const Case cases[] = {
        {"OffsetQualified", {0.9, 0.2, 0.25, 0.7}, unchanged},
        {"saturationAndGainQualified",
         {((0.8 - ys) * 1.5 + ys) * 0.9, ((0.3 - ys) * 1.5 + ys) * 1.1, (0.2 - ys) * 1.5 + ys, 0.5},
         unchanged},
        {"hlsShiftQualified", {shifted[0], shifted[1], shifted[2], 0.5}, unchanged},
        // No shifts: inside, the custom contrast alone; outside, the ranges' contrast of 2 about 0.5, which the
        // HLS stage clips into [0, 1].
        {"grading", {custom[0], custom[1], custom[2], 0.5}, {0.0, 0.1, 1.0, 0.5}},
        // The same stages the other way round: nothing clips the contrast after the HLS stage.
        {"gradingShiftFirst", {custom[0], custom[1], custom[2], 0.5}, {-0.1, 0.1, 1.1, 0.5}},
        // Saturation per range (w: custom), then the contrast with the pivot folded into the offset.
        {"gradingPivot",
         {red[0] * 0.5 + 0.35, red[1] * 0.5 + 0.25, red[2] * 0.5 + 0.15, 0.5},
         {((0.2 - yb) * 1.5 + yb) * 2 - 0.5, ((0.3 - yb) * 1.5 + yb) * 2 - 0.5, ((0.8 - yb) * 1.5 + yb) * 2 - 0.5,
          0.5}},
        {"contrastQualified", {0.8 * 1.4 - 0.2, 0.3 * 1.4 - 0.2, 0.2 * 1.4 - 0.2, 0.5 * 0.5 + 0.1}, unchanged},
        // Three equal ranges are one contrast wherever the weights sum to 1.
        {"contrastLowMidHigh",
         {0.8 * 1.4 - 0.2, 0.3 * 1.4 - 0.2, 0.2 * 1.4 - 0.2, 0.5},
         {0.2 * 1.4 - 0.2, 0.3 * 1.4 - 0.2, 0.8 * 1.4 - 0.2, 0.5}},
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(h.Run({test.name}, 12, 3, halves)) << test.name;
        ExpectNear(h.At(2, 1), test.inside, 2e-5, test.name);
        ExpectNear(h.At(9, 1), test.outside, 2e-6, test.name);
    }
}

// The vertical half of a blur kept to the key of the run's input: inside it the blurred picture (here scaled,
// the weights being 0 and each half's invSum 0.5), outside the input as it was.
TEST(GradingEffects, QualifiedColumnBlurKeepsTheInputOutsideTheKey) {
    Harness h;
    h.Set("invSum", 0.5, 0.5, 0.5, 0.5);
    h.Set("center", 0.2, 0.2, 0.2);
    h.Set("side", 0.1, 0.1, 0.1);
    h.Set("corner", 0.1, 0.1, 0.1);
    h.Set("invSumRange", 1, 1, 1);
    const Pixel red{0.8f, 0.3f, 0.2f, 0.5f}, blue{0.2f, 0.3f, 0.8f, 0.5f};
    const Hls key = ToHls(red);
    h.Set("middleHLS", key.h, key.l, key.s);
    h.Set("toleranceHLS", 0.1, 0.5, 0.5);
    h.Set("oneOverToleranceHLS", 20, 20, 20);
    ASSERT_TRUE(h.Run({"filterRows9", "filterColumns9Qualified"}, 12, 6,
                      [&](std::uint32_t x, std::uint32_t) { return x < 6 ? red : blue; }));
    ExpectNear(h.At(2, 3), {0.8 * 0.25, 0.3 * 0.25, 0.2 * 0.25, 0.5 * 0.25}, 1e-6, "inside");
    ExpectNear(h.At(9, 3), {0.2, 0.3, 0.8, 0.5}, 1e-7, "outside");
}
