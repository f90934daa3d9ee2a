// Conversions of the image buffer: copies and in-place work through the converter table, the copy into any
// frame buffer, alpha removal and addition, and the OpenGL upload formats.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/GlExtensions.h"
#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"
#include "imaging/PixelBlock.h"
#include "imaging/PixelConverter.h"
#include "imaging/SampleIo.h"

namespace {

using sampleio::ClampUnit;

template <typename T>
T LoadWord(const std::uint8_t* p, bool bigEndian) {
    return sampleio::Load<T>(p, bigEndian);
}

template <typename T>
void StoreWord(std::uint8_t* p, T value, bool bigEndian) {
    sampleio::Store(p, value, bigEndian);
}

}  // namespace

std::unique_ptr<CKvImageBuffer> CKvImageBuffer::ConvertCopy(const CKvPixelFormat& format) const {
    if (m_format == format) return std::make_unique<CKvImageBuffer>(*this);
    const CKvPixelConverter* converter = FindPixelConverter(m_format, format);
    if (!converter) return nullptr;
    auto copy = std::make_unique<CKvImageBuffer>();
    if (!copy->Allocate(m_width, m_height, format) || !converter->ConvertIfAccepted(*this, *copy)) return nullptr;
    CopyAttributes(*copy, *this, true);
    copy->GetPipeline().AddText("Copy conversion");
    copy->GetPipeline().Add(format.Describe());
    return copy;
}

bool CKvImageBuffer::ConvertInPlace(const CKvPixelFormat& format) {
    if (const CKvPixelConverter* converter = FindInPlaceConverter(m_format, format, m_width)) {
        if (!converter->ConvertBufferInPlace(*this, format)) return false;
        m_format = format;
        UpdateRowPointers();
        GetPipeline().AddText("In-place conversion");
        GetPipeline().Add(format.Describe());
        return true;
    }
    auto copy = ConvertCopy(format);
    if (!copy) return false;
    Swap(*copy);
    GetPipeline().AddText("Copy conversion was invoked from in-place (in-place failed)");
    return true;
}

bool CKvImageBuffer::CopyPixelsTo(CKvFrameBuffer& destination) const {
    if (destination.GetWidth() != m_width || destination.GetHeight() != m_height || !m_block) return false;
    std::unique_ptr<CKvImageBuffer> wrapper;
    CKvImageBuffer* target = nullptr;
    if (destination.IsKindOf(TypeId())) {
        target = static_cast<CKvImageBuffer*>(&destination);
    } else {
        wrapper = std::make_unique<CKvImageBuffer>(destination);
        target = wrapper.get();
    }
    if (target == this) return true;
    bool result = true;
    if (!target->m_block) {
        result = false;
    } else if (m_format == target->m_format) {
        if (m_block != target->m_block) {
            if (pixelblock::Owns(*m_block) && pixelblock::Owns(*target->m_block)) {
                target->m_block = m_block;
                target->m_offset = m_offset;
                target->m_format.SetLineStride(m_format.GetLineStride());
                target->m_format.SetBufferSize(m_format.GetBufferSize());
                target->UpdateRowPointers();
            } else if (target->MakeUnique()) {
                const std::size_t bytes = std::min(m_lineStride, target->m_lineStride);
                for (std::uint32_t line = 0; line < m_height; ++line)
                    std::memcpy(target->Line(line), Line(line), bytes);
            } else {
                result = false;
            }
        }
    } else {
        const CKvPixelConverter* converter = FindPixelConverter(m_format, target->m_format);
        result = converter && target->MakeUnique() && converter->ConvertIfAccepted(*this, *target);
    }
    CopyAttributes(destination, *this, true);
    return result;
}

void CKvImageBuffer::StripAlpha() {
    if (m_format.GetLayout() != EPixelLayout::Rgba || m_format.GetPrecision() == EPixelPrecision::Bits10Plus2) return;
    if (!m_block || !MakeUnique()) return;
    const CKvPixelFormat old = m_format;
    const std::uint32_t oldStride = m_lineStride;
    m_format.SetLayout(EPixelLayout::Rgb);
    m_format.AlignStride(m_width);
    // The lines are compacted in place: a padded line longer than the old one would run past the block and
    // over lines not yet read, so then the lines stay unpadded.
    if (m_format.LineBytes64(m_width) > oldStride) m_format.SetLineStride(0);
    const std::uint32_t newStride = m_format.LineBytes(m_width);
    std::uint8_t* data = pixelblock::Data(*m_block) + m_offset;
    const bool bigEndian = old.IsBigEndian();
    const EPixelPrecision precision = old.GetPrecision();
    std::vector<std::uint8_t> scratch(oldStride);
    for (std::uint32_t k = 0; k < m_height; ++k) {
        std::memcpy(scratch.data(), data + static_cast<std::uint64_t>(k) * oldStride, oldStride);
        std::uint8_t* to = data + static_cast<std::uint64_t>(k) * newStride;
        if (precision == EPixelPrecision::Bits10) {
            for (std::uint32_t x = 0; x < m_width; ++x) {
                std::uint32_t samples[3];
                for (std::uint32_t c = 0; c < 3; ++c) {
                    const std::uint64_t s = static_cast<std::uint64_t>(x) * 4 + c;
                    const std::uint32_t word = LoadWord<std::uint32_t>(scratch.data() + s / 3 * 4, bigEndian);
                    samples[c] = (word >> (22 - 10 * (s % 3))) & 0x3FF;
                }
                StoreWord(to + 4 * x, (samples[0] << 22) | (samples[1] << 12) | (samples[2] << 2), bigEndian);
            }
            continue;
        }
        const std::uint32_t sample = old.BitsPerChannel() / 8;
        for (std::uint32_t x = 0; x < m_width; ++x) {
            std::memcpy(to + static_cast<std::size_t>(x) * 3 * sample,
                        scratch.data() + static_cast<std::size_t>(x) * 4 * sample, 3 * sample);
        }
    }
    UpdateRowPointers();
    GetPipeline().AddText("Alpha channel stripped");
}

bool CKvImageBuffer::AddAlpha(float alpha) {
    if (m_format.GetLayout() == EPixelLayout::Rgba) return true;
    const EPixelPrecision precision = m_format.GetPrecision();
    if (m_format.GetLayout() != EPixelLayout::Rgb ||
        (precision != EPixelPrecision::Bits8 && precision != EPixelPrecision::Bits10 &&
         precision != EPixelPrecision::Int16 && precision != EPixelPrecision::Half) ||
        !m_block) {
        return false;
    }
    alpha = ClampUnit(alpha);
    CKvPixelFormat format = m_format;
    format.SetLayout(EPixelLayout::Rgba);
    const std::uint64_t newStride = format.LineBytes64(m_width);
    const std::uint64_t bytes = newStride * m_height;
    if (bytes > kMaxImageBufferBytes) return false;
    auto block = pixelblock::Create(bytes);
    if (!block) return false;
    const bool bigEndian = m_format.IsBigEndian();
    const std::uint8_t* from = pixelblock::Data(*m_block) + m_offset;
    std::uint8_t* to = pixelblock::Data(*block);
    for (std::uint32_t k = 0; k < m_height; ++k) {
        const std::uint8_t* source = from + static_cast<std::uint64_t>(k) * m_lineStride;
        std::uint8_t* target = to + k * newStride;
        switch (precision) {
            case EPixelPrecision::Bits8: {
                const auto a = static_cast<std::uint8_t>(alpha * 255.0f);
                for (std::uint32_t x = 0; x < m_width; ++x) {
                    std::memcpy(target + 4 * x, source + 3 * x, 3);
                    target[4 * x + 3] = a;
                }
                break;
            }
            case EPixelPrecision::Int16:
            case EPixelPrecision::Half: {
                const std::uint16_t a = precision == EPixelPrecision::Half
                                            ? HalfFromFloat(alpha)
                                            : static_cast<std::uint16_t>(alpha * 65535.0f);
                for (std::uint32_t x = 0; x < m_width; ++x) {
                    std::memcpy(target + 8 * x, source + 6 * x, 6);
                    StoreWord(target + 8 * x + 6, a, bigEndian);
                }
                break;
            }
            default: {  // 10 bits: one word per RGB pixel becomes four samples of the packed stream
                const auto a = static_cast<std::uint32_t>(alpha * 1023.0f);
                std::memset(target, 0, newStride);
                for (std::uint32_t x = 0; x < m_width; ++x) {
                    const std::uint32_t word = LoadWord<std::uint32_t>(source + 4 * x, bigEndian);
                    const std::uint32_t samples[4] = {word >> 22, (word >> 12) & 0x3FF, (word >> 2) & 0x3FF, a};
                    for (std::uint32_t c = 0; c < 4; ++c) {
                        const std::uint64_t s = static_cast<std::uint64_t>(x) * 4 + c;
                        std::uint8_t* p = target + s / 3 * 4;
                        const std::uint32_t packed =
                            LoadWord<std::uint32_t>(p, bigEndian) | (samples[c] << (22 - 10 * (s % 3)));
                        StoreWord(p, packed, bigEndian);
                    }
                }
                break;
            }
        }
    }
    m_format = format;
    AdoptBlock(std::move(block));
    GetPipeline().AddText(CKvString("Alpha channel added, value: ") + CKvString::FromDouble(alpha, 15, false, true));
    return true;
}

bool CKvImageBuffer::GetGLTextureFormat(std::uint32_t& internalFormat, std::uint32_t& pixelFormat,
                                        std::uint32_t& dataType) const {
    return GetGLTextureFormat(internalFormat, pixelFormat, dataType, IsGlExtensionSupported("GL_ARB_texture_float"),
                              IsGlExtensionSupported("GL_ARB_half_float_pixel"));
}

bool CKvImageBuffer::GetGLTextureFormat(std::uint32_t& internalFormat, std::uint32_t& pixelFormat,
                                        std::uint32_t& dataType, bool hasFloatTextures, bool hasHalfPixels) const {
    enum : std::uint32_t {
        kIntensity16F = 0x881D,
        kIntensity32F = 0x8817,
        kRgb16F = 0x881B,
        kRgb32F = 0x8815,
        kRgba16F = 0x881A,
        kRgba32F = 0x8814,
        kIntensity = 0x8049,
        kRgb8 = 0x8051,
        kRgba8 = 0x8058,
        kLuminance = 0x1909,
        kBgr = 0x80E0,
        kRgb = 0x1907,
        kBgra = 0x80E1,
        kRgba = 0x1908,
        kUnsignedByte = 0x1401,
        kUnsignedShort = 0x1403,
        kHalfFloat = 0x140B,
        kUnsignedInt = 0x1405,
        kFloat = 0x1406,
    };
    if (m_format.IsBigEndian()) return false;
    const EPixelLayout layout = m_format.GetLayout();
    const auto pick = [layout](std::uint32_t intensity, std::uint32_t rgb, std::uint32_t rgba) {
        return layout == EPixelLayout::Intensity ? intensity : layout == EPixelLayout::Rgb ? rgb : rgba;
    };
    const EPixelPrecision precision = m_format.GetPrecision();
    if (precision == EPixelPrecision::Int16 || precision == EPixelPrecision::Half) {
        internalFormat = hasFloatTextures ? pick(kIntensity16F, kRgb16F, kRgba16F) : pick(kIntensity, kRgb8, kRgba8);
    } else if (precision == EPixelPrecision::Int32 || precision == EPixelPrecision::Float) {
        internalFormat = hasFloatTextures ? pick(kIntensity32F, kRgb32F, kRgba32F) : pick(kIntensity, kRgb8, kRgba8);
    } else {
        internalFormat = pick(kIntensity, kRgb8, kRgba8);
    }
    const bool bgr = m_format.GetChannelOrder() == EChannelOrder::Bgr;
    pixelFormat = pick(kLuminance, bgr ? kBgr : kRgb, bgr ? kBgra : kRgba);
    switch (precision) {
        case EPixelPrecision::Bits8:
            dataType = kUnsignedByte;
            return true;
        case EPixelPrecision::Int16:
            dataType = kUnsignedShort;
            return true;
        case EPixelPrecision::Half:
            if (!hasHalfPixels) return false;
            dataType = kHalfFloat;
            return true;
        case EPixelPrecision::Int32:
            dataType = kUnsignedInt;
            return true;
        case EPixelPrecision::Float:
            dataType = kFloat;
            return true;
        default:
            return false;
    }
}
