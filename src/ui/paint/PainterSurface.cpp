#include "ui/paint/PainterSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "raster/RasterImage.h"

namespace {

CKvRect Normalised(const CKvRect& rect) {
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
            std::max(rect.top, rect.bottom)};
}

}  // namespace

std::int32_t FlipCoordinate(std::int32_t x, std::int32_t axis, double cosine) {
    return static_cast<std::int32_t>(std::floor((x - axis) * cosine + axis + 0.5));
}

CKvPainterSurface::CKvPainterSurface(const CKvRect& rect, bool visible)
    : m_viewRect(Normalised(rect)), m_visible(visible) {
    m_bufferSize = {std::max(1, m_viewRect.Width()), std::max(1, m_viewRect.Height())};
}

CKvPainterSurface::~CKvPainterSurface() = default;

void CKvPainterSurface::SetPosition(const CKvPoint& point) {
    const std::int32_t width = m_viewRect.Width();
    const std::int32_t height = m_viewRect.Height();
    m_viewRect = {point.x, point.y, point.x + width, point.y + height};
}

void CKvPainterSurface::AlignTo(const CKvPoint& point, std::int32_t horizontalMode, std::int32_t verticalMode) {
    CKvRect aligned = m_viewRect;
    aligned.Align(point.x, point.y, horizontalMode, verticalMode);
    SetRect(aligned);
}

void CKvPainterSurface::SetBufferSize(const CKvSize& size) {
    m_bufferSize = {std::max(1, size.width), std::max(1, size.height)};
    m_viewRect.right = m_viewRect.left + std::min(m_viewRect.Width(), m_bufferSize.width);
    m_viewRect.bottom = m_viewRect.top + std::min(m_viewRect.Height(), m_bufferSize.height);
    ClampScrollPosition();
}

void CKvPainterSurface::ClampScrollPosition() {
    m_scrollPosition.x = std::min(m_scrollPosition.x, m_bufferSize.width - m_viewRect.Width());
    m_scrollPosition.y = std::min(m_scrollPosition.y, m_bufferSize.height - m_viewRect.Height());
}

void CKvPainterSurface::SetScrollPosition(const CKvPoint& point) {
    const CKvPoint old = m_scrollPosition;
    m_scrollPosition = point;
    ClampScrollPosition();
    if (m_scrollPosition == old) return;
    // The whole view is dirty: whoever shows only the visible part (a texture of the view) must take it anew.
    MarkViewDirty();
}

void CKvPainterSurface::MarkViewDirty() {
    MarkDirty({m_scrollPosition.x, m_scrollPosition.y, m_scrollPosition.x + m_viewRect.Width(),
               m_scrollPosition.y + m_viewRect.Height()});
}

void CKvPainterSurface::SetViewSize(const CKvSize& size) {
    const std::int32_t width = std::max(0, size.width);
    const std::int32_t height = std::max(0, size.height);
    if (width == m_viewRect.Width() && height == m_viewRect.Height()) return;
    m_viewRect.right = m_viewRect.left + width;
    m_viewRect.bottom = m_viewRect.top + height;
    if (m_bufferSize.width < width || m_bufferSize.height < height) {
        m_bufferSize = {std::max(m_bufferSize.width, width), std::max(m_bufferSize.height, height)};
    }
    ClampScrollPosition();
    MarkViewDirty();
}

void CKvPainterSurface::SetRect(const CKvRect& rect) {
    SetPosition({rect.left, rect.top});
    SetViewSize({rect.Width(), rect.Height()});
}

void CKvPainterSurface::ReleasePixels() {
    m_pixels.reset();
}

void CKvPainterSurface::Flush() {
    if (m_dirtyRect.IsEmpty()) return;
    BeginPaint(true);
    EndPaint();
}

void CKvPainterSurface::Invalidate(const CKvRect* rect) {
    MarkDirty(rect ? *rect : BufferRect());
}

void CKvPainterSurface::MarkDirty(const CKvRect& rect) {
    CKvRect cut = rect;
    if (cut.Intersect(BufferRect())) m_dirtyRect.Unite(cut);
}

void CKvPainterSurface::BeginPaint(bool keepContents) {
    const auto width = static_cast<std::uint32_t>(m_bufferSize.width);
    const auto height = static_cast<std::uint32_t>(m_bufferSize.height);
    if (!m_pixels) {
        auto pixels = CKvRasterImage::Create(width, height, 4, false);
        if (!pixels) return;
        if (keepContents) pixels->Fill(0);
        m_pixels = std::move(pixels);
    } else if (m_pixels->GetWidth() != width || m_pixels->GetHeight() != height) {
        if (keepContents) {
            auto pixels = CKvRasterImage::Create(width, height, 4, false);
            if (!pixels) return;
            if (width > m_pixels->GetWidth() || height > m_pixels->GetHeight()) pixels->Fill(0);
            pixels->DrawImageAt(*m_pixels, {0, 0});
            m_pixels = std::move(pixels);
        } else if (!m_pixels->Allocate(width, height, 4, false, 0)) {
            return;
        }
    }
    m_painting = true;
}

void CKvPainterSurface::EndPaint() {
    m_painting = false;
    ClearDirtyRect();
}

CKvRect CKvPainterSurface::GetFlippedSurfaceRect(double* scale) const {
    if (std::abs(m_flipAngle) <= kFlipEpsilon) {
        if (scale) *scale = 1.0;
        return m_viewRect;
    }
    const double cosine = std::cos(m_flipAngle);
    if (scale) *scale = std::abs(cosine);
    return {FlipCoordinate(m_viewRect.left, m_flipAxis, cosine), m_viewRect.top,
            FlipCoordinate(m_viewRect.right, m_flipAxis, cosine), m_viewRect.bottom};
}
