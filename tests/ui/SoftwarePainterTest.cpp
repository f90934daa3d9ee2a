#include <gtest/gtest.h>

#include <utility>

#include <string>

#include "raster/RasterImage.h"
#include "ui/paint/SoftwarePainter.h"

namespace {

/// A painter of the given size with transparent black pixels, painting.
struct Canvas {
    Canvas(int width, int height) : painter({0, 0, width, height}, true) {
        painter.BeginPaint(true);
        painter.ClearDirtyRect();
    }
    std::uint32_t At(int x, int y) {
        std::uint32_t value = 0;
        EXPECT_TRUE(painter.GetPixel({x, y}, value));
        return value;
    }
    /// One character per pixel of a row: '.' for 0, '#' for `ink`, '?' for anything else.
    std::string Row(int y, std::uint32_t ink) {
        std::string row;
        for (int x = 0; x < static_cast<int>(painter.GetBufferSize().width); ++x) {
            const std::uint32_t v = At(x, y);
            row += v == 0 ? '.' : v == ink ? '#' : '?';
        }
        return row;
    }
    CKvSoftwarePainter painter;
};

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

std::unique_ptr<CKvRasterImage> Image(int width, int height, int bytes, std::uint32_t fill) {
    auto image = CKvRasterImage::Create(width, height, bytes, false);
    image->Fill(fill);
    return image;
}

}  // namespace

TEST(SoftwarePainter, ColoursArePremultipliedOnceByTheStraightOperations) {
    Canvas canvas(4, 4);
    canvas.painter.SetPixel({1, 1}, 0x80FF8040u);  // alpha 128, blue 255, green 128, red 64
    EXPECT_EQ(canvas.At(1, 1), 0x80804020u);       // 255 × 129 >> 8 = 128, 64, 32
    canvas.painter.Clear(0x00FFFFFFu);
    EXPECT_EQ(canvas.At(3, 3), 0u);
    EXPECT_EQ(canvas.painter.GetDirtyRect(), (CKvRect{0, 0, 4, 4}));
    std::uint32_t outside = 7;
    EXPECT_FALSE(canvas.painter.GetPixel({4, 0}, outside));
    EXPECT_EQ(outside, 7u);
    canvas.painter.FillRect({0, 0, 4, 4}, 0xFF000000u, false);
    canvas.painter.BlendPixel({0, 0}, 0x80FFFFFFu);  // 128 + (0 × 128 >> 8) per colour byte; alpha 128 + 127
    EXPECT_EQ(canvas.At(0, 0), 0xFF808080u);
}

TEST(SoftwarePainter, LinesClipToTheBufferAndStepLikeBresenham) {
    Canvas canvas(5, 6);
    canvas.painter.DrawLine({-10, 5}, {10, 5}, kWhite);
    EXPECT_EQ(canvas.Row(5, kWhite), "#####");
    EXPECT_EQ(canvas.painter.GetDirtyRect(), (CKvRect{0, 5, 5, 6}));
    canvas.painter.ClearDirtyRect();
    canvas.painter.DrawLine({-3, 0}, {-1, 4}, kWhite);  // wholly left of the buffer
    EXPECT_TRUE(canvas.painter.GetDirtyRect().IsEmpty());
    canvas.painter.DrawLine({0, 0}, {4, 2}, kWhite);
    EXPECT_EQ(canvas.Row(0, kWhite), "##...");
    EXPECT_EQ(canvas.Row(1, kWhite), "..##.");
    EXPECT_EQ(canvas.Row(2, kWhite), "....#");
    canvas.painter.BlendLine({0, 4}, {0, 3}, 0xFF0000FFu);  // a vertical blended run
    EXPECT_EQ(canvas.At(0, 3), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(0, 4), 0xFF0000FFu);
}

TEST(SoftwarePainter, RunsClipAndRunBackwardsForNegativeLengths) {
    Canvas canvas(12, 7);
    canvas.painter.DrawHLine({10, 5}, -3, kWhite, true);
    EXPECT_EQ(canvas.Row(5, kWhite), "........###.");
    canvas.painter.DrawHLine({-5, 1}, 7, kWhite, true);
    EXPECT_EQ(canvas.Row(1, kWhite), "##..........");
    canvas.painter.DrawVLine({11, 7}, -2, kWhite, true);
    EXPECT_EQ(canvas.At(11, 6), kWhite);  // rows 6 and 7 end at 7; 7 lies outside
    EXPECT_EQ(canvas.At(11, 5), 0u);
    canvas.painter.DrawHLine({0, 7}, 5, kWhite, true);  // below the buffer
    EXPECT_EQ(canvas.painter.GetDirtyRect().bottom, 7);
}

TEST(SoftwarePainter, PatternsRepeatAlongTheRunBlendedOrNot) {
    const std::uint32_t pattern[] = {0xFF0000FFu, 0xFF00FF00u};
    for (bool blend : {false, true}) {
        Canvas canvas(3, 6);
        canvas.painter.DrawVLinePattern({1, 0}, 5, pattern, 2, blend);
        std::string column;
        for (int y = 0; y < 6; ++y)
            column += canvas.At(1, y) == pattern[0] ? 'a' : canvas.At(1, y) == pattern[1] ? 'b' : '.';
        EXPECT_EQ(column, "ababa.") << blend;
        Canvas wide(7, 1);
        wide.painter.DrawHLinePattern({0, 0}, 7, pattern, 2, blend);
        std::string row;
        for (int x = 0; x < 7; ++x) row += wide.At(x, 0) == pattern[0] ? 'a' : 'b';
        EXPECT_EQ(row, "abababa") << blend;
    }
}

TEST(SoftwarePainter, OutlinesTakeTheirRectAsGivenAndFillsNormaliseIt) {
    Canvas canvas(6, 5);
    canvas.painter.DrawRect({4, 0, 1, 4}, kWhite);  // right < left: nothing
    EXPECT_TRUE(canvas.painter.GetDirtyRect().IsEmpty());
    canvas.painter.FillRect({4, 0, 1, 2}, kWhite, true);
    EXPECT_EQ(canvas.Row(0, kWhite), ".###..");
    EXPECT_EQ(canvas.Row(1, kWhite), ".###..");
    Canvas frame(6, 5);
    frame.painter.DrawRect({0, 0, 5, 4}, kWhite);
    EXPECT_EQ(frame.Row(0, kWhite), "#####.");
    EXPECT_EQ(frame.Row(1, kWhite), "#...#.");
    EXPECT_EQ(frame.Row(3, kWhite), "#####.");
    Canvas rounded(6, 5);
    rounded.painter.DrawRoundedRect({0, 0, 5, 4}, kWhite);
    EXPECT_EQ(rounded.Row(0, kWhite), ".###..");
    EXPECT_EQ(rounded.Row(2, kWhite), "#...#.");
    EXPECT_EQ(rounded.Row(3, kWhite), ".###..");
    rounded.painter.XorRect({0, 0, 2, 1}, 0xFFFFFFFFu);
    EXPECT_EQ(rounded.Row(0, kWhite), "#.##..");
    // A rect one row high or one column wide has both its edges on the same pixels, blended once.
    Canvas thin(6, 5);
    thin.painter.BlendRect({0, 0, 5, 1}, 0x80FFFFFFu);
    thin.painter.BlendRect({5, 1, 6, 5}, 0x80FFFFFFu);
    const std::uint32_t once = 0x80808080u;  // half-alpha white premultiplied, over transparent black
    EXPECT_EQ(thin.Row(0, once), "#####.");
    EXPECT_EQ(thin.Row(2, once), ".....#");
    EXPECT_EQ(thin.Row(4, once), ".....#");
}

TEST(SoftwarePainter, SurfaceSizesNeverDropBelowOnePixel) {
    CKvSoftwarePainter painter({0, 0, 10, 10}, false);
    painter.SetBufferSize({0, -5});
    EXPECT_EQ(painter.GetBufferSize(), (CKvSize{1, 1}));
    painter.SetViewSize({40, 30});
    EXPECT_EQ(painter.GetBufferSize(), (CKvSize{40, 30}));
}

TEST(SoftwarePainter, ImagesCombineByTheirDepthAlphaAndBlend) {
    Canvas canvas(4, 4);
    const auto rgb = Image(2, 2, 3, 0x00C86420u);  // red 0x20, green 0x64, blue 0xC8
    canvas.painter.DrawImageAt(*rgb, {0, 0}, 128, false);
    // Onto transparent black: s × 128 >> 8 and alpha 255 × 128 >> 8 = 127.
    EXPECT_EQ(canvas.At(0, 0), 0x7F643210u);
    const std::uint32_t before = canvas.At(1, 1);
    canvas.painter.DrawImageAt(*rgb, {0, 0}, 1, true);
    EXPECT_EQ(canvas.At(1, 1), before);
    const auto premultiplied = Image(2, 2, 4, 0x80404040u);         // stored premultiplied: 0x80202020
    canvas.painter.DrawImageAt(*premultiplied, {2, 2}, 256, true);  // over transparent black: s + 0
    EXPECT_EQ(canvas.At(3, 3), 0x80202020u);
    canvas.painter.FillRect({2, 2, 4, 4}, 0xFF000000u, false);
    canvas.painter.DrawImageAt(*premultiplied, {2, 2}, 256, true);  // over black: s + (d × 128 >> 8)
    EXPECT_EQ(canvas.At(2, 2), 0xFF202020u);
    canvas.painter.DrawImageAt(*premultiplied, {2, 2}, 256, false);
    EXPECT_EQ(canvas.At(2, 2), 0x80202020u);

    // A part at a negative place: the image's part from (3, 4) lands at the top-left corner.
    auto numbered = CKvRasterImage::Create(10, 10, 4, false);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) numbered->SetPixel({x, y}, 0xFF000000u | std::uint32_t(y * 10 + x));
    }
    Canvas target(4, 4);
    target.painter.DrawImageAt(*numbered, {-3, -4}, 256, false);
    EXPECT_EQ(target.At(0, 0) & 0xFF, 43u);
    EXPECT_EQ(target.At(3, 3) & 0xFF, 76u);
    EXPECT_EQ(target.painter.GetDirtyRect(), (CKvRect{0, 0, 4, 4}));
}

TEST(SoftwarePainter, AnImageShadowDarkensWhereTheImageIsOpaque) {
    Canvas canvas(3, 3);
    canvas.painter.Clear(kWhite);
    const auto opaque = Image(2, 2, 4, 0xFF336699u);
    canvas.painter.DrawImageShadow(*opaque, {1, 1}, 256);
    EXPECT_EQ(canvas.At(1, 1), 0xFF000000u);
    EXPECT_EQ(canvas.At(0, 0), kWhite);
}

TEST(SoftwarePainter, AFramedImageKeepsItsCornersAndRepeatsItsMiddle) {
    auto skin = CKvRasterImage::Create(9, 9, 4, false);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) skin->SetPixel({x, y}, 0xFF000000u | std::uint32_t(y * 16 + x));
    }
    Canvas canvas(30, 20);
    canvas.painter.DrawImageFrame(*skin, {0, 0, 9, 9}, {4, 4}, {0, 0, 30, 20}, {}, false);
    const auto code = [&](int x, int y) { return canvas.At(x, y) & 0xFF; };
    EXPECT_EQ(code(0, 0), 0x00u);  // top-left corner
    EXPECT_EQ(code(3, 3), 0x33u);
    EXPECT_EQ(code(29, 0), 0x08u);   // top-right corner: image column 8
    EXPECT_EQ(code(26, 19), 0x85u);  // bottom-right corner: image (5, 8)
    EXPECT_EQ(code(10, 1), 0x14u);   // top edge: column 4 of row 1
    EXPECT_EQ(code(2, 12), 0x42u);   // left edge: row 4 of column 2
    EXPECT_EQ(code(4, 4), 0x44u);    // the centre 22 × 12 takes pixel (4, 4)
    EXPECT_EQ(code(25, 15), 0x44u);
    EXPECT_EQ(code(26, 16), 0x55u);  // the bottom-right corner starts at (26, 16)

    // A cell beyond the image, as when a bundle without the frame atlas hands out its 1 × 1 stand-in: the frame
    // reads nothing outside the picture and draws nothing of it.
    const auto standIn = Image(1, 1, 4, 0xFFFF00FFu);
    Canvas framed(30, 20);
    framed.painter.DrawImageFrame(*standIn, {34, 0, 51, 19}, {42, 9}, {0, 0, 30, 20}, {}, true);
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 10}, {29, 19}}) EXPECT_EQ(framed.At(x, y), 0u) << x << "," << y;
}

TEST(SoftwarePainter, DropShadowsFadeOutOverTheirRadius) {
    Canvas canvas(20, 20);
    canvas.painter.DrawDropShadow({5, 5, 10, 10}, {1, 1}, 0xFF000000u, 0, 2);  // radius 0: the whole of S filled
    EXPECT_EQ(canvas.painter.GetDirtyRect(), (CKvRect{4, 4, 13, 13}));
    EXPECT_EQ(canvas.At(4, 4), 0xFF000000u);
    EXPECT_EQ(canvas.At(12, 12), 0xFF000000u);
    EXPECT_EQ(canvas.At(13, 13), 0u);

    Canvas soft(20, 20);
    soft.painter.DrawDropShadow({0, 0, 20, 20}, {0, 0}, 0xFF000000u, 4, 0);
    // The corner pixel has table entry [3][3]: f = 1 − sqrt(18) / 4 < 0, so 0; the edge middle [3][0]: f = 0.25.
    EXPECT_EQ(soft.At(0, 0), 0u);
    EXPECT_EQ(soft.At(10, 0) >> 24, static_cast<std::uint32_t>(255 * 0.25 * 0.25));
    EXPECT_EQ(soft.At(10, 3), 0xFF000000u);  // entry [0][0]: f = 1
    EXPECT_EQ(soft.At(10, 10), 0xFF000000u);
}
