#include "core/EncipheredFileKey.h"
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EncipheredFileKey, IsThirtyTwoGeneratorBytesOfTheSeed) {
    // The first eight outputs for the default seed, from the separate script of the generator.
    const std::uint32_t words[8] = {0x4ffc205a, 0xddd5f5c9, 0xe712b2d0, 0x70ef44e1,
                                    0x98d38128, 0x26c79a48, 0x94e56133, 0x350b3df0};
    const auto key = MakeEncipheredFileKey();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(key[i], static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)))) << i;
    EXPECT_NE(MakeEncipheredFileKey(1), key);
}

TEST(EncipheredFileKey, ReaderUndoesWriterBlockByBlock) {
    std::vector<std::uint8_t> body(48);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i < 32 ? 'A' : i);
    CKvAes writer = MakeEncipheredFileCipher(ECipherDirection::Encrypt);
    CKvAes reader = MakeEncipheredFileCipher(ECipherDirection::Decrypt);
    std::vector<std::uint8_t> sealed(body.size()), opened(body.size());
    ASSERT_TRUE(writer.ProcessCbc(sealed.data(), nullptr, body.data(), body.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 16),
              std::vector<std::uint8_t>(sealed.begin() + 16, sealed.begin() + 32))
        << "no chaining: equal blocks encipher alike";
    ASSERT_TRUE(reader.ProcessCbc(opened.data(), nullptr, sealed.data(), sealed.size()));
    EXPECT_EQ(opened, body);
    EXPECT_FALSE(reader.ProcessCbc(opened.data(), nullptr, sealed.data(), 40));
}

TEST(EncipheredFileKey, SeedIsASettingWithTheBuiltInDefault) {
    CKvString text;
    CKvSettings settings(&text, "values", false);
    EXPECT_EQ(EncipheredFileKeySeed(settings), kDefaultEncipheredFileKeySeed);
    settings.Set(kEncipheredFileKeySeedKey, std::uint32_t{12345});
    EXPECT_EQ(EncipheredFileKeySeed(settings), 12345u);
    // Seed 12345 starts with the generator's first output 0x5e782b39 (the separate script again).
    const auto key = MakeEncipheredFileKey(EncipheredFileKeySeed(settings));
    EXPECT_EQ(key[0], 0x39);
    EXPECT_EQ(key[3], 0x5e);
}
