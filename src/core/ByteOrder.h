#pragma once

#include <cstdint>
#include <cstring>

// Byte swaps for samples stored most significant byte first. The array swaps run whole 64-byte blocks through a
// kernel chosen once, on first use, from the enabled processor features (SSSE3 byte shuffles, else SSE2 shifts,
// else plain code), and the tail value by value.

[[nodiscard]] constexpr std::uint16_t SwapBytes16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}
[[nodiscard]] constexpr std::uint32_t SwapBytes32(std::uint32_t value) {
    return (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) | (value >> 24);
}
[[nodiscard]] inline float SwapBytesFloat(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = SwapBytes32(bits);
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

/// Reverses the bytes of each of count 32-bit values in place; any alignment.
void SwapBytes32Array(std::uint32_t* values, std::uint32_t count);
/// Exchanges the bytes of each of count 16-bit values in place; any alignment.
void SwapBytes16Array(std::uint16_t* values, std::uint32_t count);

/// A kernel: n 32-bit units (a positive multiple of 16) from source to destination, which may be the same memory;
/// mask (16 byte indexes) is read by the shuffle kernels only. The aligned kernels need 16-byte addresses.
using ByteSwapKernel = void (*)(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);

namespace byteorder {

extern const std::uint8_t kSwap16Mask[16];  // 1, 0, 3, 2, …
extern const std::uint8_t kSwap32Mask[16];  // 3, 2, 1, 0, …

/// The jobs of the kernel slots.
enum class EJob { Swap16, Swap16Aligned, Swap32, Swap32Aligned };

/// The kernel a slot's chooser takes for the job with or without SSSE3 enabled.
[[nodiscard]] ByteSwapKernel ChooseKernel(EJob job, bool ssse3);

// The kernels, for the choosers and for tests that compare them.
void ShuffleBytesUnaligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);
void ShuffleBytesAligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);
void SwapBytes16Unaligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);
void SwapBytes16Aligned(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);
void SwapBytes32Plain(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);
void SwapBytes32Sse2(void* destination, const void* source, std::uint32_t n, const std::uint8_t* mask);

}  // namespace byteorder
