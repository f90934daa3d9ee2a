#pragma once

#include <cstdint>

#include "imaging/PlanarFormat.h"

/// Converts `count` samples between planar sample types. 8-bit and the 16-bit types move between one another by
/// shifting (low bits filled by repeating the high ones when widening); integers become floats by 1 / full
/// value; floats become integers scaled by the full value, clamped and rounded; halves go through the
/// conversion tables. `source` and `destination` may be the same row when the sample sizes are equal.
void ConvertSampleRow(EPlanarSample from, const std::uint8_t* source, EPlanarSample to, std::uint8_t* destination,
                      std::uint64_t count);

/// Significant bits of an integer sample type (8, 16, 15 ... 9); 0 for float and half.
[[nodiscard]] std::uint32_t SampleBits(EPlanarSample type);
/// Replicates the bits of an integer sample into a wider type, or drops the low bits for a narrower one.
[[nodiscard]] std::uint32_t RescaleSample(std::uint32_t value, std::uint32_t fromBits, std::uint32_t toBits);
