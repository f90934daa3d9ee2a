#pragma once

#include <cstddef>
#include <cstdint>

/// The final mix of a result row with its input row, in place in `result` (RGBA floats, `count` pixels):
/// factor = opacity x A x M with A = 1 (blend mode 0), the input's alpha (1) or one minus it (other modes), and
/// M = 1 (no mask), mask[i] (mask mode 1) or one minus it (other modes); red, green and blue become
/// input + (result - input) x factor, alpha keeps the result's. `mask` is ignored when `maskMode` is 0.
/// Runs the best form the processor has; every form gives the same bits.
void BlendRowRgbaF(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                   std::uint32_t blendMode, std::uint32_t maskMode);

using BlendRowKernel = void (*)(float* result, const float* input, const float* mask, std::uint32_t count,
                                float opacity, std::uint32_t blendMode, std::uint32_t maskMode);
void BlendRowRgbaFBase(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                       std::uint32_t blendMode, std::uint32_t maskMode);
/// Only where the processor has AVX2.
void BlendRowRgbaFAvx2(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                       std::uint32_t blendMode, std::uint32_t maskMode);
