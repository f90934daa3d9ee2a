#include "grading/MaskContourGizmo.h"

#include "grading/MaskContour.h"

bool CKvMaskContourGizmo::CanTransform() const {
    return m_contour && m_contour->HasSelection();
}

void CKvMaskContourGizmo::OnMove(Vec& delta, bool selectedOnly, bool autoKey) {
    if (m_contour)
        m_contour->MapConsidered(
            selectedOnly, autoKey,
            [&](Vec d) {
                return Vec{d.x + delta.x, d.y + delta.y};
            },
            nullptr);
}

void CKvMaskContourGizmo::OnScale(Vec& factors, bool selectedOnly, bool autoKey) {
    const auto map = [&](Vec d) { return Scaled(d, factors); };
    if (m_contour) m_contour->MapConsidered(selectedOnly, autoKey, map, map);
}

void CKvMaskContourGizmo::OnShear(Vec amounts, bool selectedOnly, bool autoKey) {
    const auto map = [&](Vec d) { return Sheared(d, amounts); };
    if (m_contour) m_contour->MapConsidered(selectedOnly, autoKey, map, map);
}

void CKvMaskContourGizmo::OnRotate(double& radians, bool selectedOnly, bool autoKey) {
    const auto map = [&](Vec d) { return Rotated(d, radians); };
    if (m_contour) m_contour->MapConsidered(selectedOnly, autoKey, map, map);
}

void CKvMaskContourGizmo::OnGrow(double amount, bool selectedOnly, bool autoKey) {
    if (m_contour) m_contour->GrowConsidered(selectedOnly, autoKey, amount);
}
