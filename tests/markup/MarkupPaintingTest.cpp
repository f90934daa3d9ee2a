// Painting laid-out markup into raster images: glyph blending, colours in either channel order, highlights,
// underlines, boxes and shapes, link areas, and the dirty rectangle.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "MarkupFixtures.h"
#include "markup/MarkupDocument.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"

namespace {

std::unique_ptr<CKvRasterImage> Canvas(std::int32_t width, std::int32_t height,
                                       EChannelOrder order = EChannelOrder::Rgb) {
    auto image = CKvRasterImage::Create(width, height, 4, false);
    image->SetChannelOrder(order);
    image->Fill(0xFF000000u);
    return image;
}

std::array<std::uint8_t, 4> Pixel(const CKvRasterImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = image.GetRows()[y] + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

const CKvMarkupTextBox& FirstBox(const CKvMarkupDocument& document) {
    return static_cast<const CKvMarkupTextBox&>(*document.GetRoot().GetChildren().front());
}

TEST(MarkupPainting, GlyphsBlendTheirCoverageAtTheirPlace) {
    auto image = Canvas(40, 30);
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("A"));
    CKvRect dirty = CKvRect::Empty();
    document.Draw(*image, {5, 5, 40, 30}, nullptr, &dirty, false, false);
    const CKvMarkupLine line = FirstBox(document).GetLines().front();
    EXPECT_EQ(line.x, 5);
    const auto glyph = RegularFont().GetGlyph("A", 1, 10);
    ASSERT_NE(glyph, nullptr);
    ASSERT_GT(glyph->width, 0);
    const std::int32_t top = line.y + glyph->topOffset;
    std::int32_t inked = 0;
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            const bool inCell = x >= line.x && x < line.x + glyph->width && y >= top && y < top + glyph->rows;
            const std::uint8_t coverage = inCell ? glyph->coverage[(y - top) * glyph->width + (x - line.x)] : 0;
            // White, opaque: (coverage + 1) × 255 >> 8 over black, the alpha staying opaque.
            const std::uint8_t value = coverage ? static_cast<std::uint8_t>(((coverage + 1) * 255) >> 8) : 0;
            const std::array<std::uint8_t, 4> expected{value, value, value, 255};
            ASSERT_EQ(Pixel(*image, x, y), expected) << x << "," << y;
            if (coverage && !(dirty.left <= x && x < dirty.right && dirty.top <= y && y < dirty.bottom)) {
                ADD_FAILURE() << "inked outside the dirty rectangle at " << x << "," << y;
            }
            inked += coverage != 0;
        }
    }
    EXPECT_GT(inked, 10);

    // A clip keeps the painting inside it.
    auto clipped = Canvas(40, 30);
    const CKvRect clip{0, 0, line.x + glyph->width / 2, 30};
    document.Draw(*clipped, {5, 5, 40, 30}, &clip, nullptr, false, false);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            if (x >= clip.right) {
                ASSERT_EQ(Pixel(*clipped, x, y)[0], 0) << x << "," << y;
            } else {
                ASSERT_EQ(Pixel(*clipped, x, y), Pixel(*image, x, y)) << x << "," << y;
            }
        }
    }
}

TEST(MarkupPainting, ColoursMatchInEitherChannelOrder) {
    const char* page =
        "<fg 255,128,0><b>Co</b></fg> <bg 0,0,255><u>lo</u></bg><textbox position=\"L0 T20 W30 H8\" fill=\"0,200,0\">";
    auto rgb = Canvas(60, 30, EChannelOrder::Rgb);
    auto bgr = Canvas(60, 30, EChannelOrder::Bgr);
    for (CKvRasterImage* image : {rgb.get(), bgr.get()}) {
        CKvMarkupDocument document;
        ASSERT_TRUE(document.AppendMarkup(page));
        document.Draw(*image, {0, 0, 60, 30}, nullptr, nullptr, false, false);
    }
    std::int32_t coloured = 0;
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 60; ++x) {
            const auto a = Pixel(*rgb, x, y), b = Pixel(*bgr, x, y);
            ASSERT_EQ((std::array<std::uint8_t, 4>{b[2], b[1], b[0], b[3]}), a) << x << "," << y;
            coloured += a[0] != a[2];
        }
    }
    EXPECT_GT(coloured, 20);
    EXPECT_EQ(Pixel(*rgb, 10, 24), (std::array<std::uint8_t, 4>{0, 200, 0, 255})) << "the box's fill";
}

TEST(MarkupPainting, HighlightsAndUnderlinesCoverTheirRun) {
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("<bg 0,0,255><u>ll</u></bg><bg 0,0,255,0>ll</bg>"));
    auto image = Canvas(60, 30);
    document.Draw(*image, {2, 2, 60, 30}, nullptr, nullptr, false, false);
    const CKvMarkupLine line = FirstBox(document).GetLines().front();
    const std::int32_t ascent = line.y - 2;
    const auto l = RegularFont().GetGlyph("l", 1, 10);
    // Between the two l's the highlight has no gap, one row above the baseline.
    const std::int32_t gap = line.x + l->width;
    EXPECT_EQ(Pixel(*image, gap, line.y - 1), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(*image, line.x, line.y - ascent), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // The underline runs two rows below the baseline, in the text colour.
    EXPECT_EQ(Pixel(*image, gap, line.y + 2), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // The transparent highlight of the second pair draws nothing between its glyphs.
    const std::int32_t second = line.x + 2 * l->advanceX + l->width;
    EXPECT_EQ(Pixel(*image, second, line.y - 1)[2], 0);
}

TEST(MarkupPainting, BoxesAndShapesPaintInOrder) {
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup(
        "<textbox position=\"L10 T10 W20 H10\" fill=\"255,0,0\" stroke=\"white\"><fillrect 2 2 4 4 0,0,255>"
        "</textbox><rect over 0 0 100% 100% 0,255,0><line 0 38 49 38 128,128,128,128>"));
    auto image = Canvas(50, 40);
    document.Draw(*image, {0, 0, 50, 40}, nullptr, nullptr, false, false);
    EXPECT_EQ(Pixel(*image, 10, 10), (std::array<std::uint8_t, 4>{255, 255, 255, 255})) << "outline";
    EXPECT_EQ(Pixel(*image, 15, 15), (std::array<std::uint8_t, 4>{255, 0, 0, 255})) << "fill";
    EXPECT_EQ(Pixel(*image, 12, 12), (std::array<std::uint8_t, 4>{0, 0, 255, 255})) << "shape in the box";
    EXPECT_EQ(Pixel(*image, 0, 0), (std::array<std::uint8_t, 4>{0, 255, 0, 255})) << "outline over the page";
    EXPECT_EQ(Pixel(*image, 25, 20), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "outside every box";
    const auto blended = Pixel(*image, 25, 38);
    EXPECT_GT(blended[0], 40);
    EXPECT_LT(blended[0], 100);

    CKvMarkupDocument empty;
    auto untouched = Canvas(10, 10);
    CKvRect dirty = CKvRect::Empty();
    empty.Draw(*untouched, {0, 0, 10, 10}, nullptr, &dirty, true, false);
    EXPECT_TRUE(dirty.IsEmpty());
    EXPECT_EQ(Pixel(*untouched, 5, 5), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(MarkupPainting, LinksAreCollectedPerRunAndLine) {
    CKvMarkupDocument document;
    ASSERT_TRUE(document.AppendMarkup("see <a href=\"exec:Play\">aaaa bbbb <img src=\"res:Dot\"></a> end"));
    auto image = Canvas(200, 80);
    const std::int32_t width = RegularFont().MeasureText("see aaaa", 10).width + 2;
    document.Draw(*image, {0, 0, width, 80}, nullptr, nullptr, false, false);
    const auto& box = FirstBox(document);
    ASSERT_TRUE(box.AreLinksCurrent());
    const auto& links = box.GetLinks();
    ASSERT_EQ(links.size(), 3u) << "one area on each line and one for the picture";
    for (const CKvMarkupLink& link : links) EXPECT_EQ(link.target, "exec:Play");
    EXPECT_LT(links[0].area.bottom, links[1].area.bottom);
    EXPECT_EQ(links[2].area.Width(), 6);
    EXPECT_EQ(links[2].area.Height(), 5);

    const CKvPoint inside{links[1].area.left + 1, links[1].area.top + 1};
    ASSERT_NE(document.GetRoot().HitTest(inside), nullptr);
    EXPECT_EQ(document.GetRoot().HitTest(inside)->target, "exec:Play");
    EXPECT_EQ(document.GetRoot().HitTest({0, links[0].area.top + 1}), nullptr) << "unlinked text";
    EXPECT_EQ(document.GetRoot().HitTest({links[2].area.right, links[2].area.top}), nullptr)
        << "right edges are excluded";

    // Centring moves the page, and the link areas follow at the next painting.
    const std::int32_t left = links.front().area.left;
    document.Draw(*image, {0, 0, 200, 80}, nullptr, nullptr, true, true);
    EXPECT_GT(box.GetLines().front().x, 0);
    EXPECT_GT(box.GetLinks().front().area.left, left);
}

}  // namespace
