#pragma once

#include <cstddef>
#include <cstdint>

/// The waveform's counting of one pass: the cells of a range of the plot's columns, in the three bands, from the
/// image columns that fall into them. Ranges that do not overlap may be counted at once, on different threads.
///
/// A sample at position p (in 1/256 rows) adds 255 - f to cell p >> 8 and f to the cell above (f = p & 255). Each
/// cell is counted as one 64-bit word of two halves, the samples that start there (high) and the sum of their f
/// (low), so that a sample is one add to one word; the counts of each strip of `stripRows` rows are added into the
/// grid, as 255 n - f of the cell plus f of the cell below, with the 32-bit wrap of single cells.
struct SKvWaveformCount {
    const std::uint16_t* samples;    ///< the picture's codes, R, G, B per pixel, row after row
    const std::int32_t* columns;     ///< per image column, the first sum of its plot column
    const std::uint32_t* positions;  ///< per code, its position p
    std::uint64_t* sums;             ///< column by column, `stride` words a column, three bands of `bandWidth`
                                     ///< columns, `bandStride` words apart
    std::uint32_t* grid;             ///< `width` x `height` cells, row 0 the lowest value
    std::uint32_t imageWidth, imageHeight, width, height, bandWidth;
    std::size_t stride, bandStride;
    std::uint32_t stripRows;

    /// Counts plot columns [`firstPlotColumn`, `endPlotColumn`) of each band from image columns [`firstX`,
    /// `endX`), which are those that fall into them, and adds them into the grid. Their sums start and end clear.
    void Run(std::size_t firstPlotColumn, std::size_t endPlotColumn, std::uint32_t firstX, std::uint32_t endX) const;
    /// Counts `rows` whole rows into the sums, `rowSamples` the codes of the first (`samples` is not read). At
    /// most `stripRows` rows between two `AddIntoGrid`.
    void CountRows(const std::uint16_t* rowSamples, std::uint32_t rows) const;
    /// Adds the sums of plot columns [`firstPlotColumn`, `endPlotColumn`) into the grid and clears them.
    void AddIntoGrid(std::size_t firstPlotColumn, std::size_t endPlotColumn) const;

private:
    void CountRows(const std::uint16_t* sample, const std::int32_t* firstSums, std::uint32_t rows, std::uint32_t pixels,
                   std::size_t band) const;
};
