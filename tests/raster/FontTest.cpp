#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "RasterFixtures.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"

namespace {

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font = DejaVuSans();
        if (font == nullptr) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    std::unique_ptr<CKvFont> font;
};

bool IsWholeUtf8(const CKvString& text) {
    const char* p = text.GetText();
    while (*p != '\0') {
        const int length = CKvString::Utf8CharLength(p);
        if (length == 0) return false;
        for (int i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

std::uint64_t Checksum(const CKvRasterImage& image) {
    std::uint64_t sum = 0;
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < image.GetWidth() * 4; ++x) sum = sum * 31 + image.GetRows()[y][x];
    return sum;
}

}  // namespace

TEST_F(FontTest, LinesMeasureByTheFaceMetrics) {
    // DejaVu Sans: 2048 units per EM, ascender 1901, descender −483, line spacing 2384. At size 10:
    // ascent ceil(9.28) = 10, descent ceil(2.36) = 3, pitch ceil(11.64) + 1 = 13.
    EXPECT_EQ(font->GetMetrics().unitsPerEm, 2048);
    EXPECT_EQ(font->MeasureText("", 10.0f), (CKvTextSize{0, 0}));
    EXPECT_EQ(font->MeasureText("\n", 10.0f), (CKvTextSize{0, 14}));
    EXPECT_EQ(font->MeasureText("A\n", 10.0f).height, 14);
    EXPECT_EQ(font->MeasureText("\nA", 10.0f).height, 27);
    EXPECT_EQ(font->MeasureText("A\r\nB", 10.0f).height, 27);
    EXPECT_EQ(font->MeasureText("A\n\nB", 10.0f).height, 40);
    EXPECT_GT(font->MeasureText("WW", 10.0f).width, font->MeasureText("W", 10.0f).width);
    // A character above U+FFFF shows as a space.
    EXPECT_EQ(font->MeasureText("a\xF0\x9F\x98\x80z", 12.0f), font->MeasureText("a z", 12.0f));
}

TEST_F(FontTest, ElidesBetweenCharacters) {
    const char* text =
        "\xC3\xA9t\xC3\xA9 \xC3\xA0 Montr\xC3\xA9"
        "al \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    const std::int32_t full = font->MeasureText(text, 12.0f).width;
    const std::int32_t dots = font->MeasureText("...", 12.0f).width;
    EXPECT_EQ(font->ElideText(text, 12.0f, full, false, true), CKvString(text));
    EXPECT_EQ(font->ElideText(text, 12.0f, dots, false, true), CKvString());
    for (std::int32_t width = 1; width < full; width += 3) {
        for (const bool atStart : {false, true}) {
            for (const bool ellipsis : {false, true}) {
                const CKvString elided = font->ElideText(text, 12.0f, width, atStart, ellipsis);
                EXPECT_TRUE(IsWholeUtf8(elided)) << width << " " << atStart << " " << elided.GetText();
                if (!ellipsis) {
                    EXPECT_LE(font->MeasureText(elided.GetText(), 12.0f).width, width) << width;
                }
            }
        }
    }
}

TEST_F(FontTest, CacheDropsTheOldestInsertedGlyph) {
    auto first = font->GetGlyph("A", 1, 8.0f);
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < 1024; ++i) ASSERT_NE(font->GetGlyph("A", 1, 8.0f + float(i) / 64.0f), nullptr);
    EXPECT_EQ(font->CachedGlyphCount(), 1024u);
    EXPECT_EQ(font->GetGlyph("A", 1, 8.0f), first);  // a hit does not refresh it
    ASSERT_NE(font->GetGlyph("B", 1, 8.0f), nullptr);
    EXPECT_EQ(font->CachedGlyphCount(), 1024u);
    auto again = font->GetGlyph("A", 1, 8.0f);
    EXPECT_NE(again, first);  // rendered anew; the old one lives on for whoever held it
    EXPECT_EQ(again->width, first->width);
}

TEST_F(FontTest, DrawsByTheAlignmentCodes) {
    auto image = CKvRasterImage::Create(120, 40, 4, false);
    const CKvRect all = image->Bounds();
    std::int32_t firstBearing = 0, lastBearing = 0;
    const CKvTextSize size = font->MeasureText("Hello", 14.0f, &firstBearing, &lastBearing);
    const struct {
        std::int32_t horizontal, left, right;
    } cases[] = {
        {0, 10, 10 + size.width},
        {1, 110 - size.width - firstBearing - lastBearing, 110 - firstBearing - lastBearing},
    };
    for (const auto& [horizontal, left, right] : cases) {
        image->Fill(0);
        CKvRect dirty = CKvRect::Empty();
        font->DrawText(*image, "Hello", {horizontal == 0 ? 10 : 110, 4}, all, 14.0f, 0xFFFFFFFFu, horizontal, 3,
                       &dirty);
        EXPECT_EQ(dirty.left, left) << horizontal;
        EXPECT_EQ(dirty.right, right) << horizontal;
    }
    // Codes outside the tables draw nothing; a stray byte ends its line without stalling the drawing.
    image->Fill(0);
    const std::uint64_t blank = Checksum(*image);
    font->DrawText(*image, "Hello", {10, 4}, all, 14.0f, 0xFFFFFFFFu, 3, 3);
    font->DrawText(*image, "Hello", {10, 4}, all, 14.0f, 0xFFFFFFFFu, 0, 1);
    EXPECT_EQ(Checksum(*image), blank);
    font->DrawText(*image, "a\x80z\nb", {10, 4}, all, 14.0f, 0xFFFFFFFFu, 0, 3);
    EXPECT_NE(Checksum(*image), blank);
}

TEST_F(FontTest, ThreadsShareOneFont) {
    // Loader threads draw error frames with the UI's fonts while the UI measures: every thread must see the
    // pictures a single thread draws, while the small cache keeps evicting.
    const auto draw = [&](int seed) {
        auto image = CKvRasterImage::Create(200, 30, 4, true);
        image->Fill(0xFF000000u);
        for (int i = 0; i < 80; ++i) {
            const float size = 9.0f + float((seed + i) % 60) + 0.5f * float(i % 2);
            (void)font->MeasureText("Loading error: frame 00:00:01:12", size);
        }
        font->DrawText(*image, "frame 12 \xC3\xA9", {2, 2}, image->Bounds(), 12.0f, 0xFFFFFFFFu, 0, 3);
        return Checksum(*image);
    };
    const std::uint64_t expected = draw(0);
    std::vector<std::uint64_t> results(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) threads.emplace_back([&, t] { results[t] = draw(t * 7); });
    for (auto& thread : threads) thread.join();
    for (const std::uint64_t result : results) EXPECT_EQ(result, expected);
}
