#include "core/MemoryOps.h"

#include <cstring>

// The C library's copy is already vectorised and aligns its stores; the fills are plain loops over whole
// words that the compiler turns into vector stores.

void FastCopy(void* destination, const void* source, std::size_t bytes) {
    if (bytes > 0) std::memcpy(destination, source, bytes);
}

void FastFill32(void* destination, std::uint32_t value, std::size_t words) {
    auto* out = static_cast<unsigned char*>(destination);
    if (reinterpret_cast<std::uintptr_t>(out) % alignof(std::uint32_t) == 0) {
        auto* word = reinterpret_cast<std::uint32_t*>(out);
        for (std::size_t i = 0; i < words; ++i) word[i] = value;
        return;
    }
    for (std::size_t i = 0; i < words; ++i) std::memcpy(out + 4 * i, &value, 4);
}

void FillRepeat48(void* destination, const std::uint8_t* pattern, std::size_t blocks) {
    auto* out = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < 2 * blocks; ++i) std::memcpy(out + 48 * i, pattern, 48);
}
