#pragma once

#include <cstdint>
#include <string_view>

#include "formats/StillImage.h"

/// How the readers write header fields as "Src." properties. Fields that the file leaves undefined (empty
/// texts, all bits set, NaN) add nothing.
namespace kvproperty {

void SetText(CKvStillImage& image, std::string_view name, std::string_view text);
/// Skipped when `value` is 0xFFFFFFFF.
void SetNumber(CKvStillImage& image, std::string_view name, std::uint32_t value);
/// Up to six significant digits ("23.976"); skipped when not finite.
void SetReal(CKvStillImage& image, std::string_view name, double value);
/// Src.UserBitsHex (8 digits), Src.UserBitsDecimal and Src.UserBitsBinary (32 digits); skipped when undefined.
void SetUserBits(CKvStillImage& image, std::uint32_t userBits);
/// Src.Width, Src.Height, Src.BitDepth and Src.AspectRatio of the decoded picture.
void SetPictureProperties(CKvStillImage& image);
/// The same for a picture of the given size and depth whose samples the image does not hold.
void SetPictureProperties(CKvStillImage& image, std::uint64_t width, std::uint64_t height, std::uint32_t bitDepth);

}  // namespace kvproperty
