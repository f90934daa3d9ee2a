#pragma once

#include <cstddef>
#include <cstdint>

/// The final mix of a result row with its input row, in place in `result` (RGBA floats, `count` pixels):
/// factor = opacity x A x M with A = 1 (blend mode 0), the input's alpha (1) or one minus it (other modes), and
/// M = 1 (no mask), mask[i] (mask mode 1) or one minus it (other modes); red, green and blue become
/// input + (result - input) x factor, alpha keeps the result's. `mask` is ignored when `maskMode` is 0.
void BlendRowRgbaF(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                   std::uint32_t blendMode, std::uint32_t maskMode);

/// Reverse the order of `count` elements of one row in place: 16-byte (float RGBA), 8-byte (16-bit RGBA) and
/// 4-byte (8-bit RGBA, one float) elements. Any count works.
void ReverseRow16(void* row, std::size_t count);
void ReverseRow8(void* row, std::size_t count);
void ReverseRow4(void* row, std::size_t count);
