#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SharedBuffer.h"
#include "core/SharedObject.h"
#include "imaging/FrameBuffer.h"
#include "imaging/PixelFormat.h"

/// The processing image: one picture in any `CKvPixelFormat`, in a reference-counted block that copies share
/// until one of them writes (copy on write). Every constructor and every operation that changes the pixels or
/// their format appends to the pipeline log.
///
/// Rows: entry i of `GetRows` is picture line i from the top. Lines lie back to back from the block's data
/// pointer plus the offset, `LineBytes` (width) apart; the block may be larger.
class CKvImageBuffer : public CKvFrameBuffer {
public:
    /// Empty: no block, the default format.
    CKvImageBuffer();
    /// Shares `other`'s block and copies all its attributes, raw ones included.
    CKvImageBuffer(const CKvImageBuffer& other);
    /// A view of any frame buffer's pixels without copying. `wrapped` must outlive the view.
    explicit CKvImageBuffer(CKvFrameBuffer& wrapped);
    /// A buffer over a caller's block (a planar image's plane, a frame in shared memory); takes a reference.
    /// An owning block that is too small is grown, keeping its contents; a block that cannot be grown leaves
    /// the buffer empty (`GetData` null).
    CKvImageBuffer(CKvSharedBuffer* block, std::uint32_t width, std::uint32_t height, const CKvPixelFormat& format,
                   std::uint64_t offset);
    /// A copy in another format: shares `source`'s block when the formats are equal and it owns its memory,
    /// else converts (`ConvertCopy`). No block when no converter can do it.
    CKvImageBuffer(CKvImageBuffer& source, const CKvPixelFormat& format);
    CKvImageBuffer& operator=(const CKvImageBuffer&) = delete;
    ~CKvImageBuffer() override;

    [[nodiscard]] static std::uint32_t TypeId() { return TypeIdOf<CKvImageBuffer>(); }

    /// Reuses or grows the block for `format` (the larger of height × line bytes and the format's buffer size)
    /// and rebuilds the rows. False, with width and height 0, when the size does not fit or memory runs out.
    [[nodiscard]] bool Allocate(std::uint32_t width, std::uint32_t height, const CKvPixelFormat& format);
    [[nodiscard]] static std::unique_ptr<CKvImageBuffer> Create(std::uint32_t width, std::uint32_t height,
                                                                const CKvPixelFormat& format);
    /// Releases the block and the rows; format and log stay.
    void Clear();
    /// Copy on write: when the block is shared, the pixels are copied into a private block. False when that
    /// copy could not be made; the buffer then stays shared and must not be written.
    [[nodiscard]] bool MakeUnique();
    /// Recomputes the stride and the rows from the block, offset and format.
    void UpdateRowPointers();
    /// Drops its own pixels and shares `other`'s, with all of `other`'s attributes and history.
    void ShareFrom(const CKvImageBuffer& other);
    /// Exchanges the complete state of the two buffers.
    void Swap(CKvImageBuffer& other) noexcept;
    /// Moves the pixels to the block start when the data pointer is not 16-byte aligned.
    void AlignData();
    /// Makes the pixels start `position` bytes after the block start (skipping a file header).
    void SetDataStart(std::uint64_t position);
    /// Rounds the block's data pointer up to a multiple of `alignment`.
    void AlignDataPointer(std::uint64_t alignment);

    [[nodiscard]] const CKvPixelFormat& GetFormat() const { return m_format; }
    [[nodiscard]] CKvSharedBuffer* GetBlock() const { return m_block.Get(); }
    /// True while another buffer or image sees the same pixels.
    [[nodiscard]] bool IsShared() const { return m_block && m_block->GetRefCount() > 1; }

    // Pixel access (unchecked coordinates; `line` counts from the top).
    void ReadPixelRgbaF(std::uint32_t x, std::uint32_t line, float* rgba) const;
    /// Writes where the rows point: callers make the buffer unique first.
    void WritePixelRgbaF(std::uint32_t x, std::uint32_t line, const float* rgba);
    void ReadRowRgbaF(std::uint32_t line, std::uint32_t x, std::uint32_t count, float* rgba) const;
    /// Makes the buffer unique first unless `alreadyPrivate`; false when that fails (nothing written).
    bool WriteRowRgbaF(std::uint32_t line, std::uint32_t x, std::uint32_t count, const float* rgba,
                       bool alreadyPrivate);
    /// One float per pixel of an Intensity buffer (8 bits, little-endian half or float); false otherwise.
    [[nodiscard]] bool ReadIntensityRow(std::uint32_t line, std::uint32_t x, std::uint32_t count, float* values) const;
    /// Reverses every line. False for formats without whole bytes per pixel.
    [[nodiscard]] bool MirrorHorizontally();
    /// Draws `source` at (x, y), limited to this picture and to `clip` when given, mixed by `opacity`.
    void BlendFrom(const CKvImageBuffer& source, std::int32_t x, std::int32_t y, const CKvRect* clip, float opacity);

    /// Copies the picture centred into `destination` (cropped where the destination is smaller), converting
    /// its format.
    void PasteCentred(CKvImageBuffer& destination) const;

    // Conversions.
    /// A new buffer in `format`, or null when no converter accepts the pair or memory runs out.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> ConvertCopy(const CKvPixelFormat& format) const;
    /// In place when a converter can work over the same block, else through a converted copy.
    [[nodiscard]] bool ConvertInPlace(const CKvPixelFormat& format);
    /// Brings the pixels into `destination` (same width and height) in the destination's format, and the
    /// attributes with them.
    [[nodiscard]] bool CopyPixelsTo(CKvFrameBuffer& destination) const;
    /// RGB to RGBA with a constant alpha (clamped to 0..1); 8 bits, 10 bits, 16-bit int and half only.
    [[nodiscard]] bool AddAlpha(float alpha);
    /// The OpenGL enumerants under which the pixels can be uploaded as they lie, for the current driver.
    [[nodiscard]] bool GetGLTextureFormat(std::uint32_t& internalFormat, std::uint32_t& pixelFormat,
                                          std::uint32_t& dataType) const;
    /// The same for a driver with or without "GL_ARB_texture_float" and "GL_ARB_half_float_pixel".
    [[nodiscard]] bool GetGLTextureFormat(std::uint32_t& internalFormat, std::uint32_t& pixelFormat,
                                          std::uint32_t& dataType, bool hasFloatTextures, bool hasHalfPixels) const;

    // The frame-buffer interface.
    [[nodiscard]] bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                                bool topToBottom, std::uint64_t minimumSize) override;
    /// Null when the pixels are shared and cannot be made private.
    [[nodiscard]] std::uint8_t* GetWritableData() override;
    [[nodiscard]] const std::uint8_t* GetData() const override;
    [[nodiscard]] std::uint64_t GetDataOffset() const override { return m_offset; }
    void SetDataOffset(std::uint64_t offset) override;
    /// Null when the pixels are shared and cannot be made private.
    [[nodiscard]] std::uint8_t* const* GetWritableRows() override;
    [[nodiscard]] const std::uint8_t* const* GetRows() const override { return m_rows.data(); }
    [[nodiscard]] std::uint32_t GetWidth() const override { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const override { return m_height; }
    [[nodiscard]] std::uint32_t GetBytesPerPixel() const override { return m_format.BytesPerPixel(); }
    [[nodiscard]] std::uint32_t GetLineStride() const override { return m_lineStride; }
    [[nodiscard]] std::uint64_t GetBufferCapacity() const override;
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> Clone() const override;
    /// Narrows the picture to the rectangle without moving a pixel (edges clamped into the picture).
    void Crop(const CKvRect& rect) override;
    void FlipVertical() override;
    void DrawTestPattern() override {}
    [[nodiscard]] std::unique_ptr<CKvFrameBuffer> CreateCompatible(std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t bytesPerPixel,
                                                                   bool topToBottom) const override;
    void GetPixelRgba8(std::uint32_t x, std::uint32_t line, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue,
                       std::uint8_t& alpha) const override;
    [[nodiscard]] bool IsTopToBottom() const override { return m_format.IsTopToBottom(); }
    [[nodiscard]] EChannelOrder GetChannelOrder() const override { return m_format.GetChannelOrder(); }
    void SetChannelOrder(EChannelOrder order) override {
        m_format.SetChannelOrder(order);
        Touch();
    }
    /// The image buffer reorders through `ConvertInPlace`; this frame-buffer operation leaves the pixels.
    void ConvertChannelOrder(EChannelOrder) override {}
    [[nodiscard]] bool HasAlpha() const override { return m_format.HasAlpha(); }
    void StripAlpha() override;
    [[nodiscard]] bool MakeBroadcastSafe() override { return true; }

private:
    friend class CKvPixelConverter;

    struct InPlaceView {};
    /// A view of `other`'s block in another format, for in-place conversion; grows the block when needed.
    CKvImageBuffer(CKvImageBuffer& other, const CKvPixelFormat& format, InPlaceView);

    void LogSize();
    /// Takes `other`'s block, geometry, format, offset and rows; no attributes.
    void SharePixelsOf(const CKvImageBuffer& other);
    /// Takes `block` (already referenced by the handle) with offset 0 and rebuilds the rows.
    void AdoptBlock(CKvRef<CKvSharedBuffer> block);
    [[nodiscard]] std::uint8_t* Line(std::uint32_t line) const { return m_rows[line]; }

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_lineStride = 0;
    CKvPixelFormat m_format;
    CKvRef<CKvSharedBuffer> m_block;
    std::uint64_t m_offset = 0;
    std::vector<std::uint8_t*> m_rows;
};
