#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "imaging/ImageBuffer.h"

/// How a stereo job puts its two eyes into one output frame (the profile's "StereoMode").
enum class EKvStereoMode : std::uint32_t {
    BothPictures = 0,  ///< no combination: both pictures go to the output
    Anaglyph = 1,      ///< red from the main eye, green and blue from the other
    Pattern = 2,       ///< checkerboard: pixels with x + y even from the other eye
    Rows = 3,          ///< rows 0, 2, 4, … from the other eye
    Columns = 4,       ///< columns 1, 3, 5, … from the other eye
    MScope = 5,        ///< the middle two thirds of each eye, row by row, in a picture 8/6 as high
    SideBySide = 6,    ///< each eye at half width, the main eye on the left
    AboveBelow = 7,    ///< each eye at half height, the main eye on top
};

/// Combines the main eye `main` and the other eye `other` into one picture for the mode (not `BothPictures`):
/// both become RGBA 32-bit float, top row first, and the result loses its alpha. The result carries the main
/// eye's metadata. Null, with the reason, when a conversion or the M-Scope picture cannot be made.
///
/// An odd last column (side by side) or row (above/below) has no partner to pair with: it takes the other eye's
/// last column or row as it stands.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> CombineStereoPictures(EKvStereoMode mode,
                                                                    std::unique_ptr<CKvImageBuffer> main,
                                                                    std::unique_ptr<CKvImageBuffer> other,
                                                                    CKvString& error);
