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
    Apply(selectedOnly, force, false, [&](SKvVec2 d) {
        const Vec r = Rotated({d.x, d.y}, radians);
        return SKvVec2{r.x, r.y};
    });
}

void CKvContourGizmo::OnScale(Vec& factors, bool selectedOnly, bool force) {
    Apply(selectedOnly, force, true, [&](SKvVec2 d) {
        const Vec r = Scaled({d.x, d.y}, factors);
        return SKvVec2{r.x, r.y};
    });
}

void CKvContourGizmo::OnShear(Vec amounts, bool selectedOnly, bool force) {
    Apply(selectedOnly, force, true, [&](SKvVec2 d) {
        const Vec r = Sheared({d.x, d.y}, amounts);
        return SKvVec2{r.x, r.y};
    });
}
