#pragma once

#include <cstdint>
#include <memory>

#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvColourWheel;
class CKvMouseEvent;
class CKvRasterImage;

/// What a colour control reports: an edit begins, values changed, the edit ends.
enum class EColourEditKind : std::int32_t { Begin = 0, Change = 1, End = 2 };

/// The report of a colour control whose listener reads the values from the control itself: which control, and
/// what its edit did. Each control has its own event type, `kTypeCode`, for the listener to tell them apart.
template <class TControl, std::uint32_t kTypeCode>
class CKvColourEditEvent final : public CKvEvent {
public:
    static constexpr std::uint32_t kType = kTypeCode;

    CKvColourEditEvent(CKvEventTarget* target, TControl* source, EColourEditKind kind)
        : CKvEvent(target), source(source), kind(kind) {
        AddTypeId<CKvColourEditEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return kType; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override { return source == object; }

    TControl* source;  // not owned
    EColourEditKind kind;
};

/// The wheel's report to its listener, with the colour as the wheel keeps it (normalised to 0..1).
class CKvColourWheelEvent : public CKvEvent {
public:
    static constexpr std::uint32_t kType = 0x100;

    CKvColourWheelEvent(CKvEventTarget* target, CKvColourWheel* source, EColourEditKind kind, const double colour[3])
        : CKvEvent(target), source(source), kind(kind), colour{colour[0], colour[1], colour[2]} {
        AddTypeId<CKvColourWheelEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return kType; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvColourWheel* source;  // not owned
    EColourEditKind kind;
    double colour[3];
};

/// The colour wheel face of a colour selector, 127 × 130 pixels: a disc on which the colour point shows hue (the
/// angle) and saturation (the distance from the centre), a lightness ring with a handle around it, and two reset
/// buttons in the lower corners. A drag in the disc is a virtual trackball: the pointer is hidden and held in
/// place while its motion, scaled by the trackball speed of the UI preferences, moves the colour point; a pen
/// pulls the point towards itself instead. The wheel keeps the colour of record for its selector, each component
/// normalised to 0..1 with an offset and a scale (external = scale × normalised + offset), and reports every edit
/// as begin, any number of changes and end. Main thread only.
class CKvColourWheel : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 127;
    static constexpr std::int32_t kHeight = 130;
    static constexpr double kDiscRadius = 47;
    static constexpr double kRingRadius = 57;
    static constexpr double kLightnessStep = 1.0 / 310.0;  // per pixel of a horizontal ring drag

    /// `listener` null: the window that owns the parent container.
    CKvColourWheel(CKvWindowContainer* parent, const CKvPoint& position, bool visible, double red, double green,
                   double blue, const CKvString& name, CKvEventTarget* listener = nullptr);
    ~CKvColourWheel() override;

    /// True while the trackball runs.
    [[nodiscard]] bool IsDragging() override { return m_trackball; }
    /// Ends a trackball or a ring drag as its release would.
    void CancelDrag() override;
    bool OnEvent(CKvEvent& event) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// 258 repaints (the wheel turned); 257 (the selector's face changed) ends a trackball.
    void OnNotify(std::int32_t code) override;
    /// Hidden (itself or with its selector): a trackball or ring drag ends, so that the pointer shows again and no
    /// later motion edits the colour outside an edit.
    void OnVisibilityChanged(bool visible, bool firstTime) override;

    /// Post a wheel event of each kind with the current colour; a selector's wheel reports to the selector instead.
    virtual void OnEditBegin();
    virtual void OnValuesChanged();
    virtual void OnEditEnd();

    /// In external units; nothing when every component is within 1e-9 of the current one.
    void SetRgb(double red, double green, double blue, bool notify);
    void GetRgb(double& red, double& green, double& blue) const;
    /// Hue in degrees; nothing when all three are within 1e-9. Nothing is clamped.
    void SetHls(double hue, double lightness, double saturation, bool notify);
    /// Per component low..high maps to 0..1; the visible colour keeps its external value. A range whose ends meet
    /// shows its one value: the colour is then that end, at normalised 0.
    void SetRange(const double low[3], const double high[3]);
    void SetNegative(bool negative);
    [[nodiscard]] bool IsNegative() const { return m_negative; }
    /// Keeps lightness within 0..1 during a ring drag.
    void SetForceRange(bool force) { m_forceRange = force; }
    [[nodiscard]] bool IsForceRange() const { return m_forceRange; }
    /// The reference colour (the selector's defaults) as hue, lightness and saturation.
    void GetReferenceHls(double& hue, double& lightness, double& saturation) const;
    /// The left button: the reference lightness, keeping hue and saturation; with notification.
    void ResetLightness();
    /// The right button: the reference hue and saturation, keeping lightness; with notification.
    void ResetHueSaturation();
    /// Ends a running trackball: the capture goes, the pointer shows again, the edit ends.
    void CancelTrackball();

    [[nodiscard]] double GetHue() const { return m_hue; }
    [[nodiscard]] double GetLightness() const { return m_lightness; }
    [[nodiscard]] double GetSaturation() const { return m_saturation; }
    [[nodiscard]] const double* GetNormalised() const { return m_colour; }
    [[nodiscard]] bool IsRingDrag() const { return m_ringDrag; }
    [[nodiscard]] bool IsRightPressPending() const { return m_rightPressPending; }
    /// The colour point in the wheel's own pixels.
    [[nodiscard]] CKvPoint GetColourPoint() const;

protected:
    [[nodiscard]] CKvEventTarget* GetListener() const { return m_listener; }

private:
    void Post(EColourEditKind kind);
    void BeginTrackball();
    void MoveTrackball(const CKvMouseEvent& mouse, const CKvPoint& local);
    void MoveRing(const CKvMouseEvent& mouse);
    void UpdateHover(const CKvMouseEvent& mouse, const CKvPoint& local, double distance);
    [[nodiscard]] bool HitButton(const CKvRasterImage* image, const CKvRect& rect, const CKvPoint& local) const;
    /// The reference in normalised units, or black when the wheel sits in no selector.
    void ReferenceColour(double rgb[3]) const;
    void NormaliseInto(const double external[3], double normalised[3]) const;
    void PaintCross(CKvPaintScope& scope, const CKvPoint& point);
    void PaintRing(CKvPaintScope& scope);
    void RebuildArrow(std::unique_ptr<CKvRasterImage>& target, double angle, double x, double y, double scale,
                      double turn);

    CKvEventTarget* m_listener;  // not owned
    double m_colour[3];          // normalised
    double m_hue = 0;
    double m_lightness = 0;
    double m_saturation = 0;
    double m_offset[3] = {0, 0, 0};
    double m_scale[3] = {1, 1, 1};
    bool m_ringDrag = false;
    bool m_hover = false;
    bool m_negative = false;
    bool m_rightPressPending = false;
    bool m_trackball = false;
    bool m_forceRange = false;
    bool m_penInside = false;
    std::int32_t m_hint = 2;  // which way a pen on the ring would move the handle: 0 darker, 1 lighter, 2 none
    CKvPoint m_pointer;       // surface coordinates
    const CKvRasterImage* m_wheelActive;  // the UI resources'
    const CKvRasterImage* m_wheelInactive;
    const CKvRasterImage* m_wheelTrackball;
    const CKvRasterImage* m_arrow;
    const CKvRasterImage* m_leftButton;
    const CKvRasterImage* m_rightButton;
    std::unique_ptr<CKvRasterImage> m_handle;
    std::unique_ptr<CKvRasterImage> m_hintImage;
    std::unique_ptr<CKvRasterImage> m_leftTinted;
    std::unique_ptr<CKvRasterImage> m_rightTinted;
    CKvRect m_leftRect{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    CKvRect m_rightRect{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
    double m_handleAngle = 0;
    bool m_handleBuilt = false;
};
