#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Writes interleaved 16-bit PCM as a RIFF WAVE file. False, with the reason in `error`, when the file cannot be
/// written whole.
[[nodiscard]] bool WriteWaveFile(const std::string& path, const std::vector<std::int16_t>& samples,
                                 std::uint32_t channels, std::uint32_t sampleRate, std::string& error);
