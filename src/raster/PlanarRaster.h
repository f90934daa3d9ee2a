#pragma once

#include <memory>

#include "core/String.h"

class CKvImageBuffer;
class CKvPlanarImage;
class CKvRasterImage;

/// A raster image of an 8-bit interleaved RGBA planar image (not mirrored): over the image's own pixel block when
/// its rows are packed, else a copy. Null for any other image or when the copy cannot be allocated.
[[nodiscard]] std::unique_ptr<CKvRasterImage> ToRasterImage(const CKvPlanarImage& image);

/// What the frame loaders need of the UI's pictures and text to draw an error frame, for the adapter that
/// installs their painter.
/// A copy of the bundle's image of that name as an 8-bit BGRA picture (unpremultiplied alpha as stored in the
/// bundle); null without a bundle or such an image.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> CopyResourceImage(const char* name);
/// Draws `text` with its top-left at (x, y) in the UI's regular font on an 8-bit 4-byte picture; `colour` is
/// 0xAARRGGBB. Nothing for pictures of another format. Safe from loader threads.
void DrawTextOnPicture(CKvImageBuffer& picture, const CKvString& text, std::int32_t x, std::int32_t y, float size,
                       std::uint32_t colour);
