#pragma once

#include <memory>

#include "core/String.h"
#include "formats/StillImage.h"
#include "imaging/ImageBuffer.h"

/// The crossing between a reader's or writer's picture and the image buffer that the rest of the system
/// works with. Both directions go a whole row at a time.
namespace kvbridge {

/// An image buffer with the picture's pixels, its properties as metadata and its pixel aspect: 8-bit pictures
/// as 8 bits, deeper ones as 16-bit samples (the file's bits repeated into the low ones, so that the top bits
/// are the file's exactly). Grey becomes Intensity, RGB and RGBA keep their layout, in RGB order, top line
/// first. Null when memory runs out.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> ToImageBuffer(const CKvStillImage& image);

/// A picture of the buffer's pixels for a writer: 8-bit buffers as 8 bits, 10-bit ones as 10, all deeper ones
/// as 16; Intensity as grey. The buffer's metadata become properties. False, with the reason, for an empty
/// buffer. With `keepFloat` (a writer that takes float samples), half and float buffers become float samples,
/// unclamped.
[[nodiscard]] bool FromImageBuffer(const CKvImageBuffer& buffer, CKvStillImage& image, CKvString& error,
                                   bool keepFloat = false);

}  // namespace kvbridge
