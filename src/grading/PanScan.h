#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/SharedResource.h"
#include "core/Versioned.h"
#include "grading/Framing.h"
#include "grading/KeyedCurves.h"
#include "grading/Keyframed.h"
#include "imaging/CropSpec.h"

class CKvFloatingWindow;
class CKvPanScanGizmo;
class CKvTransform2D;
class CKvXMLReader;

/// An animated pan and scan: five curves keyed together (scale X, scale Y, rotation in degrees, pan X, pan Y),
/// the editors' constraints, per-axis percent flags of the pan and the right eye's mirror flags. Reference
/// counted; every change draws a new stamp, which names it in the composition string ("*panscan" and
/// "*xform"). A new pan and scan is bypassed (its transform is not applied) until it is first edited.
class CKvPanScan : public CKvSharedResource, public CKvVersioned, public IKvKeyframed {
public:
    enum ECurve : std::uint32_t { ScaleX = 0, ScaleY = 1, Rotation = 2, PanX = 3, PanY = 4, kCurveCount = 5 };

    /// Default keys at the time: scales 1, the others 0.
    explicit CKvPanScan(double time = 0);
    CKvPanScan(const CKvPanScan& source);
    CKvPanScan& operator=(const CKvPanScan&) = delete;

    struct Vec2 {
        double x = 0, y = 0;
    };
    /// The on-screen transformation widget; each pan and scan has its own, copies too.
    [[nodiscard]] CKvPanScanGizmo& GetGizmo() { return *m_gizmo; }
    /// Follows a change of time or picture: moves the gizmo by the change of the reference centre (half the
    /// picture's size) and of the pan between the current time and `time`, and turns it to the rotation at
    /// `time`, unless its axes were turned alone (they no longer match the rotation); stores the centre; then
    /// sets the current time.
    void DragGizmo(double time, Vec2 referenceCentre);
    /// Puts the gizmo at the reference centre shifted by the pan at the current time (pan Y up), turned to the
    /// rotation there.
    void UpdateGizmoRotation();
    [[nodiscard]] Vec2 GetGizmoReferenceCentre() const { return m_gizmoCentre; }

    [[nodiscard]] CKvString GetPanScanOpName() const;
    [[nodiscard]] CKvString GetXformOpName() const;
    [[nodiscard]] bool IsBypassed() const { return m_bypass; }
    void SetBypassed(bool bypass);
    /// Every curve at its neutral value at every key (scales 1, others 0), or bypassed.
    [[nodiscard]] bool IsIdentity() const;

    [[nodiscard]] const CKvKeyedCurves& GetCurves() const { return m_curves; }
    [[nodiscard]] double Evaluate(ECurve curve, double time) const { return m_curves.Evaluate(curve, time); }
    [[nodiscard]] double GetCurrentTime() const { return m_curves.GetCurrentTime(); }
    [[nodiscard]] bool IsAtKeyframe() const { return m_curves.IsAtKeyframe(); }
    void SetCurrentTime(double time) { m_curves.SetCurrentTime(time); }
    void SetValueAtCurrent(ECurve curve, double value);
    void ToggleKeyframe();
    void DeleteCurrentKeyframe();
    void SetFirstKeyFromCurrent();
    [[nodiscard]] bool GetHoldStart(double& time) const { return m_curves.GetHoldStart(time); }
    void ShiftKeyframes(double delta, bool keepSingleAtZero);
    /// Negates the curves whose mirror flag is set and clears those flags.
    void ApplyRightEyeMirror();

    /// The placement at a frame for a picture of the size: about the picture's centre, scale, then rotate, then
    /// pan (pixels times `pixelScale`, or percent of the side with the percent flags; pan Y points up). With
    /// `mirror` (the right eye) the mirrored curves count negated. Nothing is appended while bypassed.
    void BuildTransform(CKvTransform2D& transform, double frame, CKvPictureSize size, double pixelScale,
                        bool mirror) const;

    struct Constraints {
        std::uint32_t pan = 0;       // 0 to 3
        std::uint32_t scale = 0;     // 0 to 4
        std::uint32_t rotation = 0;  // 0 or 1
    };
    struct Flags {
        bool panXPercent = false;
        bool panYPercent = false;
        bool mirrorPanX = false;
        bool mirrorPanY = false;
        bool mirrorRotation = false;
        bool mirrorScale = false;
    };
    [[nodiscard]] const Constraints& GetConstraints() const { return m_constraints; }
    void SetConstraints(const Constraints& constraints);
    [[nodiscard]] const Flags& GetFlags() const { return m_flags; }
    void SetFlags(const Flags& flags);

    /// The content: the five curves, the crop when given, and with `full` the constraints and flags, then the
    /// floating window when given.
    void WriteXml(CKvString& out, std::uint32_t indent, bool full, const CKvCropSpec* crop,
                  const CKvFloatingWindow* window = nullptr) const;
    /// Reads the element whose start tag was just read; a "floatingwindow" goes into `window` when given, a
    /// "crop" into `crop` when given. Null with a report on failure.
    [[nodiscard]] static CKvRef<CKvPanScan> ReadXml(CKvXMLReader& reader, CKvFloatingWindow* window, CKvCropSpec* crop,
                                                    std::unique_ptr<CKvError>& error);

    // IKvKeyframed. The shared data is a copy of this pan and scan; setting it copies another's state in.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override { return MakeRef<CKvPanScan>(*this); }
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    [[nodiscard]] bool HasKeyframes() const override { return m_curves.HasKeyframes(); }
    [[nodiscard]] double FirstKeyframeTime(int* kind) const override { return m_curves.FirstKeyframeTime(kind); }
    [[nodiscard]] double NextKeyframeTime(double time, int* kind) const override {
        return m_curves.NextKeyframeTime(time, kind);
    }
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    void SetListener(IKvKeyframeListener* listener) override { m_listener = listener; }
    [[nodiscard]] IKvKeyframeListener* GetListener() const override { return m_listener; }

protected:
    ~CKvPanScan() override;

private:
    void Changed(bool tellListener);
    /// The pan at the time as a picture offset (pixels, y down) for a picture of twice the reference centre.
    [[nodiscard]] Vec2 GizmoPanAt(double time, Vec2 referenceCentre) const;

    CKvKeyedCurves m_curves{kCurveCount};
    Constraints m_constraints;
    Flags m_flags;
    bool m_bypass = true;
    IKvKeyframeListener* m_listener = nullptr;  // borrowed
    Vec2 m_gizmoCentre;                         // the reference centre last handed to DragGizmo
    std::unique_ptr<CKvPanScanGizmo> m_gizmo;   // never null; bound to this pan and scan
};
