#pragma once

#include <cstddef>
#include <cstdint>

/// Float samples to 16-bit codes, `count` of them: each clamped to [0, 1] (NaN to 0), times 65535 and rounded
/// half up, as `Quantise` does at 16 bits. A render quantises every sample of every frame here. One form per
/// instruction set, all giving the same bits; `QuantiseRgba16` runs the best one the processor has.
using QuantiseKernel = void (*)(const float* in, std::uint16_t* out, std::size_t count);

void QuantiseRgba16(const float* in, std::uint16_t* out, std::size_t count);

void QuantiseRgba16Base(const float* in, std::uint16_t* out, std::size_t count);
/// Only where the processor has AVX2.
void QuantiseRgba16Avx2(const float* in, std::uint16_t* out, std::size_t count);
