#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

/// Unaligned loads and stores of samples in either byte order, for the scalar pixel loops.
namespace sampleio {

inline std::uint16_t Swap(std::uint16_t value) {
    return __builtin_bswap16(value);
}
inline std::uint32_t Swap(std::uint32_t value) {
    return __builtin_bswap32(value);
}
inline std::uint64_t Swap(std::uint64_t value) {
    return __builtin_bswap64(value);
}

template <typename T>
[[nodiscard]] inline T Load(const std::uint8_t* p, bool swap) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return swap ? Swap(value) : value;
}

template <typename T>
inline void Store(std::uint8_t* p, T value, bool swap) {
    if (swap) value = Swap(value);
    std::memcpy(p, &value, sizeof(T));
}

[[nodiscard]] inline float LoadFloat(const std::uint8_t* p, bool swap) {
    return std::bit_cast<float>(Load<std::uint32_t>(p, swap));
}
inline void StoreFloat(std::uint8_t* p, float value, bool swap) {
    Store(p, std::bit_cast<std::uint32_t>(value), swap);
}

/// Clamped to 0..1; NaN gives 0.
[[nodiscard]] inline float ClampUnit(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

/// The 10-bit sample at index s of a packed line: three samples to a 32-bit word, from bit 31 down.
[[nodiscard]] inline std::uint32_t StreamSample(const std::uint8_t* line, std::uint64_t s, bool swap) {
    return (Load<std::uint32_t>(line + s / 3 * 4, swap) >> (22 - 10 * (s % 3))) & 0x3FF;
}

inline void SetStreamSample(std::uint8_t* line, std::uint64_t s, std::uint32_t value, bool swap) {
    std::uint8_t* p = line + s / 3 * 4;
    const unsigned shift = 22 - 10 * static_cast<unsigned>(s % 3);
    const std::uint32_t word = Load<std::uint32_t>(p, swap);
    Store(p, (word & ~(0x3FFu << shift)) | ((value & 0x3FF) << shift), swap);
}

}  // namespace sampleio
