#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/MemoryOps.h"

namespace {

constexpr std::uint8_t kGuard = 0xA5;

TEST(MemoryOps, CopyWritesExactlyTheBytesAtEveryAlignment) {
    std::vector<std::uint8_t> source(1100);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 7 + 1);
    for (std::size_t bytes : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 1000u}) {
        for (std::size_t to = 0; to < 16; ++to) {
            for (std::size_t from : {0u, 1u, 8u, 15u}) {
                std::vector<std::uint8_t> target(1100 + 32, kGuard);
                FastCopy(target.data() + 16 + to, source.data() + from, bytes);
                ASSERT_EQ(std::memcmp(target.data() + 16 + to, source.data() + from, bytes), 0) << bytes << " " << to;
                ASSERT_EQ(target[15 + to], kGuard);
                ASSERT_EQ(target[16 + to + bytes], kGuard) << bytes << " " << to;
            }
        }
    }
}

TEST(MemoryOps, Fill32WritesExactlyTheWords) {
    for (std::size_t words : {32u, 45u, 64u, 100u}) {
        for (std::size_t offset : {0u, 1u, 4u, 12u}) {
            std::vector<std::uint8_t> target(4 * 100 + 32, kGuard);
            FastFill32(target.data() + 8 + offset, 0x11223344u, words);
            for (std::size_t w = 0; w < words; ++w) {
                std::uint32_t value = 0;
                std::memcpy(&value, target.data() + 8 + offset + 4 * w, 4);
                ASSERT_EQ(value, 0x11223344u) << words << " " << w;
            }
            EXPECT_EQ(target[7 + offset], kGuard);
            EXPECT_EQ(target[8 + offset + 4 * words], kGuard) << words;
        }
    }
}

TEST(MemoryOps, FillRepeat48WritesTwoPatternsPerBlock) {
    // A row of 100 pixels of 3 bytes: 3 blocks (96 pixels) by pattern, 4 pixels by hand.
    const std::uint8_t pixel[3] = {10, 20, 30};
    alignas(16) std::uint8_t pattern[48];
    for (int i = 0; i < 48; ++i) pattern[i] = pixel[i % 3];
    std::vector<std::uint8_t> row(300 + 16, kGuard);
    constexpr std::size_t kPixels = 100;
    FillRepeat48(row.data(), pattern, kPixels / 32);
    EXPECT_EQ(row[288], kGuard);  // 3 blocks are 288 bytes
    for (std::size_t p = kPixels / 32 * 32; p < kPixels; ++p) std::memcpy(row.data() + 3 * p, pixel, 3);
    for (std::size_t p = 0; p < kPixels; ++p) {
        ASSERT_EQ(std::memcmp(row.data() + 3 * p, pixel, 3), 0) << p;
    }
    EXPECT_EQ(row[300], kGuard);
}

TEST(MemoryOps, RotateLeftTakesTheCountModulo32) {
    const struct {
        std::uint32_t value;
        unsigned bits;
        std::uint32_t rotated;
    } cases[] = {{0x80000001u, 1, 0x00000003u},
                 {0x12345678u, 0, 0x12345678u},
                 {0x12345678u, 32, 0x12345678u},
                 {0x12345678u, 36, 0x23456781u},
                 {0x12345678u, 8, 0x34567812u}};
    for (const auto& [value, bits, rotated] : cases) EXPECT_EQ(RotateLeft32(value, bits), rotated) << bits;
}

}  // namespace
