#include "compositing/gl/SwapRedBlue.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/CpuFeatures.h"

namespace {

bool HasSsse3() {
    return CKvCpuFeatures::Instance().IsEnabled(ECpuFeature::SSSE3);
}

}  // namespace

__attribute__((target("ssse3"))) void SwapRedBlue24Ssse3(std::uint8_t* destination, const std::uint8_t* source,
                                                         std::size_t count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    for (std::size_t group = 0; group < count; group += 30) {
        const std::uint8_t* in = source + group * 3;
        std::uint8_t* out = destination + group * 3;
        _mm_prefetch(reinterpret_cast<const char*>(in + 256), _MM_HINT_NTA);
        // Loaded all before any store, so that the row may be swapped in place.
        __m128i parts[6];
        for (int i = 0; i < 6; ++i) parts[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 15 * i));
        for (int i = 0; i < 6; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 15 * i), _mm_shuffle_epi8(parts[i], order));
    }
}

__attribute__((target("ssse3"))) void SwapRedBlue32Ssse3(std::uint8_t* destination, const std::uint8_t* source,
                                                         std::size_t count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    for (std::size_t group = 0; group < count; group += 16) {
        const std::uint8_t* in = source + group * 4;
        std::uint8_t* out = destination + group * 4;
        _mm_prefetch(reinterpret_cast<const char*>(in + 256), _MM_HINT_NTA);
        for (int i = 0; i < 4; ++i) {
            const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_shuffle_epi8(part, order));
        }
    }
}

void CopySwapRedBlue24(std::uint8_t* destination, int destinationOrder, const std::uint8_t* source, int sourceOrder,
                       std::size_t count) {
    if (destinationOrder == sourceOrder) {
        if (destination != source) std::memmove(destination, source, count * 3);
        return;
    }
    std::size_t done = 0;
    if (count > 1 && HasSsse3()) {
        done = (count - 1) / 30 * 30;
        if (done) SwapRedBlue24Ssse3(destination, source, done);
    }
    for (std::size_t i = done; i < count; ++i) {
        const std::uint8_t r = source[3 * i], g = source[3 * i + 1], b = source[3 * i + 2];
        destination[3 * i] = b;
        destination[3 * i + 1] = g;
        destination[3 * i + 2] = r;
    }
}

void CopySwapRedBlue32(std::uint8_t* destination, int destinationOrder, const std::uint8_t* source, int sourceOrder,
                       std::size_t count) {
    if (destinationOrder == sourceOrder) {
        if (destination != source) std::memmove(destination, source, count * 4);
        return;
    }
    std::size_t done = 0;
    if (count > 15 && HasSsse3() && reinterpret_cast<std::uintptr_t>(destination) % 16 == 0) {
        done = count / 16 * 16;
        SwapRedBlue32Ssse3(destination, source, done);
    }
    for (std::size_t i = done; i < count; ++i) {
        const std::uint8_t r = source[4 * i], g = source[4 * i + 1], b = source[4 * i + 2], a = source[4 * i + 3];
        destination[4 * i] = b;
        destination[4 * i + 1] = g;
        destination[4 * i + 2] = r;
        destination[4 * i + 3] = a;
    }
}

void CopySwapRedBlueFloat(float* destination, int destinationOrder, const float* source, int sourceOrder,
                          std::size_t count, std::size_t floatsPerPixel) {
    if (destinationOrder == sourceOrder) {
        if (destination != source) std::memmove(destination, source, count * floatsPerPixel * sizeof(float));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const float* in = source + i * floatsPerPixel;
        float* out = destination + i * floatsPerPixel;
        const float r = in[0], b = in[2];
        if (out != in)
            for (std::size_t k = 0; k < floatsPerPixel; ++k) out[k] = in[k];
        out[0] = b;
        out[2] = r;
    }
}
