#include "formats/StillImport.h"

#include <vector>

#include "formats/ImageBufferBridge.h"

namespace kvimport {

/// The float value of every sample of `bits` bits, as the bridge and a conversion through floats give it: 8-bit
/// samples over 255, deeper ones widened to 16 bits (as the bridge does) over 65535.
std::vector<float> FloatTable(std::uint32_t bits) {
    std::vector<float> table(std::size_t{1} << bits);
    for (std::uint32_t sample = 0; sample < table.size(); ++sample) {
        if (bits == 8) {
            table[sample] = static_cast<float>(sample) / 255.0f;
            continue;
        }
        std::uint32_t wide = sample << (16 - bits);
        for (std::uint32_t filled = bits; filled < 16; filled *= 2) wide |= wide >> filled;
        table[sample] = static_cast<float>(wide) / 65535.0f;
    }
    return table;
}

void CopyProperties(const CKvStillImage& image, CKvImageBuffer& buffer) {
    for (const auto& [name, value] : image.Properties()) buffer.GetMetadata().Add(name, value);
    if (image.PixelAspect() != 1.0) {
        buffer.Attributes().hasPixelAspect = true;
        buffer.Attributes().pixelAspectX = image.PixelAspect();
        buffer.Attributes().pixelAspectY = 1.0;
    }
}

std::unique_ptr<CKvImageBuffer> NewRgbaBuffer(std::uint32_t width, std::uint32_t height, EPixelPrecision precision) {
    CKvPixelFormat format(EPixelLayout::Rgba, precision, EChannelOrder::Rgb, false, true);
    format.AlignStride(width);
    return CKvImageBuffer::Create(width, height, format);
}

}  // namespace kvimport

namespace {

/// The 8-bit value of every sample of `bits` bits: widened to 16 bits by repeating its bits (as the bridge
/// does), then rounded to nearest on the 0 .. 255 scale (as the converters do). No exact ties exist: v / 257 is
/// never a half.
std::vector<std::uint8_t> EightBitTable(std::uint32_t bits) {
    std::vector<std::uint8_t> table(std::size_t{1} << bits);
    for (std::uint32_t sample = 0; sample < table.size(); ++sample) {
        std::uint32_t wide = sample << (16 - bits);
        for (std::uint32_t filled = bits; filled < 16; filled *= 2) wide |= wide >> filled;
        table[sample] = static_cast<std::uint8_t>((wide * 255 + 32767) / 65535);
    }
    return table;
}

// Integer RGB or RGBA samples through `table` into an RGBA buffer of `precision` (RGB order, top line first,
// lines padded for the vector kernels); `opaque` is the alpha of RGB pictures.
template <typename Sample>
std::unique_ptr<CKvImageBuffer> ImportThroughTable(const CKvStillImage& image, EPixelPrecision precision,
                                                   const std::vector<Sample>& table, Sample opaque) {
    std::unique_ptr<CKvImageBuffer> buffer = kvimport::NewRgbaBuffer(image.Width(), image.Height(), precision);
    if (buffer == nullptr) return nullptr;
    std::uint8_t* const* rows = buffer->GetWritableRows();
    if (rows == nullptr) return nullptr;

    const std::uint16_t mask = static_cast<std::uint16_t>(table.size() - 1);
    const std::uint32_t width = image.Width();
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        kvimport::ImportRow(image.Row(y), reinterpret_cast<Sample*>(rows[y]), width, image.Channels(), table.data(),
                            mask, opaque);
    }
    kvimport::CopyProperties(image, *buffer);
    return buffer;
}

}  // namespace

std::unique_ptr<CKvImageBuffer> ImportStill(const CKvStillImage& image, EDepthKind depth) {
    const std::uint32_t channels = image.Channels(), bits = image.BitDepth();
    const bool tabled =
        image.SampleType() == EStillSampleType::Integer && (channels == 3 || channels == 4) && bits >= 8 && bits <= 16;
    if (tabled && depth == EDepthKind::Float32)
        return ImportThroughTable(image, EPixelPrecision::Float, kvimport::FloatTable(bits), 1.0f);
    if (tabled && (depth == EDepthKind::Default || depth == EDepthKind::Bits8))
        return ImportThroughTable(image, EPixelPrecision::Bits8, EightBitTable(bits), std::uint8_t{255});
    return kvbridge::ToImageBuffer(image);
}
