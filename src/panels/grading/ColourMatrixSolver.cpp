#include "panels/grading/ColourMatrixSolver.h"

#include <cmath>

namespace {

std::array<double, 3> Apply(const CKvMatrix4& m, const std::array<float, 4>& colour) {
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[std::size_t(c)] = m.At(c, 0) * colour[0] + m.At(c, 1) * colour[1] + m.At(c, 2) * colour[2] + m.At(c, 3);
    return out;
}

}  // namespace

const std::array<std::array<float, 3>, 24>& ChartReferenceColours() {
    static const std::array<std::array<float, 3>, 24> colours{{
        {0.17305f, 0.0821f, 0.05674f},  {0.56838f, 0.29265f, 0.21836f}, {0.10368f, 0.19588f, 0.33141f},
        {0.10162f, 0.14891f, 0.05189f}, {0.22163f, 0.21582f, 0.4346f},  {0.10812f, 0.51433f, 0.41265f},
        {0.74743f, 0.20061f, 0.02809f}, {0.0576f, 0.10517f, 0.40294f},  {0.56678f, 0.08423f, 0.11971f},
        {0.11101f, 0.0423f, 0.14929f},  {0.34551f, 0.50865f, 0.04945f}, {0.79467f, 0.35938f, 0.02053f},
        {0.01712f, 0.05022f, 0.29221f}, {0.05601f, 0.30017f, 0.06873f}, {0.45586f, 0.03032f, 0.04086f},
        {0.85744f, 0.56748f, 0.00686f}, {0.53352f, 0.08859f, 0.30752f}, {0.0f, 0.24696f, 0.40041f},
        {0.9127f, 0.91481f, 0.89367f},  {0.57988f, 0.59193f, 0.59331f}, {0.35496f, 0.36541f, 0.36753f},
        {0.19011f, 0.19185f, 0.1931f},  {0.08532f, 0.08888f, 0.09258f}, {0.03033f, 0.03114f, 0.03275f},
    }};
    return colours;
}

double DistanceToReference(std::size_t patch, const std::array<double, 3>& colour) {
    const auto& reference = ChartReferenceColours()[patch];
    double sum = 0;
    for (std::size_t c = 0; c < 3; ++c) sum += (colour[c] - reference[c]) * (colour[c] - reference[c]);
    return std::sqrt(sum);
}

bool CKvColourMatrixSolver::SolveMatrix(const Measured& measured, CKvMatrix4& matrix, std::uint32_t iterations,
                                        std::uint32_t* rounds) {
    if (rounds) *rounds = iterations;
    std::array<double, 24> weights;
    weights.fill(1.0 / 24.0);
    const auto& references = ChartReferenceColours();
    for (std::uint32_t i = 0; i < iterations; ++i) {
        if (i > 0) {
            std::array<double, 24> h{};
            double squares = 0;
            for (std::size_t j = 0; j < 24; ++j) {
                h[j] = 1.0 / (DistanceToReference(j, Apply(matrix, measured[j])) + 0.1);
                squares += h[j] * h[j];
            }
            const double s = std::sqrt(squares);
            for (std::size_t j = 0; j < 24; ++j) weights[j] = (h[j] / s) * (h[j] / s);
        }
        // Weighted rows a_j = w_j x_j, and the normal matrix N = sum a_j x_j^T.
        std::array<std::array<float, 4>, 24> rows{};
        CKvMatrix4 normal;
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) normal.At(k, l) = 0.0;
        for (std::size_t j = 0; j < 24; ++j) {
            const float w = static_cast<float>(weights[j]);
            const std::array<float, 4> x{measured[j][0], measured[j][1], measured[j][2], 1.0f};
            for (std::size_t k = 0; k < 4; ++k) rows[j][k] = w * x[k];
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) normal.At(k, l) += double(rows[j][std::size_t(k)] * x[std::size_t(l)]);
        }
        if (!normal.Invert()) return false;
        CKvMatrix4 next;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k) next.At(c, k) = 0.0;
        for (std::size_t j = 0; j < 24; ++j) {
            for (int k = 0; k < 4; ++k) {
                double p = 0;
                for (int l = 0; l < 4; ++l) p += normal.At(k, l) * rows[j][std::size_t(l)];
                const double projected = double(static_cast<float>(p));
                for (int c = 0; c < 3; ++c) next.At(c, k) += projected * references[j][std::size_t(c)];
            }
        }
        bool changed = i == 0;
        for (int k = 0; k < 3 && !changed; ++k)
            for (int r = 0; r < 4; ++r) changed = changed || std::fabs(next.At(r, k) - matrix.At(r, k)) > 1e-4;
        matrix = next;
        if (!changed) {
            if (rounds) *rounds = i + 1;
            break;
        }
    }
    return true;
}

double CKvColourMatrixSolver::Residual(const Measured& measured, const CKvMatrix4& matrix) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < 24; ++j) {
        const double d = DistanceToReference(j, Apply(matrix, measured[j]));
        sum += static_cast<float>(d * d);
    }
    return sum;
}
