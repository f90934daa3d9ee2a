#pragma once

#include "grading/TransformGizmo.h"

class CKvMaskContour;

/// The transform gizmo of a mask contour: applies the gizmo's steps to the considered points (the selected ones
/// when the flag b is set, else all) and keys them at the contour's current time; points without a key there
/// only with the flag c (automatic keying). Growing pushes each point out along the bisector of its edges. It
/// has every handle, and its axes may turn alone.
class CKvMaskContourGizmo : public CKvTransformGizmo {
public:
    CKvMaskContourGizmo() : CKvTransformGizmo(true, true, true) {}
    /// The contour owns the gizmo and binds it before handing it out, so a copied contour's gizmo acts on the copy.
    void Bind(CKvMaskContour& contour) { m_contour = &contour; }

    [[nodiscard]] bool CanTransform() const override;
    void OnMove(Vec& delta, bool selectedOnly, bool autoKey) override;
    void OnScale(Vec& factors, bool selectedOnly, bool autoKey) override;
    void OnShear(Vec amounts, bool selectedOnly, bool autoKey) override;
    void OnRotate(double& radians, bool selectedOnly, bool autoKey) override;
    void OnGrow(double amount, bool selectedOnly, bool autoKey) override;

private:
    CKvMaskContour* m_contour = nullptr;  // the owner
};
