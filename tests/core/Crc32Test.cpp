#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Crc32.h"

namespace {

// The published CRC-32 values (ISO-HDLC, as zlib computes them) end with an inversion of the register. Our
// value is the register itself, so it is the bitwise complement of each published value.
constexpr struct {
    const char* text;
    std::uint32_t published;
} kVectors[] = {
    {"", 0x00000000u},
    {"a", 0xE8B7BE43u},
    {"abc", 0x352441C2u},
    {"123456789", 0xCBF43926u},
    {"message digest", 0x20159D7Fu},
    {"abcdefghijklmnopqrstuvwxyz", 0x4C2750BDu},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
};

/// The definition, one bit at a time, to check the table-driven code against.
std::uint32_t BitwiseRegister(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

TEST(Crc32, MatchesTheComplementOfPublishedValues) {
    for (const auto& [text, published] : kVectors) {
        CKvCrc32 crc;
        crc.Update(text, std::uint32_t(std::strlen(text)));
        EXPECT_EQ(crc.GetValue(), ~published) << text;
        EXPECT_EQ(CKvCrc32(CKvString(text)).GetValue(), ~published) << text;
    }
    CKvCrc32 check(CKvString("123456789"));
    EXPECT_EQ(check.GetValue(), 0x340BC6D9u);
    EXPECT_EQ(check.GetDigestSize(), 4);
    EXPECT_EQ(check.GetDigestText(), "D9C60B34");  // the register's bytes, low byte first
    check.Reset();
    EXPECT_EQ(check.GetValue(), 0xFFFFFFFFu);
}

TEST(Crc32, WordStepsAgreeWithTheBitwiseDefinitionAtEveryOffset) {
    std::vector<std::uint8_t> data(300);
    std::uint32_t seed = 12345;
    for (auto& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 16);
    }
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 31u, 64u, 257u}) {
            EXPECT_EQ(CKvCrc32::Compute(data.data() + offset, length), BitwiseRegister(data.data() + offset, length))
                << offset << " " << length;
        }
    }
    // Feeding in pieces gives the register of the whole.
    CKvCrc32 pieces;
    pieces.Update(data.data(), 5);
    pieces.UpdateByte(data[5]);
    pieces.Update(data.data() + 6, 294);
    EXPECT_EQ(pieces.GetValue(), BitwiseRegister(data.data(), 300));
}

TEST(Crc32, WordUpdateTakesTheLowByteFirst) {
    CKvCrc32 word;
    word.UpdateUInt32(0x64636261u);
    CKvCrc32 bytes;
    bytes.Update("abcd", 4);
    EXPECT_EQ(word.GetValue(), bytes.GetValue());
    CKvChecksum& checksum = word;
    checksum.UpdateByte('e');
    EXPECT_EQ(word.GetValue(), CKvCrc32(CKvString("abcde")).GetValue());
}

}  // namespace
