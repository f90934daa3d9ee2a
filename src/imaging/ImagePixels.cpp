// Pixel access of the image buffer: single pixels and runs of a line as float RGBA, mirroring and blending.

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelRows.h"
#include "imaging/RowReversal.h"

namespace {

std::uint8_t UnitToByte(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::min(value, 1.0f) * 255.0f);
}

// destination += factor × (source − destination), over `count` floats.
void LerpFloats(float* destination, const float* source, std::size_t count, float factor) {
    for (std::size_t i = 0; i < count; ++i) destination[i] = destination[i] + factor * (source[i] - destination[i]);
}

}  // namespace

void CKvImageBuffer::ReadPixelRgbaF(std::uint32_t x, std::uint32_t line, float* rgba) const {
    ReadPixelsRgbaF(m_format, Line(line), x, 1, rgba);
}

void CKvImageBuffer::WritePixelRgbaF(std::uint32_t x, std::uint32_t line, const float* rgba) {
    WritePixelsRgbaF(m_format, Line(line), x, 1, rgba);
}

void CKvImageBuffer::ReadRowRgbaF(std::uint32_t line, std::uint32_t x, std::uint32_t count, float* rgba) const {
    ReadPixelsRgbaF(m_format, Line(line), x, count, rgba);
}

bool CKvImageBuffer::WriteRowRgbaF(std::uint32_t line, std::uint32_t x, std::uint32_t count, const float* rgba,
                                   bool alreadyPrivate) {
    if (!alreadyPrivate && !MakeUnique()) return false;
    WritePixelsRgbaF(m_format, Line(line), x, count, rgba);
    return true;
}

bool CKvImageBuffer::ReadIntensityRow(std::uint32_t line, std::uint32_t x, std::uint32_t count, float* values) const {
    return ReadIntensityPixels(m_format, Line(line), x, count, values);
}

void CKvImageBuffer::GetPixelRgba8(std::uint32_t x, std::uint32_t line, std::uint8_t& red, std::uint8_t& green,
                                   std::uint8_t& blue, std::uint8_t& alpha) const {
    float rgba[4];
    ReadPixelRgbaF(x, line, rgba);
    red = UnitToByte(rgba[0]);
    green = UnitToByte(rgba[1]);
    blue = UnitToByte(rgba[2]);
    alpha = UnitToByte(rgba[3]);
}

bool CKvImageBuffer::MirrorHorizontally() {
    const std::uint32_t pixelBytes = m_format.BytesPerPixel();
    if (pixelBytes == 0) return false;
    if (m_width <= 1) return true;
    if (!m_block || !MakeUnique()) return false;
    if (pixelBytes <= 16) {
        for (std::uint32_t line = 0; line < m_height; ++line) (void)ReversePixels(Line(line), m_width, pixelBytes);
        GetPipeline().AddText("Mirrored horizontally");
        return true;
    }
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(m_width) * pixelBytes);
    for (std::uint32_t line = 0; line < m_height; ++line) {
        std::uint8_t* row = Line(line);
        for (std::uint32_t x = 0; x < m_width; ++x) {
            std::memcpy(scratch.data() + static_cast<std::size_t>(m_width - 1 - x) * pixelBytes,
                        row + static_cast<std::size_t>(x) * pixelBytes, pixelBytes);
        }
        std::memcpy(row, scratch.data(), scratch.size());
    }
    GetPipeline().AddText("Mirrored horizontally");
    return true;
}

void CKvImageBuffer::BlendFrom(const CKvImageBuffer& source, std::int32_t x, std::int32_t y, const CKvRect* clip,
                               float opacity) {
    std::int64_t left = std::max<std::int64_t>(x, 0), top = std::max<std::int64_t>(y, 0);
    std::int64_t right = std::min<std::int64_t>(static_cast<std::int64_t>(x) + source.m_width, m_width);
    std::int64_t bottom = std::min<std::int64_t>(static_cast<std::int64_t>(y) + source.m_height, m_height);
    if (clip) {
        left = std::max<std::int64_t>(left, clip->left);
        top = std::max<std::int64_t>(top, clip->top);
        right = std::min<std::int64_t>(right, clip->right);
        bottom = std::min<std::int64_t>(bottom, clip->bottom);
    }
    if (left >= right || top >= bottom || !m_block || !source.m_block) return;
    if (!MakeUnique()) return;
    const auto count = static_cast<std::uint32_t>(right - left);
    const auto sourceX = static_cast<std::uint32_t>(left - x);
    const auto destX = static_cast<std::uint32_t>(left);
    const bool bothBytes =
        m_format.GetPrecision() == EPixelPrecision::Bits8 && source.m_format.GetPrecision() == EPixelPrecision::Bits8;
    const std::uint32_t pixelBytes = m_format.BytesPerPixel();

    if (opacity == 1.0f && m_format == source.m_format && pixelBytes != 0) {
        for (std::int64_t line = top; line < bottom; ++line) {
            std::memcpy(
                Line(static_cast<std::uint32_t>(line)) + static_cast<std::size_t>(destX) * pixelBytes,
                source.Line(static_cast<std::uint32_t>(line - y)) + static_cast<std::size_t>(sourceX) * pixelBytes,
                static_cast<std::size_t>(count) * pixelBytes);
        }
        return;
    }
    const std::uint32_t dc = m_format.ChannelCount(), sc = source.m_format.ChannelCount();
    const bool byteBlend = bothBytes && (dc == sc || (dc >= 3 && sc >= 3));
    if (!byteBlend) {
        std::vector<float> destRow(4 * static_cast<std::size_t>(count)), sourceRow(destRow.size());
        for (std::int64_t line = top; line < bottom; ++line) {
            const auto d = static_cast<std::uint32_t>(line);
            ReadRowRgbaF(d, destX, count, destRow.data());
            source.ReadRowRgbaF(static_cast<std::uint32_t>(line - y), sourceX, count, sourceRow.data());
            LerpFloats(destRow.data(), sourceRow.data(), destRow.size(), opacity);
            WriteRowRgbaF(d, destX, count, destRow.data(), true);
        }
        return;
    }
    const int weight = static_cast<int>(opacity * 256.0f);
    if (weight <= 1) return;
    const auto mix = [weight](std::uint8_t d, std::uint8_t s) {
        return static_cast<std::uint8_t>(d + ((weight * (s - d)) >> 8));
    };
    for (std::int64_t line = top; line < bottom; ++line) {
        std::uint8_t* to = Line(static_cast<std::uint32_t>(line)) + static_cast<std::size_t>(destX) * dc;
        const std::uint8_t* from =
            source.Line(static_cast<std::uint32_t>(line - y)) + static_cast<std::size_t>(sourceX) * sc;
        if (dc == sc) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(count) * dc; ++i) to[i] = mix(to[i], from[i]);
            continue;
        }
        for (std::uint32_t p = 0; p < count; ++p, to += dc, from += sc) {
            to[0] = mix(to[0], from[0]);
            to[1] = mix(to[1], from[1]);
            to[2] = mix(to[2], from[2]);
            if (dc == 4) to[3] = static_cast<std::uint8_t>(to[3] + (((255 - to[3]) * weight) >> 8));
        }
    }
}

void CKvImageBuffer::PasteCentred(CKvImageBuffer& destination) const {
    const auto centre = [](std::uint32_t into, std::uint32_t size) {
        return static_cast<std::int32_t>((static_cast<std::int64_t>(into) - size) / 2);
    };
    destination.BlendFrom(*this, centre(destination.m_width, m_width), centre(destination.m_height, m_height), nullptr,
                          1.0f);
}
