#include "media/assets/FloatToPcmKernels.h"

#include <algorithm>
#include <cmath>

namespace floattopcm {
namespace {

// One sample, scaled, rounded and saturated to [low, high].
inline double Scaled(float sample, double scale, double low, double high) {
    if (std::isnan(sample)) return 0.0;
    const double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    return std::clamp(std::nearbyint(clamped * scale), low, high);
}

inline std::uint8_t To8(float sample, std::uint32_t offset) {
    const auto value = static_cast<std::int32_t>(Scaled(sample, 127.0, -128.0, 127.0));
    return static_cast<std::uint8_t>(std::clamp(value + static_cast<std::int32_t>(offset & 0xFFFFu), -128, 255));
}

inline std::int16_t To16(float sample) {
    return static_cast<std::int16_t>(Scaled(sample, 32767.0, -32768.0, 32767.0));
}

inline std::int32_t To32(float sample) {
    return static_cast<std::int32_t>(Scaled(sample, 2147483647.0, -2147483648.0, 2147483647.0));
}

template <class Out, class Convert>
void Interleave(Out* out, const float* const* sources, std::uint32_t channels, std::uint32_t count, Convert convert) {
    for (std::uint32_t frame = 0; frame < count; ++frame) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) *out++ = convert(sources[channel][frame]);
    }
}

}  // namespace

void Mono8(std::uint8_t* out, const float* source, std::uint32_t count, std::uint32_t offset) {
    for (std::uint32_t i = 0; i < count; ++i) out[i] = To8(source[i], offset);
}

void Stereo8(std::uint8_t* out, const float* left, const float* right, std::uint32_t count, std::uint32_t offset) {
    const float* sources[2] = {left, right};
    Interleave(out, sources, 2, count, [offset](float s) { return To8(s, offset); });
}

void Interleaved8(std::uint8_t* out, const float* const* sources, std::uint32_t channels, std::uint32_t count,
                  std::uint32_t offset) {
    Interleave(out, sources, channels, count, [offset](float s) { return To8(s, offset); });
}

void Mono16(std::int16_t* out, const float* source, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) out[i] = To16(source[i]);
}

void Stereo16(std::int16_t* out, const float* left, const float* right, std::uint32_t count) {
    const float* sources[2] = {left, right};
    Interleave(out, sources, 2, count, To16);
}

void Interleaved16(std::int16_t* out, const float* const* sources, std::uint32_t channels, std::uint32_t count) {
    Interleave(out, sources, channels, count, To16);
}

void Mono32(std::int32_t* out, const float* source, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) out[i] = To32(source[i]);
}

void Stereo32(std::int32_t* out, const float* left, const float* right, std::uint32_t count) {
    const float* sources[2] = {left, right};
    Interleave(out, sources, 2, count, To32);
}

void Interleaved32(std::int32_t* out, const float* const* sources, std::uint32_t channels, std::uint32_t count) {
    Interleave(out, sources, channels, count, To32);
}

}  // namespace floattopcm
