#include "core/ByteOrder.h"

#include <atomic>

#include "core/CpuFeatures.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define TINTARA_X86 1
#endif

namespace byteorder {

const std::uint8_t kSwap16Mask[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
const std::uint8_t kSwap32Mask[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};

namespace {

#if TINTARA_X86
template <bool Aligned>
__m128i Load(const __m128i* p) {
    if constexpr (Aligned) return _mm_load_si128(p);
    return _mm_loadu_si128(p);
}
template <bool Aligned>
void Store(__m128i* p, __m128i v) {
    if constexpr (Aligned) {
        _mm_store_si128(p, v);
    } else {
        _mm_storeu_si128(p, v);
    }
}

template <bool Aligned>
__attribute__((target("ssse3"))) void Shuffle(void* destination, const void* source, std::uint32_t n,
                                              const std::uint8_t* mask) {
    const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    auto* out = static_cast<__m128i*>(destination);
    const auto* in = static_cast<const __m128i*>(source);
    for (std::uint32_t block = 0; block < n / 16; ++block, in += 4, out += 4) {
        const __m128i a = Load<Aligned>(in), b = Load<Aligned>(in + 1), c = Load<Aligned>(in + 2),
                      d = Load<Aligned>(in + 3);
        Store<Aligned>(out, _mm_shuffle_epi8(a, order));
        Store<Aligned>(out + 1, _mm_shuffle_epi8(b, order));
        Store<Aligned>(out + 2, _mm_shuffle_epi8(c, order));
        Store<Aligned>(out + 3, _mm_shuffle_epi8(d, order));
    }
}

__m128i Swap16Lanes(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

template <bool Aligned>
void Swap16Sse2(void* destination, const void* source, std::uint32_t n) {
    auto* out = static_cast<__m128i*>(destination);
    const auto* in = static_cast<const __m128i*>(source);
    for (std::uint32_t vector = 0; vector < n / 4; ++vector)
        Store<Aligned>(out + vector, Swap16Lanes(Load<Aligned>(in + vector)));
}
#endif

}  // namespace

void ShuffleBytesUnaligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask) {
#if TINTARA_X86
    Shuffle<false>(destination, source, n, mask);
#else
    SwapBytes32Plain(destination, source, n, mask);
#endif
}

void ShuffleBytesAligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask) {
#if TINTARA_X86
    Shuffle<true>(destination, source, n, mask);
#else
    SwapBytes32Plain(destination, source, n, mask);
#endif
}

void SwapBytes16Unaligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t*) {
#if TINTARA_X86
    Swap16Sse2<false>(destination, source, n);
#else
    for (std::uint32_t i = 0; i < 2 * n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, static_cast<const char*>(source) + 2 * i, 2);
        v = SwapBytes16(v);
        std::memcpy(static_cast<char*>(destination) + 2 * i, &v, 2);
    }
#endif
}

void SwapBytes16Aligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask) {
#if TINTARA_X86
    Swap16Sse2<true>(destination, source, n);
#else
    SwapBytes16Unaligned(destination, source, n, mask);
#endif
}

void SwapBytes32Plain(void* destination, const void* source, std::uint32_t n, const std::uint8_t*) {
    // Four values per step with the processor's byte-swap instruction.
    for (std::uint32_t i = 0; i < n; i += 4) {
        std::uint32_t v[4];
        std::memcpy(v, static_cast<const char*>(source) + 4 * i, sizeof v);
        for (std::uint32_t& value : v) value = __builtin_bswap32(value);
        std::memcpy(static_cast<char*>(destination) + 4 * i, v, sizeof v);
    }
}

void SwapBytes32Sse2(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask) {
#if TINTARA_X86
    // Exchange the 16-bit halves of each value, then the bytes of each half.
    auto* out = static_cast<__m128i*>(destination);
    const auto* in = static_cast<const __m128i*>(source);
    for (std::uint32_t vector = 0; vector < n / 4; ++vector) {
        __m128i v = _mm_load_si128(in + vector);
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
        _mm_store_si128(out + vector, Swap16Lanes(v));
    }
#else
    SwapBytes32Plain(destination, source, n, mask);
#endif
}

ByteSwapKernel ChooseKernel(EJob job, bool ssse3) {
    switch (job) {
        case EJob::Swap16:
            return ssse3 ? ShuffleBytesUnaligned : SwapBytes16Unaligned;
        case EJob::Swap16Aligned:
            return ssse3 ? ShuffleBytesAligned : SwapBytes16Aligned;
        case EJob::Swap32:
            return ssse3 ? ShuffleBytesUnaligned : SwapBytes32Plain;
        case EJob::Swap32Aligned:
            return ssse3 ? ShuffleBytesAligned : SwapBytes32Sse2;
    }
    return SwapBytes32Plain;
}

}  // namespace byteorder

namespace {

using byteorder::EJob;

// A kernel slot starts at its chooser; the first call stores the chosen kernel, and every later call goes straight
// to it. Two threads that choose at once store the same kernel.
template <EJob Job>
struct Slot {
    static void Choose(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask) {
        const ByteSwapKernel kernel =
            byteorder::ChooseKernel(Job, CKvCpuFeatures::Instance().IsEnabled(ECpuFeature::SSSE3));
        kernel_.store(kernel, std::memory_order_relaxed);
        kernel(destination, source, n, mask);
    }
    static inline std::atomic<ByteSwapKernel> kernel_{&Choose};
};

// The arrays may lie at any address, so values are moved through memcpy.
template <typename T>
void SwapInPlace(T* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (sizeof(T) == 2) {
        value = SwapBytes16(value);
    } else {
        value = SwapBytes32(value);
    }
    std::memcpy(at, &value, sizeof value);
}

bool IsAligned16(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

}  // namespace

void SwapBytes32Array(std::uint32_t* values, std::uint32_t count) {
    const std::uint32_t whole = count & ~15u;
    if (whole > 0) {
        const ByteSwapKernel kernel = IsAligned16(values)
                                          ? Slot<EJob::Swap32Aligned>::kernel_.load(std::memory_order_relaxed)
                                          : Slot<EJob::Swap32>::kernel_.load(std::memory_order_relaxed);
        kernel(values, values, whole, byteorder::kSwap32Mask);
    }
    for (std::uint32_t i = whole; i < count; ++i) SwapInPlace<std::uint32_t>(values + i);
}

void SwapBytes16Array(std::uint16_t* values, std::uint32_t count) {
    const std::uint32_t whole = count & ~31u;
    if (whole > 0) {
        const ByteSwapKernel kernel = IsAligned16(values)
                                          ? Slot<EJob::Swap16Aligned>::kernel_.load(std::memory_order_relaxed)
                                          : Slot<EJob::Swap16>::kernel_.load(std::memory_order_relaxed);
        kernel(values, values, whole / 2, byteorder::kSwap16Mask);
    }
    for (std::uint32_t i = whole; i < count; ++i) SwapInPlace<std::uint16_t>(values + i);
}
