#pragma once

#include "core/Aes.h"

#include <array>
#include <cstdint>

class IKvSettings;

/// The key of the enciphered templates, presets and LUTs: 32 bytes of the multiply-with-carry generator from
/// one seed that every reader and writer of those files shares. The seed is a setting, so that a site can
/// change it; files made with one seed read only with the same seed.
inline constexpr std::uint32_t kDefaultEncipheredFileKeySeed = 0x7A3C19E5u;
/// The settings key of the seed.
inline constexpr const char* kEncipheredFileKeySeedKey = "System.EncipheredFiles.KeySeed";

/// The seed in `settings`, or the default when the key is not set.
[[nodiscard]] std::uint32_t EncipheredFileKeySeed(const IKvSettings& settings);

[[nodiscard]] std::array<std::uint8_t, 32> MakeEncipheredFileKey(std::uint32_t seed = kDefaultEncipheredFileKeySeed);

/// A cipher keyed with that key for one direction. The files' bodies are whole blocks, each on its own (no
/// initialisation vector); a body that is not a multiple of 16 bytes is refused by `ProcessCbc`.
[[nodiscard]] CKvAes MakeEncipheredFileCipher(ECipherDirection direction,
                                              std::uint32_t seed = kDefaultEncipheredFileKeySeed);
