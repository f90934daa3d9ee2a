#pragma once

#include "core/HugeInteger.h"
#include "grading/TransformGizmo.h"

class CKvContour;

/// The transform gizmo of a drawn contour: applies the gizmo's steps to the contour's points and keys them at
/// the contour's current time. The flags the gizmo passes through are selected-only (b) and force (c: points
/// without a key at the current time too). The listener is told by the editor when the drag ends.
class CKvContourGizmo : public CKvTransformGizmo {
public:
    /// Bound to the contour, which owns it.
    explicit CKvContourGizmo(CKvContour& contour);

    [[nodiscard]] bool CanTransform() const override;
    void OnMove(Vec& delta, bool selectedOnly, bool force) override;
    void OnScale(Vec& factors, bool selectedOnly, bool force) override;
    void OnShear(Vec amounts, bool selectedOnly, bool force) override;
    void OnRotate(double& radians, bool selectedOnly, bool force) override;

private:
    /// Applies the map to every affected point's position (about the centre) and to its tangents.
    template <class TMap>
    void Apply(bool selectedOnly, bool force, bool tangentsAlways, TMap map);

    CKvContour& m_contour;  // the owner
};

/// Where the gizmo stood for one selection of a contour's points.
struct CKvContourGizmoState {
    CKvHugeInteger key;  ///< bit i for each selected point i, and bit n for the point count n
    CKvTransformGizmo::Vec centre;
    double angle = 0;
};
