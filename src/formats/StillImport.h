#pragma once

#include <memory>

#include "formats/StillImage.h"
#include "imaging/ImageBuffer.h"
#include "imaging/RenderQuality.h"

/// A decoded still as an image buffer, for a request of `depth`. For the 8-bit depths the pixels go straight
/// into the 8-bit RGBA buffer that the cache keeps (RGB order, top line first, lines padded for the vector
/// kernels): the same bytes that the 16-bit bridge and a conversion would give, in one pass and without the
/// 16-bit copy. At 32-bit float depth, integer RGB and RGBA pictures go straight into the float RGBA buffer that
/// the cache keeps, with the values that the bridge and a conversion through floats give. Any other picture goes
/// through `kvbridge::ToImageBuffer`. Properties and pixel aspect travel as
/// the bridge carries them. Null when memory runs out.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> ImportStill(const CKvStillImage& image, EDepthKind depth);
