#pragma once

#include <cstdint>
#include <memory>

#include "core/Point.h"
#include "core/Rect.h"
#include "ui/paint/Painter.h"

class CKvRasterImage;

/// A size in pixels.
struct CKvSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const CKvSize&, const CKvSize&) = default;
};

/// The off-screen pixel buffer of one window (shared by the descendants that draw into it), which the display
/// composes over the picture. The buffer is a 4-channel RGB raster, rows stored bottom row first, premultiplied;
/// it is made by the first `BeginPaint`. The view rect places the visible part of the buffer on the display, the
/// scroll position is the buffer point shown at its top-left corner, and the dirty rect (buffer coordinates)
/// covers what changed since the last `EndPaint`.
///
/// This class keeps that state; the drawing operations of `IKvPainter` are the software painter's. Surfaces are
/// made by the display's factory (`IKvUIHost::CreatePainterSurface`) and owned by whoever receives them. UI
/// thread only.
class CKvPainterSurface : public IKvPainter {
public:
    /// The view rect is `rect` normalised; the buffer has its size (at least 1 × 1).
    CKvPainterSurface(const CKvRect& rect, bool visible);
    ~CKvPainterSurface() override;
    CKvPainterSurface(const CKvPainterSurface&) = delete;
    CKvPainterSurface& operator=(const CKvPainterSurface&) = delete;

    /// Whether the display composes the surface.
    virtual void SetVisible(bool visible) { m_visible = visible; }
    [[nodiscard]] virtual bool IsVisible() const { return m_visible; }
    /// Moves the view rect's top-left corner there, keeping its size.
    virtual void SetPosition(const CKvPoint& point);
    [[nodiscard]] virtual CKvPoint GetPosition() const { return {m_viewRect.left, m_viewRect.top}; }
    /// Aligns the view rect to the point (`CKvRect::Align`) and applies it as position and view size.
    virtual void AlignTo(const CKvPoint& point, std::int32_t horizontalMode, std::int32_t verticalMode);
    /// Each side at least 1; the view shrinks and the scroll position is clamped to fit.
    virtual void SetBufferSize(const CKvSize& size);
    [[nodiscard]] virtual CKvSize GetBufferSize() const { return m_bufferSize; }
    /// Clamped so that the view does not reach past the buffer's right and bottom edges (no clamp at 0); when it
    /// moves, the view is dirty.
    virtual void SetScrollPosition(const CKvPoint& point);
    [[nodiscard]] virtual CKvPoint GetScrollPosition() const { return m_scrollPosition; }
    /// Resizes the view from its top-left corner, growing the buffer when it is smaller; when the size changes,
    /// the view is dirty.
    virtual void SetViewSize(const CKvSize& size);
    [[nodiscard]] virtual CKvSize GetViewSize() const { return {m_viewRect.Width(), m_viewRect.Height()}; }
    /// `SetPosition` with its top-left corner, then `SetViewSize` with its size.
    virtual void SetRect(const CKvRect& rect);
    [[nodiscard]] virtual CKvRect GetRect() const { return m_viewRect; }
    /// The strength with which the display composes the surface, 1.0 at first.
    virtual void SetOpacity(double opacity) { m_opacity = opacity; }
    [[nodiscard]] virtual double GetOpacity() const { return m_opacity; }
    /// Drops the pixels; the next `BeginPaint` makes new ones.
    virtual void ReleasePixels();
    /// When something is dirty, `BeginPaint` (keeping the pixels) and `EndPaint`, so that a subclass publishes it.
    virtual void Flush();
    /// Bytes held outside the pixel image (an OpenGL texture, say); 0 here.
    [[nodiscard]] virtual std::uint32_t GetSurfaceMemory() const { return 0; }
    [[nodiscard]] virtual CKvRect GetDirtyRect() const { return m_dirtyRect; }
    /// Grows the dirty rect by `rect` cut to the buffer, or by the whole buffer for null.
    virtual void Invalidate(const CKvRect* rect);
    virtual void ClearDirtyRect() { m_dirtyRect = CKvRect::Empty(); }
    /// Makes sure the pixels exist at the buffer size: new ones are transparent black; with `keepContents` a
    /// resize keeps the old pixels at the top-left corner, without it the contents are undefined. Sets the
    /// painting flag, unless the pixels cannot be had.
    virtual void BeginPaint(bool keepContents);
    /// Clears the painting flag and the dirty rect; a subclass publishes the dirty part first.
    virtual void EndPaint();

    [[nodiscard]] bool IsPainting() const { return m_painting; }
    /// The pixels; null before the first `BeginPaint` and after `ReleasePixels`.
    [[nodiscard]] CKvRasterImage* GetPixels() const { return m_pixels.get(); }

    /// The flip of an animation: a rotation by `angle` radians about the vertical line x = `axis` (display
    /// coordinates); angle 0 is no flip.
    void SetFlip(std::int32_t axis, double angle) {
        m_flipAxis = axis;
        m_flipAngle = angle;
    }
    [[nodiscard]] std::int32_t GetFlipAxis() const { return m_flipAxis; }
    [[nodiscard]] double GetFlipAngle() const { return m_flipAngle; }
    /// The view rect as the flip shows it, its left and right edges turned about the axis; `scale` (may be
    /// null) receives |cos(angle)|, by which the display darkens the surface.
    [[nodiscard]] CKvRect GetFlippedSurfaceRect(double* scale) const;

protected:
    /// Grows the dirty rect over `rect` cut to the buffer; drawing operations call it.
    void MarkDirty(const CKvRect& rect);
    [[nodiscard]] CKvRect BufferRect() const { return {0, 0, m_bufferSize.width, m_bufferSize.height}; }

private:
    void ClampScrollPosition();
    void MarkViewDirty();

    CKvSize m_bufferSize;
    CKvPoint m_scrollPosition;
    CKvRect m_viewRect;
    CKvRect m_dirtyRect = CKvRect::Empty();
    double m_opacity = 1.0;
    std::unique_ptr<CKvRasterImage> m_pixels;
    bool m_painting = false;
    bool m_visible;
    std::int32_t m_flipAxis = 0;
    double m_flipAngle = 0;
};

/// Flip angles closer to 0 than this count as no flip.
inline constexpr double kFlipEpsilon = 1e-9;

/// Turns one x coordinate about the flip axis: floor((x − axis) × cos(angle) + axis + 0.5).
[[nodiscard]] std::int32_t FlipCoordinate(std::int32_t x, std::int32_t axis, double cosine);
