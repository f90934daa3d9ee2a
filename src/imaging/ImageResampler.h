#pragma once

#include "core/Rect.h"
#include "imaging/FrameBuffer.h"

/// Scales pictures between frame buffers of any pixel format: thumbnails, proxies and fitted frames.
class CKvImageResampler {
public:
    /// Scales `source`, or the rectangle of it (picture coordinates, clamped to the picture), into
    /// `destination` at the destination's own size: each side by the area average of the source pixels under a
    /// destination pixel where it shrinks, by linear interpolation where it grows. False when either buffer has
    /// no pixels or the rectangle is empty.
    [[nodiscard]] static bool Resample(const CKvRect* rect, CKvFrameBuffer& source, CKvFrameBuffer& destination);
};
