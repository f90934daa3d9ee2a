#pragma once

#include <array>
#include <cstdint>

#include "ui/paint/PainterSurface.h"

/// The painter surface of the software display, and the base of the OpenGL display's: the drawing operations
/// over the surface's 4-channel raster (premultiplied, RGB, bottom row first). Every operation clips to the
/// buffer and grows the dirty rect over what it changed. Operations on a surface without pixels (before the first
/// `BeginPaint`) draw nothing. UI thread only.
class CKvSoftwarePainter : public CKvPainterSurface {
public:
    CKvSoftwarePainter(const CKvRect& rect, bool visible);
    ~CKvSoftwarePainter() override;

    void Clear(std::uint32_t colour) override;
    void SetPixel(const CKvPoint& point, std::uint32_t colour) override;
    void BlendPixel(const CKvPoint& point, std::uint32_t colour) override;
    [[nodiscard]] bool GetPixel(const CKvPoint& point, std::uint32_t& colour) override;
    void DrawLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) override;
    void BlendLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) override;
    void DrawLineSubpixel(const double from[2], const double to[2], std::uint32_t colour, double width) override;
    void DrawHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override;
    void BlendHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override;
    void DrawHLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours, std::int32_t count,
                          bool blend) override;
    void DrawHLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                       std::uint32_t colourA, std::uint32_t colourB, bool premultiply) override;
    void DrawVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override;
    void BlendVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) override;
    void DrawVLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours, std::int32_t count,
                          bool blend) override;
    void DrawVLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                       std::uint32_t colourA, std::uint32_t colourB, bool premultiply) override;
    void DrawRect(const CKvRect& rect, std::uint32_t colour) override;
    void BlendRect(const CKvRect& rect, std::uint32_t colour) override;
    void DrawRectPattern(const CKvRect& rect, const std::uint32_t* colours, std::int32_t count, bool blend) override;
    void DrawEtchedRect(const CKvRect& rect, std::uint32_t frameColour, std::uint32_t lineColour) override;
    void FillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) override;
    void BlendFillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) override;
    void XorRect(const CKvRect& rect, std::uint32_t mask) override;
    void DrawRoundedRect(const CKvRect& rect, std::uint32_t colour) override;
    void DrawImage(const CKvFrameBuffer& image, const CKvRect& source, const CKvPoint& destination, std::uint16_t alpha,
                   bool blend) override;
    void DrawImageAt(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha,
                     bool blend) override;
    /// Raster images only; other frame buffers draw nothing.
    void DrawImageScaled(const CKvFrameBuffer& image, const CKvRect& destination, const CKvRect& source,
                         bool mirrorHorizontally, bool mirrorVertically) override;
    void DrawImageShadow(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha) override;
    void DrawImageFrame(const CKvFrameBuffer& image, const CKvRect& source, const CKvPoint& split,
                        const CKvRect& destination, CKvFrameEdges edges, bool blend) override;
    void DrawText(const char* text, const CKvPoint& point, CKvFont& font, float size, std::uint32_t colour) override;
    void DrawTextClipped(const char* text, const CKvPoint& point, const CKvRect& clip, CKvFont& font, float size,
                         std::uint32_t colour, std::int32_t horizontalAlignment, std::int32_t verticalAlignment,
                         std::int32_t* previousGlyph) override;
    void DrawDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                        std::int32_t spread) override;
    void BlendDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                         std::int32_t spread) override;

private:
    static constexpr int kShadowTableSize = 16;

    [[nodiscard]] std::int32_t PixelWidth() const;
    [[nodiscard]] std::int32_t PixelHeight() const;
    [[nodiscard]] std::uint8_t* Pixel(std::int32_t x, std::int32_t y) const;
    /// Bytes from one visual row to the next.
    [[nodiscard]] std::ptrdiff_t RowStep() const;
    void IncludePixel(std::int32_t x, std::int32_t y) { MarkDirty({x, y, x + 1, y + 1}); }
    void Line(CKvPoint from, CKvPoint to, std::uint32_t colour, bool blend);
    /// Clips a run to the buffer; false when nothing is left.
    [[nodiscard]] bool ClipRun(std::int32_t& start, std::int32_t& length, std::int32_t limit) const;
    void HRun(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply, bool blend);
    void VRun(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply, bool blend);
    void Outline(const CKvRect& rect, std::uint32_t colour, bool blend);
    void Fill(const CKvRect& rect, std::uint32_t colour, bool premultiply, bool blend);
    void DropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                    std::int32_t spread, bool blend);
    void BuildShadowTable(std::int32_t radius, std::uint32_t colour);

    std::array<std::uint32_t, kShadowTableSize * kShadowTableSize> m_shadowTable{};
    std::int32_t m_shadowRadius = -1;
    std::uint32_t m_shadowColour = 0;
};
