#include "core/ByteOrder.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/CpuFeatures.h"

TEST(ByteOrder, ScalarSwaps) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    // 1.0f is 0x3F800000; its bytes reversed are 0x0000803F.
    const float swapped = SwapBytesFloat(1.0f);
    std::uint32_t bits;
    std::memcpy(&bits, &swapped, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
    EXPECT_EQ(SwapBytesFloat(swapped), 1.0f);
}

TEST(ByteOrder, ArraySwapsMatchTheScalarOnesAtAnyCountAndAddress) {
    // Bytes 0, 1, 2 … so that every swapped value can be checked against a hand-made one.
    alignas(16) std::uint8_t storage[4 * 100 + 16];
    for (std::uint32_t offset : {0u, 1u, 2u, 4u, 8u}) {
        for (std::uint32_t count : {0u, 4u, 15u, 16u, 20u, 31u, 32u, 40u, 64u, 99u}) {
            for (std::size_t i = 0; i < sizeof storage; ++i) storage[i] = static_cast<std::uint8_t>(i);
            std::uint8_t* base = storage + offset;
            SwapBytes32Array(reinterpret_cast<std::uint32_t*>(base), count);
            for (std::uint32_t i = 0; i < 4 * count; ++i)
                ASSERT_EQ(base[i], static_cast<std::uint8_t>(offset + (i & ~3u) + 3 - (i & 3u)))
                    << "32-bit, offset " << offset << ", count " << count << ", byte " << i;
            EXPECT_EQ(base[4 * count], static_cast<std::uint8_t>(offset + 4 * count)) << "past the end";
        }
        // Odd counts too: a tail of up to 31 values after the kernel's whole blocks.
        for (std::uint32_t count : {0u, 1u, 8u, 31u, 32u, 33u, 40u, 63u, 65u, 199u}) {
            for (std::size_t i = 0; i < sizeof storage; ++i) storage[i] = static_cast<std::uint8_t>(i);
            std::uint8_t* base = storage + offset;
            SwapBytes16Array(reinterpret_cast<std::uint16_t*>(base), count);
            for (std::uint32_t i = 0; i < 2 * count; ++i)
                ASSERT_EQ(base[i], static_cast<std::uint8_t>(offset + (i ^ 1u)))
                    << "16-bit, offset " << offset << ", count " << count << ", byte " << i;
            EXPECT_EQ(base[2 * count], static_cast<std::uint8_t>(offset + 2 * count)) << "past the end";
        }
    }
}

TEST(ByteOrder, EveryKernelGivesTheSameBytes) {
    using byteorder::EJob;
    alignas(16) std::uint8_t source[256], expected[256], got[256];
    for (int i = 0; i < 256; ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (const EJob job : {EJob::Swap16, EJob::Swap16Aligned, EJob::Swap32, EJob::Swap32Aligned}) {
        const bool sixteen = job == EJob::Swap16 || job == EJob::Swap16Aligned;
        for (int i = 0; i < 256; ++i) expected[i] = source[sixteen ? (i ^ 1) : ((i & ~3) + 3 - (i & 3))];
        const std::uint8_t* mask = sixteen ? byteorder::kSwap16Mask : byteorder::kSwap32Mask;
        for (const bool ssse3 : {false, true}) {
            if (ssse3 && !CKvCpuFeatures::Instance().IsDetected(static_cast<int>(ECpuFeature::SSSE3))) continue;
            std::memset(got, 0, sizeof got);
            byteorder::ChooseKernel(job, ssse3)(got, source, 64, mask);
            EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << static_cast<int>(job) << " " << ssse3;
        }
    }
    EXPECT_EQ(byteorder::ChooseKernel(EJob::Swap32Aligned, false), &byteorder::SwapBytes32Sse2);
    EXPECT_EQ(byteorder::ChooseKernel(EJob::Swap16, true), &byteorder::ShuffleBytesUnaligned);
}
