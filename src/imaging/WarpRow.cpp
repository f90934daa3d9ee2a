#include "imaging/WarpRow.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps an empty footprint from dividing by zero.
constexpr float kInitialWeight = 1.4e-38f;

float TableWeight(const float* weights, float position) {
    const float index = std::fmin(std::fabs(position), 1023.0f);
    return weights[static_cast<int>(index)];
}

void ChooseWarpRow(const float* weights, float* destination, const float* end, CKvWarpRowParameters& parameters,
                   const float* source) {
    WarpFilteredRow = WarpFilteredRowScalar;
    WarpFilteredRow(weights, destination, end, parameters, source);
}

}  // namespace

WarpRowFunction WarpFilteredRow = ChooseWarpRow;

void WarpFilteredRowScalar(const float* weights, float* destination, const float* end, CKvWarpRowParameters& p,
                           const float* source) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(source);
    for (; destination < end; destination += 32) {
        for (int k = 0; k < 8; ++k) {
            p.u[k] += p.uStep;
            p.v[k] += p.vStep;
            const float u = p.u[k], v = p.v[k];
            const auto firstColumn = static_cast<std::int64_t>(std::floor(u + p.uBias)) + 1;
            const auto firstRow = static_cast<std::int64_t>(std::floor(v + p.vBias)) + 1;
            float sum = kInitialWeight, colour[4] = {0, 0, 0, 0};
            float y = (static_cast<float>(firstRow) - v) * p.yScale;
            for (std::int32_t j = 0; j < p.rows; ++j, y += p.yScale) {
                const std::int64_t row = firstRow + j;
                const float wy = TableWeight(weights, y);
                const bool rowInside = row >= 0 && row < p.sourceHeight;
                const auto* pixels = reinterpret_cast<const float*>(base + row * p.rowStride);
                float x = (static_cast<float>(firstColumn) - u) * p.xScale;
                for (std::int32_t i = 0; i < p.columns; ++i, x += p.xScale) {
                    const std::int64_t column = firstColumn + i;
                    const float w = TableWeight(weights, x) * wy;
                    sum += w;
                    if (!rowInside || column < 0 || column >= p.sourceWidth) continue;
                    for (int c = 0; c < 4; ++c) colour[c] += w * pixels[4 * column + c];
                }
            }
            const float reciprocal = 1.0f / sum;
            for (int c = 0; c < 4; ++c) destination[4 * k + c] = colour[c] * reciprocal;
        }
    }
}
