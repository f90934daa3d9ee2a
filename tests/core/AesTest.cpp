#include "core/Aes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

// The example vectors of the AES standard (FIPS-197, appendices B and C.1 to C.3).
TEST(Aes, StandardVectorsForEachKeyLength) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        const auto key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
        CKvAes aes;
        ASSERT_TRUE(aes.SetKey(ECipherDirection::Encrypt, key.data(), key.size())) << c.key;
        std::vector<std::uint8_t> out(16);
        ASSERT_TRUE(aes.ProcessCbc(out.data(), nullptr, plain.data(), 16));
        EXPECT_EQ(out, cipher) << c.key;

        ASSERT_TRUE(aes.SetKey(ECipherDirection::Decrypt, key.data(), key.size()));
        ASSERT_TRUE(aes.ProcessCbc(out.data(), nullptr, out.data(), 16));  // in place
        EXPECT_EQ(out, plain) << c.key;
    }
}

// CBC example of the block-cipher modes recommendation (SP 800-38A, F.2.1 and F.2.2), also checked with
// `openssl enc -aes-128-cbc -nopad`.
TEST(Aes, ChainsBlocksThroughTheInitialisationVector) {
    const auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
    const auto plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const auto cipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    CKvAes aes;
    ASSERT_TRUE(aes.SetKey(ECipherDirection::Encrypt, key.data(), key.size()));
    std::vector<std::uint8_t> buffer = plain;
    ASSERT_TRUE(aes.ProcessCbc(buffer.data(), iv.data(), buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, cipher);

    ASSERT_TRUE(aes.SetKey(ECipherDirection::Decrypt, key.data(), key.size()));
    std::vector<std::uint8_t> out(buffer.size());
    ASSERT_TRUE(aes.ProcessCbc(out.data(), iv.data(), buffer.data(), buffer.size()));
    EXPECT_EQ(out, plain);
    ASSERT_TRUE(aes.ProcessCbc(buffer.data(), iv.data(), buffer.data(), buffer.size()));  // in place as well
    EXPECT_EQ(buffer, plain);
}

TEST(Aes, RefusesBadKeysAndPartialBlocks) {
    CKvAes aes;
    std::uint8_t block[32] = {};
    EXPECT_FALSE(aes.ProcessCbc(block, nullptr, block, 16)) << "no key yet";

    const auto key = Hex("000102030405060708090a0b0c0d0e0f");
    ASSERT_TRUE(aes.SetKey(ECipherDirection::Encrypt, key.data(), key.size()));
    const std::uint8_t longKey[20] = {};
    EXPECT_FALSE(aes.SetKey(ECipherDirection::Decrypt, longKey, sizeof longKey));
    EXPECT_EQ(aes.Direction(), ECipherDirection::Encrypt) << "the previous key stays";
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    std::uint8_t out[16];
    ASSERT_TRUE(aes.ProcessCbc(out, nullptr, plain.data(), 16));
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));

    EXPECT_TRUE(aes.ProcessCbc(block, nullptr, block, 0));
    EXPECT_FALSE(aes.ProcessCbc(block, nullptr, block, 17));
}
