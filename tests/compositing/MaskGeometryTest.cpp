// Masks drawn as shapes weigh a layer as their coverage does: the same inside, outside and across the feather
// (also where the feather changes along an edge), up to the corners' rounding in steps.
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
        // A rounded corner is a fan of sixteen steps a half turn, across which the ramp runs straight.
        EXPECT_LE(worst, 0.02f) << c.what;
        EXPECT_LE(sum / float(coverage.size()), 0.001f) << c.what;
    }
}

}  // namespace
