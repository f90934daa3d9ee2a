#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compositing/gl/SwapRedBlue.h"

namespace {

TEST(SwapRedBlue, RowsOfEveryLengthSwapExactlyTheirOwnBytes) {
    // Lengths around the vector groups (30 and 16 pixels): the scalar rest and the last pixel must be right and
    // nothing after the row may change.
    for (const std::size_t count : {std::size_t(1), std::size_t(29), std::size_t(30), std::size_t(31), std::size_t(61),
                                    std::size_t(15), std::size_t(16), std::size_t(33)}) {
        for (const int bytes : {3, 4}) {
            std::vector<std::uint8_t> source(count * bytes + 16);
            for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 7 + 3);
            alignas(16) std::uint8_t destination[64 * 4 + 16];
            std::fill(std::begin(destination), std::end(destination), std::uint8_t(0xEE));
            if (bytes == 3)
                CopySwapRedBlue24(destination, 0, source.data(), 1, count);
            else
                CopySwapRedBlue32(destination, 0, source.data(), 1, count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* in = &source[i * bytes];
                const std::uint8_t* out = &destination[i * bytes];
                EXPECT_EQ(out[0], in[2]) << count << " pixels of " << bytes << ", pixel " << i;
                EXPECT_EQ(out[1], in[1]);
                EXPECT_EQ(out[2], in[0]);
                if (bytes == 4) {
                    EXPECT_EQ(out[3], in[3]);
                }
            }
            for (std::size_t i = count * bytes; i < sizeof destination; ++i)
                ASSERT_EQ(destination[i], 0xEE) << count << " pixels of " << bytes << ": byte " << i << " written";
        }
    }
}

TEST(SwapRedBlue, EqualOrdersCopyAndFloatsSwapInPlace) {
    const std::uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    std::uint8_t destination[6] = {};
    CopySwapRedBlue24(destination, 1, source, 1, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(destination, destination + 6), std::vector<std::uint8_t>(source, source + 6));
    float pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CopySwapRedBlueFloat(pixels, 0, pixels, 1, 2, 4);
    EXPECT_EQ(std::vector<float>(pixels, pixels + 8), (std::vector<float>{3, 2, 1, 4, 7, 6, 5, 8}));
}

}  // namespace
