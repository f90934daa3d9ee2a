#pragma once

#include "grading/TransformGizmo.h"

class CKvPanScan;

/// The transform gizmo of a pan and scan: it stands at the picture's centre shifted by the pan, turned by the
/// rotation, and its moves, scales and turns change the pan, the scales and the rotation at the pan and scan's
/// current time. It has no shear or grow handles, and its axes do not turn alone. The flags the gizmo passes
/// through are not used: the editor inserts a keyframe itself before a drag when it keys automatically.
class CKvPanScanGizmo : public CKvTransformGizmo {
public:
    /// Bound to the pan and scan, which owns it.
    explicit CKvPanScanGizmo(CKvPanScan& panScan);

    void OnMove(Vec& delta, bool b, bool c) override;
    void OnScale(Vec& factors, bool b, bool c) override;
    void OnRotate(double& radians, bool b, bool c) override;

private:
    CKvPanScan& m_panScan;  // the owner
};
