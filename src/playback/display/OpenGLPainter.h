#pragma once

#include <cstdint>
#include <vector>

#include "playback/display/SurfaceAtlas.h"
#include "ui/paint/SoftwarePainter.h"

class CKvOpenGLBlitter;

/// A window surface of the OpenGL display: the software painter draws every pixel in memory, and this keeps a
/// copy in a rectangle texture that `CKvOpenGLBlitter` composes over the picture: a place in the blitter's surface
/// atlas, or a texture of its own when it is too large for one. Only the dirty part moves to the texture when
/// partial window updates are on. Main thread only; the blitter outlives its painters.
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

    /// 0 before the first upload and when no texture could be had.
    [[nodiscard]] std::uint32_t GetTexture() const { return m_slot.IsEmpty() ? m_texture : m_slot.texture; }
    /// Where the surface's texels start in that texture (rows from its bottom): 0, 0 in a texture of its own.
    [[nodiscard]] CKvPoint GetTextureOrigin() const {
        return m_slot.IsEmpty() ? CKvPoint{0, 0} : CKvPoint{m_slot.rect.left, m_slot.rect.top};
    }
    /// The texture is a page of the atlas, which other surfaces share.
    [[nodiscard]] bool IsInAtlas() const { return !m_slot.IsEmpty(); }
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
    /// Room for a buffer of `width` x `height`: in the atlas when it fits, else a texture of its own made to size.
    /// False when neither can be had.
    [[nodiscard]] bool Place(std::int32_t width, std::int32_t height);

    CKvOpenGLBlitter& m_blitter;
    bool m_usable = false;         ///< the blitter has a context
    std::uint32_t m_texture = 0;   ///< of its own, 0 while it is in the atlas
    CKvSurfaceAtlas::Slot m_slot;  ///< its place in the atlas, empty in a texture of its own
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
};
