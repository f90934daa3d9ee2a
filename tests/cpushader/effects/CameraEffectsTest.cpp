#include <algorithm>
#include <cmath>
#include <string>

#include "cpushader/effects/EffectHarness.h"

using namespace effecttest;

namespace {

// ARRI's Log C v3 at EI 800.
constexpr double kCut = 0.010591, kA = 5.555556, kB = 0.052272, kC = 0.247190, kD = 0.385537, kE = 5.367655,
                 kF = 0.092809;

double LogC(double x) {
    return x > kCut ? kC * std::log10(kA * x + kB) + kD : kE * x + kF;
}

/// The effect's parameters for the published curve: v = a x + b, e = c log10(v) + d, or the linear segment.
void SetLogC(Harness& h) {
    const double slope = kE / (kA * kC);
    h.Set("cutPointParam", kA * kCut + kB, kA * kCut + kB, kA * kCut + kB, kA * kCut + kB);
    h.Set("blackSignalParam", 0.0039063096, 0.0039063096, 0.0039063096, 0.0039063096);
    h.Set("blackOffset", kB, kB, kB, kB);
    h.Set("linSlope", slope, slope, slope, slope);
    const double offset = (kF - kD) / kC - kB * slope;
    h.Set("linOffset", offset, offset, offset, offset);
    h.Set("encodingGain", kC, kC, kC, kC);
    h.Set("encodingOffset", kD, kD, kD, kD);
    h.Set("graySignalRcp", kA, kA, kA, kA);
}

Pixel Linear(std::uint32_t x, std::uint32_t y) {
    return {float(0.1 + 0.01 * x + 0.02 * y), float(0.3 + 0.015 * x - 0.01 * y), float(0.5 - 0.005 * x + 0.012 * y), 1};
}

/// A raw mosaic of `Linear` in the given pattern.
std::unique_ptr<CKvImageBuffer> Mosaic(const char* pattern, std::uint32_t width, std::uint32_t height) {
    const CKvPixelFormat grey(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::None, false, true);
    auto raw = CKvImageBuffer::Create(width, height, grey);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const char site = pattern[(y % 2) * 2 + x % 2];
            reinterpret_cast<float*>(raw->GetWritableRows()[y])[x] = Linear(x, y)[site == 'R'   ? 0
                                                                                  : site == 'G' ? 1
                                                                                                : 2];
        }
    return raw;
}

}  // namespace

TEST(CameraEffects, LogCFollowsThePublishedCurveAndRollsOffAboveTheKnee) {
    Harness h;
    SetLogC(h);
    const std::vector<Pixel> pixels = {{0.0f, 0.005f, 0.18f, 1.0f}, {0.01f, 0.02f, 2.5f, 0.5f}};
    std::vector<Pixel> out = OverPixels(h, "AlexaLogC.RGBA", pixels);
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ExpectNear(out[i], {LogC(pixels[i][0]), LogC(pixels[i][1]), LogC(pixels[i][2]), LogC(pixels[i][3])}, 1e-5,
                   "AlexaLogC.RGBA");
    EXPECT_NEAR(out[0][2], 0.391, 0.0005);  // 18 % grey sits at code value 400 of 1023

    // The RGB form first takes the colour through the matrix and the pre-scale.
    h.Set("wgMatrixR0", 0.9, 0.1, 0.0);
    h.Set("wgMatrixR1", 0.05, 0.9, 0.05);
    h.Set("wgMatrixR2", 0.0, 0.2, 0.8);
    h.Set("invPrescale", 0.5, 1.0, 2.0);
    out = OverPixels(h, "AlexaLogC.RGB", {pixels[1]});
    const Pixel& c = pixels[1];
    ExpectNear(out[0],
               {LogC(0.5 * Dot3(c, 0.9, 0.1, 0)), LogC(Dot3(c, 0.05, 0.9, 0.05)), LogC(2 * Dot3(c, 0, 0.2, 0.8)), 0.5},
               1e-5, "AlexaLogC.RGB");

    // Roll-off over 0.8 .. 1.2: 0.8 where it starts, 1 where it ends, rising in between.
    h.Set("maxValueGT1", 1, 1, 1, 1);
    h.Set("maxValueM08", 0.4, 0.4, 0.4, 0.4);
    h.Set("negMaxValueM08", -0.4, -0.4, -0.4, -0.4);
    h.Set("maxValueM08Rcp", 2.5, 2.5, 2.5, 2.5);
    h.Set("dSqr", 1, 1, 1, 1);
    h.Set("linSlope", 1, 1, 1, 1);
    h.Set("linOffset", 0, 0, 0, 0);
    h.Set("encodingGain", 1, 1, 1, 1);
    h.Set("encodingOffset", 0, 0, 0, 0);
    h.Set("graySignalRcp", 1, 1, 1, 1);
    h.Set("blackOffset", 0, 0, 0, 0);
    h.Set("cutPointParam", 10, 10, 10, 10);  // everything on the linear segment: e = the input
    out = OverPixels(h, "AlexaLogC.RGBA", {{0.5f, 0.8001f, 1.2f, 1.0f}});
    EXPECT_NEAR(out[0][0], 0.5, 1e-6);
    EXPECT_NEAR(out[0][1], 0.8001, 1e-4);
    EXPECT_NEAR(out[0][2], 1.0, 1e-5);
    EXPECT_GT(out[0][3], out[0][1]);
    EXPECT_LT(out[0][3], out[0][2]);
}

// Every channel of a picture linear in x and y comes back exactly away from the edges from its mosaic, at each
// quality and for each pattern: the interpolations are exact for linear pictures.
TEST(CameraEffects, DeBayeringRebuildsALinearPictureFromItsMosaic) {
    constexpr std::uint32_t kW = 16, kH = 12;
    struct Pattern {
        const char* name;
        const char* hq1;
        const char* hq2;
    };
    const Pattern patterns[] = {{"GRBG", "HQDeBayerGC", "HQDeBayerRB"},
                                {"RGGB", "HQDeBayerCG", "HQDeBayerRB"},
                                {"GBRG", "HQDeBayerGC", "HQDeBayerBR"},
                                {"BGGR", "HQDeBayerCG", "HQDeBayerBR"}};
    for (const Pattern& pattern : patterns) {
        auto raw = Mosaic(pattern.name, kW, kH);
        for (const char* quality : {"LQ", "SQ", "HQ"}) {
            Harness h;
            CKvString name(quality);
            name.Append("DeBayer");
            name.Append(pattern.name);
            const bool high = quality[0] == 'H';
            ASSERT_TRUE(high ? h.RunOver({pattern.hq1, pattern.hq2}, *raw) : h.RunOver({name.GetText()}, *raw))
                << name.GetText();
            // Samples beyond the edge repeat the border, which belongs to another colour: two rows and
            // columns of each side come from such samples, three for the second high-quality pass.
            const std::uint32_t margin = high ? 3 : 2;
            for (std::uint32_t y = margin; y + margin < kH; ++y)
                for (std::uint32_t x = margin; x + margin < kW; ++x) {
                    const Pixel want = Linear(x, y);
                    ExpectNear(h.At(x, y), {want[0], want[1], want[2], 1}, 2e-6, name.GetText());
                }
        }
    }
}

// At the picture's edge the taps repeat the border photosite, whatever its colour: the outer row and column of
// an 8x6 mosaic of uneven values are the bilinear formulas over clamped neighbours, in all four phases.
TEST(CameraEffects, BilinearDeBayerRepeatsTheBorderPhotositesAtTheEdge) {
    constexpr int kW = 8, kH = 6;
    const auto value = [](int x, int y) { return 0.05f + 0.1f * float((3 * x + 5 * y) % 9); };
    const CKvPixelFormat grey(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::None, false, true);
    auto raw = CKvImageBuffer::Create(kW, kH, grey);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) reinterpret_cast<float*>(raw->GetWritableRows()[y])[x] = value(x, y);
    for (const char* pattern : {"GRBG", "RGGB", "GBRG", "BGGR"}) {
        Harness h;
        ASSERT_TRUE(h.RunOver({(std::string("LQDeBayer") + pattern).c_str()}, *raw)) << pattern;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto s = [&](int dx, int dy) {
                    return double(value(std::clamp(x + dx, 0, kW - 1), std::clamp(y + dy, 0, kH - 1)));
                };
                const char site = pattern[(y % 2) * 2 + x % 2];
                const double across = (s(-1, 0) + s(1, 0)) * 0.5, along = (s(0, -1) + s(0, 1)) * 0.5;
                std::array<double, 4> want{0, 0, 0, 1};
                const auto channel = [](char colour) { return colour == 'R' ? 0 : colour == 'G' ? 1 : 2; };
                if (site == 'G') {
                    const char rowColour = pattern[(y % 2) * 2 + 1 - x % 2];
                    want[1] = s(0, 0);
                    want[channel(rowColour)] = across;
                    want[2 - channel(rowColour)] = along;
                } else {
                    want[channel(site)] = s(0, 0);
                    want[1] = (across + along) * 0.5;
                    want[2 - channel(site)] = (s(-1, -1) + s(1, -1) + s(-1, 1) + s(1, 1)) * 0.25;
                }
                ExpectNear(h.At(std::uint32_t(x), std::uint32_t(y)), want, 2e-6,
                           (std::string(pattern) + " at " + std::to_string(x) + "," + std::to_string(y)).c_str());
            }
    }
}

TEST(CameraEffects, RawGainMosaicAndArtefactRemovalWorkSiteBySite) {
    constexpr std::uint32_t kW = 10, kH = 8;
    auto raw = Mosaic("RGGB", kW, kH);
    Harness h;
    h.Set("gain4", 2.0, 1.0, 1.5, 0.5);
    ASSERT_TRUE(h.RunOver({"RAWGain"}, *raw));
    const double gains[2][2] = {{2.0, 1.0}, {1.5, 0.5}};
    for (const auto& [x, y] : {std::pair{0u, 0u}, {3u, 0u}, {4u, 5u}, {7u, 7u}}) {
        const double value = reinterpret_cast<const float*>(raw->GetRows()[y])[x];
        EXPECT_NEAR(h.At(x, y)[0], value * gains[y % 2][x % 2], 1e-6) << x << " " << y;
    }
    ASSERT_TRUE(h.RunOver({"DeBayerNONE"}, *raw));
    EXPECT_EQ(h.At(3, 2), (Pixel{Linear(3, 2)[1], Linear(3, 2)[1], Linear(3, 2)[1], Linear(3, 2)[1]}));

    // The mosaic back from a picture: G R on even rows, B G on odd ones.
    ASSERT_TRUE(h.Run({"BayerMosaicGRBG"}, kW, kH, Linear));
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 4; x < 6; ++x) {
            const int channel = "GRBG"[y * 2 + x % 2] == 'R' ? 0 : "GRBG"[y * 2 + x % 2] == 'G' ? 1 : 2;
            const float v = Linear(x, y)[channel];
            EXPECT_EQ(h.At(x, y), (Pixel{v, v, v, 1})) << x << " " << y;
        }

    // A lone magenta speck on grey is pulled to 1/6 of itself and 5/6 of its neighbours; its neighbours stay.
    const auto speck = [](std::uint32_t x, std::uint32_t y) {
        return x == 5 && y == 4 ? Pixel{0.9f, 0.1f, 0.9f, 0.8f} : Pixel{0.5f, 0.5f, 0.5f, 0.8f};
    };
    ASSERT_TRUE(h.Run({"ArtifactRemoverPass1", "ArtifactRemoverPass2"}, kW, kH, speck));
    ExpectNear(h.At(5, 4), {0.9 / 6 + 0.5 * 5 / 6, 0.1 / 6 + 0.5 * 5 / 6, 0.9 / 6 + 0.5 * 5 / 6, 0.8}, 1e-6, "speck");
    ExpectNear(h.At(4, 4), {0.5, 0.5, 0.5, 0.8}, 1e-7, "beside the speck");
}
