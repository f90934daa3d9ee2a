#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "imaging/HalfFloat.h"

namespace {

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(HalfFloat, FloatToHalfRoundsToNearestEven) {
    const struct {
        float value;
        std::uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {1e10f, 0x7C00},
        {0x1p-14f, 0x0400},
        {0x1p-24f, 0x0001},
        {0x1p-25f, 0x0000},
        {0x1.8p-25f, 0x0001},
        {0x1.8p-24f, 0x0002},
        {-0.0f, 0x8000},
        {1.0f + 0x1p-11f, 0x3C00},
        {1.0f + 0x3p-11f, 0x3C02},
        {INFINITY, 0x7C00},
    };
    for (const auto& [value, half] : cases) EXPECT_EQ(FloatToHalf(Bits(value)), half) << value;
    EXPECT_EQ(FloatToHalf(Bits(NAN)) & 0x7E00, 0x7E00);
}

TEST(HalfFloat, PixelConversionRoundsHalfwayUpAndDropsNegativeZero) {
    EXPECT_EQ(HalfFromFloat(-0.0f), 0x0000);
    EXPECT_EQ(HalfFromFloat(1.0f + 0x1p-11f), 0x3C01);  // halfway: up, where round-to-even stays at 0x3C00
    EXPECT_EQ(HalfFromFloat(0.5f), 0x3800);
    EXPECT_EQ(HalfFromFloat(65519.0f), 0x7BFF);
    EXPECT_EQ(HalfFromFloat(65520.0f), 0x7C00);  // rounds past the largest half
    EXPECT_EQ(HalfFromFloat(0x1p-24f), 0x0001);  // denormals go through the exact conversion
    EXPECT_EQ(FloatToHalfNoDenormals(0x1p-24f), 0x0000);
    EXPECT_EQ(FloatToHalfNoDenormals(-0x1p-20f), 0x8000);
}

TEST(HalfFloat, DecodeIsExactAndRoundTrips) {
    for (std::uint32_t h = 0; h < 0x10000; ++h) {
        const auto half = static_cast<std::uint16_t>(h);
        const float value = HalfToFloat(half);
        if (std::isnan(value)) {
            EXPECT_EQ(half & 0x7C00, 0x7C00);
            continue;
        }
        ASSERT_EQ(FloatToHalf(Bits(value)), half) << h;
    }
    EXPECT_EQ(HalfToFloat(0x0001), 0x1p-24f);
}

TEST(HalfFloat, Tables) {
    const auto byteToHalf = ByteToHalfTable();
    EXPECT_EQ(byteToHalf[255], 0x3C00);
    EXPECT_EQ(byteToHalf[0], 0x0000);

    const auto intToHalf = IntToHalfTable(10);
    ASSERT_TRUE(intToHalf);
    EXPECT_EQ(intToHalf[1023], 0x3C00);
    EXPECT_EQ(intToHalf[0], 0x0000);
    EXPECT_FALSE(IntToHalfTable(2));

    const auto halfToFloat = HalfToFloatTable();
    EXPECT_EQ(halfToFloat[0x0001], Bits(0.0f));
    EXPECT_EQ(halfToFloat[0x8001], Bits(-0.0f));
    EXPECT_EQ(halfToFloat[0x7C00], Bits(INFINITY));
    EXPECT_EQ(halfToFloat[0x3C00], Bits(1.0f));

    const auto halfToByte = HalfToByteTable();
    EXPECT_EQ(halfToByte[0x3C00], 255);
    EXPECT_EQ(halfToByte[0x3800], 127);
    EXPECT_EQ(halfToByte[0xBC00], 0);
    EXPECT_EQ(halfToByte[0x7E00], 0);
    EXPECT_EQ(halfToByte[0x4000], 255);

    const auto halfToInt = HalfToIntTable(4);
    EXPECT_EQ(halfToInt[0x3C00], 65535);
    EXPECT_EQ(HalfToIntTable(10)[0x3C00], 1023);
}

}  // namespace
