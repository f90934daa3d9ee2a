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

/// RGB (clamped to 0..1) to the fixed hue, lightness, saturation model, in place: hue in turns from the largest
/// channel, lightness (max + min) / 2, saturation d / (max + min) up to a lightness of 0.5 and d / (2 − max − min)
/// above; hue and saturation 0 for a grey (d below 1e-10).
void RgbToHls(float& red, float& green, float& blue);
