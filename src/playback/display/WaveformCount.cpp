#include "playback/display/WaveformCount.h"

#include <algorithm>

// Down the image columns, so that the cells a plot column's samples add to stay in the cache while it is
// counted: along the rows every few pixels move to another column of sums, and a band's rows touch more of them
// than the cache holds. Neighbouring samples mostly add to the same cells, each add waiting for the one before
// it: the two halves of the columns are counted side by side, so that two such runs overlap. A pixel's three
// positions are looked up before their cells are added to. Out of line, so that the loop's few values stay in
// registers.
[[gnu::noinline]] void SKvWaveformCount::CountRows(const std::uint16_t* sample, const std::int32_t* firstSums,
                                                   std::uint32_t rows, std::uint32_t pixels, std::size_t band) const {
    constexpr std::uint64_t kStart = std::uint64_t{1} << 32;
    // Locals, not fields: the stores into the sums could otherwise alias them.
    std::uint64_t* const sums = this->sums;
    const std::uint32_t* const positions = this->positions;
    const auto count = [&](std::uint64_t* column, const std::uint16_t* pixel) {
        const std::uint32_t red = positions[pixel[0]], green = positions[pixel[1]], blue = positions[pixel[2]];
        column[red >> 8] += kStart | (red & 255);
        column[band + (green >> 8)] += kStart | (green & 255);
        column[2 * band + (blue >> 8)] += kStart | (blue & 255);
    };
    // Sixteen rows at a time: their codes of a few neighbouring columns share cache lines.
    constexpr std::uint32_t kRowsAtOnce = 16;
    const std::uint32_t half = pixels / 2;
    const std::size_t rowStride = std::size_t(imageWidth) * 3;
    for (std::uint32_t firstRow = 0; firstRow < rows; firstRow += kRowsAtOnce) {
        const std::uint32_t down = std::min(kRowsAtOnce, rows - firstRow);
        const std::uint16_t* strip = sample + firstRow * rowStride;
        for (std::uint32_t x = 0; x < half; ++x) {
            std::uint64_t* left = sums + firstSums[x];
            std::uint64_t* right = sums + firstSums[x + half];
            const std::uint16_t* top = strip + std::size_t(x) * 3;
            const std::uint16_t* other = strip + std::size_t(x + half) * 3;
            for (std::uint32_t y = 0; y < down; ++y, top += rowStride, other += rowStride) {
                count(left, top);
                count(right, other);
            }
        }
        if (pixels % 2 != 0) {
            std::uint64_t* column = sums + firstSums[pixels - 1];
            const std::uint16_t* pixel = strip + std::size_t(pixels - 1) * 3;
            for (std::uint32_t y = 0; y < down; ++y, pixel += rowStride) count(column, pixel);
        }
    }
}

void SKvWaveformCount::CountRows(const std::uint16_t* rowSamples, std::uint32_t rows) const {
    CountRows(rowSamples, columns, rows, imageWidth, bandStride);
}

void SKvWaveformCount::AddIntoGrid(std::size_t firstPlotColumn, std::size_t endPlotColumn) const {
    // Column by column: a column's words are read in order, and the grid's rows that a run of neighbouring
    // columns writes share their cache lines.
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t bandStart = c * bandWidth;
        for (std::size_t x = firstPlotColumn; x < endPlotColumn; ++x) {
            std::uint64_t* column = sums + c * bandStride + x * stride;
            std::uint32_t* out = grid + bandStart + x;
            std::uint32_t below = 0;
            for (std::uint32_t row = 0; row < height; ++row, out += width) {
                const std::uint64_t word = column[row];
                column[row] = 0;
                *out += 255u * static_cast<std::uint32_t>(word >> 32) - static_cast<std::uint32_t>(word) + below;
                below = static_cast<std::uint32_t>(word);
            }
        }
    }
}

void SKvWaveformCount::Run(std::size_t firstPlotColumn, std::size_t endPlotColumn, std::uint32_t firstX,
                           std::uint32_t endX) const {
    const std::size_t band = bandStride;
    for (std::uint32_t firstRow = 0; firstRow < imageHeight; firstRow += stripRows) {
        const std::uint32_t endRow = std::min(imageHeight, firstRow + stripRows);
        const std::uint16_t* sample = samples + std::size_t(firstRow) * imageWidth * 3;
        CountRows(sample + std::size_t(firstX) * 3, columns + firstX, endRow - firstRow, endX - firstX, band);
        AddIntoGrid(firstPlotColumn, endPlotColumn);
    }
}
