// The falloff across a mask's feather: its curve, and editing the exponents and weights of points.
#include <algorithm>
#include <cmath>

#include "grading/MaskContour.h"

double MaskFalloffCoverage(double ramp, double exponent, double weight) {
    const double r = std::clamp(ramp, 0.0, 1.0), p = 2 * exponent + 1;
    const double f = std::clamp(2 * weight, 0.0, 1.0), g = std::clamp(2 * weight - 1, 0.0, 1.0);
    const double m = (f - g) * r + g;
    return m * (1 - std::pow(1 - r, p)) + (1 - m) * std::pow(r, p);
}

void CKvMaskContour::Point::KeyFalloff(double exponentValue, double weightValue, double time) {
    exponent.SetKey(std::clamp(exponentValue, 0.0, 1.0), time);
    weight.SetKey(std::clamp(weightValue, 0.0, 1.0), time);
    falloff = true;
}

void CKvMaskContour::GetSelectionCentre(double& exponent, double& weight, bool& differ, bool selectionOnly) const {
    const std::vector<std::size_t> considered = ConsideredPoints(selectionOnly);
    exponent = 0;
    weight = 0.5;
    differ = false;
    if (considered.empty()) return;
    double sumE = 0, sumW = 0, firstE = 0, firstW = 0;
    for (const std::size_t i : considered) {
        const SKvMaskVertex v = Points()[i].At(m_currentTime, DefaultPointExponent());
        const double e = std::clamp(v.exponent, 0.0, 1.0), w = std::clamp(v.weight, 0.0, 1.0);
        if (i == considered.front()) {
            firstE = e;
            firstW = w;
        } else if (std::fabs(e - firstE) > 1e-9 || std::fabs(w - firstW) > 1e-9) {
            differ = true;
        }
        sumE += e;
        sumW += w;
    }
    exponent = sumE / static_cast<double>(considered.size());
    weight = sumW / static_cast<double>(considered.size());
}

bool CKvMaskContour::ScaleRotateSelection(double exponent, double weight, bool selectionOnly, bool autoKey) {
    double averageE = 0, averageW = 0;
    bool differ = false;
    GetSelectionCentre(averageE, averageW, differ, selectionOnly);
    bool keyed = false;
    for (const std::size_t i : ConsideredPoints(selectionOnly)) {
        Point& point = Points()[i];
        if (!autoKey && !point.KeyedAt(m_currentTime)) continue;
        const SKvMaskVertex v = point.At(m_currentTime, DefaultPointExponent());
        // Moving the average keeps the points' differences; each value then stays within 0 to 1.
        point.KeyFalloff(std::clamp(v.exponent, 0.0, 1.0) + exponent - averageE,
                         std::clamp(v.weight, 0.0, 1.0) + weight - averageW, m_currentTime);
        keyed = true;
    }
    RebuildCurrentShape();
    return keyed;
}
