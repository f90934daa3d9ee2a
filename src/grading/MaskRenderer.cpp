#include "grading/MaskRenderer.h"

#include <algorithm>
#include <cmath>

#include "grading/Mask.h"

CKvMaskCoverage::CKvMaskCoverage(const CKvMask& mask, double time)
    : m_referenceWidth(mask.GetReferenceWidth()), m_referenceHeight(mask.GetReferenceHeight()) {
    for (const CKvMaskContour& contour : mask.Data().contours)
        m_contours.push_back({contour.PolygonAt(time), contour.IsInverted()});
}

double CKvMaskCoverage::ContourAt(const Contour& contour, double x, double y) {
    const std::vector<SKvMaskVertex>& shape = contour.shape;
    double covered = 0;
    if (shape.size() >= 2) {
        bool inside = false;
        double nearest = INFINITY;  // squared distance to the outline
        double featherAtNearest = 0, exponentAtNearest = 0, weightAtNearest = 0;
        for (std::size_t i = 0, j = shape.size() - 1; i < shape.size(); j = i++) {
            const SKvMaskVertex& a = shape[j];
            const SKvMaskVertex& b = shape[i];
            // Even-odd crossing of a ray towards +x.
            if ((b.y > y) != (a.y > y) && x < (a.x - b.x) * (y - b.y) / (a.y - b.y) + b.x) inside = !inside;
            const double ex = b.x - a.x;
            const double ey = b.y - a.y;
            const double length2 = ex * ex + ey * ey;
            double t = length2 > 0 ? ((x - a.x) * ex + (y - a.y) * ey) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double dx = a.x + t * ex - x;
            const double dy = a.y + t * ey - y;
            const double d2 = dx * dx + dy * dy;
            if (d2 < nearest) {
                nearest = d2;
                featherAtNearest = a.feather + (b.feather - a.feather) * t;
                exponentAtNearest = a.exponent + (b.exponent - a.exponent) * t;
                weightAtNearest = a.weight + (b.weight - a.weight) * t;
            }
        }
        if (inside && shape.size() >= 3) {
            covered = 1;
        } else if (featherAtNearest > 0) {
            const double ramp = 1 - std::sqrt(nearest) / featherAtNearest;
            covered = ramp > 0 ? MaskFalloffCoverage(ramp, exponentAtNearest, weightAtNearest) : 0;
        }
    }
    return contour.inverted ? 1 - covered : covered;
}

double CKvMaskCoverage::At(double x, double y) const {
    double coverage = 0;
    for (const Contour& contour : m_contours) coverage = std::max(coverage, ContourAt(contour, x, y));
    return coverage;
}

template <class TSample, class TConvert>
void CKvMaskCoverage::RenderRows(TSample* out, std::uint32_t width, std::uint32_t height, std::size_t stride,
                                 TConvert convert) const {
    const double sx = m_referenceWidth > 0 && width ? m_referenceWidth / width : 1.0;
    const double sy = m_referenceHeight > 0 && height ? m_referenceHeight / height : 1.0;
    for (std::uint32_t row = 0; row < height; ++row) {
        TSample* line = out + row * stride;
        const double y = (row + 0.5) * sy;
        for (std::uint32_t column = 0; column < width; ++column) line[column] = convert(At((column + 0.5) * sx, y));
    }
}

void CKvMaskCoverage::Render(float* out, std::uint32_t width, std::uint32_t height, std::size_t stride) const {
    RenderRows(out, width, height, stride, [](double c) { return static_cast<float>(c); });
}

void CKvMaskCoverage::Render(std::uint8_t* out, std::uint32_t width, std::uint32_t height, std::size_t stride) const {
    RenderRows(out, width, height, stride,
               [](double c) { return static_cast<std::uint8_t>(std::floor(std::clamp(c, 0.0, 1.0) * 255 + 0.5)); });
}
