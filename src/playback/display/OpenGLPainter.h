#pragma once

#include <cstdint>
#include <vector>

#include "ui/paint/SoftwarePainter.h"

class CKvOpenGLBlitter;

/// A window surface of the OpenGL display: the software painter draws every pixel in memory, and this keeps a
/// copy in a rectangle texture that `CKvOpenGLBlitter` composes over the picture. Only the dirty part moves
/// to the texture when partial window updates are on. Main thread only; the blitter outlives its painters.
class CKvOpenGLPainter final : public CKvSoftwarePainter {
public:
    CKvOpenGLPainter(CKvOpenGLBlitter& blitter, const CKvRect& rect, bool visible);
    ~CKvOpenGLPainter() override;

    /// Publishes what was drawn since the last upload.
    void Flush() override;
    /// The texture's bytes (4 a texel), 0 without one.
    [[nodiscard]] std::uint32_t GetSurfaceMemory() const override;
    /// Uploads the dirty part (all of it when the texture had to grow), then clears it.
    void EndPaint() override;

    /// 0 when the name could not be made.
    [[nodiscard]] std::uint32_t GetTexture() const { return m_texture; }
    [[nodiscard]] std::int32_t GetTextureWidth() const { return m_textureWidth; }
    [[nodiscard]] std::int32_t GetTextureHeight() const { return m_textureHeight; }
    /// Texels moved by the last upload (tests and the memory view use it).
    [[nodiscard]] std::uint64_t GetLastUploadTexels() const { return m_lastUpload; }
    /// Changes with every upload, and differs between painters: the display tells a changed surface by it.
    [[nodiscard]] std::uint64_t GetUploadSerial() const { return m_uploadSerial; }
    /// The part of the buffer (rows from the top) that the uploads after `serial` changed, up to the last one;
    /// nothing when `serial` is the last. All of it when those uploads are no longer known.
    [[nodiscard]] CKvRect GetUploadedSince(std::uint64_t serial) const;
    /// Boxes of the buffer (rows from the top) that hold every uploaded pixel that is not opaque, and every one
    /// that is not clear (all four bytes 0): the display draws a surface opaque where the first misses it, and
    /// not at all where the second does. A whole upload measures them anew; a part one widens them by what it
    /// finds, so they may be larger than they need to be, never smaller.
    [[nodiscard]] const CKvRect& GetTranslucentBox() const { return m_translucentBox; }
    [[nodiscard]] const CKvRect& GetInkBox() const { return m_inkBox; }

private:
    /// Brings the boxes up to date after `uploaded` of `pixels` went to the texture.
    void MeasureUpload(const CKvRasterImage& pixels, const CKvRect& uploaded);

    CKvOpenGLBlitter& m_blitter;
    std::uint32_t m_texture = 0;
    std::int32_t m_textureWidth = 0;
    std::int32_t m_textureHeight = 0;
    std::uint64_t m_lastUpload = 0;
    std::uint64_t m_uploadSerial = 0;
    /// The latest uploads, oldest first, with the serial each took.
    struct Upload {
        std::uint64_t serial = 0;
        CKvRect rect;
    };
    std::vector<Upload> m_uploads;
    CKvRect m_translucentBox = CKvRect::Empty();
    CKvRect m_inkBox = CKvRect::Empty();
    std::vector<std::uint32_t> m_measuredRow;  ///< one row of an upload, kept between them
};
