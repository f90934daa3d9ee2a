#include <gtest/gtest.h>

#include "raster/ChannelView.h"
#include "raster/RasterImage.h"

namespace {

/// The view of one pixel (red, green, blue, alpha) as its first three destination bytes.
std::array<int, 3> View(std::int32_t mode, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    const std::uint8_t source[4] = {r, g, b, a};
    std::uint8_t destination[4] = {1, 2, 3, 4};
    ConvertChannelViewRows(mode, 1, 1, 4, 4, 4, source, destination);
    return {destination[0], destination[1], destination[2]};
}

std::array<int, 3> Grey(int v) {
    return {v, v, v};
}

}  // namespace

TEST(ChannelView, ModesGiveTheirFormulas) {
    const struct {
        std::int32_t mode;
        std::uint8_t r, g, b, a;
        std::array<int, 3> expected;
    } cases[] = {
        {1, 10, 20, 30, 40, Grey(10)},
        {3, 10, 20, 30, 40, Grey(30)},
        {7, 10, 20, 30, 40, {0, 20, 30}},
        {10, 10, 20, 30, 40, Grey(40)},
        // Overlay: k = 41, red + ((ramp[10] × 41) >> 8) with ramp[10] = (121 >> 10) − 11 + 192 = 181.
        {11, 10, 20, 30, 40, {10 + ((181 * 41) >> 8), 20 - ((20 * 10) >> 8), 30 - ((30 * 10) >> 8)}},
        {13, 255, 0, 0, 255, Grey(0)},
        {13, 0, 255, 0, 255, Grey(85)},
        {13, 0, 0, 255, 255, Grey(170)},
        {15, 10, 200, 30, 255, Grey(200)},
        {17, 10, 200, 30, 255, Grey(105)},
        {20, 255, 255, 255, 255, Grey(255)},  // the three weights add up to 65536
        {22, 255, 255, 255, 255, Grey(255)},  // trunc(295.8 − 40.8)
        {25, 255, 255, 255, 255, Grey(255)},
        {26, 0, 0, 0, 255, Grey(127)},
        {26, 0, 0, 255, 255, Grey(255)},
        {27, 0, 0, 0, 255, Grey(127)},
        {35, 0, 0, 0, 255, {0, 0, 0}},
        // Warning overlays: saturated red lies near the edge of the legal range, grey well inside it.
        {28, 255, 0, 0, 255, {0, 255, 0}},
        {28, 128, 128, 128, 255, {128, 128, 128}},
        {32, 0, 0, 255, 255, {0, 255, 0}},    // c² = 1713.5 > (18.08 + 20)²
        {28, 0, 255, 255, 255, {0, 0, 255}},  // c² = 3429 > (120 − 64.8)²
    };
    for (const auto& [mode, r, g, b, a, expected] : cases)
        EXPECT_EQ(View(mode, r, g, b, a), expected)
            << "mode " << mode << " of " << int(r) << "," << int(g) << "," << int(b);
}

TEST(ChannelView, FullSaturationShowsAsWhiteNotBlack) {
    // 256 × (max − min) / max is 256 for a pure colour: it must not wrap to 0 in the byte.
    EXPECT_EQ(View(14, 255, 0, 0), Grey(255));
    EXPECT_EQ(View(18, 0, 200, 0), Grey(255));
    EXPECT_EQ(View(33, 0, 255, 0)[1], 255);
    EXPECT_EQ(View(14, 200, 100, 100), Grey(128));  // 256 × 100 / 200
}

TEST(ChannelView, FramesAndTheirExceptions) {
    auto three = CKvRasterImage::Create(3, 2, 3, false);
    three->Fill(0x00302010u);
    CKvRasterImage destination;
    EXPECT_EQ(&ConvertChannelView(10, *three, destination), three.get());  // no alpha to show
    CKvFrameBuffer& red = ConvertChannelView(1, *three, destination);
    ASSERT_EQ(&red, &destination);
    EXPECT_EQ(destination.GetWidth(), 3u);
    EXPECT_EQ(destination.GetRows()[1][2 * 3 + 1], 0x10);
    // Mode 0 onto itself changes nothing; a mode above 38 leaves the destination as allocated.
    EXPECT_EQ(&ConvertChannelView(0, *three, *three), three.get());
    EXPECT_EQ(three->GetRows()[0][0], 0x10);
    destination.Fill(0x00ABABABu);
    (void)ConvertChannelView(39, *three, destination);
    EXPECT_EQ(destination.GetRows()[0][0], 0xAB);
}
