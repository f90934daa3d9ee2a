#include "grading/PanScanGizmo.h"

#include <numbers>

#include "grading/PanScan.h"

CKvPanScanGizmo::CKvPanScanGizmo(CKvPanScan& panScan) : CKvTransformGizmo(false, false, false), m_panScan(panScan) {}

void CKvPanScanGizmo::OnMove(Vec& delta, bool, bool) {
    // Picture units are pixels, y down; the pan's Y points up, and a percent pan counts in hundredths of the side
    // (the reference centre is half the picture).
    const CKvPanScan::Flags& flags = m_panScan.GetFlags();
    const CKvPanScan::Vec2 centre = m_panScan.GetGizmoReferenceCentre();
    const double dx = flags.panXPercent ? (centre.x > 0 ? delta.x * 50 / centre.x : 0) : delta.x;
    const double dy = flags.panYPercent ? (centre.y > 0 ? delta.y * 50 / centre.y : 0) : delta.y;
    const double time = m_panScan.GetCurrentTime();
    m_panScan.SetValueAtCurrent(CKvPanScan::PanX, m_panScan.Evaluate(CKvPanScan::PanX, time) + dx);
    m_panScan.SetValueAtCurrent(CKvPanScan::PanY, m_panScan.Evaluate(CKvPanScan::PanY, time) - dy);
}

void CKvPanScanGizmo::OnScale(Vec& factors, bool, bool) {
    const double time = m_panScan.GetCurrentTime();
    m_panScan.SetValueAtCurrent(CKvPanScan::ScaleX, m_panScan.Evaluate(CKvPanScan::ScaleX, time) * factors.x);
    m_panScan.SetValueAtCurrent(CKvPanScan::ScaleY, m_panScan.Evaluate(CKvPanScan::ScaleY, time) * factors.y);
}

void CKvPanScanGizmo::OnRotate(double& radians, bool, bool) {
    // The gizmo's angle is the rotation: both count the same way.
    const double time = m_panScan.GetCurrentTime();
    m_panScan.SetValueAtCurrent(CKvPanScan::Rotation,
                                m_panScan.Evaluate(CKvPanScan::Rotation, time) + radians * 180 / std::numbers::pi);
}
