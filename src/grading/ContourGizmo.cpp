#include "grading/ContourGizmo.h"

#include <cmath>

#include "grading/DrawingContour.h"

CKvContourGizmo::CKvContourGizmo(CKvContour& contour) : CKvTransformGizmo(true, true, false), m_contour(contour) {}

bool CKvContourGizmo::CanTransform() const {
    return m_contour.HasEditablePoint();
}

template <class TMap>
void CKvContourGizmo::Apply(bool selectedOnly, bool force, bool tangentsAlways, TMap map) {
    const SKvVec2 centre{GetCentre().x, GetCentre().y};
    for (std::size_t i = 0; i < m_contour.GetPointCount(); ++i) {
        CKvDrawingPoint& point = m_contour.Point(i);
        if ((!force && !point.keyed) || (selectedOnly && !point.selected)) continue;
        point.position = centre + map(point.position - centre);
        if (tangentsAlways || point.spline) {
            point.prevTangent = map(point.prevTangent);
            point.nextTangent = map(point.nextTangent);
        }
        point.StoreKey(m_contour.GetCurrentTime());
    }
    m_contour.InvalidateOutline();
}

void CKvContourGizmo::OnMove(Vec& delta, bool selectedOnly, bool force) {
    const SKvVec2 d{delta.x, delta.y};
    for (std::size_t i = 0; i < m_contour.GetPointCount(); ++i) {
        CKvDrawingPoint& point = m_contour.Point(i);
        if ((!force && !point.keyed) || (selectedOnly && !point.selected)) continue;
        point.position = point.position + d;
        point.StoreKey(m_contour.GetCurrentTime());
    }
    m_contour.InvalidateOutline();
}

void CKvContourGizmo::OnRotate(double& radians, bool selectedOnly, bool force) {
    const double c = std::cos(radians), s = std::sin(radians);
    Apply(selectedOnly, force, false, [&](SKvVec2 d) { return SKvVec2{d.x * c + d.y * s, d.y * c - d.x * s}; });
}

void CKvContourGizmo::OnScale(Vec& factors, bool selectedOnly, bool force) {
    const double c = std::cos(GetAngle()), s = std::sin(GetAngle());
    Apply(selectedOnly, force, true, [&](SKvVec2 d) {
        const double u = (d.x * c - d.y * s) * factors.x;
        const double v = (d.y * c + d.x * s) * factors.y;
        return SKvVec2{u * c + v * s, v * c - u * s};
    });
}

void CKvContourGizmo::OnShear(Vec amounts, bool selectedOnly, bool force) {
    const double c = std::cos(GetAngle()), s = std::sin(GetAngle());
    Apply(selectedOnly, force, true, [&](SKvVec2 d) {
        const double u0 = d.x * c - d.y * s;
        const double v0 = d.y * c + d.x * s;
        const double u = u0 + v0 * amounts.x;
        const double v = v0 + u0 * amounts.y;
        return SKvVec2{u * c + v * s, v * c - u * s};
    });
}
