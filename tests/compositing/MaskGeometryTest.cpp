// Masks drawn as shapes weigh a layer as their coverage does: the same inside, outside and across the feather
// (also where the feather changes along an edge, at sharp concave corners and along curved outlines), up to the
// corners' rounding in steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compositing/software/SoftwareMasking.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"

namespace {

CKvRef<CKvMask> MaskOf(std::initializer_list<std::array<double, 3>> points, bool inverted, double exponent) {
    CKvMaskContour contour(CKvString("shape"));
    for (const auto& [x, y, feather] : points) contour.AddPoint({x, y, feather}, 0);
    contour.SetInverted(inverted);
    EXPECT_TRUE(contour.SetFalloffExponent(exponent));
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(contour));
    return mask;
}

/// The vignette preset: four smooth points round an ellipse, their feather a soft ring outside it.
CKvRef<CKvMask> Vignette(double width, double height, double exponent) {
    CKvMaskContour contour(CKvString("vignette"));
    EXPECT_TRUE(contour.SetPointPositions(3, width, height));
    EXPECT_TRUE(contour.SetFalloffExponent(exponent));
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(contour));
    return mask;
}

/// Two overlapping windows in one mask, one falling off linearly, the other steeply (or inverted).
CKvRef<CKvMask> Overlapping(double steepExponent, bool secondInverted) {
    CKvRef<CKvMask> mask = MaskOf({{2, 3, 6}, {14, 3, 6}, {14, 15, 6}, {2, 15, 6}}, false, 1);
    CKvMaskContour steep(CKvString("steep"));
    for (const auto& [x, y, feather] :
         std::initializer_list<std::array<double, 3>>{{10, 9, 5}, {21, 8, 4}, {21, 21, 5}, {9, 20, 4}})
        steep.AddPoint({x, y, feather}, 0);
    EXPECT_TRUE(steep.SetFalloffExponent(steepExponent));
    steep.SetInverted(secondInverted);
    mask->Edit().contours.push_back(std::move(steep));
    return mask;
}

TEST(MaskGeometry, ShapesWeighAsTheCoverageDoes) {
    constexpr std::int32_t kSize = 24;
    const struct {
        const char* what;
        CKvRef<CKvMask> mask;
        bool invertedMasks;
    } cases[] = {
        {"square", MaskOf({{4, 4, 3}, {18, 4, 3}, {18, 18, 3}, {4, 18, 3}}, false, 1), false},
        {"square, inverted masks", MaskOf({{4, 4, 3}, {18, 4, 3}, {18, 18, 3}, {4, 18, 3}}, false, 1), true},
        {"triangle, steeper falloff", MaskOf({{3, 20, 4}, {20, 19, 2}, {11, 3, 3}}, false, 2), false},
        {"concave, varying feather", MaskOf({{3, 3, 1}, {20, 3, 3}, {11, 11, 2}, {20, 20, 3}, {3, 20, 1}}, false, 1),
         false},
        {"inverted contour", MaskOf({{6, 6, 3}, {17, 6, 3}, {17, 17, 3}, {6, 17, 3}}, true, 1), false},
        {"sharp concave corners, steep falloff",
         MaskOf({{2, 3, 3}, {21, 3, 2}, {21, 21, 3}, {14, 21, 2}, {11.5, 9, 4}, {9, 21, 2}, {2, 21, 3}}, false, 3),
         false},
        {"overlapping feathers of other falloffs", Overlapping(3, false), false},
        {"overlapping feathers of other falloffs, inverted masks", Overlapping(3, false), true},
        {"overlapping feathers, one contour inverted", Overlapping(2, true), false},
        {"vignette (curved outline)", Vignette(kSize, kSize, 1), false},
        {"vignette, steep falloff, inverted masks", Vignette(kSize, kSize, 3), true},
    };
    for (const auto& c : cases) {
        const std::vector<CKvMask*> masks{c.mask.Get()};
        const std::vector<float> shapes = MaskWeightsByGeometry(masks, kSize, kSize, c.invertedMasks);
        std::vector<float> coverage = MaskCoverage(masks, kSize, kSize);
        float worst = 0, sum = 0;
        for (std::size_t i = 0; i < coverage.size(); ++i) {
            const float want = c.invertedMasks ? 1.0f - coverage[i] : coverage[i];
            worst = std::max(worst, std::fabs(shapes[i] - want));
            sum += std::fabs(shapes[i] - want);
        }
        // A rounded corner is a fan of 64 steps a half turn, and the feather band is cut across where the feather
        // changes by more than 0.6 %: across each the ramp runs straight.
        EXPECT_LE(worst, 0.003f) << c.what;
        EXPECT_LE(sum / float(coverage.size()), 0.0003f) << c.what;
    }
}

}  // namespace
