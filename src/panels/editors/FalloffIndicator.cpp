#include "panels/editors/FalloffIndicator.h"

#include <algorithm>
#include <cmath>

#include "ui/paint/PaintScope.h"

CKvFalloffIndicator::CKvFalloffIndicator(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString()) {}

void CKvFalloffIndicator::SetValues(double exponent, double weight) {
    m_exponent = exponent;
    m_weight = weight;
    Invalidate();
}

double CKvFalloffIndicator::CurveAt(double t, double exponent, double weight) {
    const double p = 2 * exponent + 1;
    const double f = std::clamp(2 * weight, 0.0, 1.0);
    const double g = std::clamp(2 * weight - 1, 0.0, 1.0);
    return ((f - g) * t + g) * (1 - std::pow(1 - t, p) - std::pow(t, p)) + std::pow(t, p);
}

void CKvFalloffIndicator::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(0xFF000000u);
    const std::int32_t width = Width(), height = Height();
    if (width <= 0 || height <= 0) return;
    for (std::int32_t x = 0; x < width; ++x) {
        const double h = CurveAt(static_cast<double>(x) / width, m_exponent, m_weight) * height + 1;
        const auto whole = static_cast<std::int32_t>(h);
        const std::int32_t lit = std::min(whole, height);
        if (lit > 0) scope.DrawVLine({x, height - lit}, lit, 0xFFFFFFFFu, false);
        // The fraction of the next pixel up, in grey, smooths the curve's edge.
        const auto level = static_cast<std::uint32_t>((h - whole) * 255);
        if (whole < height) scope.SetPixel({x, height - whole - 1}, 0xFF000000u | level << 16 | level << 8 | level);
    }
}
