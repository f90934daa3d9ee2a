#pragma once

#include <cstdint>
#include <memory>

/// IEEE 754 binary16 ("half") conversions and the lookup tables that the pixel kernels use in place of arithmetic.
/// Every table function below returns a fresh table that the caller owns; the process-wide decode table is shared.

/// Float bits to half bits: round to nearest even, overflow to infinity, denormals produced, NaN kept quiet.
[[nodiscard]] std::uint16_t FloatToHalf(std::uint32_t floatBits);

/// The conversion that pixel writes use: a zero of either sign gives +0, normal results are rounded from the
/// float mantissa with halfway cases rounded up (away from zero); denormal, overflowing and special results are
/// left to `FloatToHalf`.
[[nodiscard]] std::uint16_t HalfFromFloat(float value);

/// `HalfFromFloat` followed by replacing a denormal result with 0 (of the same sign).
[[nodiscard]] std::uint16_t FloatToHalfNoDenormals(float value);

/// Exact decode of a half, denormals included.
[[nodiscard]] float HalfToFloat(std::uint16_t half);

/// The process-wide table of 65536 exact half values behind `HalfToFloat`; built once, never freed.
[[nodiscard]] const float* HalfDecodeTable();

/// 256 halves: entry i is the half of i / 255.
[[nodiscard]] std::unique_ptr<std::uint16_t[]> ByteToHalfTable();
/// SampleMaxValue(sampleType) + 1 halves for the 16-bit sample types 4 to 11: entry i is the half of i / max;
/// a denormal result is stored as 0. Null for any other type.
[[nodiscard]] std::unique_ptr<std::uint16_t[]> IntToHalfTable(int sampleType);
/// 65536 float bit patterns: the value of each half, denormal halves flushed to zero of their sign.
[[nodiscard]] std::unique_ptr<std::uint32_t[]> HalfToFloatTable();
/// 65536 bytes: each half's value clamped to 0..1 (NaN gives 0), times 255, truncated.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> HalfToByteTable();
/// 65536 samples: each half's value clamped to 0..1 (NaN gives 0), times SampleMaxValue(sampleType), truncated.
/// Null for a type that is not one of the 16-bit types 4 to 11.
[[nodiscard]] std::unique_ptr<std::uint16_t[]> HalfToIntTable(int sampleType);
