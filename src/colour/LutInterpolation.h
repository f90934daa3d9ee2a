#pragma once

// The interpolation steps that every CPU lookup of a LUT shares, so that the row kernel gives exactly the values of
// the single lookup. Internal to the LUT code.

#include <cstdint>
#include <cstring>

namespace lutmath {

// Four floats that the compiler keeps in one vector register: one entry, or one channel of four pixels.
typedef float Vec4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Vec4 Load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a + (b - a)·f, the multiplication rounded before the addition.
inline Vec4 Lerp(Vec4 a, Vec4 b, float f) {
    return a + (b - a) * f;
}

// The cell of one channel: entry index i (0 to n - 2) and fraction f.
struct Cell {
    std::uint32_t index;
    float fraction;
};

// n ≥ 2. Past the top the last cell at fraction 1; less than one cell below the minimum the first cell with its
// negative fraction (linear extrapolation); further below, and for not-a-number, the first entry.
inline Cell Locate(float value, float min, float indexScale, std::uint32_t n) {
    const float t = (value - min) * indexScale;
    if (!(t > -1.0f)) return {0, 0.0f};
    if (t >= float(n - 1)) return {n - 2, 1.0f};
    const auto i = static_cast<std::int32_t>(t);
    return {std::uint32_t(i), t - float(i)};
}

// `Locate` for four values at once, with the same results.
struct Cells4 {
    Int4 index;
    Vec4 fraction;
};
inline Cells4 Locate4(Vec4 value, float min, float indexScale, std::uint32_t n) {
    const Vec4 t = (value - min) * indexScale;
    const float top = float(n - 1);
    const Vec4 zero{0, 0, 0, 0}, one{1, 1, 1, 1};
    const Int4 inside = (t > -1.0f) & (t < top);
    const Vec4 safe = inside ? t : zero;  // not a number and below one cell under the minimum: 0
    const Int4 i = __builtin_convertvector(safe, Int4);
    const Int4 high = t >= top;
    const std::int32_t last = std::int32_t(n) - 2;
    return {high ? Int4{last, last, last, last} : i, high ? one : safe - __builtin_convertvector(i, Vec4)};
}

// Trilinear between the eight entries from `p` on (the entry itself, the next red at +step, green at +strideG, blue
// at +strideB): blue first, then red, then green.
inline Vec4 Trilinear(const float* p, std::size_t step, std::size_t strideG, std::size_t strideB, float fr, float fg,
                      float fb) {
    const Vec4 c00 = Lerp(Load4(p), Load4(p + strideB), fb);
    const Vec4 c10 = Lerp(Load4(p + step), Load4(p + step + strideB), fb);
    const Vec4 c01 = Lerp(Load4(p + strideG), Load4(p + strideG + strideB), fb);
    const Vec4 c11 = Lerp(Load4(p + step + strideG), Load4(p + step + strideG + strideB), fb);
    const Vec4 d0 = Lerp(c00, c10, fr);
    const Vec4 d1 = Lerp(c01, c11, fr);
    return Lerp(d0, d1, fg);
}

}  // namespace lutmath
