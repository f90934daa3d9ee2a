#pragma once

#include <memory>
#include <vector>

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

/// For readers that import straight from their files with the same results:
namespace kvimport {
/// The float value of every sample of `bits` bits (8 to 16), as `ImportStill` gives it at float depth.
[[nodiscard]] std::vector<float> FloatTable(std::uint32_t bits);
/// The RGBA buffer of `precision` that `ImportStill` fills (RGB order, lines padded for the vector kernels);
/// null when memory runs out.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> NewRgbaBuffer(std::uint32_t width, std::uint32_t height,
                                                            EPixelPrecision precision);
/// One line of `width` RGB or RGBA samples (`channels` 3 or 4) through `table` (indexed by sample & `mask`) into
/// RGBA; `opaque` is the alpha of RGB lines.
template <typename Sample>
void ImportRow(const std::uint16_t* in, Sample* out, std::uint32_t width, std::uint32_t channels, const Sample* table,
               std::uint16_t mask, Sample opaque) {
    if (channels == 4) {
        for (std::uint32_t i = 0; i < width * 4; ++i) out[i] = table[in[i] & mask];
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = table[in[0] & mask];
        out[1] = table[in[1] & mask];
        out[2] = table[in[2] & mask];
        out[3] = opaque;
    }
}
/// The picture's properties and pixel aspect onto the buffer, as `ImportStill` carries them.
void CopyProperties(const CKvStillImage& image, CKvImageBuffer& buffer);
}  // namespace kvimport
