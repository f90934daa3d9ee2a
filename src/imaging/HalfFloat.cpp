#include "imaging/HalfFloat.h"

#include <bit>
#include <cmath>

namespace {

bool IsDenormalHalf(std::uint16_t half) {
    return (half & 0x7C00) == 0 && (half & 0x03FF) != 0;
}

// Full value of the 16-bit sample types 4 to 11 (16 down to 9 significant bits); 0 for the others.
std::uint32_t IntSampleMax(int sampleType) {
    return sampleType >= 4 && sampleType <= 11 ? 0xFFFFFu >> sampleType : 0;
}

float ClampUnit(float value) {
    if (!(value > 0.0f)) return 0.0f;  // NaN and negatives
    return value < 1.0f ? value : 1.0f;
}

float* BuildDecodeTable() {
    static float table[65536];
    for (std::uint32_t h = 0; h < 65536; ++h) {
        const std::uint32_t exponent = (h >> 10) & 0x1F;
        const std::uint32_t mantissa = h & 0x3FF;
        float magnitude;
        if (exponent == 0) {
            magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        } else if (exponent == 31) {
            magnitude = mantissa ? std::bit_cast<float>(0x7FC00000u | (mantissa << 13)) : INFINITY;
        } else {
            magnitude = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
        }
        table[h] = (h & 0x8000) ? -magnitude : magnitude;
    }
    return table;
}

}  // namespace

std::uint16_t FloatToHalf(std::uint32_t bits) {
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    const std::uint32_t exponent = (bits >> 23) & 0xFF;
    std::uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) {
        if (mantissa == 0) return static_cast<std::uint16_t>(sign | 0x7C00);
        return static_cast<std::uint16_t>(sign | 0x7E00 | (mantissa >> 13));  // quiet NaN, payload kept
    }
    const int e = static_cast<int>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00);
    if (e <= 0) {
        if (e < -10) return static_cast<std::uint16_t>(sign);  // below half the smallest denormal
        mantissa |= 0x800000;
        const int shift = 14 - e;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1))) ++half;  // may carry into the smallest normal
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // a carry out of 30 gives infinity
    return static_cast<std::uint16_t>(sign | half);
}

std::uint16_t HalfFromFloat(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7FFFFFFF) == 0) return 0;
    const std::uint32_t sign = (bits >> 16) & 0x8000;
    int e = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    if (e > 0 && e < 31) {
        std::uint32_t mantissa = (bits & 0x7FFFFF) + 0x1000;
        if (mantissa & 0x800000) {
            mantissa = 0;
            ++e;
            if (e > 30) return FloatToHalf(bits);
        }
        return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13));
    }
    return FloatToHalf(bits);
}

std::uint16_t FloatToHalfNoDenormals(float value) {
    const std::uint16_t half = HalfFromFloat(value);
    return IsDenormalHalf(half) ? static_cast<std::uint16_t>(half & 0x8000) : half;
}

const float* HalfDecodeTable() {
    static const float* const table = BuildDecodeTable();
    return table;
}

float HalfToFloat(std::uint16_t half) {
    return HalfDecodeTable()[half];
}

std::unique_ptr<std::uint16_t[]> ByteToHalfTable() {
    auto table = std::make_unique<std::uint16_t[]>(256);
    for (int i = 0; i < 256; ++i) table[i] = HalfFromFloat(static_cast<float>(i) * 0.003921569f);
    return table;
}

std::unique_ptr<std::uint16_t[]> IntToHalfTable(int sampleType) {
    const std::uint32_t max = IntSampleMax(sampleType);
    if (max == 0) return nullptr;
    auto table = std::make_unique<std::uint16_t[]>(max + 1);
    const float scale = static_cast<float>(1.0 / max);
    for (std::uint32_t i = 0; i <= max; ++i) {
        const std::uint16_t half = HalfFromFloat(static_cast<float>(i) * scale);
        table[i] = IsDenormalHalf(half) ? 0 : half;
    }
    return table;
}

std::unique_ptr<std::uint32_t[]> HalfToFloatTable() {
    auto table = std::make_unique<std::uint32_t[]>(65536);
    const float* decode = HalfDecodeTable();
    for (std::uint32_t h = 0; h < 65536; ++h) {
        const auto half = static_cast<std::uint16_t>(h);
        table[h] = IsDenormalHalf(half) ? (h & 0x8000) << 16 : std::bit_cast<std::uint32_t>(decode[h]);
    }
    return table;
}

std::unique_ptr<std::uint8_t[]> HalfToByteTable() {
    auto table = std::make_unique<std::uint8_t[]>(65536);
    const float* decode = HalfDecodeTable();
    for (std::uint32_t h = 0; h < 65536; ++h) table[h] = static_cast<std::uint8_t>(ClampUnit(decode[h]) * 255.0f);
    return table;
}

std::unique_ptr<std::uint16_t[]> HalfToIntTable(int sampleType) {
    const std::uint32_t max = IntSampleMax(sampleType);
    if (max == 0) return nullptr;
    auto table = std::make_unique<std::uint16_t[]>(65536);
    const float* decode = HalfDecodeTable();
    const auto full = static_cast<float>(max);
    for (std::uint32_t h = 0; h < 65536; ++h) table[h] = static_cast<std::uint16_t>(ClampUnit(decode[h]) * full);
    return table;
}
