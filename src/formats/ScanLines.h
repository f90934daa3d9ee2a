#pragma once

#include <cstdint>
#include <functional>

#include "formats/StillImage.h"

/// The eight scan orientations of DPX and Cineon files: bit 0 lines run right to left, bit 1 lines are
/// stored bottom first, bit 2 a stored line is a column of the picture (top to bottom).
namespace kvscan {

/// The picture's width and height for a file of `pixelsPerLine` × `lineCount` in `orientation`.
void PictureSize(std::uint32_t orientation, std::uint64_t pixelsPerLine, std::uint64_t lineCount, std::uint64_t& width,
                 std::uint64_t& height);

/// Fills `image` from its stored lines: `unpackLine`(index, samples) writes the `pixelsPerLine` × channels
/// samples of stored line `index` into `samples`. Lines land in place for orientations 0 to 3 (reversed when
/// they run right to left); columns go through one line of scratch.
void ReadLines(CKvStillImage& image, std::uint32_t orientation,
               const std::function<void(std::uint32_t, std::uint16_t*)>& unpackLine);

/// The reverse: `packLine`(index, samples) receives stored line `index` in the file's orientation.
void WriteLines(const CKvStillImage& image, std::uint32_t orientation,
                const std::function<void(std::uint32_t, const std::uint16_t*)>& packLine);

}  // namespace kvscan
