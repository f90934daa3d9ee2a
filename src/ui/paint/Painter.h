#pragma once

#include <cstdint>

#include "core/Point.h"
#include "core/Rect.h"

class CKvFont;
class CKvFrameBuffer;

/// Which edges of a framed image part are drawn by `IKvPainter::DrawImageFrame`.
struct CKvFrameEdges {
    bool left = true;
    bool top = true;
    bool right = true;
    bool bottom = true;
};

/// The drawing interface through which every window paints. Coordinates are the surface buffer's: (0, 0) the
/// top-left pixel, y downwards; rectangles exclude their right and bottom edges. Colours are 0xAABBGGRR and the
/// surface holds them premultiplied. A colour called "straight" below is premultiplied by the operation
/// (c × (a + 1) >> 8 per colour byte); "as given" is written or blended as it stands. Where an operation takes a
/// `premultiply` flag, true means straight. Image alpha is 0 to 256; 256 and more draw at full strength.
///
/// Every operation clips to the buffer, never touches memory outside it, and grows the surface's dirty rect over
/// the pixels it may have changed. A negative length draws the run that ends at the point. Fill operations
/// normalise their rectangle; outline operations take it as given. Texts are NUL-terminated UTF-8, sizes pixels.
/// Horizontal text alignment: 0 left, 1 right, 2 centred; vertical: 2 centred block, 3 top of the first line,
/// 4 its baseline, 5 bottom of the block; other codes draw nothing.
class IKvPainter {
public:
    virtual ~IKvPainter() = default;

    /// Every pixel becomes the colour (straight); the whole buffer is dirty.
    virtual void Clear(std::uint32_t colour) = 0;
    virtual void SetPixel(const CKvPoint& point, std::uint32_t colour) = 0;
    virtual void BlendPixel(const CKvPoint& point, std::uint32_t colour) = 0;
    /// The stored (premultiplied) pixel; false outside the buffer.
    [[nodiscard]] virtual bool GetPixel(const CKvPoint& point, std::uint32_t& colour) = 0;
    /// One-pixel line with both end points (straight).
    virtual void DrawLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) = 0;
    virtual void BlendLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) = 0;
    /// Anti-aliased line of `width` pixels between floating-point points, blended (straight).
    virtual void DrawLineSubpixel(const double from[2], const double to[2], std::uint32_t colour, double width) = 0;
    virtual void DrawHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) = 0;
    virtual void BlendHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) = 0;
    /// A run filled with the `count` colours (straight) repeated, replaced or blended.
    virtual void DrawHLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours,
                                  std::int32_t count, bool blend) = 0;
    /// `DrawHLine` for a, then for b.
    virtual void DrawHLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                               std::uint32_t colourA, std::uint32_t colourB, bool premultiply) = 0;
    virtual void DrawVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) = 0;
    virtual void BlendVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) = 0;
    virtual void DrawVLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours,
                                  std::int32_t count, bool blend) = 0;
    virtual void DrawVLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                               std::uint32_t colourA, std::uint32_t colourB, bool premultiply) = 0;
    /// One-pixel outline (straight), replaced.
    virtual void DrawRect(const CKvRect& rect, std::uint32_t colour) = 0;
    virtual void BlendRect(const CKvRect& rect, std::uint32_t colour) = 0;
    virtual void DrawRectPattern(const CKvRect& rect, const std::uint32_t* colours, std::int32_t count, bool blend) = 0;
    /// The outline in the frame colour and two lines in the line colour.
    virtual void DrawEtchedRect(const CKvRect& rect, std::uint32_t frameColour, std::uint32_t lineColour) = 0;
    virtual void FillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) = 0;
    virtual void BlendFillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) = 0;
    virtual void XorRect(const CKvRect& rect, std::uint32_t mask) = 0;
    /// The outline without its four corner pixels (as given).
    virtual void DrawRoundedRect(const CKvRect& rect, std::uint32_t colour) = 0;
    /// Copies or blends `source` of the image to `destination`.
    virtual void DrawImage(const CKvFrameBuffer& image, const CKvRect& source, const CKvPoint& destination,
                           std::uint16_t alpha, bool blend) = 0;
    virtual void DrawImageAt(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha,
                             bool blend) = 0;
    /// Nearest-neighbour scaling of `source` of the image into `destination`.
    virtual void DrawImageScaled(const CKvFrameBuffer& image, const CKvRect& destination, const CKvRect& source,
                                 bool mirrorHorizontally, bool mirrorVertically) = 0;
    /// Darkens the surface under the image by the image's alpha.
    virtual void DrawImageShadow(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha) = 0;
    /// Stretches a framed part of an image over `destination`: corners copied, edges and centre repeated.
    virtual void DrawImageFrame(const CKvFrameBuffer& image, const CKvRect& source, const CKvPoint& split,
                                const CKvRect& destination, CKvFrameEdges edges, bool blend) = 0;
    /// Left-aligned text whose first line's top is at the point (straight colour).
    virtual void DrawText(const char* text, const CKvPoint& point, CKvFont& font, float size, std::uint32_t colour) = 0;
    /// Text aligned at the point and clipped to `clip`; `previousGlyph` (may be null) carries kerning on.
    virtual void DrawTextClipped(const char* text, const CKvPoint& point, const CKvRect& clip, CKvFont& font,
                                 float size, std::uint32_t colour, std::int32_t horizontalAlignment,
                                 std::int32_t verticalAlignment, std::int32_t* previousGlyph) = 0;
    /// A soft-edged shadow of the rectangle (as given), replaced.
    virtual void DrawDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                                std::int32_t spread) = 0;
    virtual void BlendDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour, std::int32_t radius,
                                 std::int32_t spread) = 0;
};
