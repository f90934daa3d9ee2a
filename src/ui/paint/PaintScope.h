#pragma once

#include <cstdint>

#include "ui/paint/PainterSurface.h"

/// One paint cycle on a surface: building it begins painting (the pixels need not be kept, the handler paints
/// them all), destroying it ends painting, however the handler leaves. A window's `Paint` draws through it; every
/// drawing operation goes unchanged to the surface.
class CKvPaintScope final : public IKvPainter {
public:
    explicit CKvPaintScope(CKvPainterSurface& surface) : m_surface(surface) { m_surface.BeginPaint(false); }
    ~CKvPaintScope() override { m_surface.EndPaint(); }
    CKvPaintScope(const CKvPaintScope&) = delete;
    CKvPaintScope& operator=(const CKvPaintScope&) = delete;

    /// False when the surface could not get its pixels: nothing should be drawn then.
    [[nodiscard]] bool IsPainting() const { return m_surface.IsPainting(); }
    /// Lets a paint handler scroll its own surface.
    void SetScrollPosition(const CKvPoint& point) { m_surface.SetScrollPosition(point); }
    [[nodiscard]] CKvPainterSurface& GetSurface() const { return m_surface; }

    void Clear(std::uint32_t colour) override { m_surface.Clear(colour); }
    void SetPixel(const CKvPoint& point, std::uint32_t colour) override { m_surface.SetPixel(point, colour); }
    void BlendPixel(const CKvPoint& point, std::uint32_t colour) override { m_surface.BlendPixel(point, colour); }
    [[nodiscard]] bool GetPixel(const CKvPoint& point, std::uint32_t& colour) override {
        return m_surface.GetPixel(point, colour);
    }
    void DrawLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) override {
        m_surface.DrawLine(from, to, colour);
    }
    void BlendLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) override {
        m_surface.BlendLine(from, to, colour);
    }
    void DrawLineSubpixel(const double from[2], const double to[2], std::uint32_t colour, double width) override {
        m_surface.DrawLineSubpixel(from, to, colour, width);
    }
    void DrawHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override {
        m_surface.DrawHLine(point, length, colour, premultiply);
    }
    void BlendHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override {
        m_surface.BlendHLine(point, length, colour, premultiply);
    }
    void DrawHLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours, std::int32_t count,
                          bool blend) override {
        m_surface.DrawHLinePattern(point, length, colours, count, blend);
    }
    void DrawHLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                       std::uint32_t colourA, std::uint32_t colourB, bool premultiply) override {
        m_surface.DrawHLinePair(a, b, lengthA, lengthB, colourA, colourB, premultiply);
    }
    void DrawVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override {
        m_surface.DrawVLine(point, length, colour, premultiply);
    }
    void BlendVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override {
        m_surface.BlendVLine(point, length, colour, premultiply);
    }
    void DrawVLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours, std::int32_t count,
                          bool blend) override {
        m_surface.DrawVLinePattern(point, length, colours, count, blend);
    }
    void DrawVLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                       std::uint32_t colourA, std::uint32_t colourB, bool premultiply) override {
        m_surface.DrawVLinePair(a, b, lengthA, lengthB, colourA, colourB, premultiply);
    }
    void DrawRect(const CKvRect& rect, std::uint32_t colour) override { m_surface.DrawRect(rect, colour); }
    void BlendRect(const CKvRect& rect, std::uint32_t colour) override { m_surface.BlendRect(rect, colour); }
    void DrawRectPattern(const CKvRect& rect, const std::uint32_t* colours, std::int32_t count, bool blend) override {
        m_surface.DrawRectPattern(rect, colours, count, blend);
    }
    void DrawEtchedRect(const CKvRect& rect, std::uint32_t frameColour, std::uint32_t lineColour) override {
        m_surface.DrawEtchedRect(rect, frameColour, lineColour);
    }
    void FillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) override {
        m_surface.FillRect(rect, colour, premultiply);
    }
    void BlendFillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) override {
        m_surface.BlendFillRect(rect, colour, premultiply);
    }
    void XorRect(const CKvRect& rect, std::uint32_t mask) override { m_surface.XorRect(rect, mask); }
    void DrawRoundedRect(const CKvRect& rect, std::uint32_t colour) override {
        m_surface.DrawRoundedRect(rect, colour);
    }
    void DrawImage(const CKvFrameBuffer& image, const CKvRect& source, const CKvPoint& destination, std::uint16_t alpha,
                   bool blend) override {
        m_surface.DrawImage(image, source, destination, alpha, blend);
    }
    void DrawImageAt(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha,
                     bool blend) override {
        m_surface.DrawImageAt(image, destination, alpha, blend);
    }
    void DrawImageScaled(const CKvFrameBuffer& image, const CKvRect& destination, const CKvRect& source,
                         bool mirrorHorizontally, bool mirrorVertically) override {
        m_surface.DrawImageScaled(image, destination, source, mirrorHorizontally, mirrorVertically);
    }
    void DrawImageShadow(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha) override {
        m_surface.DrawImageShadow(image, destination, alpha);
    }
    void DrawImageFrame(const CKvFrameBuffer& image, const CKvRect& source, const CKvPoint& split,
                        const CKvRect& destination, CKvFrameEdges edges, bool blend) override {
        m_surface.DrawImageFrame(image, source, split, destination, edges, blend);
    }
    void DrawText(const char* text, const CKvPoint& point, CKvFont& font, float size, std::uint32_t colour) override {
        m_surface.DrawText(text, point, font, size, colour);
    }
    void DrawTextClipped(const char* text, const CKvPoint& point, const CKvRect& clip, CKvFont& font, float size,
                         std::uint32_t colour, std::int32_t horizontalAlignment, std::int32_t verticalAlignment,
                         std::int32_t* previousGlyph) override {
        m_surface.DrawTextClipped(text, point, clip, font, size, colour, horizontalAlignment, verticalAlignment,
                                  previousGlyph);
    }
    void DrawDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                        std::int32_t spread) override {
        m_surface.DrawDropShadow(rect, offset, colour, radius, spread);
    }
    void BlendDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                         std::int32_t spread) override {
        m_surface.BlendDropShadow(rect, offset, colour, radius, spread);
    }

private:
    CKvPainterSurface& m_surface;
};
