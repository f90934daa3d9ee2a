#pragma once

#include <cstdint>

/// Float mix buffers to integer PCM, the last step of the timeline's audio mix. Samples are clamped to -1..1 (NaN
/// counts as silence), scaled by 127, 32767 or 2147483647 (in double), rounded to the nearest integer (halves to
/// even, as the processor rounds) and saturated. Interleaved outputs take one source per channel, in channel
/// order. Any count works; the mix passes whole blocks.
namespace floattopcm {

/// 8-bit output adds `offset` after scaling: 128 for unsigned samples, 0 for signed ones. The mix passes it as two
/// 16-bit words of the value; only the low word counts.
void Mono8(std::uint8_t* out, const float* source, std::uint32_t count, std::uint32_t offset);
void Stereo8(std::uint8_t* out, const float* left, const float* right, std::uint32_t count, std::uint32_t offset);
void Interleaved8(std::uint8_t* out, const float* const* sources, std::uint32_t channels, std::uint32_t count,
                  std::uint32_t offset);

void Mono16(std::int16_t* out, const float* source, std::uint32_t count);
void Stereo16(std::int16_t* out, const float* left, const float* right, std::uint32_t count);
void Interleaved16(std::int16_t* out, const float* const* sources, std::uint32_t channels, std::uint32_t count);

void Mono32(std::int32_t* out, const float* source, std::uint32_t count);
void Stereo32(std::int32_t* out, const float* left, const float* right, std::uint32_t count);
void Interleaved32(std::int32_t* out, const float* const* sources, std::uint32_t channels, std::uint32_t count);

}  // namespace floattopcm
