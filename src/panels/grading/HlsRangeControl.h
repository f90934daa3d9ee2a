#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "panels/grading/ColourWheel.h"
#include "panels/grading/PictureSampler.h"
#include "panels/grading/RangePresetPopup.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvHlsRangeControl;
class CKvRasterImage;

/// An HLS range control's report; it carries no values: the listener reads the control.
using CKvHlsRangeEvent = CKvColourEditEvent<CKvHlsRangeControl, 0x10000>;

/// The components of an HLS selection.
enum class EHlsComponent : std::int32_t { Hue = 0, Lightness = 1, Saturation = 2 };

/// One component of an HLS range control, 197 × 33 pixels: a colour band, a grey profile of the selection (full
/// over the range, fading over the tolerance), a white centre line, a top marker for the range and a bottom one
/// for the tolerance. Dragging a marker or the band changes the range, the tolerance or the centre; a Control
/// click or a right click starts a relative drag instead: the pointer is hidden and held, the value follows its
/// motion at the trackball speed without a button held, and the next left release or right click ends it. Hue
/// is a fraction of the circle here. Main thread only.
class CKvHlsRangeSlider final : public CKvWindow {
public:
    /// What a drag changes.
    enum class EDrag : std::int32_t { None = 0, Range = 1, Tolerance = 2, Centre = 3 };

    CKvHlsRangeSlider(CKvHlsRangeControl* owner, CKvWindowContainer* parent, const CKvRect& rect,
                      EHlsComponent component);
    /// A relative drag that is still under way shows the pointer again.
    ~CKvHlsRangeSlider() override;

    /// A relative drag is under way.
    [[nodiscard]] bool IsDragging() override { return m_relativeDrag != EDrag::None; }
    /// Ends the relative drag or a marker's drag as its release would: the slider is hidden, or a window turned
    /// modal and took the input.
    void CancelDrag() override;
    bool OnEvent(CKvEvent& event) override;
    void SetEnabled(bool enabled) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Hidden (with its control or the panel): a drag ends with its edit, and the pointer shows again.
    void OnVisibilityChanged(bool visible, bool firstTime) override;

    void BeginRelativeDrag(EDrag mode);
    void EndRelativeDrag();

    [[nodiscard]] EHlsComponent GetComponent() const { return m_component; }
    [[nodiscard]] EDrag GetDrag() const { return m_drag; }
    [[nodiscard]] EDrag GetRelativeDrag() const { return m_relativeDrag; }
    [[nodiscard]] const CKvRect& GetTopMarker() const { return m_topMarker; }
    [[nodiscard]] const CKvRect& GetBottomMarker() const { return m_bottomMarker; }

    // The owner reads and writes these directly, and repaints the slider after a change.
    double centre = 0.5;
    double range = 0;
    double tolerance = 0;

private:
    /// The selection's level (0..1) at a distance from the centre.
    [[nodiscard]] double LevelAt(double distance) const;
    [[nodiscard]] double DistanceTo(double position) const;
    void UpdateMarkers();
    void PaintProfile(CKvPaintScope& scope);
    void PaintBand(CKvPaintScope& scope);
    void Drag(const CKvMouseEvent& mouse, const CKvPoint& local);
    void StartRelativeDrag(const CKvPoint& local);
    void Post(EColourEditKind kind);

    CKvHlsRangeControl* m_owner;  // owns this slider
    EHlsComponent m_component;
    const CKvRasterImage* m_skin;  // the UI resources'
    std::unique_ptr<CKvRasterImage> m_band;
    bool m_markersRight = true;
    CKvRect m_topMarker;
    CKvRect m_bottomMarker;
    EDrag m_drag = EDrag::None;
    CKvPoint m_lastPoint;  // surface coordinates
    bool m_controlPending = false;
    bool m_rightPending = false;
    EDrag m_relativeDrag = EDrag::None;
};

/// The popup of the HLS range control's stored ranges.
class CKvRangePresetsDialog final : public CKvRangePresetPopup {
public:
    CKvRangePresetsDialog(CKvHlsRangeControl* owner, CKvWindowContainer* parent, const CKvRect& rect);
    /// Tells the owner, which may outlive it (the popup's container can go first).
    ~CKvRangePresetsDialog() override;

protected:
    void BeginApply() override;
    void ResetRange() override;
    void Include(double hue, double lightness, double saturation) override;
    void EndApply() override;

private:
    CKvHlsRangeControl* m_owner;  // deletes the popup
};

/// One of the six hue buttons (reds, yellows, greens, cyans, blues, magentas), a cell of the "ColorButtons" skin.
class CKvHuePresetButton final : public CKvWindow {
public:
    CKvHuePresetButton(CKvHlsRangeControl* owner, CKvWindowContainer* parent, std::int32_t index);
    bool OnEvent(CKvEvent& event) override;
    /// A window turned modal and took the input: the press is cut, and a release after it applies nothing.
    void CancelDrag() override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    CKvHlsRangeControl* m_owner;  // owns this button
    std::int32_t m_index;
    bool m_pressed = false;
    bool m_hover = false;
    const CKvRasterImage* m_skin;
};

/// The colour selection of a secondary correction, 296 × 157 pixels: per component (hue in degrees, lightness,
/// saturation) a centre, a range (half-width fully selected) and a tolerance (the soft falloff beyond), an enable
/// switch per component and an invert switch. Three range sliders, six hue presets, a popup of stored ranges, and
/// two eyedroppers that include or exclude colours picked from the picture. Its listener (the look panel)
/// records an undo step on a begin and reads the values back on every change. Main thread only.
class CKvHlsRangeControl final : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 296;
    static constexpr std::int32_t kHeight = 157;

    /// The window's name is the owner's centre parameter.
    CKvHlsRangeControl(CKvWindowContainer* parent, const CKvPoint& origin, bool visible, const CKvString& enableName,
                       const CKvString& centreName, const CKvString& rangeName, const CKvString& toleranceName,
                       const CKvString& invertName, CKvEventTarget* listener);
    ~CKvHlsRangeControl() override;

    bool OnEvent(CKvEvent& event) override;
    /// Hidden (with the panel): an armed eyedropper lets go, and a pick under way ends with its edit.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    /// The same when a window turns modal and takes the input, so that the pointer comes back for it.
    void CancelDrag() override;

    /// A component is on when its value is above 1e-9 in size; with `notify` the edit sequence follows a change.
    void SetEnables(double hue, double lightness, double saturation, bool notify);
    void GetEnables(double& hue, double& lightness, double& saturation) const;
    /// Hue in degrees; nothing when every component is within 1e-9 of the current one; nothing is clamped.
    void SetCentres(double hue, double lightness, double saturation, bool notify);
    void SetRanges(double hue, double lightness, double saturation, bool notify);
    void SetTolerances(double hue, double lightness, double saturation, bool notify);
    void GetCentres(double& hue, double& lightness, double& saturation) const;
    void GetRanges(double& hue, double& lightness, double& saturation) const;
    void GetTolerances(double& hue, double& lightness, double& saturation) const;
    void SetInvert(bool invert, bool notify);
    [[nodiscard]] bool GetInvert() const;
    /// Resets when no range or tolerance is left.
    void UpdateHasRange();
    /// Centres (180, 0.5, 0.5), ranges and tolerances 0, no range; nothing is posted.
    void Reset();
    /// Grows the range to reach the colour (hue in degrees); the first colour of an empty range starts one.
    void IncludeColour(double hue, double lightness, double saturation);
    /// Shrinks the component that gives up least so that the colour falls just outside.
    void ExcludeColour(double hue, double lightness, double saturation);
    void IncludeRgb(const std::array<float, 4>& rgba);
    void ExcludeRgb(const std::array<float, 4>& rgba);
    /// The lightness and saturation bands follow the hue centre.
    void RepaintLsSliders();
    /// Posts range events of kinds 0, 1 and 2.
    void PostEditSequence();
    void Post(EColourEditKind kind);
    /// Applies the hue preset 0 (reds) to 5 (magentas).
    void ApplyHuePreset(std::int32_t index);

    [[nodiscard]] bool HasRange() const { return m_hasRange; }
    [[nodiscard]] bool IsPicking() const { return m_sampler.IsSampling(); }
    [[nodiscard]] bool IsArmed() const { return m_includeMode || m_excludeMode; }
    [[nodiscard]] CKvHlsRangeSlider& GetSlider(EHlsComponent c) const { return *m_sliders[std::size_t(c)]; }
    [[nodiscard]] CKvCheckButton& GetCheckBox(EHlsComponent c) const { return *m_checks[std::size_t(c)]; }
    [[nodiscard]] CKvButton& GetIncludeButton() const { return *m_include; }
    [[nodiscard]] CKvButton& GetExcludeButton() const { return *m_exclude; }
    [[nodiscard]] CKvButton& GetResetButton() const { return *m_reset; }
    [[nodiscard]] CKvButton& GetInvertButton() const { return *m_invert; }
    [[nodiscard]] CKvButton& GetPresetsButton() const { return *m_presetsButton; }
    [[nodiscard]] CKvRangePresetsDialog* GetPresetsPopup() const { return m_popup; }
    /// The popup went: it is no longer ours to delete.
    void ForgetPopup(const CKvRangePresetsDialog* popup) {
        if (m_popup == popup) m_popup = nullptr;
    }
    [[nodiscard]] CKvPictureSampler& GetSampler() { return m_sampler; }
    [[nodiscard]] CKvEventTarget* GetListener() const { return m_listener; }
    [[nodiscard]] const CKvString& GetEnableName() const { return m_enableName; }
    [[nodiscard]] const CKvString& GetRangeName() const { return m_rangeName; }
    [[nodiscard]] const CKvString& GetToleranceName() const { return m_toleranceName; }
    [[nodiscard]] const CKvString& GetInvertName() const { return m_invertName; }

private:
    void SetAll(const double centres[3], const double ranges[3], const double tolerances[3]);
    void Arm(bool include);
    void OpenPresets();
    void EndPick();
    void OnSample(const std::array<float, 4>& rgba);

    CKvEventTarget* m_listener;  // not owned
    CKvString m_enableName;
    CKvString m_rangeName;
    CKvString m_toleranceName;
    CKvString m_invertName;
    // In the control's own child container, which deletes them with it.
    std::array<CKvHuePresetButton*, 6> m_huePresets{};
    std::array<CKvHlsRangeSlider*, 3> m_sliders{};
    CKvRangePresetsDialog* m_popup = nullptr;  // in the parent's container, beside the control; deleted by it
    CKvButton* m_presetsButton;
    CKvButton* m_include;
    CKvButton* m_exclude;
    CKvButton* m_reset;
    CKvButton* m_invert;
    std::array<CKvCheckButton*, 3> m_checks{};
    bool m_hasRange = false;
    bool m_includeMode = false;
    bool m_excludeMode = false;
    bool m_relativeMouse = false;
    // The hues of centre, range and tolerance in the degrees they were set in: the sliders keep fractions of
    // the circle, and the layer gets back the degrees it holds while the colourist leaves them alone.
    std::array<double, 3> m_givenHues{};
    CKvPictureSampler m_sampler;
    std::unique_ptr<CKvSamplerDisplayHook> m_displayHook;
};
