#include <gtest/gtest.h>

#include <vector>

#include "output/StereoCombination.h"

namespace {

// The eye pictures: the main eye's pixel (x, y) is (n, 100 + n, 200 + n) with n = x + 10 y, the other eye's the
// same plus 1000, so that every sample tells where it came from.
std::unique_ptr<CKvImageBuffer> Eye(std::uint32_t width, std::uint32_t height, float base) {
    // 16-bit integers would clip these values: the eyes are float, as the renderer makes them.
    auto picture = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const float n = base + static_cast<float>(x + 10 * y);
            const float rgba[4] = {n, 100 + n, 200 + n, 1};
            picture->WritePixelRgbaF(x, y, rgba);
        }
    return picture;
}

struct Expected {
    std::uint32_t x, y;
    float red;  // green and blue follow it by 100 and 200
};

}  // namespace

TEST(StereoCombination, EachModeTakesItsPixelsFromTheEyeItNames) {
    const struct {
        EKvStereoMode mode;
        std::uint32_t height;  // of the eyes, all 5 wide
        std::uint32_t resultHeight;
        std::vector<Expected> pixels;
    } cases[] = {
        // Anaglyph: red from the main eye, green and blue from the other.
        {EKvStereoMode::Anaglyph, 3, 3, {}},
        // Pattern: pixels with x + y even from the other eye.
        {EKvStereoMode::Pattern, 3, 3, {{0, 0, 1000}, {1, 0, 1}, {0, 1, 10}, {1, 1, 1011}, {4, 2, 1024}}},
        // Rows 0 and 2 from the other eye.
        {EKvStereoMode::Rows, 3, 3, {{3, 0, 1003}, {3, 1, 13}, {3, 2, 1023}}},
        // Columns 1 and 3 from the other eye.
        {EKvStereoMode::Columns, 3, 3, {{0, 2, 20}, {1, 2, 1021}, {3, 0, 1003}, {4, 1, 14}}},
        // Side by side: pairs averaged, the main eye left; the odd last column is the other eye's own.
        {EKvStereoMode::SideBySide,
         3,
         3,
         {{0, 0, 0.5f}, {1, 1, 12.5f}, {2, 0, 1000.5f}, {3, 2, 1022.5f}, {4, 1, 1014}}},
        // Above/below: row pairs averaged, the main eye on top; the odd last row is the other eye's own.
        {EKvStereoMode::AboveBelow, 3, 3, {{2, 0, 7}, {2, 1, 1007}, {2, 2, 1022}}},
        // M-Scope of 6 rows: k = 1, 8 rows: rows 1 to 4 of each eye interleaved, main first.
        {EKvStereoMode::MScope, 6, 8, {{0, 0, 10}, {0, 1, 1010}, {3, 2, 23}, {3, 7, 1043}}},
    };
    for (const auto& [mode, height, resultHeight, pixels] : cases) {
        CKvString error;
        auto result = CombineStereoPictures(mode, Eye(5, height, 0), Eye(5, height, 1000), error);
        ASSERT_TRUE(result) << static_cast<int>(mode) << ": " << error.GetText();
        EXPECT_EQ(result->GetWidth(), 5u);
        EXPECT_EQ(result->GetHeight(), resultHeight) << static_cast<int>(mode);
        EXPECT_FALSE(result->HasAlpha()) << static_cast<int>(mode);
        for (const auto& [x, y, red] : pixels) {
            float rgba[4] = {};
            result->ReadPixelRgbaF(x, y, rgba);
            EXPECT_FLOAT_EQ(rgba[0], red) << static_cast<int>(mode) << " at " << x << "," << y;
            EXPECT_FLOAT_EQ(rgba[1], red + 100) << static_cast<int>(mode) << " at " << x << "," << y;
            EXPECT_FLOAT_EQ(rgba[2], red + 200) << static_cast<int>(mode) << " at " << x << "," << y;
        }
        if (mode == EKvStereoMode::Anaglyph)
            for (std::uint32_t y = 0; y < 3; ++y)
                for (std::uint32_t x = 0; x < 5; ++x) {
                    float rgba[4] = {};
                    result->ReadPixelRgbaF(x, y, rgba);
                    const float n = static_cast<float>(x + 10 * y);
                    EXPECT_EQ(rgba[0], n);
                    EXPECT_EQ(rgba[1], 1100 + n);
                    EXPECT_EQ(rgba[2], 1200 + n);
                }
    }
}

TEST(StereoCombination, ThePicturesOfEightBitEyesAreCombinedInFloat) {
    // 1920 x 1080 eyes in M-Scope give 1920 x 1440 (k = 180); the main eye's row 180 becomes row 0.
    auto main = CKvImageBuffer::Create(
        1920, 1080, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, false));
    auto other = CKvImageBuffer::Create(1920, 1080, main->GetFormat());
    ASSERT_TRUE(main && other);
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1}, white[4] = {1, 1, 1, 1};
    for (std::uint32_t x = 0; x < 1920; ++x) {
        main->WritePixelRgbaF(x, 180, white);
        main->WritePixelRgbaF(x, 179, grey);
    }
    CKvString error;
    auto result = CombineStereoPictures(EKvStereoMode::MScope, std::move(main), std::move(other), error);
    ASSERT_TRUE(result) << error.GetText();
    EXPECT_EQ(result->GetHeight(), 1440u);
    float rgba[4] = {};
    result->ReadPixelRgbaF(7, 0, rgba);
    EXPECT_EQ(rgba[0], 1.0f);
    result->ReadPixelRgbaF(7, 1, rgba);
    EXPECT_EQ(rgba[0], 0.0f);
}
