#include "core/EncipheredFileKey.h"

#include "core/MwcRandom.h"
#include "core/settings/SettingsInterface.h"

std::array<std::uint8_t, 32> MakeEncipheredFileKey(std::uint32_t seed) {
    std::array<std::uint8_t, 32> key{};
    CKvMwcRandom random(seed);
    (void)random.Fill(key.data(), key.size());  // never fails
    return key;
}

CKvAes MakeEncipheredFileCipher(ECipherDirection direction, std::uint32_t seed) {
    const auto key = MakeEncipheredFileKey(seed);
    CKvAes cipher;
    (void)cipher.SetKey(direction, key.data(), key.size());  // 32 bytes is always a valid length
    return cipher;
}

std::uint32_t EncipheredFileKeySeed(const IKvSettings& settings) {
    return settings.GetUInt(kEncipheredFileKeySeedKey, kDefaultEncipheredFileKeySeed);
}
