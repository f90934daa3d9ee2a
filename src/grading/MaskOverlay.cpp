#include "grading/MaskOverlay.h"

#include "grading/Mask.h"

CKvOverlayDrawing BuildMaskOverlay(const CKvMask& mask, const CKvRect& target, double sourceWidth, double sourceHeight,
                                   bool markUnkeyed) {
    CKvOverlayDrawing drawing;
    const double unitsWide = mask.GetReferenceWidth() > 0 ? mask.GetReferenceWidth() : sourceWidth;
    const double unitsHigh = mask.GetReferenceHeight() > 0 ? mask.GetReferenceHeight() : sourceHeight;
    if (!(unitsWide > 0) || !(unitsHigh > 0) || target.IsEmpty()) return drawing;
    const double sx = target.Width() / unitsWide, sy = target.Height() / unitsHigh;
    const auto place = [&](double x, double y, const CKvOverlayDrawing::Colour& colour) {
        return CKvOverlayDrawing::Vertex{target.left + x * sx, target.top + y * sy, colour};
    };
    constexpr CKvOverlayDrawing::Colour kActive{1, 1, 1, 0.9f}, kOther{0.6f, 0.6f, 0.6f, 0.7f};
    constexpr CKvOverlayDrawing::Colour kKeyed{0, 1, 0, 1}, kUnkeyed{1, 0, 0, 1};
    const CKvMaskData& data = mask.Data();
    const double time = mask.GetCurrentTime();
    for (std::size_t c = 0; c < data.contours.size(); ++c) {
        const CKvMaskContour& contour = data.contours[c];
        const bool active = std::int32_t(c) == data.activeContour;
        const std::vector<SKvMaskVertex> outline = contour.PolygonAt(time);
        if (outline.size() >= 2) {
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const SKvMaskVertex& a = outline[i];
                const SKvMaskVertex& b = outline[(i + 1) % outline.size()];
                drawing.AddLine(place(a.x, a.y, active ? kActive : kOther), place(b.x, b.y, active ? kActive : kOther));
            }
        }
        if (!active) continue;
        const std::vector<SKvMaskVertex> points = contour.ShapeAt(time);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const CKvOverlayDrawing::Vertex at = place(points[i].x, points[i].y, {});
            const bool unkeyed = markUnkeyed && !contour.IsPointKeyedAt(i, time);
            drawing.AddSquare(at.x, at.y, contour.IsSelected(i) ? 4 : 3, unkeyed ? kUnkeyed : kKeyed);
        }
    }
    return drawing;
}
