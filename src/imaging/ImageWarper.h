#pragma once

#include <cstdint>

#include "imaging/FrameBuffer.h"
#include "imaging/Transform2D.h"

/// Renders a picture through a 2-D transform with a filter: a tent of one source pixel's reach where the
/// picture grows, widened to the footprint of a destination pixel where it shrinks, so reductions average.
class CKvImageWarper {
public:
    /// Destination pixel (x, y) shows the transform's output point (x + offsetX, y + offsetY) (pixel centres
    /// at half-integer positions). Pixels whose footprint lies outside the source become 0.
    [[nodiscard]] static bool Warp(const CKvTransform2D& transform, CKvFrameBuffer& source, std::int32_t offsetX,
                                   std::int32_t offsetY, CKvFrameBuffer& destination);
};
