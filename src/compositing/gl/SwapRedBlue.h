#pragma once

#include <cstddef>
#include <cstdint>

// Row copies that exchange red and blue, for the display's uploads and the converters. The channel orders are
// only compared: equal orders copy the row unchanged.

/// 3-byte pixels. With SSSE3 the first count - 1 pixels go through the vector kernel in whole groups of 30 and
/// the rest one at a time, so that no byte after the row is written.
void CopySwapRedBlue24(std::uint8_t* destination, int destinationOrder, const std::uint8_t* source, int sourceOrder,
                       std::size_t count);
/// 4-byte pixels; the vector kernel takes whole groups of 16 of a row of more than 15 pixels whose destination
/// is 16-byte aligned.
void CopySwapRedBlue32(std::uint8_t* destination, int destinationOrder, const std::uint8_t* source, int sourceOrder,
                       std::size_t count);
/// 3 or 4 floats per pixel, the first and third exchanged; `destination` may be `source`.
void CopySwapRedBlueFloat(float* destination, int destinationOrder, const float* source, int sourceOrder,
                          std::size_t count, std::size_t floatsPerPixel);

/// The SSSE3 kernels: `count` a positive multiple of 30 (3-byte pixels; each store writes one byte past its 15,
/// which leaves the byte after the last group as it was in the source: the caller keeps a pixel after them) or
/// of 16 (4-byte pixels, destination 16-byte aligned). Source and destination may be the same row.
void SwapRedBlue24Ssse3(std::uint8_t* destination, const std::uint8_t* source, std::size_t count);
void SwapRedBlue32Ssse3(std::uint8_t* destination, const std::uint8_t* source, std::size_t count);
