#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/Metadata.h"
#include "core/Rect.h"
#include "core/RunTimeTypeInfo.h"
#include "core/Versioned.h"
#include "imaging/FrameBufferPipeline.h"
#include "imaging/PixelFormat.h"

/// The matrix that turns Y'CbCr samples, read as code / (2^bits - 1), into RGB for the luma weights kr and kb:
/// rows R, G, B; columns multiply Y', Cb, Cr and 1. Video range puts black at 16 and white at 235 (chroma 16 to
/// 240) scaled to the depth; full range spans every code. Chroma is zero at the middle code.
[[nodiscard]] std::array<std::array<double, 4>, 3> KvYCbCrToRgbMatrix(double kr, double kb, bool videoRange,
                                                                      std::uint32_t bits);

/// Bayer pattern of a raw mosaic, named by the colours of its top-left 2×2 cell row by row.
enum class EBayerPattern : std::int32_t { None = 0, Gbrg = 1, Bggr = 2, Rggb = 3, Grbg = 4 };

/// What travels with a frame's pixels besides the pixels: raw (Bayer, Log C, colour matrix) markers, the
/// source window, the pixel aspect, display sizes and the metadata. `CKvFrameBuffer::CopyAttributes` copies it.
struct CKvFrameAttributes {
    // Raw block: copied only when asked for.
    bool hasColourMatrix = false;
    /// 0 full resolution, 1 chroma at half horizontal resolution; a planar image takes only mode 0.
    std::int32_t colourMatrixMode = 0;
    /// Model to RGB, three rows of four (the fourth column is the offset).
    std::array<float, 12> colourMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    bool isBayer = false;
    EBayerPattern bayerPattern = EBayerPattern::None;
    bool isRaw = false;
    /// The frame still holds undecoded ARRI Log C values.
    bool isLogC = false;
    /// 1 when the pixels are 4:2:2 luma/chroma.
    std::int32_t chromaLayout = 0;
    std::int32_t repeatedChroma = 0;

    // Always copied.
    bool hasSourceWindow = false;
    std::int32_t sourceWindow[4] = {0, 0, 0, 0};
    bool hasPixelAspect = false;
    double pixelAspectX = 1.0;
    double pixelAspectY = 1.0;
    /// Set on the picture that stands in for a frame that could not be loaded.
    bool isErrorFrame = false;
    /// Display size overrides; 0 means the buffer's own size.
    std::uint32_t displayWidth = 0;
    std::uint32_t displayHeight = 0;
    /// Full-resolution size of the source; 0 when not set.
    std::uint32_t fullWidth = 0;
    std::uint32_t fullHeight = 0;
    double displayScaleX = 1.0;
    double displayScaleY = 1.0;
};

/// One picture in memory, the type every pixel consumer takes. `CKvImageBuffer` is the processing
/// implementation; the UI's raster image is another. Owned by whoever created it, deleted through the virtual
/// destructor. Not locked: one thread uses a frame buffer at a time.
class CKvFrameBuffer : public CKvRunTimeTypeInfo, public CKvVersioned {
public:
    CKvFrameBuffer();
    CKvFrameBuffer(const CKvFrameBuffer&) = delete;
    CKvFrameBuffer& operator=(const CKvFrameBuffer&) = delete;
    ~CKvFrameBuffer() override;

    /// 8-bit pixels of 3 or 4 bytes in RGB order; at least `minimumSize` bytes of block.
    [[nodiscard]] virtual bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                                        bool topToBottom, std::uint64_t minimumSize) = 0;
    /// The first line in memory; writable access first makes the pixels private to this buffer.
    [[nodiscard]] virtual std::uint8_t* GetWritableData() = 0;
    [[nodiscard]] virtual const std::uint8_t* GetData() const = 0;
    [[nodiscard]] virtual std::uint64_t GetDataOffset() const = 0;
    virtual void SetDataOffset(std::uint64_t offset) = 0;
    /// One pointer per picture line, counted from the top.
    [[nodiscard]] virtual std::uint8_t* const* GetWritableRows() = 0;
    [[nodiscard]] virtual const std::uint8_t* const* GetRows() const = 0;
    [[nodiscard]] virtual std::uint32_t GetWidth() const = 0;
    [[nodiscard]] virtual std::uint32_t GetHeight() const = 0;
    [[nodiscard]] virtual std::uint32_t GetBytesPerPixel() const = 0;
    [[nodiscard]] virtual std::uint32_t GetLineStride() const = 0;
    /// Line stride × height.
    [[nodiscard]] virtual std::uint64_t GetImageBytes() const;
    [[nodiscard]] virtual std::uint64_t GetBufferCapacity() const = 0;
    /// Null when the copy cannot be made.
    [[nodiscard]] virtual std::unique_ptr<CKvFrameBuffer> Clone() const = 0;
    virtual void Crop(const CKvRect& rect) = 0;
    virtual void FlipVertical() = 0;
    virtual void DrawTestPattern() = 0;
    [[nodiscard]] virtual std::unique_ptr<CKvFrameBuffer> CreateCompatible(std::uint32_t width, std::uint32_t height,
                                                                           std::uint32_t bytesPerPixel,
                                                                           bool topToBottom) const = 0;
    /// One pixel as bytes; `line` counts from the top.
    virtual void GetPixelRgba8(std::uint32_t x, std::uint32_t line, std::uint8_t& red, std::uint8_t& green,
                               std::uint8_t& blue, std::uint8_t& alpha) const = 0;
    [[nodiscard]] virtual bool IsTopToBottom() const = 0;
    [[nodiscard]] virtual EChannelOrder GetChannelOrder() const = 0;
    /// Relabels the order; no pixel moves.
    virtual void SetChannelOrder(EChannelOrder order) = 0;
    /// Reorders the pixels into `order`.
    virtual void ConvertChannelOrder(EChannelOrder order) = 0;
    void ConvertToRgbOrder() { ConvertChannelOrder(EChannelOrder::Rgb); }
    [[nodiscard]] virtual bool HasAlpha() const = 0;
    /// Removes the alpha channel in place; nothing for pixels without one.
    virtual void StripAlpha() = 0;
    [[nodiscard]] virtual bool MakeBroadcastSafe() = 0;

    /// The override, or the buffer's size, times the pixel aspect, rounded as floor(x + 0.5).
    [[nodiscard]] std::uint32_t GetDisplayWidth() const;
    [[nodiscard]] std::uint32_t GetDisplayHeight() const;
    /// Sets the pixel aspect from "Internal.AspectRatioCorrection" ("width:height"); 1:1 and off when absent.
    void UpdateAspectRatio();

    /// Marks the pixels as luma/chroma: the colour matrix becomes the YCbCr-to-RGB matrix of the environment's
    /// luma coefficients ("ColorTransforms.YUV.Coefficients").
    void SetYCbCrMatrix();
    /// The same with a given matrix: rows R, G, B; columns multiply Y, Cb, Cr and 1.
    void SetYCbCrMatrix(const std::array<std::array<double, 4>, 3>& matrix);

    /// Copies the attributes of `source` into `destination` (no pixels): with `withRaw` also the raw block;
    /// always the rest, merges the metadata and replaces the pipeline log by clones of `source`'s.
    static void CopyAttributes(CKvFrameBuffer& destination, const CKvFrameBuffer& source, bool withRaw);

    [[nodiscard]] CKvFrameAttributes& Attributes() { return m_attributes; }
    [[nodiscard]] const CKvFrameAttributes& Attributes() const { return m_attributes; }
    [[nodiscard]] CKvMetadata& GetMetadata() { return m_metadata; }
    [[nodiscard]] const CKvMetadata& GetMetadata() const { return m_metadata; }
    [[nodiscard]] CKvFrameBufferPipeline& GetPipeline() { return m_pipeline; }
    [[nodiscard]] const CKvFrameBufferPipeline& GetPipeline() const { return m_pipeline; }
    /// Process-wide number given at construction; upload caches remember it.
    [[nodiscard]] std::uint64_t GetSerialNumber() const { return m_serialNumber; }

protected:
    /// Exchanges everything this base holds with `other`'s (for `CKvImageBuffer::Swap`).
    void SwapBase(CKvFrameBuffer& other) noexcept;

private:
    CKvFrameAttributes m_attributes;
    CKvMetadata m_metadata;
    CKvFrameBufferPipeline m_pipeline;
    std::uint64_t m_serialNumber;
};
