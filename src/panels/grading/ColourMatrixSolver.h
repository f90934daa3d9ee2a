#pragma once

#include <array>
#include <cstdint>

#include "imaging/Matrix4.h"

/// The 24 patches of the 6 x 4 colour chart as linear RGB, row by row; the last row is the neutral row from
/// white to black.
[[nodiscard]] const std::array<std::array<float, 3>, 24>& ChartReferenceColours();

/// Euclidean distance between `colour` and the reference colour of `patch`.
[[nodiscard]] double DistanceToReference(std::size_t patch, const std::array<double, 3>& colour);

/// The weighted least-squares fit of a 3 x 4 colour matrix that maps measured chart colours onto the reference
/// colours. Patches far from their reference count less from one iteration to the next (iteratively
/// reweighted), so that one bad patch does not pull the whole fit.
class CKvColourMatrixSolver {
public:
    /// Measured colours in chart order: red, green, blue and a fourth value that is ignored.
    using Measured = std::array<std::array<float, 4>, 24>;

    /// Fits `matrix` (out = M x (r, g, b, 1)) in at most `iterations` rounds; `rounds`, when given, receives the
    /// number of rounds after which the fit stopped changing (`iterations` when it never did). False when the
    /// measured colours cannot determine a matrix (fewer than four independent colours): `matrix` then holds the
    /// last solution found.
    [[nodiscard]] static bool SolveMatrix(const Measured& measured, CKvMatrix4& matrix, std::uint32_t iterations,
                                          std::uint32_t* rounds = nullptr);
    /// The sum of the squared distances of the transformed colours to their references.
    [[nodiscard]] static double Residual(const Measured& measured, const CKvMatrix4& matrix);
};
