#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "media/scenes/SceneChangeData.h"

namespace {

constexpr std::uint32_t kCell = 4096;  // bins of one tile

std::unique_ptr<CKvImageBuffer> Picture(std::uint32_t width, std::uint32_t height, EPixelLayout layout,
                                        EPixelPrecision precision, EChannelOrder order = EChannelOrder::Rgb) {
    auto image = CKvImageBuffer::Create(width, height, CKvPixelFormat(layout, precision, order, false, true));
    EXPECT_TRUE(image);
    return image;
}

// Every pixel as the given bytes.
void FillBytes(CKvImageBuffer& image, const std::vector<std::uint8_t>& pixel) {
    for (std::uint32_t line = 0; line < image.GetHeight(); ++line) {
        std::uint8_t* row = image.GetWritableRows()[line];
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + x * pixel.size(), pixel.data(), pixel.size());
    }
}

void FillRgb(CKvImageBuffer& image, float red, float green, float blue) {
    std::vector<float> row;
    for (std::uint32_t x = 0; x < image.GetWidth(); ++x) row.insert(row.end(), {red, green, blue, 1.0f});
    for (std::uint32_t line = 0; line < image.GetHeight(); ++line)
        ASSERT_TRUE(image.WriteRowRgbaF(line, 0, image.GetWidth(), row.data(), false));
}

std::vector<std::uint32_t> Histogram(const CKvFrameBuffer& frame) {
    std::vector<std::uint32_t> block(CKvSceneChangeData::kBins, 7u);  // stale counts must be cleared
    CKvSceneChangeData::ComputeHistogram(frame, block.data());
    return block;
}

// The cells (bin within its tile) that hold pixels, and the counts, summed over all tiles.
std::map<std::uint32_t, std::uint32_t> Cells(const std::vector<std::uint32_t>& block) {
    std::map<std::uint32_t, std::uint32_t> cells;
    for (std::uint32_t bin = 0; bin < block.size(); ++bin)
        if (block[bin]) cells[bin % kCell] += block[bin];
    return cells;
}

std::uint32_t CellOf(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return red * 256 + green * 16 + blue;
}

}  // namespace

TEST(SceneChangeHistogram, BinsEachPrecisionIntoTheCellOfItsTopBits) {
    struct Case {
        const char* name;
        EPixelLayout layout;
        EPixelPrecision precision;
        EChannelOrder order;
        std::vector<std::uint8_t> bytes;  // empty: written as floats below
        float rgb[3];
        std::uint32_t cell;
    };
    const Case cases[] = {
        {"8-bit RGB",
         EPixelLayout::Rgb,
         EPixelPrecision::Bits8,
         EChannelOrder::Rgb,
         {0x0F, 0x10, 0xFF},
         {},
         CellOf(0, 1, 15)},
        {"8-bit BGR",
         EPixelLayout::Rgb,
         EPixelPrecision::Bits8,
         EChannelOrder::Bgr,
         {0xFF, 0x10, 0x0F},
         {},
         CellOf(0, 1, 15)},
        {"8-bit RGBA",
         EPixelLayout::Rgba,
         EPixelPrecision::Bits8,
         EChannelOrder::Rgb,
         {0x20, 0x00, 0x9F, 0x55},
         {},
         CellOf(2, 0, 9)},
        // A grey byte counts for all three colours, and no byte past the pixel is read.
        {"8-bit intensity",
         EPixelLayout::Intensity,
         EPixelPrecision::Bits8,
         EChannelOrder::None,
         {0xA7},
         {},
         CellOf(10, 10, 10)},
        // Red 0x3FF, green 0x200, blue 0x0C0 in one word: top four bits 15, 8, 3.
        {"10-bit RGB word",
         EPixelLayout::Rgb,
         EPixelPrecision::Bits10,
         EChannelOrder::Rgb,
         {0x00, 0x03, 0x20, 0xFF},
         {},
         CellOf(15, 8, 3)},
        // The word with its 2-bit alpha bins by top bits too: green 0x030 is cell 0, where rounding gave 1.
        {"10-bit word with alpha",
         EPixelLayout::Rgba,
         EPixelPrecision::Bits10Plus2,
         EChannelOrder::Rgb,
         {0x03, 0x03, 0xC3, 0xFF},
         {},
         CellOf(15, 0, 3)},
        {"float",
         EPixelLayout::Rgba,
         EPixelPrecision::Float,
         EChannelOrder::Rgb,
         {},
         {0.5f, 1.0f, -0.25f},
         CellOf(8, 15, 0)},
        {"half",
         EPixelLayout::Rgb,
         EPixelPrecision::Half,
         EChannelOrder::Rgb,
         {},
         {0.5f, 2.0f, 0.0f},
         CellOf(8, 15, 0)},
        {"16-bit",
         EPixelLayout::Rgb,
         EPixelPrecision::Int16,
         EChannelOrder::Bgr,
         {},
         {0.0f, 0.5f, 1.0f},
         CellOf(0, 8, 15)},
        // Packed 10-bit streams are read through floats: 0.5 → 512/1023 → cell 8.
        {"10-bit RGBA stream",
         EPixelLayout::Rgba,
         EPixelPrecision::Bits10,
         EChannelOrder::Rgb,
         {},
         {0.5f, 1.0f, 0.0f},
         CellOf(8, 15, 0)},
        {"10-bit intensity stream",
         EPixelLayout::Intensity,
         EPixelPrecision::Bits10,
         EChannelOrder::None,
         {},
         {1.0f, 1.0f, 1.0f},
         CellOf(15, 15, 15)},
    };
    for (const Case& c : cases) {
        auto image = Picture(8, 4, c.layout, c.precision, c.order);
        if (c.bytes.empty()) {
            FillRgb(*image, c.rgb[0], c.rgb[1], c.rgb[2]);
        } else {
            FillBytes(*image, c.bytes);
        }
        const auto cells = Cells(Histogram(*image));
        EXPECT_EQ(cells.size(), 1u) << c.name;
        if (cells.empty()) continue;
        EXPECT_EQ(cells.begin()->first, c.cell) << c.name;
        EXPECT_EQ(cells.begin()->second, 32u) << c.name;
    }
}

TEST(SceneChangeHistogram, ReadsTheTenBitWordOfABigEndianBgrFrameSwapped) {
    auto image = Picture(4, 4, EPixelLayout::Rgb, EPixelPrecision::Bits10, EChannelOrder::Bgr);
    CKvPixelFormat format = image->GetFormat();
    format.SetBigEndian(true);
    ASSERT_TRUE(image->Allocate(4, 4, format));
    FillBytes(*image, {0xFF, 0x20, 0x03, 0x00});  // word 0xFF200300: fields 15, 8, 3 from the top
    const auto cells = Cells(Histogram(*image));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells.begin()->first, CellOf(3, 8, 15));  // BGR: the top field is blue
}

TEST(SceneChangeHistogram, BinsEachGreyByteOfASingleChannelFrameAsItsOwnPixel) {
    // One byte a pixel: columns 0x00, 0x40, 0x80, 0xC0, each in a tile column of its own.
    auto image = Picture(4, 4, EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::None);
    for (std::uint32_t line = 0; line < 4; ++line)
        for (std::uint32_t x = 0; x < 4; ++x) image->GetWritableRows()[line][x] = static_cast<std::uint8_t>(x * 0x40);
    const auto block = Histogram(*image);
    for (std::uint32_t tile = 0; tile < 16; ++tile) {
        const std::uint32_t grey = (tile % 4) * 4;
        EXPECT_EQ(block[tile * kCell + CellOf(grey, grey, grey)], 1u) << tile;
    }
}

TEST(SceneChangeHistogram, SplitsThePictureIntoFourByFourTiles) {
    // 2 × 2 pixels: tiles of one pixel, in tile rows 0 and 1 and columns 0 and 1; the other twelve stay empty.
    auto small = Picture(2, 2, EPixelLayout::Rgb, EPixelPrecision::Bits8);
    FillBytes(*small, {0, 0, 0});
    const auto block = Histogram(*small);
    for (std::uint32_t tile : {0u, 1u, 4u, 5u}) EXPECT_EQ(block[tile * kCell], 1u) << tile;
    std::uint32_t total = 0;
    for (std::uint32_t count : block) total += count;
    EXPECT_EQ(total, 4u);

    // 10 × 6: tiles 3 pixels wide and 2 high (rounded up), so column 9 and line 5 fall in the last tile.
    auto odd = Picture(10, 6, EPixelLayout::Rgb, EPixelPrecision::Bits8);
    FillBytes(*odd, {0, 0, 0});
    const auto tiles = Histogram(*odd);
    EXPECT_EQ(tiles[0], 6u);                    // columns 0-2, lines 0-1
    EXPECT_EQ(tiles[3 * kCell], 2u);            // column 9 alone, lines 0-1
    EXPECT_EQ(tiles[(2 * 4 + 3) * kCell], 2u);  // column 9, lines 4-5
    EXPECT_EQ(tiles[(3 * 4) * kCell], 0u);      // tile row 3 stays empty
}

TEST(SceneChangeData, MeasuresTwoPerChangedTileAndNothingForARepeat) {
    auto red = Picture(8, 8, EPixelLayout::Rgb, EPixelPrecision::Bits8);
    auto blue = Picture(8, 8, EPixelLayout::Rgb, EPixelPrecision::Bits8);
    FillBytes(*red, {0xFF, 0, 0});
    FillBytes(*blue, {0, 0, 0xFF});
    CKvSceneChangeData data;
    ASSERT_TRUE(data.Allocate(4));
    for (const CKvImageBuffer* frame : {red.get(), red.get(), blue.get(), blue.get(), red.get()}) data.Detect(*frame);
    // Every tile's colour changes: per tile (4-0)²/4² for the new cell and the same for the old: 2, times 16.
    EXPECT_EQ(data.GetMeasure(1), 0.0);
    EXPECT_EQ(data.GetMeasure(2), 32.0);
    EXPECT_EQ(data.GetMeasure(3), 0.0);  // the fifth frame was past the run and changed nothing
    EXPECT_EQ(data.GetMaximum(), 32.0);
    EXPECT_EQ(data.GetMeasure(0), 32.0);  // frame 0 reports the maximum
    EXPECT_EQ(data.GetMeasure(4), 0.0);

    // Half of each tile changes: (4−2)²/(4+2)² for the old cell, 1 for the new: 1 1/9 per tile.
    auto half = Picture(8, 8, EPixelLayout::Rgb, EPixelPrecision::Bits8);
    FillBytes(*half, {0xFF, 0, 0});
    for (std::uint32_t line = 0; line < 8; line += 2) std::memset(half->GetWritableRows()[line], 0, 24);
    ASSERT_TRUE(data.Allocate(2));
    data.Detect(*red);
    data.Detect(*half);
    EXPECT_NEAR(data.GetMeasure(1), 16.0 * (1.0 + 1.0 / 9.0), 1e-9);
}

TEST(SceneChangeData, ARunOfOneFrameHasNoMeasure) {
    auto frame = Picture(4, 4, EPixelLayout::Rgb, EPixelPrecision::Bits8);
    FillBytes(*frame, {1, 2, 3});
    CKvSceneChangeData data;
    ASSERT_TRUE(data.Allocate(1));
    data.Detect(*frame);
    data.Detect(*frame);
    EXPECT_EQ(data.GetMeasure(0), 0.0);
    EXPECT_EQ(data.GetMaximum(), 0.0);
    data.Clear();
    EXPECT_EQ(data.GetMeasure(1), 0.0);
}
