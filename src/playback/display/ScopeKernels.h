#pragma once

#include <cstddef>
#include <cstdint>

/// The row loops of the scopes' analysis. One form per instruction set, all giving the same bits; the plain names
/// run the best form the processor has.

/// `count` floats to the half codes that the scopes bin: a zero of either sign gives code 0, any other value its
/// `HalfFromFloat`.
void KvHalfCodes(const float* in, std::uint16_t* out, std::size_t count);

/// Each half code's value as the vectorscope adds it: a zero of either sign, an infinity or NaN is +0. Built once.
[[nodiscard]] const float* KvHalfValueTable();

/// The values of `count` pixels of half codes (R, G, B each) as the vectorscope adds them, one channel after the
/// other: R to `red`, G to `green`, B to `blue`; each is `KvHalfValueTable` of its code.
void KvHalfValues(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue);

/// Where one row of vectorscope blocks falls on the wheel.
struct SKvWheel {
    float centre = 0.0f, radius = 0.0f;  ///< in cells; the wheel spans centre +- radius
    float last = 0.0f;                   ///< the last cell of a row or column
    float blockArea = 1.0f;              ///< pixels summed into each block
    /// 65536 steps of a turn, the orientation included: the cosine and sine of each step side by side, so that
    /// the two look-ups of a block share their cache line.
    const float* turn = nullptr;
};

/// Places `count` blocks, given as the sums of their red, green and blue values (three runs of `count`), by their
/// HSL hue and saturation: `cells[i]` is the cell of block i, row by row from the top (row * (last + 1) +
/// column).
void KvPlaceOnWheel(const SKvWheel& wheel, const float* sums, std::size_t count, std::uint32_t* cells);

using KvHalfCodesKernel = void (*)(const float*, std::uint16_t*, std::size_t);
using KvHalfValuesKernel = void (*)(const std::uint16_t*, std::size_t, float*, float*, float*);
using KvPlaceOnWheelKernel = void (*)(const SKvWheel&, const float*, std::size_t, std::uint32_t*);

void KvHalfCodesBase(const float* in, std::uint16_t* out, std::size_t count);
void KvHalfValuesBase(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue);
void KvPlaceOnWheelBase(const SKvWheel& wheel, const float* sums, std::size_t count, std::uint32_t* cells);
/// Only where the processor has AVX2 and F16C.
void KvHalfCodesF16c(const float* in, std::uint16_t* out, std::size_t count);
void KvHalfValuesF16c(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue);
/// Only where the processor has AVX2.
void KvHalfCodesAvx2(const float* in, std::uint16_t* out, std::size_t count);
void KvPlaceOnWheelAvx2(const SKvWheel& wheel, const float* sums, std::size_t count, std::uint32_t* cells);
