#include "imaging/PixelFormat.h"

struct PixelFormatLayoutCheck {
    static_assert(offsetof(CKvPixelFormat, m_precision) == 4);
    static_assert(offsetof(CKvPixelFormat, m_channelOrder) == 8);
    static_assert(offsetof(CKvPixelFormat, m_bigEndian) == 12);
    static_assert(offsetof(CKvPixelFormat, m_topToBottom) == 13);
    static_assert(offsetof(CKvPixelFormat, m_bufferSize) == 16);
    static_assert(offsetof(CKvPixelFormat, m_lineStride) == 24);
};

namespace {

bool IsPackedStream(const CKvPixelFormat& format) {
    return format.GetPrecision() == EPixelPrecision::Bits10 && format.GetLayout() != EPixelLayout::Rgb;
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

std::uint32_t CKvPixelFormat::BitsPerChannel() const {
    switch (m_precision) {
        case EPixelPrecision::Bits8:
            return 8;
        case EPixelPrecision::Bits10:
        case EPixelPrecision::Bits10Plus2:
            return 10;
        case EPixelPrecision::Int16:
        case EPixelPrecision::Half:
            return 16;
        case EPixelPrecision::Int32:
        case EPixelPrecision::Float:
            return 32;
        default:
            return 0;
    }
}

std::uint32_t CKvPixelFormat::BytesPerPixel() const {
    if (m_precision == EPixelPrecision::Bits10Plus2) return 4;
    if (IsPackedStream(*this)) return 0;
    return (ChannelCount() * BitsPerChannel() + 7) / 8;
}

std::uint64_t CKvPixelFormat::LineBytes64(std::uint32_t width) const {
    std::uint64_t bytes;
    if (IsPackedStream(*this)) {
        bytes = (static_cast<std::uint64_t>(width) * ChannelCount() + 2) / 3 * 4;
    } else {
        bytes = RoundUp(static_cast<std::uint64_t>(width) * BytesPerPixel(), 4);
    }
    return bytes > m_lineStride ? bytes : m_lineStride;
}

std::uint32_t CKvPixelFormat::LineBytes(std::uint32_t width) const {
    const std::uint64_t bytes = LineBytes64(width);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

std::uint64_t CKvPixelFormat::ImageBytes(std::uint32_t width, std::uint32_t height) const {
    const std::uint64_t line = LineBytes64(width);
    // A wide float line (up to 2^36 bytes) times a tall picture passes 2^64: such a size saturates, so that no
    // caller's check of room or limit is passed by a wrapped, small figure.
    if (height != 0 && line > kNoImageBytes / height) return kNoImageBytes;
    return line * height;
}

void CKvPixelFormat::AlignStride(std::uint32_t width) {
    std::uint64_t multiple = 0;
    switch (m_precision) {
        case EPixelPrecision::Bits8:
        case EPixelPrecision::Int16:
        case EPixelPrecision::Half:
            multiple = 64;
            break;
        case EPixelPrecision::Float:
            multiple = 128;
            break;
        default:
            m_lineStride = 0;
            return;
    }
    const std::uint64_t stride = RoundUp(static_cast<std::uint64_t>(width) * BytesPerPixel(), multiple);
    m_lineStride = stride > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(stride);
}

bool CKvPixelFormat::operator==(const CKvPixelFormat& other) const {
    if (m_layout != other.m_layout || m_precision != other.m_precision || m_topToBottom != other.m_topToBottom ||
        m_lineStride != other.m_lineStride) {
        return false;
    }
    if (m_layout != EPixelLayout::Intensity && m_channelOrder != other.m_channelOrder) return false;
    if (BitsPerChannel() != 8 && m_bigEndian != other.m_bigEndian) return false;
    return true;
}

CKvString CKvPixelFormat::ToText() const {
    static const char* const kPrecisionNames[] = {"8 bits",       "10 bits",    "10+2 bits",   "16 bit int",
                                                  "16 bit float", "32 bit int", "32 bit float"};
    CKvString text("Format: Type = ");
    switch (m_layout) {
        case EPixelLayout::Rgba:
            text.Append("RGBA");
            break;
        case EPixelLayout::Rgb:
            text.Append("RGB");
            break;
        case EPixelLayout::Intensity:
            text.Append("Intensity");
            break;
        default:
            text.Append("Invalid");
            break;
    }
    text.Append(", Precision = ");
    const auto precision = static_cast<std::int32_t>(m_precision);
    text.Append(precision >= 0 && precision < 7 ? kPrecisionNames[precision] : "Invalid");
    if (m_layout != EPixelLayout::Intensity) {
        text.Append(", Channel order = ");
        switch (m_channelOrder) {
            case EChannelOrder::Bgr:
                text.Append(" BGR(A)");
                break;
            case EChannelOrder::Rgb:
                text.Append(" RGB(A)");
                break;
            case EChannelOrder::None:
                text.Append(" None (error)");
                break;
            default:
                text.Append(" Invalid");
                break;
        }
    }
    if (precision > 0) text.Append(m_bigEndian ? ", Big Endian" : ", Little Endian");
    text.Append(m_topToBottom ? ", Top to bottom" : ", Bottom to top");
    if (m_bufferSize != 0) {
        text.Append(", Buffer size = ");
        text += CKvString::FromUInt64(m_bufferSize);
    }
    if (m_lineStride != 0) {
        text.Append(", Line stride = ");
        text += CKvString::FromUInt(m_lineStride);
    }
    return text;
}

std::unique_ptr<CKvPipelineStep> CKvPixelFormat::Describe() const {
    return std::make_unique<CKvFormatStep>(ToText());
}
