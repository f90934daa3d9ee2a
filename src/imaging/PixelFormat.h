#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/FrameBufferPipeline.h"

/// Channels of an image buffer's pixels; the channel count is the second byte.
enum class EPixelLayout : std::uint32_t { Intensity = 256, Rgb = 768, Rgba = 1024 };

/// Bits and kind of one sample. `None` is what a planar sample type without counterpart maps to.
enum class EPixelPrecision : std::int32_t {
    Bits8 = 0,        ///< unsigned, full scale 255
    Bits10 = 1,       ///< RGB: one 32-bit word per pixel; Intensity and RGBA: a packed stream of 10-bit samples
    Bits10Plus2 = 2,  ///< three 10-bit samples and a 2-bit alpha in one 32-bit word
    Int16 = 3,        ///< unsigned, full scale 65535
    Half = 4,         ///< IEEE 754 binary16
    Int32 = 5,        ///< unsigned, scale 2^32
    Float = 6,        ///< IEEE 754 binary32
    None = 7,
};

/// Which colour comes first in memory. Green is always second and alpha fourth.
enum class EChannelOrder : std::int32_t { None = -1, Bgr = 0, Rgb = 1 };

/// How the pixels of an image buffer lie in memory. This in-memory record of 28 bytes (padded to 32) is also what
/// crosses to the movie host child, so its fields keep their widths and offsets.
class CKvPixelFormat {
public:
    /// The format of a fresh empty buffer: RGB, 8 bits, BGR order, little endian, bottom to top.
    CKvPixelFormat() = default;
    CKvPixelFormat(EPixelLayout layout, EPixelPrecision precision, EChannelOrder channelOrder, bool bigEndian,
                   bool topToBottom, std::uint64_t bufferSize = 0, std::uint32_t lineStride = 0)
        : m_layout(layout),
          m_precision(precision),
          m_channelOrder(channelOrder),
          m_bigEndian(bigEndian),
          m_topToBottom(topToBottom),
          m_bufferSize(bufferSize),
          m_lineStride(lineStride) {}

    [[nodiscard]] EPixelLayout GetLayout() const { return m_layout; }
    [[nodiscard]] EPixelPrecision GetPrecision() const { return m_precision; }
    [[nodiscard]] EChannelOrder GetChannelOrder() const { return m_channelOrder; }
    [[nodiscard]] bool IsBigEndian() const { return m_bigEndian; }
    [[nodiscard]] bool IsTopToBottom() const { return m_topToBottom; }
    [[nodiscard]] std::uint64_t GetBufferSize() const { return m_bufferSize; }
    [[nodiscard]] std::uint32_t GetLineStride() const { return m_lineStride; }

    void SetLayout(EPixelLayout layout) { m_layout = layout; }
    void SetPrecision(EPixelPrecision precision) { m_precision = precision; }
    void SetChannelOrder(EChannelOrder order) { m_channelOrder = order; }
    void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
    void SetTopToBottom(bool topToBottom) { m_topToBottom = topToBottom; }
    void SetBufferSize(std::uint64_t bytes) { m_bufferSize = bytes; }
    void SetLineStride(std::uint32_t bytes) { m_lineStride = bytes; }

    [[nodiscard]] std::uint32_t ChannelCount() const { return (static_cast<std::uint32_t>(m_layout) >> 8) & 0xFF; }
    [[nodiscard]] bool HasAlpha() const { return m_layout == EPixelLayout::Rgba; }
    [[nodiscard]] bool IsIntensity() const { return m_layout == EPixelLayout::Intensity; }
    /// 8, 10, 10, 16, 16, 32, 32 for the seven precisions; 0 for `None`.
    [[nodiscard]] std::uint32_t BitsPerChannel() const;
    /// Bytes of one pixel; 0 for 10-bit Intensity and 10-bit RGBA, whose samples form a packed stream.
    [[nodiscard]] std::uint32_t BytesPerPixel() const;
    /// Bytes of one line of `width` pixels: a whole number of 32-bit words, never below the line-stride field.
    /// Saturates at 0xFFFFFFFF, which no allocation accepts; `LineBytes64` gives the exact figure.
    [[nodiscard]] std::uint32_t LineBytes(std::uint32_t width) const;
    [[nodiscard]] std::uint64_t LineBytes64(std::uint32_t width) const;
    /// height × `LineBytes64` (width): sizes come from file headers and must not wrap, so a product past 64 bits
    /// gives `kNoImageBytes`, which no block holds.
    [[nodiscard]] std::uint64_t ImageBytes(std::uint32_t width, std::uint32_t height) const;
    static constexpr std::uint64_t kNoImageBytes = ~std::uint64_t{0};
    /// Pads lines for the vector kernels: width × bytes per pixel rounded up to 64 bytes (8 bits, 16-bit int,
    /// half) or 128 bytes (float); 0 for the packed and 32-bit int precisions.
    void AlignStride(std::uint32_t width);

    /// Equal when layout, precision, row order and line stride agree, and the channel order (except for
    /// Intensity) and byte order (except for 8 bits) too. The buffer size takes no part.
    [[nodiscard]] bool operator==(const CKvPixelFormat& other) const;

    /// The text form, e.g. "Format: Type = RGB, Precision = 8 bits, Channel order =  BGR(A), Bottom to top".
    [[nodiscard]] CKvString ToText() const;
    /// A pipeline step holding `ToText`.
    [[nodiscard]] std::unique_ptr<CKvPipelineStep> Describe() const;

private:
    EPixelLayout m_layout = EPixelLayout::Rgb;
    EPixelPrecision m_precision = EPixelPrecision::Bits8;
    EChannelOrder m_channelOrder = EChannelOrder::Bgr;
    bool m_bigEndian = false;
    bool m_topToBottom = false;
    std::uint64_t m_bufferSize = 0;
    std::uint32_t m_lineStride = 0;

    friend struct PixelFormatLayoutCheck;
};

/// The largest picture an image buffer holds: its sizes are 32-bit figures.
inline constexpr std::uint64_t kMaxImageBufferBytes = 0xFFFFFFFFu;
