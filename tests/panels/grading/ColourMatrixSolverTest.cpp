// The chart's colour matrix fit: exact for an affine image of the references, robust to one bad patch, and
// refused when the patches cannot determine a matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/grading/ColourMatrixSolver.h"

namespace {

// A camera-like affine map: cross-talk between the channels, unequal gains and a lifted black.
CKvMatrix4 KnownMap() {
    CKvMatrix4 m;
    const double values[3][4] = {{1.2, -0.15, 0.05, 0.02}, {-0.1, 0.9, 0.12, -0.01}, {0.03, -0.2, 1.4, 0.04}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.At(r, c) = values[r][c];
    return m;
}

// The measured colours that the map takes exactly onto the references.
CKvColourMatrixSolver::Measured MeasuredUnder(const CKvMatrix4& map) {
    CKvMatrix4 inverse = map;
    EXPECT_TRUE(inverse.Invert());
    CKvColourMatrixSolver::Measured measured{};
    for (std::size_t j = 0; j < 24; ++j) {
        const auto& ref = ChartReferenceColours()[j];
        const CKvVector3 x = inverse.Transform({ref[0], ref[1], ref[2]});
        measured[j] = {float(x.x), float(x.y), float(x.z), 7.0f};  // the fourth value must not matter
    }
    return measured;
}

TEST(ColourMatrixSolver, TheReferencesThemselvesGiveTheIdentityAtTheSecondRound) {
    CKvColourMatrixSolver::Measured measured{};
    for (std::size_t j = 0; j < 24; ++j) {
        const auto& ref = ChartReferenceColours()[j];
        measured[j] = {ref[0], ref[1], ref[2], -3.0f};
    }
    CKvMatrix4 matrix;
    std::uint32_t rounds = 0;
    ASSERT_TRUE(CKvColourMatrixSolver::SolveMatrix(measured, matrix, 1000, &rounds));
    EXPECT_EQ(rounds, 2u);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(matrix.At(r, c), r == c ? 1.0 : 0.0, 1e-5) << r << "," << c;
}

TEST(ColourMatrixSolver, AnAffineImageOfTheChartIsFittedToItsMap) {
    const CKvMatrix4 map = KnownMap();
    const auto measured = MeasuredUnder(map);
    CKvMatrix4 matrix;
    ASSERT_TRUE(CKvColourMatrixSolver::SolveMatrix(measured, matrix, 1000));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(matrix.At(r, c), map.At(r, c), 1e-4) << r << "," << c;
    EXPECT_LT(CKvColourMatrixSolver::Residual(measured, matrix), 1e-8);
}

TEST(ColourMatrixSolver, OneWrongPatchPullsTheReweightedFitLessThanAPlainOne) {
    const CKvMatrix4 map = KnownMap();
    auto measured = MeasuredUnder(map);
    measured[7] = {0.9f, 0.9f, 0.1f, 0.0f};  // a reflection on one patch
    CKvMatrix4 plain, reweighted;
    ASSERT_TRUE(CKvColourMatrixSolver::SolveMatrix(measured, plain, 1));
    ASSERT_TRUE(CKvColourMatrixSolver::SolveMatrix(measured, reweighted, 1000));
    double plainError = 0, reweightedError = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            plainError += std::fabs(plain.At(r, c) - map.At(r, c));
            reweightedError += std::fabs(reweighted.At(r, c) - map.At(r, c));
        }
    EXPECT_LT(reweightedError, plainError);
}

TEST(ColourMatrixSolver, IdenticalPatchesCannotDetermineAMatrix) {
    CKvColourMatrixSolver::Measured measured{};
    measured.fill({0.4f, 0.3f, 0.2f, 1.0f});
    CKvMatrix4 matrix;
    EXPECT_FALSE(CKvColourMatrixSolver::SolveMatrix(measured, matrix, 10));
    std::uint32_t rounds = 5;
    EXPECT_TRUE(CKvColourMatrixSolver::SolveMatrix(measured, matrix, 0, &rounds));
    EXPECT_EQ(rounds, 0u);
}

}  // namespace
