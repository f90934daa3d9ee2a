#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Copy and fill routines for whole rows and frames.

/// Copies `bytes` bytes forward. The ranges must not overlap.
void FastCopy(void* destination, const void* source, std::size_t bytes);

/// Writes `value` into `words` consecutive 32-bit words. `destination` needs only byte alignment.
void FastFill32(void* destination, std::uint32_t value, std::size_t words);

/// Writes the 48-byte `pattern` 2 × `blocks` times, that is `blocks` runs of 96 bytes. Rows of 24-bit pixels
/// use it with 16 pixels packed into the pattern, 32 pixels per block.
void FillRepeat48(void* destination, const std::uint8_t* pattern, std::size_t blocks);

/// `value` rotated left by `bits` mod 32.
[[nodiscard]] constexpr std::uint32_t RotateLeft32(std::uint32_t value, unsigned bits) {
    return std::rotl(value, int(bits % 32));
}
