// The scopes' half values widened by F16C (with AVX2 for the picking of the channels).
#if defined(__x86_64__)
#pragma GCC target("avx2,f16c")
#endif

#include "playback/display/ScopeKernels.h"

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
#else
void KvHalfValuesF16c(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue) {
    KvHalfValuesBase(samples, count, red, green, blue);
}
#endif
