#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "grading/OverlayDrawing.h"

class IKvSettings;

/// The on-screen handle set with which a selection over the picture (mask points, a drawn contour, the pan and
/// scan frame) is moved, scaled, sheared, rotated and grown. This is its model: the local frame, hit testing
/// and the turning of drags and numeric commands into steps, reported through the virtual operations that each
/// kind of selection overrides. Drawing it is the display's. The gizmo remembers the scale, shear and grow
/// applied since its axes were last set, so that the reset commands undo exactly that.
class CKvTransformGizmo {
public:
    /// Handle ids, as the hit test reports them.
    enum EHandle : std::int32_t {
        None = 0,
        Move = 1,
        ScaleX = 2,
        ScaleY = 3,
        ScaleUniform = 4,
        Rotate = 5,
        Grow = 6,
        ShearX = 7,
        ShearY = 8
    };
    /// Numeric commands of `ApplyCommand`; the numbers come from control surfaces.
    enum ECommand : std::int32_t {
        CmdMove = 0,
        CmdScale = 1,
        CmdShear = 2,
        CmdRotate = 3,
        CmdGrow = 4,
        CmdResetPosition = 5,
        CmdResetScale = 6,
        CmdResetShear = 7,
        CmdResetRotation = 8,
        CmdResetGrow = 9
    };
    struct Vec {
        double x = 0;
        double y = 0;
    };

    CKvTransformGizmo(bool axesMayTurnAlone, bool shearHandles, bool growHandle);
    virtual ~CKvTransformGizmo() = default;
    /// Copies the state but not the dragged handle (nor a subclass's owner data).
    void CopyFrom(const CKvTransformGizmo& other);

    // Where an offset from the centre goes under a step, for the owners to apply (y down, turning as the
    // gizmo's angle does); scale and shear act along the gizmo's own axes.
    [[nodiscard]] static Vec Rotated(Vec d, double radians);
    [[nodiscard]] Vec Scaled(Vec d, Vec factors) const;
    [[nodiscard]] Vec Sheared(Vec d, Vec amounts) const;

    // What the selection does with each step. The flags b and c are the caller's, passed through; c also lets a
    // step proceed when `CanTransform` says no. Values passed by reference may be changed by the owner.
    [[nodiscard]] virtual bool CanTransform() const { return true; }
    virtual void OnMove(Vec& /*delta*/, bool /*b*/, bool /*c*/) {}
    virtual void OnScale(Vec& /*factors*/, bool /*b*/, bool /*c*/) {}
    virtual void OnShear(Vec /*amounts*/, bool /*b*/, bool /*c*/) {}
    virtual void OnRotate(double& /*radians*/, bool /*b*/, bool /*c*/) {}
    virtual void OnGrow(double /*amount*/, bool /*b*/, bool /*c*/) {}
    /// True when the owner performed the reset itself and the gizmo leaves its state alone.
    [[nodiscard]] virtual bool OnReset(std::int32_t /*kind*/, bool /*x*/, bool /*y*/, bool /*b*/, bool /*c*/) {
        return false;
    }

    /// A new angle clears the accumulated scale, shear and grow; a new centre also becomes the home.
    void SetCentre(Vec centre, double angle);
    [[nodiscard]] Vec GetCentre() const { return m_centre; }
    [[nodiscard]] Vec GetHome() const { return m_home; }
    [[nodiscard]] double GetAngle() const { return m_angle; }
    [[nodiscard]] Vec GetInverseScale() const { return m_inverseScale; }
    [[nodiscard]] Vec GetShear() const { return m_shear; }
    [[nodiscard]] double GetGrow() const { return m_grow; }
    [[nodiscard]] std::int32_t GetDraggedHandle() const { return m_dragged; }

    /// Points are in picture coordinates; the view scale is one picture unit's size on screen in pixels.
    [[nodiscard]] std::int32_t HitTest(Vec point, Vec viewScale) const;
    [[nodiscard]] bool IsOverHandle(Vec point, Vec viewScale) const { return HitTest(point, viewScale) != None; }
    void BeginDrag(Vec point, Vec viewScale);
    /// One drag step to the point; `silent` (Alt held) moves the pivot or turns the axes alone.
    void HandleDrag(Vec point, bool silent, bool b, bool c);
    void ApplyCommand(std::int32_t kind, double a, double bValue, bool silent, bool b, bool c);

    /// The handle under a point in gizmo units (y up), 0 for none.
    [[nodiscard]] std::int32_t HitTestLocal(Vec local) const;

    /// The handles as the display draws them: the view scale is one picture unit's size on screen, the view
    /// offset the screen position of the picture's origin. Green while `active` (the selection can be
    /// transformed now), red otherwise, at the widget's opacity; the grow band fades outwards; black outlines.
    [[nodiscard]] CKvOverlayDrawing BuildDrawing(Vec viewScale, Vec viewOffset, bool active) const;

protected:
    // For `CopyFrom` alone: a gizmo is copied through it, never sliced by assignment.
    CKvTransformGizmo(const CKvTransformGizmo&) = default;
    CKvTransformGizmo& operator=(const CKvTransformGizmo&) = default;

private:
    [[nodiscard]] Vec ToLocal(Vec point, Vec viewScale) const;
    void SetAngle(double angle);

    bool m_axesMayTurnAlone;
    bool m_shearHandles;
    bool m_growHandle;
    Vec m_centre;
    double m_angle;
    double m_cos = 1;
    double m_sin = 0;
    Vec m_home;
    Vec m_inverseScale{1, 1};
    Vec m_shear;
    double m_grow = 0;
    std::int32_t m_dragged = None;
    Vec m_last;
};

// Process-wide settings of every gizmo.
[[nodiscard]] bool IsTransformWidgetEnabled();
void SetTransformWidgetEnabled(bool enabled);
/// Screen pixels per unit of the handle geometry (25 by default).
[[nodiscard]] double GetTransformWidgetScale();
void SetTransformWidgetScale(double scale);
[[nodiscard]] double GetTransformWidgetOpacity();
void SetTransformWidgetOpacity(double opacity);
/// The factor V: larger makes drags and steps finer (100 by default).
[[nodiscard]] double GetTransformWidgetSensitivity();
void SetTransformWidgetSensitivity(double factor);
/// V for a sensitivity setting s: 10^(3 − 2·s) with s clamped to [0, 1] (not a number above 0 counts as 0).
[[nodiscard]] double TransformWidgetSensitivityFactor(double setting);
/// Reads "Application.TransformationWidget.Scale", ".Opacity" and ".Sensitivity" from the user's settings.
void LoadTransformWidgetSettings(const IKvSettings& settings);
/// Asked for after a change that shows; set by the application (null: nobody to ask).
void SetTransformWidgetRedraw(void (*redraw)());
