#include "formats/ImageBufferBridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/settings/Property.h"

namespace kvbridge {

namespace {

void CopyAttributes(const CKvImageBuffer& buffer, CKvStillImage& image) {
    buffer.GetMetadata().ForEach(
        [&](const CKvProperty& property) { image.SetProperty(property.GetName().View(), property.GetString()); });
    if (buffer.Attributes().hasPixelAspect && buffer.Attributes().pixelAspectY > 0) {
        image.SetPixelAspect(buffer.Attributes().pixelAspectX / buffer.Attributes().pixelAspectY);
    }
}

// Half and float buffers as float samples, unclamped: values above 1 and below 0 survive. A half buffer's
// samples widen to float exactly.
bool FloatFromImageBuffer(const CKvImageBuffer& buffer, CKvStillImage& image, CKvString& error,
                          std::uint32_t channels) {
    if (!buffer.GetData() || !image.AllocateFloat(buffer.GetWidth(), buffer.GetHeight(), channels)) {
        error = CKvString("the picture is empty or too large");
        return false;
    }
    std::vector<float> rgba(std::size_t{buffer.GetWidth()} * 4);
    for (std::uint32_t y = 0; y < buffer.GetHeight(); ++y) {
        buffer.ReadRowRgbaF(y, 0, buffer.GetWidth(), rgba.data());
        float* out = image.FloatRow(y);
        for (std::uint32_t x = 0; x < buffer.GetWidth(); ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) out[std::size_t{x} * channels + c] = rgba[4 * x + c];
        }
    }
    CopyAttributes(buffer, image);
    return true;
}

}  // namespace

std::unique_ptr<CKvImageBuffer> ToImageBuffer(const CKvStillImage& image) {
    const std::uint32_t channels = image.Channels();
    const EPixelLayout layout = channels == 1   ? EPixelLayout::Intensity
                                : channels == 3 ? EPixelLayout::Rgb
                                                : EPixelLayout::Rgba;
    const bool deep = image.BitDepth() > 8;
    const EStillSampleType type = image.SampleType();
    const EPixelPrecision precision = type == EStillSampleType::Float  ? EPixelPrecision::Float
                                      : type == EStillSampleType::Half ? EPixelPrecision::Half
                                      : deep                           ? EPixelPrecision::Int16
                                                                       : EPixelPrecision::Bits8;
    const CKvPixelFormat format(layout, precision, EChannelOrder::Rgb, false, true);
    auto buffer = std::make_unique<CKvImageBuffer>();
    if (!buffer->Allocate(image.Width(), image.Height(), format)) return nullptr;
    std::uint8_t* const* rows = buffer->GetWritableRows();
    if (!rows) return nullptr;
    const std::size_t count = image.RowSamples();
    const std::uint32_t bits = image.BitDepth();
    std::vector<std::uint16_t> wide(deep ? count : 0);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        // Floating-point samples keep their bits.
        if (type == EStillSampleType::Float) {
            std::memcpy(rows[y], image.FloatRow(y), count * sizeof(float));
            continue;
        }
        const std::uint16_t* in = image.Row(y);
        if (type == EStillSampleType::Half) {
            std::memcpy(rows[y], in, count * 2);
            continue;
        }
        if (!deep) {
            std::uint8_t* out = rows[y];
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(in[i]);
            continue;
        }
        // Widen to 16 bits by repeating the sample's bits below themselves.
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t v = std::uint32_t{in[i]} << (16 - bits);
            for (std::uint32_t filled = bits; filled < 16; filled *= 2) v |= v >> filled;
            wide[i] = static_cast<std::uint16_t>(v);
        }
        std::memcpy(rows[y], wide.data(), count * 2);  // little endian, as the format says
    }
    for (const auto& [name, value] : image.Properties()) buffer->GetMetadata().Add(name, value);
    if (image.PixelAspect() != 1.0) {
        buffer->Attributes().hasPixelAspect = true;
        buffer->Attributes().pixelAspectX = image.PixelAspect();
        buffer->Attributes().pixelAspectY = 1.0;
    }
    return buffer;
}

bool FromImageBuffer(const CKvImageBuffer& buffer, CKvStillImage& image, CKvString& error, bool keepFloat) {
    const CKvPixelFormat& format = buffer.GetFormat();
    const std::uint32_t channels = format.IsIntensity() ? 1 : format.HasAlpha() ? 4 : 3;
    const EPixelPrecision precision = format.GetPrecision();
    if (keepFloat && (precision == EPixelPrecision::Half || precision == EPixelPrecision::Float)) {
        return FloatFromImageBuffer(buffer, image, error, channels);
    }
    const std::uint32_t bits = precision == EPixelPrecision::Bits8                                                 ? 8
                               : precision == EPixelPrecision::Bits10 || precision == EPixelPrecision::Bits10Plus2 ? 10
                                                                                                                   : 16;
    if (!buffer.GetData() || !image.Allocate(buffer.GetWidth(), buffer.GetHeight(), channels, bits)) {
        error = CKvString("the picture is empty or too large");
        return false;
    }
    if (precision == EPixelPrecision::Int16 && format.GetLayout() != EPixelLayout::Intensity && !format.IsBigEndian()) {
        // 16-bit samples reach 16 bits as they are: reading them through floats would give them back unchanged.
        const bool bgr = format.GetChannelOrder() == EChannelOrder::Bgr;
        const std::uint32_t stored = format.HasAlpha() ? 4 : 3;
        for (std::uint32_t y = 0; y < buffer.GetHeight(); ++y) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(buffer.GetRows()[y]);
            std::uint16_t* out = image.Row(y);
            for (std::uint32_t x = 0; x < buffer.GetWidth(); ++x) {
                const std::uint16_t* pixel = in + std::size_t{x} * stored;
                std::uint16_t* to = out + std::size_t{x} * channels;
                to[0] = pixel[bgr ? 2 : 0];
                to[1] = pixel[1];
                to[2] = pixel[bgr ? 0 : 2];
                if (channels == 4) to[3] = pixel[3];
            }
        }
        CopyAttributes(buffer, image);
        return true;
    }
    const float max = static_cast<float>((1u << bits) - 1);
    std::vector<float> rgba(std::size_t{buffer.GetWidth()} * 4);
    for (std::uint32_t y = 0; y < buffer.GetHeight(); ++y) {
        buffer.ReadRowRgbaF(y, 0, buffer.GetWidth(), rgba.data());
        std::uint16_t* out = image.Row(y);
        for (std::uint32_t x = 0; x < buffer.GetWidth(); ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                // Half up, as lround for these non-negative values: v + 0.5 is exact below 2^23.
                const float v = std::clamp(rgba[4 * x + c], 0.0f, 1.0f) * max;
                out[std::size_t{x} * channels + c] = static_cast<std::uint16_t>(static_cast<std::int32_t>(v + 0.5f));
            }
        }
    }
    CopyAttributes(buffer, image);
    return true;
}

}  // namespace kvbridge
