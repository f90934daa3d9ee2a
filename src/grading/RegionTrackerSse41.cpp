// The region tracker's block differences for processors with SSE4.1: one multiple sum of absolute differences
// gives eight offsets of half a block row at once.
#if defined(__x86_64__) || defined(__i386__)
#pragma GCC target("sse4.1")
#include <smmintrin.h>
#endif

#include "grading/RegionTrackerKernels.h"

std::int32_t KvBlockDifferencesSse41(const std::uint8_t* const from[kTrackerBlockHeight],
                                     const std::uint8_t* const to[kTrackerBlockHeight], std::int32_t count,
                                     std::uint16_t* sums) {
    std::int32_t k = 0;
#if defined(__x86_64__) || defined(__i386__)
    __m128i rows[kTrackerBlockHeight];
    for (std::int32_t r = 0; r < kTrackerBlockHeight; ++r)
        rows[r] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from[r]));
    // Offsets k to k + 7 read `to` from k to k + 14; the 16-byte load stays within 7 pixels of the last offset
    // while k + 8 is an offset too.
    for (; k + 9 <= count; k += 8) {
        __m128i total = _mm_setzero_si128();
        for (std::int32_t r = 0; r < kTrackerBlockHeight; ++r) {
            const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to[r] + k));
            // The block's first four pixels against target bytes 0 to 10, its last four against bytes 4 to 14.
            total = _mm_add_epi16(total, _mm_mpsadbw_epu8(target, rows[r], 0));
            total = _mm_add_epi16(total, _mm_mpsadbw_epu8(target, rows[r], 5));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), total);
    }
#else
    (void)from;
    (void)to;
    (void)count;
    (void)sums;
#endif
    return k;
}
