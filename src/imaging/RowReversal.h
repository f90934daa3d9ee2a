#pragma once

#include <cstddef>

/// Reverse the order of `count` elements of one row in place: 16-byte (float RGBA), 8-byte (16-bit RGBA) and
/// 4-byte (8-bit RGBA, one float) elements. Any count works.
void ReverseRow16(void* row, std::size_t count);
void ReverseRow8(void* row, std::size_t count);
void ReverseRow4(void* row, std::size_t count);

/// Reverses `count` pixels of `pixelBytes` each in place: through the kernels above for 4, 8 and 16 bytes, else
/// pixel by pixel. False when `pixelBytes` is 0 or above 16.
[[nodiscard]] bool ReversePixels(void* row, std::size_t count, std::size_t pixelBytes);
