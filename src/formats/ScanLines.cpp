#include "formats/ScanLines.h"

#include <algorithm>
#include <vector>

namespace kvscan {
namespace {

void ReversePixels(std::uint16_t* row, std::uint32_t width, std::uint32_t channels) {
    for (std::uint32_t a = 0, b = width - 1; a < b; ++a, --b) {
        std::swap_ranges(row + std::size_t{a} * channels, row + std::size_t{a} * channels + channels,
                         row + std::size_t{b} * channels);
    }
}

}  // namespace

void PictureSize(std::uint32_t orientation, std::uint64_t pixelsPerLine, std::uint64_t lineCount, std::uint64_t& width,
                 std::uint64_t& height) {
    const bool columns = (orientation & 4) != 0;
    width = columns ? lineCount : pixelsPerLine;
    height = columns ? pixelsPerLine : lineCount;
}

void ReadLines(CKvStillImage& image, std::uint32_t orientation,
               const std::function<void(std::uint32_t, std::uint16_t*)>& unpackLine) {
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    const std::uint32_t channels = image.Channels();
    const bool reversed = (orientation & 1) != 0;
    const bool bottomFirst = (orientation & 2) != 0;
    if ((orientation & 4) == 0) {
        for (std::uint32_t line = 0; line < height; ++line) {
            std::uint16_t* row = image.Row(bottomFirst ? height - 1 - line : line);
            unpackLine(line, row);
            if (reversed) ReversePixels(row, width, channels);
        }
        return;
    }
    // Each stored line is a column: top to bottom, or bottom to top when bit 1 is set; the columns run left to
    // right, or right to left when bit 0 is set.
    std::vector<std::uint16_t> scratch(std::size_t{height} * channels);
    for (std::uint32_t line = 0; line < width; ++line) {
        unpackLine(line, scratch.data());
        const std::uint32_t x = reversed ? width - 1 - line : line;
        for (std::uint32_t i = 0; i < height; ++i) {
            const std::uint32_t y = bottomFirst ? height - 1 - i : i;
            std::copy_n(scratch.data() + std::size_t{i} * channels, channels, image.Row(y) + std::size_t{x} * channels);
        }
    }
}

void WriteLines(const CKvStillImage& image, std::uint32_t orientation,
                const std::function<void(std::uint32_t, const std::uint16_t*)>& packLine) {
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    const std::uint32_t channels = image.Channels();
    const bool reversed = (orientation & 1) != 0;
    const bool bottomFirst = (orientation & 2) != 0;
    if ((orientation & 4) == 0) {
        std::vector<std::uint16_t> scratch;
        for (std::uint32_t line = 0; line < height; ++line) {
            const std::uint16_t* row = image.Row(bottomFirst ? height - 1 - line : line);
            if (reversed) {
                scratch.assign(row, row + image.RowSamples());
                ReversePixels(scratch.data(), width, channels);
                row = scratch.data();
            }
            packLine(line, row);
        }
        return;
    }
    std::vector<std::uint16_t> scratch(std::size_t{height} * channels);
    for (std::uint32_t line = 0; line < width; ++line) {
        const std::uint32_t x = reversed ? width - 1 - line : line;
        for (std::uint32_t i = 0; i < height; ++i) {
            const std::uint32_t y = bottomFirst ? height - 1 - i : i;
            std::copy_n(image.Row(y) + std::size_t{x} * channels, channels, scratch.data() + std::size_t{i} * channels);
        }
        packLine(line, scratch.data());
    }
}

}  // namespace kvscan
