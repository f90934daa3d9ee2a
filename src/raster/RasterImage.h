#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/SharedBuffer.h"
#include "core/SharedObject.h"
#include "imaging/FrameBuffer.h"

class CKvFile;
class CKvFont;

/// Builds a 0xAABBGGRR colour from floats: each is clamped to [0, 1] (not above 0, NaN included, gives 0) and
/// converted as floor(v × 255 + 0.5).
[[nodiscard]] std::uint32_t PackColour(float red, float green, float blue, float alpha);

/// Brings a colour in RGB order into the given channel order (bytes 0 and 2 swap for BGR).
[[nodiscard]] std::uint32_t ColourInOrder(std::uint32_t colour, EChannelOrder order);
/// c × (a + 1) >> 8 for the three colour bytes; alpha kept.
[[nodiscard]] std::uint32_t PremultiplyColour(std::uint32_t colour);

/// Limits one colour (red, green, blue, alpha floats in [0, 1]) to the legal broadcast range; false when it changed
/// it. The colour library installs it at start-up, since it lies below the raster images.
using KvLegalChromaLimiter = bool (*)(float (&rgba)[4]);
void SetLegalChromaLimiter(KvLegalChromaLimiter limiter);

/// The toolkit's 8-bit raster: icons, thumbnails, labels, text and every painter surface. Pixels of 4 bytes are
/// premultiplied; 3-byte pixels have no alpha; 1 byte is accepted by allocation and the memory accessors only.
/// Colours are 0xAABBGGRR in RGB order and are brought into the image's channel order by every drawing call.
/// Rows are reached through a row table (entry 0 is the top row) whatever the storage order. No lock: one thread
/// uses an image at a time.
class CKvRasterImage : public CKvFrameBuffer {
public:
    CKvRasterImage();
    /// An image over an existing buffer (one reference taken), offset 0.
    CKvRasterImage(CKvRef<CKvSharedBuffer> buffer, std::uint32_t width, std::uint32_t height,
                   std::uint32_t bytesPerPixel, bool topToBottom);
    ~CKvRasterImage() override;

    /// Null when the pixels cannot be allocated.
    [[nodiscard]] static std::unique_ptr<CKvRasterImage> Create(std::uint32_t width, std::uint32_t height,
                                                                std::uint32_t bytesPerPixel, bool topToBottom);
    [[nodiscard]] static std::uint32_t GetTypeId() { return TypeIdOf<CKvRasterImage>(); }
    /// Bytes from one stored row to the next for this width: width × bytes per pixel rounded up to 4.
    [[nodiscard]] static std::uint64_t StrideFor(std::uint32_t width, std::uint32_t bytesPerPixel) {
        return (std::uint64_t{width} * bytesPerPixel + 3) & ~std::uint64_t{3};
    }

    // The frame-buffer operations.
    [[nodiscard]] bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                                bool topToBottom, std::uint64_t minimumSize) override;
    [[nodiscard]] std::uint8_t* GetWritableData() override;
    [[nodiscard]] const std::uint8_t* GetData() const override;
    [[nodiscard]] std::uint64_t GetDataOffset() const override { return m_dataOffset; }
    void SetDataOffset(std::uint64_t offset) override;
    [[nodiscard]] std::uint8_t* const* GetWritableRows() override { return m_rows.data(); }
    [[nodiscard]] const std::uint8_t* const* GetRows() const override { return m_rows.data(); }
    [[nodiscard]] std::uint32_t GetWidth() const override { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const override { return m_height; }
    [[nodiscard]] std::uint32_t GetBytesPerPixel() const override { return m_bytesPerPixel; }
    [[nodiscard]] std::uint32_t GetLineStride() const override { return m_stride; }
    [[nodiscard]] std::uint64_t GetBufferCapacity() const override;
    /// A compact copy of the visible pixels (a cropped image copies only its rectangle) with the metadata and the
    /// channel order; null when allocation fails.
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> Clone() const override;
    /// Clamps the rect into the image and narrows the view onto it without moving bytes; top counts stored rows.
    void Crop(const CKvRect& rect) override;
    void FlipVertical() override;
    /// Squares of 32 × 32: column k, row r get red 255 − g, green g, blue b with g = k × (256 / columns) and
    /// b = r × (256 / rows) mod 256, where columns and rows count whole squares, at least one.
    void DrawTestPattern() override;
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> CreateCompatible(std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t bytesPerPixel,
                                                                   bool topToBottom) const override;
    void GetPixelRgba8(std::uint32_t x, std::uint32_t line, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue,
                       std::uint8_t& alpha) const override;
    [[nodiscard]] bool IsTopToBottom() const override { return m_topToBottom; }
    [[nodiscard]] EChannelOrder GetChannelOrder() const override { return m_channelOrder; }
    void SetChannelOrder(EChannelOrder order) override { m_channelOrder = order; }
    void ConvertChannelOrder(EChannelOrder order) override;
    [[nodiscard]] bool HasAlpha() const override { return m_bytesPerPixel > 3; }
    void StripAlpha() override;
    void AlignForFile(CKvFile& file);
    /// Limits every pixel to the legal broadcast range through the installed limiter; true when every pixel was
    /// legal already. False without a limiter: nothing could be checked.
    [[nodiscard]] bool MakeBroadcastSafe() override;

    void Fill(std::uint32_t colour);
    void SetPixel(const CKvPoint& point, std::uint32_t colour);
    /// Mode 0: a quarter turn counter-clockwise for bottom-up images; mode 1 clockwise.
    void Rotate90(std::int32_t mode);
    /// Each colour byte d becomes (d × (component + 1)) >> 8; alpha unchanged.
    void Tint(std::uint32_t colour);
    void Swap(CKvRasterImage& other) noexcept;

    // Drawing. A null clip is the whole image; nothing is ever written outside the image or the clip.
    void DrawLine(CKvPoint from, CKvPoint to, std::uint32_t colour, const CKvRect* clip = nullptr);
    void BlendLine(CKvPoint from, CKvPoint to, std::uint32_t colour, const CKvRect* clip = nullptr);
    void DrawLineAntialiased(const double from[2], const double to[2], std::uint32_t colour, double width,
                             const CKvRect* clip = nullptr);
    void DrawRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip = nullptr);
    void BlendRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip = nullptr);
    void FillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip = nullptr);
    void BlendFillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip = nullptr);
    void DrawImage(const CKvRasterImage& source, const CKvRect& sourceRect, CKvPoint point,
                   const CKvRect* clip = nullptr, bool blend = false);
    void DrawImageAt(const CKvRasterImage& source, CKvPoint point, const CKvRect* clip = nullptr, bool blend = false);
    /// Nearest-neighbour scaling of `sourceRect` of the source into `destination` (nulls: the whole images).
    void ScaleBlit(const CKvRasterImage& source, const CKvRect* destination, const CKvRect* clip,
                   const CKvRect* sourceRect, bool mirrorX, bool mirrorY, std::int32_t alphaFor3Byte);
    void DrawText(const char* text, CKvPoint point, CKvFont& font, float size, std::uint32_t colour);
    void DrawTextClipped(const char* text, CKvPoint point, const CKvRect& clip, CKvFont& font, float size,
                         std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical,
                         std::int32_t* previousGlyph);

    /// The image as a rectangle at the origin.
    [[nodiscard]] CKvRect Bounds() const {
        return {0, 0, static_cast<std::int32_t>(m_width), static_cast<std::int32_t>(m_height)};
    }
    /// Signed bytes from visual row y to row y + 1.
    [[nodiscard]] std::ptrdiff_t RowStep() const {
        return m_topToBottom ? std::ptrdiff_t{m_stride} : -std::ptrdiff_t{m_stride};
    }

private:
    void RebuildRows();
    [[nodiscard]] std::uint8_t* Data() const;
    /// The clip, or the image, intersected with the image; false when empty.
    [[nodiscard]] bool ClipBox(const CKvRect* clip, CKvRect& box) const;
    void StoreOrBlendRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip, bool blend);
    void LineImpl(CKvPoint from, CKvPoint to, std::uint32_t colour, const CKvRect* clip, bool blend);
    void OutlineImpl(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip, bool blend);
    /// The colour as it is stored (drawn) or blended on this image.
    [[nodiscard]] std::uint32_t StoredColour(std::uint32_t colour) const;
    [[nodiscard]] std::uint32_t BlendColour(std::uint32_t colour) const;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bytesPerPixel = 0;
    std::uint32_t m_stride = 0;
    std::vector<std::uint8_t*> m_rows;  // entry y: first byte of visual row y
    CKvRef<CKvSharedBuffer> m_buffer;
    std::uint64_t m_dataOffset = 0;  // bytes from the buffer's data to the first stored row
    bool m_topToBottom = false;
    EChannelOrder m_channelOrder = EChannelOrder::Rgb;
};
