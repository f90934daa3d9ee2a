#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "raster/Font.h"
#include "raster/RasterImage.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes PixelAt(const CKvRasterImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = image.GetRows()[y] + std::size_t(x) * image.GetBytesPerPixel();
    return {p, p + image.GetBytesPerPixel()};
}

std::unique_ptr<CKvFont> SystemFont() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    if (!in) return nullptr;
    return CKvFont::CreateFromMemory({std::istreambuf_iterator<char>(in), {}});
}

}  // namespace

TEST(RasterDrawing, BresenhamLineTakesTheMinorStepLate) {
    struct Case {
        CKvPoint from, to;
        std::vector<CKvPoint> lit;
    };
    const Case cases[] = {
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},  // the error reaches 4 > 3 after the third pixel
        {{0, 0}, {1, 1}, {{0, 0}, {1, 1}}},                  // one diagonal step ends on its end pixel
        {{2, 1}, {1, 2}, {{2, 1}, {1, 2}}},
        {{0, 0}, {2, 2}, {{0, 0}, {1, 1}, {2, 2}}},
    };
    auto image = CKvRasterImage::Create(5, 3, 4, true);
    for (const Case& c : cases) {
        for (const bool blend : {false, true}) {
            image->Fill(0);
            if (blend)
                image->BlendLine(c.from, c.to, 0xFFFFFFFFu);
            else
                image->DrawLine(c.from, c.to, 0xFFFFFFFFu);
            std::size_t count = 0;
            for (std::int32_t y = 0; y < 3; ++y)
                for (std::int32_t x = 0; x < 5; ++x) count += PixelAt(*image, x, y)[0] == 255;
            EXPECT_EQ(count, c.lit.size()) << c.to.x << "," << c.to.y << " blend " << blend;
            for (const CKvPoint& p : c.lit) EXPECT_EQ(PixelAt(*image, p.x, p.y)[0], 255) << p.x << "," << p.y;
        }
    }
    // Both ends above the clip: nothing.
    image->Fill(0);
    const CKvRect clip{0, 2, 5, 3};
    image->DrawLine({0, 0}, {4, 1}, 0xFFFFFFFFu, &clip);
    for (std::int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*image, x, 0)[0], 0);
}

TEST(RasterDrawing, CopiesAndScalesBetweenPixelSizes) {
    auto source = CKvRasterImage::Create(2, 1, 4, true);
    source->SetPixel({0, 0}, 0xFF030201u);
    source->SetPixel({1, 0}, 0xFF060504u);
    auto three = CKvRasterImage::Create(2, 1, 3, true);
    three->DrawImageAt(*source, {0, 0});
    EXPECT_EQ(PixelAt(*three, 1, 0), (Bytes{4, 5, 6}));
    auto wide = CKvRasterImage::Create(4, 1, 4, true);
    wide->ScaleBlit(*source, nullptr, nullptr, nullptr, false, false, 255);
    EXPECT_EQ(PixelAt(*wide, 1, 0)[0], 1);
    EXPECT_EQ(PixelAt(*wide, 2, 0)[0], 4);
    wide->ScaleBlit(*source, nullptr, nullptr, nullptr, true, false, 255);
    EXPECT_EQ(PixelAt(*wide, 0, 0)[0], 4);
    EXPECT_EQ(PixelAt(*wide, 3, 0)[0], 1);
    // A mirrored blit cut by the clip shows the same pixels there as the uncut one.
    const CKvRect clip{2, 0, 4, 1};
    wide->Fill(0);
    wide->ScaleBlit(*source, nullptr, &clip, nullptr, true, false, 255);
    EXPECT_EQ(PixelAt(*wide, 1, 0)[0], 0);
    EXPECT_EQ(PixelAt(*wide, 2, 0)[0], 1);
}

TEST(RasterDrawing, FillsOnThreeBytePixels) {
    auto image = CKvRasterImage::Create(2, 1, 3, true);
    image->Fill(0x00102030u);
    image->FillRect({0, 0, 1, 1}, 0x00AABBCCu);  // alpha 0 still stores the colour
    EXPECT_EQ(PixelAt(*image, 0, 0), (Bytes{0xCC, 0xBB, 0xAA}));
    image->BlendFillRect({0, 0, 2, 1}, 0x00FFFFFFu);  // alpha 0 changes nothing
    EXPECT_EQ(PixelAt(*image, 1, 0), (Bytes{0x30, 0x20, 0x10}));
}

TEST(RasterDrawing, NothingIsWrittenOutsideTheClipOrTheImage) {
    // The image is the 20 × 20 centre of a 40 × 40 buffer, so a write past its edge lands in the ring around it
    // and shows. Every operation runs with clips inside, across and beyond the image, in both row orders.
    std::mt19937 random(3);
    auto font = SystemFont();
    auto source4 = CKvRasterImage::Create(13, 9, 4, false);
    source4->DrawTestPattern();
    auto source3 = CKvRasterImage::Create(7, 5, 3, true);
    source3->DrawTestPattern();
    const auto coordinate = [&] { return std::int32_t(random() % 60) - 20; };
    for (int round = 0; round < 400; ++round) {
        const bool topToBottom = round % 2 == 0;
        const std::uint32_t bpp = round % 3 == 0 ? 3 : 4;
        auto image = CKvRasterImage::Create(40, 40, bpp, topToBottom);
        image->Fill(0x00000000u);
        const std::uint8_t* base = image->GetData();
        const std::uint64_t total = image->GetImageBytes();
        image->Crop({10, 10, 30, 30});
        CKvRect clip{coordinate(), coordinate(), coordinate(), coordinate()};
        const bool useClip = round % 5 != 0;
        std::vector<bool> allowed(total, false);
        CKvRect box = image->Bounds();
        if (!useClip || box.Intersect(clip)) {
            for (std::int32_t y = box.top; y < box.bottom; ++y)
                for (std::int32_t x = box.left * std::int32_t(bpp); x < box.right * std::int32_t(bpp); ++x)
                    allowed[std::size_t(image->GetRows()[y] - base) + std::size_t(x)] = true;
        }
        const CKvRect* c = useClip ? &clip : nullptr;
        const CKvPoint a{coordinate(), coordinate()}, b{coordinate(), coordinate()};
        const CKvRect rect{coordinate(), coordinate(), coordinate(), coordinate()};
        const std::uint32_t colour = 0xC0FFFFFFu;
        switch (round % 11) {
            case 0:
                image->DrawLine(a, b, colour, c);
                break;
            case 1:
                image->BlendLine(a, b, colour, c);
                break;
            case 2: {
                const double from[2] = {a.x + 0.3, a.y - 0.6}, to[2] = {b.x - 0.2, b.y + 0.4};
                image->DrawLineAntialiased(from, to, colour, double(random() % 6), c);
                break;
            }
            case 3:
                image->DrawRect(rect, colour, c);
                break;
            case 4:
                image->BlendRect(rect, colour, c);
                break;
            case 5:
                image->FillRect(rect, colour, c);
                break;
            case 6:
                image->BlendFillRect(rect, colour, c);
                break;
            case 7:
                image->DrawImage(*source4, rect, a, c, round % 2 == 1);
                break;
            case 8:
                image->DrawImageAt(*source3, a, c, false);
                break;
            case 9:
                image->ScaleBlit(round % 4 ? *source4 : *source3, &rect, c, nullptr, round % 3 == 0, round % 7 == 0,
                                 255);
                break;
            default:
                if (font != nullptr)
                    image->DrawTextClipped("Wg\xC3\xA9y|\nAV", a, useClip ? clip : image->Bounds(), *font, 14.0f,
                                           colour, std::int32_t(random() % 3), 2 + std::int32_t(random() % 4), nullptr);
                break;
        }
        for (std::uint64_t i = 0; i < total; ++i)
            if (!allowed[i]) {
                ASSERT_EQ(base[i], 0) << "round " << round << " byte " << i;
            }
    }
}

TEST(RasterDrawing, AntialiasedLineFadesOutAtHalfAPixel) {
    auto image = CKvRasterImage::Create(9, 5, 4, true);
    image->Fill(0);
    const double from[2] = {1, 2.25}, to[2] = {7, 2.25};
    image->DrawLineAntialiased(from, to, 0xFFFFFFFFu, 0.0);
    EXPECT_EQ(PixelAt(*image, 4, 2)[3], 63);  // distance 0.25: coverage (0.5 − 0.25) × 256 = 64; 255 × 64 >> 8
    EXPECT_EQ(PixelAt(*image, 4, 3)[3], 0);   // distance 0.75 is past 0.5
    const double on[2] = {1, 1}, onEnd[2] = {7, 1};
    image->DrawLineAntialiased(on, onEnd, 0xFFFFFFFFu, 0.0);
    EXPECT_EQ(PixelAt(*image, 4, 1)[3], 255);  // on the segment: inside the inner radius
}

TEST(RasterDrawing, OutlinesDrawTheBorderOnce) {
    // A 3 × 3 outline at (1, 1) blended at half alpha: each of its 8 pixels is blended exactly once, the centre and
    // the outside not at all; a pixel blended twice would show 191 instead of 128.
    for (const std::uint32_t bpp : {3u, 4u}) {
        auto image = CKvRasterImage::Create(5, 5, bpp, false);
        image->Fill(0);
        image->BlendRect({1, 1, 4, 4}, 0x80FFFFFFu);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 5; ++x) {
                const bool border = x >= 1 && x <= 3 && y >= 1 && y <= 3 && !(x == 2 && y == 2);
                EXPECT_EQ(PixelAt(*image, x, y)[0], border ? 128 : 0) << bpp << " " << x << "," << y;
            }
    }
}

TEST(RasterDrawing, BlendsPremultipliedImages) {
    auto source = CKvRasterImage::Create(1, 1, 4, true);
    source->SetPixel({0, 0}, 0x80FFFFFFu);  // stored premultiplied: 128, 128, 128, 128
    const struct {
        std::uint32_t bpp;
        bool blend;
        Bytes expected;
    } cases[] = {
        {4,
         true,
         {128 + ((100 * 128) >> 8), 128 + ((100 * 128) >> 8), 128 + ((100 * 128) >> 8), 128 + ((255 * 128) >> 8)}},
        {4, false, {128, 128, 128, 128}},
        {3, true, {178, 178, 178}},
        {3, false, {128, 128, 128}},
    };
    for (const auto& [bpp, blend, expected] : cases) {
        auto image = CKvRasterImage::Create(1, 1, bpp, true);
        image->Fill(0xFF646464u);  // 100 in every colour byte, opaque
        image->DrawImageAt(*source, {0, 0}, nullptr, blend);
        EXPECT_EQ(PixelAt(*image, 0, 0), expected) << bpp << " " << blend;
    }
}
