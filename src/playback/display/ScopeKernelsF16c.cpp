// The scopes' half codes and values converted by F16C (with AVX2 for the rest of the work).
#if defined(__x86_64__)
#pragma GCC target("avx2,f16c")
#endif

#include "playback/display/ScopeKernels.h"

#include "imaging/HalfFloat.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Eight pixels at a time: the three channels' codes picked out of three 16-byte loads, the codes that give +0
// cleared, and the halves widened by the processor, exactly as the table holds them. The tail goes through the
// table.
void KvHalfValuesF16c(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue) {
    // For each channel, the bytes of its codes in each of the three loads (-1 leaves a zero).
    const __m128i pick[3][3] = {
        {_mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
         _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1),
         _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11)},
        {_mm_setr_epi8(2, 3, 8, 9, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
         _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 4, 5, 10, 11, -1, -1, -1, -1, -1, -1),
         _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 6, 7, 12, 13)},
        {_mm_setr_epi8(4, 5, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
         _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1),
         _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15)},
    };
    const __m128i exponent = _mm_set1_epi16(0x7C00);
    const __m128i negativeZero = _mm_set1_epi16(static_cast<short>(0x8000));
    float* const out[3] = {red, green, blue};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, samples += 24) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16));
        for (int channel = 0; channel < 3; ++channel) {
            const __m128i codes =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, pick[channel][0]), _mm_shuffle_epi8(b, pick[channel][1])),
                             _mm_shuffle_epi8(c, pick[channel][2]));
            const __m128i zero = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(codes, exponent), exponent),
                                              _mm_cmpeq_epi16(codes, negativeZero));
            _mm256_storeu_ps(out[channel] + i, _mm256_cvtph_ps(_mm_andnot_si128(zero, codes)));
        }
    }
    if (i < count) KvHalfValuesBase(samples, count - i, red + i, green + i, blue + i);
}

// Eight floats at a time. A normal half's rounding half up is an add of half its last place to the float's bits,
// the carry raising the exponent; the processor's conversion toward zero then drops the bits below the half's
// mantissa. A zero of either sign gives code 0. A value whose half is not normal (denormal, overflowing,
// infinite or NaN) takes the exact conversion; the tail is left to the baseline form.
void KvHalfCodesF16c(const float* in, std::uint16_t* out, std::size_t count) {
    const __m256i magnitudeMask = _mm256_set1_epi32(0x7FFFFFFF);
    const __m256i halfPlace = _mm256_set1_epi32(0x1000);
    const __m256i lowestNormal = _mm256_set1_epi32(113 << 23);        // the float exponent of the half's 1
    const __m256i beyondNormal = _mm256_set1_epi32((142 + 1) << 23);  // and the first beyond its largest
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // The picture comes from memory and the conversion waited for it: the floats 1 KiB ahead are asked for
        // while these are converted (closer comes too late, further is pushed out before its turn).
        _mm_prefetch(reinterpret_cast<const char*>(in + i) + 1024, _MM_HINT_T0);
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i magnitude = _mm256_and_si256(bits, magnitudeMask);
        const __m256i rounded = _mm256_add_epi32(magnitude, halfPlace);
        const __m256i zero = _mm256_cmpeq_epi32(magnitude, _mm256_setzero_si256());
        // Normal: the value at least the half's smallest normal, and it and its rounding short of the half's
        // infinity (the rounding of a NaN's bits wraps to a negative number).
        const __m256i normal = _mm256_andnot_si256(
            _mm256_cmpgt_epi32(lowestNormal, magnitude),
            _mm256_and_si256(_mm256_cmpgt_epi32(beyondNormal, magnitude), _mm256_cmpgt_epi32(beyondNormal, rounded)));
        const __m256i other = _mm256_andnot_si256(_mm256_or_si256(normal, zero), _mm256_set1_epi32(-1));
        const __m256i signedRounded = _mm256_or_si256(rounded, _mm256_andnot_si256(magnitudeMask, bits));
        const __m128i codes = _mm256_cvtps_ph(_mm256_castsi256_ps(signedRounded), _MM_FROUND_TO_ZERO);
        const __m128i zeros = _mm_packs_epi32(_mm256_castsi256_si128(zero), _mm256_extracti128_si256(zero, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(zeros, codes));
        if (!_mm256_testz_si256(other, other)) {
            const auto lanes = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(other)));
            for (std::size_t j = 0; j < 8; ++j)
                if (lanes >> j & 1u) out[i + j] = HalfFromFloat(in[i + j]);
        }
    }
    if (i < count) KvHalfCodesBase(in + i, out + i, count - i);
}
#else
void KvHalfCodesF16c(const float* in, std::uint16_t* out, std::size_t count) {
    KvHalfCodesBase(in, out, count);
}

void KvHalfValuesF16c(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue) {
    KvHalfValuesBase(samples, count, red, green, blue);
}
#endif
