#pragma once

#include <cstdint>

#include "imaging/PixelFormat.h"

/// Row codecs between any pixel format and float RGBA (four floats per pixel; 0 to 1 for the integer precisions).
/// Each call converts a run of pixels of one line with one loop per precision, never a call per pixel.
/// `line` is the first byte of the line; x and x + count must lie inside it.

/// Red is the first channel in memory for RGB order and the third otherwise; alpha is 1 when the layout has
/// none; Intensity values are copied to red, green and blue.
void ReadPixelsRgbaF(const CKvPixelFormat& format, const std::uint8_t* line, std::uint32_t x, std::uint32_t count,
                     float* rgba);

/// How 8-bit colour samples are rounded: pixel writes truncate, the precision converter rounds to nearest.
enum class EByteRounding { Truncate, Nearest };

/// What an Intensity target stores: the luma of the colour, or the red value of a grey that is already a single
/// intensity (between Intensity formats the value passes unweighted).
enum class EIntensitySource { Luma, Red };

/// Integer precisions clamp to 0..1 (NaN gives 0); half and float store the values as given. Intensity formats
/// store the luma 0.2989 R + 0.5866 G + 0.1144 B. 10-bit RGBA keeps the neighbouring samples of its words.
void WritePixelsRgbaF(const CKvPixelFormat& format, std::uint8_t* line, std::uint32_t x, std::uint32_t count,
                      const float* rgba, EByteRounding rounding = EByteRounding::Truncate,
                      EIntensitySource intensity = EIntensitySource::Luma);

/// One float per pixel of an Intensity line: little-endian float, little-endian half and 8 bits only. False
/// (nothing written) for any other format.
[[nodiscard]] bool ReadIntensityPixels(const CKvPixelFormat& format, const std::uint8_t* line, std::uint32_t x,
                                       std::uint32_t count, float* values);
