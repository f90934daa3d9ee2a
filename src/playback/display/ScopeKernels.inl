// The scopes' row loops, included once per instruction set with SCOPE_KERNEL(name) naming the form.
#include <cstring>

#include "imaging/HalfFloat.h"
#include "playback/display/ScopeKernels.h"

namespace {

// Local forms of std::clamp, std::max and std::min: an inline function of a standard header instantiated here
// could be shared with the baseline form at link time and carry this form's instructions into it.
inline float Max(float a, float b) {
    return a < b ? b : a;
}
inline float Min(float a, float b) {
    return b < a ? b : a;
}
// As `value < low ? low : high < value ? high : value`, NaN included, in the shape of one maximum and one minimum.
inline float Clamp(float value, float low, float high) {
    return Min(Max(value, low), high);
}

// Rounds to the nearest integer, halves to even, as `std::nearbyint` does in the default rounding mode, for
// values below 2^23; negative values give at most 0. Without SSE4.1 the library call is what costs.
inline float RoundToEven(float value) {
    constexpr float kMagic = 8388608.0f;  // 2^23: the spacing of floats from here on is 1
    return (value + kMagic) - kMagic;
}

}  // namespace

// Zeros and values whose half is normal, the bulk of any picture, take a branch-free form: the mantissa is
// rounded half up, its carry raising the exponent. Denormal, overflowing and special results are left to
// `HalfFromFloat`, in a second loop over the rare runs that have any.
void SCOPE_KERNEL(KvHalfCodes)(const float* in, std::uint16_t* out, std::size_t count) {
    std::uint32_t others = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, in + i, sizeof bits);
        const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
        const std::uint32_t exponent = magnitude >> 23;  // normal halves have 113..142
        const std::uint32_t half = (((exponent - 112u) << 10) + (((bits & 0x7FFFFFu) + 0x1000u) >> 13)) & 0xFFFFu;
        const std::uint32_t normal = (exponent - 113u < 30u ? 1u : 0u) & (half < 0x7C00u ? 1u : 0u);
        const std::uint32_t zero = magnitude == 0 ? 1u : 0u;
        others |= (normal | zero) ^ 1u;
        out[i] = static_cast<std::uint16_t>(zero ? 0u : (half | ((bits >> 16) & 0x8000u)));
    }
    if (others == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, in + i, sizeof bits);
        const std::uint32_t exponent = (bits >> 23) & 0xFFu;
        if ((bits & 0x7FFFFFFFu) != 0 && (exponent - 113u >= 30u || (out[i] & 0x7C00u) == 0x7C00u))
            out[i] = HalfFromFloat(in[i]);
    }
}

// In chunks, in five loops: the hue sector and the two divisors (vectorised), the two divisions (vectorised, one
// each: fused into the first loop the hue's division was made once for each sector), the hue steps, the table
// look-ups (one load of a step's pair where the form has the means to sort them, else plain loads; a gather is no
// faster), and the rounding to cells (vectorised).
void SCOPE_KERNEL(KvPlaceOnWheel)(const SKvWheel& wheel, const float* sums, std::size_t count, std::uint32_t* cells) {
    constexpr std::uint32_t kTurnSteps = 65536;
    constexpr std::size_t kChunk = 256;
    const float centre = wheel.centre, radius = wheel.radius, last = wheel.last;
    const auto size = static_cast<std::uint32_t>(last) + 1u;  // a row's cells
    // The block areas are 1, 4 and 16: dividing by a power of two and multiplying by its reciprocal give the same
    // bits, and so do holding a sum to [0, area] before the scaling and its mean to [0, 1] after it. The first
    // compiles to a minimum and a maximum; a constant bound made three comparisons and blends of each channel.
    const float area = wheel.blockArea, perPixel = 1.0f / area;
    const float* turn = wheel.turn;
    float numerators[kChunk], spreads[kChunk], offsets[kChunk], spans[kChunk], lightness[kChunk];
    float lengths[kChunk], across[kChunk], down[kChunk];
    std::int32_t steps[kChunk];
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t n = count - start < kChunk ? count - start : kChunk;
        const float* sumR = sums + start;
        const float* sumG = sums + count + start;
        const float* sumB = sums + 2 * count + start;
        for (std::size_t i = 0; i < n; ++i) {
            const float r = Clamp(sumR[i], 0.0f, area) * perPixel;
            const float g = Clamp(sumG[i], 0.0f, area) * perPixel;
            const float b = Clamp(sumB[i], 0.0f, area) * perPixel;
            const float high = Max(Max(r, g), b), low = Min(Min(r, g), b);
            const float d = high - low;
            // The hue sector's numerator and offset; the red sector lies in [-1/6, 1/6].
            const bool red = high == r, green = !red && high == g;
            numerators[i] = red ? g - b : green ? b - r : r - g;
            offsets[i] = red ? 0.0f : green ? 1.0f / 3.0f : 2.0f / 3.0f;
            spreads[i] = 6.0f * d;
            spans[i] = d;
            lightness[i] = high + low <= 1.0f ? high + low : 2.0f - high - low;
        }
        for (std::size_t i = 0; i < n; ++i) {
            numerators[i] = numerators[i] / spreads[i];
            lightness[i] = spans[i] / lightness[i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            // The quotients of a grey (d near 0) are discarded. Adding 0 to the red sector's quotient leaves it
            // as it is, -0 aside, which gives step 0 either way.
            const bool chromatic = spans[i] >= 1e-10f;
            float hue = numerators[i] + offsets[i];
            // A negative hue is wrapped by a whole turn.
            hue = chromatic ? (hue < 0.0f ? hue + 1.0f : hue) : 0.0f;
            const float saturation = chromatic ? lightness[i] : 0.0f;
            steps[i] = static_cast<std::int32_t>(hue * kTurnSteps + 0.5f) & static_cast<std::int32_t>(kTurnSteps - 1);
            lengths[i] = radius * saturation;
        }
        std::size_t looked = 0;
#if defined(SCOPE_KERNEL_PAIRS)
        // A step's cosine and sine in one load of 8 bytes, two steps to a quarter of the vector; the pairs are
        // then sorted into eight cosines and eight sines.
        const auto pair = [&](std::size_t i) { return reinterpret_cast<const __m64*>(turn + 2 * steps[i]); };
        for (; looked + 8 <= n; looked += 8) {
            const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(looked)), pair(looked + 1));
            const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(looked + 2)), pair(looked + 3));
            const __m128 p45 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(looked + 4)), pair(looked + 5));
            const __m128 p67 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(looked + 6)), pair(looked + 7));
            const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(p01), p23, 1);   // c0 s0 c1 s1 | c2 s2 c3 s3
            const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(p45), p67, 1);  // c4 s4 c5 s5 | c6 s6 c7 s7
            // c0 c1 c4 c5 | c2 c3 c6 c7, and the sines alike: the middle quarters swapped put them in order.
            const __m256d cosines = _mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m256d sines = _mm256_castps_pd(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
            _mm256_storeu_ps(across + looked,
                             _mm256_castpd_ps(_mm256_permute4x64_pd(cosines, _MM_SHUFFLE(3, 1, 2, 0))));
            _mm256_storeu_ps(down + looked, _mm256_castpd_ps(_mm256_permute4x64_pd(sines, _MM_SHUFFLE(3, 1, 2, 0))));
        }
#endif
        for (std::size_t i = looked; i < n; ++i) {
            across[i] = turn[2 * steps[i]];
            down[i] = turn[2 * steps[i] + 1];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const float column = Clamp(RoundToEven(centre + lengths[i] * across[i]), 0.0f, last);
            const float row = Clamp(RoundToEven(centre - lengths[i] * down[i]), 0.0f, last);
            cells[start + i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(row)) * size +
                               static_cast<std::uint32_t>(static_cast<std::int32_t>(column));
        }
    }
}
