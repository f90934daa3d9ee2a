#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "media/assets/FloatToPcmKernels.h"

TEST(FloatToPcmKernels, ScalesRoundsAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in{0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f, -0.5f, 1.0f / 254.0f, nan};
    // Hand values: 0.5 × 127 = 63.5 rounds to the even 64; 0.5 × 32767 = 16383.5 to 16384; 1/254 × 127 = 0.5 to 0.
    const std::vector<int> signed8{0, 127, -127, 127, -127, 64, -64, 0, 0};
    const std::vector<int> signed16{0, 32767, -32767, 32767, -32767, 16384, -16384, 129, 0};
    const std::vector<long long> signed32{0,          2147483647,  -2147483647, 2147483647, -2147483647,
                                          1073741824, -1073741824, 8454660,     0};
    const auto count = static_cast<std::uint32_t>(in.size());
    std::vector<std::uint8_t> out8(in.size());
    floattopcm::Mono8(out8.data(), in.data(), count, 0x00800080u);
    std::vector<std::int16_t> out16(in.size());
    floattopcm::Mono16(out16.data(), in.data(), count);
    std::vector<std::int32_t> out32(in.size());
    floattopcm::Mono32(out32.data(), in.data(), count);
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out8[i], signed8[i] + 128) << i;
        EXPECT_EQ(out16[i], signed16[i]) << i;
        EXPECT_EQ(out32[i], signed32[i]) << i;
    }
    floattopcm::Mono8(out8.data(), in.data(), count, 0);
    EXPECT_EQ(static_cast<std::int8_t>(out8[2]), -127);
}

TEST(FloatToPcmKernels, InterleavesChannelsInOrder) {
    const float a[2] = {0.0f, 1.0f};
    const float b[2] = {-1.0f, 0.5f};
    const float c[2] = {0.25f, -0.25f};
    std::int16_t stereo[4];
    floattopcm::Stereo16(stereo, a, b, 2);
    EXPECT_EQ(std::vector<int>(stereo, stereo + 4), (std::vector<int>{0, -32767, 32767, 16384}));
    const float* three[3] = {a, b, c};
    std::int32_t out[6];
    floattopcm::Interleaved32(out, three, 3, 2);
    EXPECT_EQ(std::vector<long long>(out, out + 6),
              (std::vector<long long>{0, -2147483647, 536870912, 2147483647, 1073741824, -536870912}));
    std::uint8_t bytes[6];
    floattopcm::Interleaved8(bytes, three, 3, 2, 0x00800080u);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 6), (std::vector<int>{128, 1, 160, 255, 192, 96}));
}
