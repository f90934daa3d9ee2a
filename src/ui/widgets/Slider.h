#pragma once

#include <cstdint>
#include <memory>

#include "ui/core/Event.h"
#include "ui/widgets/Button.h"

class CKvEditBox;
class CKvRasterImage;
class CKvSlider;

/// A viewer's heads-up display as a slider sees it: one line per title. Implemented by the display's HUD.
class IKvValueHud {
public:
    virtual ~IKvValueHud() = default;
    virtual void SetEntry(const CKvString& title, const CKvString& text) = 0;
};

/// What a slider reports.
enum class ESliderEventKind : std::int32_t { Begin = 0, Change = 1, End = 2 };

/// A slider's report to its command target.
class CKvSliderEvent : public CKvEvent {
public:
    CKvSliderEvent(CKvEventTarget* target, CKvSlider* source, ESliderEventKind kind, bool gang, double value)
        : CKvEvent(target), source(source), kind(kind), gang(gang), value(value) {
        AddTypeId<CKvSliderEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::Slider; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvSlider* source;  // not owned
    ESliderEventKind kind;
    bool gang;     // Control was held: the owner changes its linked sliders too
    double value;  // `GetValue` when posted
};

/// The small plain box beside a slider's track that resets it to its default.
class CKvSliderResetButton final : public CKvButton {
public:
    CKvSliderResetButton(CKvWindowContainer* parent, CKvSlider* owner, bool vertical);
    void OnClick() override;
    void OnRightClick() override {}

private:
    CKvSlider* m_owner;  // owns this button
};

/// The value in large digits over a horizontal slider while it is dragged, fading out afterwards.
class CKvSliderValueOverlay final : public CKvWindow {
public:
    CKvSliderValueOverlay(CKvWindowContainer* parent, CKvSlider* owner);
    void StopAnimation() override;
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Fades out, then in again empty; the slider paints nothing meanwhile.
    void StartFade();
    /// Ends a fade at once with the overlay shown whole: a new drag shows its value from its first move, and a
    /// fade stopped by a new layout would leave the overlay faded out for the next drag.
    void CancelFade();

private:
    CKvSlider* m_owner;  // owns this overlay
};

/// How a new slider behaves.
struct CKvSliderOptions {
    bool visible = true;
    bool vertical = false;
    double value = 0;
    double defaultValue = 0;
    /// The nominal range; the start may lie above the end (an inverted slider).
    double rangeStart = 0;
    double rangeEnd = 1;
    /// Up and Down change the value by it.
    double keyStep = 0.01;
    CKvString name{};
    bool resetButton = false;
    /// Null: the window that owns the parent container.
    CKvEventTarget* commandTarget = nullptr;
    /// 0 the relative slider; 1 the position slider (the value follows the pointer and clicks jump); other values
    /// are position sliders with the right button's sticky drag and the taller layout.
    std::int32_t rangeMode = 0;
    bool followsEntryMode = false;
    IKvValueHud* hud = nullptr;  // not owned
};

/// The value slider of the grading panels: a thin gradient track, an arrow at the value and a dot at the default.
/// Pressing anywhere starts a relative drag: the pointer is hidden and held in place while its movement, scaled by
/// the trackball speed ratio (larger with Shift), changes the value, far beyond the track's pixel resolution. The
/// value may leave the nominal range unless that end clamps it; the track then rescales to show both. Reports
/// begin, change and end to its command target. Main thread only.
class CKvSlider : public CKvWindow {
public:
    CKvSlider(CKvWindowContainer* parent, const CKvRect& rect, const CKvSliderOptions& options);
    ~CKvSlider() override;

    [[nodiscard]] bool IsDragging() override { return m_dragging; }
    /// Ends whatever the pointer began here (the relative or the position drag, a held right press) with its end
    /// event, as if it had been released: the slider is hidden, or a window turned modal and took the input.
    void CancelDrag() override;
    /// Hidden (its panel shows another layer, an undo rebinds it): a drag or a held press ends with its end
    /// event, the pointer shows again and the capture goes.
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    bool OnEvent(CKvEvent& event) override;
    /// Disabled, it ends a drag as hiding does.
    void SetEnabled(bool enabled) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    void OnNotify(std::int32_t code) override;

    /// Extra text shown in brackets after the value; none here.
    virtual bool GetExtraText(CKvString& text) {
        (void)text;
        return false;
    }
    virtual void OnChangeBegin();
    virtual void OnChange();
    virtual void OnChangeEnd();

    /// Ignored while the user drags. `show` puts the value on the HUD.
    void SetValue(double value, bool notify, bool show);
    /// Rounded to a whole number in integer mode.
    [[nodiscard]] double GetValue() const;
    [[nodiscard]] double GetDefaultValue() const { return m_defaultValue; }
    /// Where the dot sits and what a double click or the reset button returns to.
    void SetDefaultValue(double value) {
        m_defaultValue = value;
        Invalidate();
    }
    /// The nominal range: its start and end as given (the start may lie above the end).
    void GetRange(double& start, double& end) const {
        start = m_rangeStart;
        end = m_rangeEnd;
    }
    void SetLowerLimit(double limit);
    void SetUpperLimit(double limit);
    /// Whether the range start and end clamp the value.
    void SetEditLimits(bool clampLow, bool clampHigh);
    /// Whether the range given at construction clamps the value for good, however the range changes later.
    void SetHardLimits(bool clampLow, bool clampHigh) {
        m_hardClampLow = clampLow;
        m_hardClampHigh = clampHigh;
    }
    void SetColours(std::uint32_t start, std::uint32_t end);
    void GetColours(std::uint32_t& start, std::uint32_t& end) const {
        start = m_gradientStart;
        end = m_gradientEnd;
    }
    void ShowValue(double value);
    void SetIntegerMode(bool integer);
    [[nodiscard]] bool IsIntegerMode() const { return m_integerMode; }
    /// Inverts the Shift rule of a position drag: with it a plain drag moves at a tenth, Shift at full speed.
    void SetFineDrag(bool fine) { m_fineReference = fine; }
    void SetLabel(const CKvString& label, bool show);
    void SetUnitSuffix(const CKvString& suffix) { m_unitSuffix = suffix; }
    void SetCommandTarget(CKvEventTarget* target) { m_commandTarget = target; }
    /// The gang the slider belongs to: its owner moves the other members with it. Empty for none.
    void SetGang(const CKvString& gang) { m_gangName = gang; }
    [[nodiscard]] const CKvString& GetGang() const { return m_gangName; }
    /// Whether Control was held at the last mouse event (it inverts a gang for that drag).
    [[nodiscard]] bool WasControlHeld() const { return m_gang; }

    /// The value as the overlay and the HUD show it: 0 or 2 decimals, the unit, the extra text in brackets.
    [[nodiscard]] CKvString FormatValue();
    [[nodiscard]] const CKvRect& GetTrackRect() const { return m_trackRect; }
    [[nodiscard]] const CKvRect& GetKnobRect() const { return m_knobRect; }
    [[nodiscard]] double GetScale() const { return m_scale; }
    [[nodiscard]] double GetDrawnStart() const { return m_drawnStart; }
    [[nodiscard]] bool IsHot() const { return m_hot; }
    [[nodiscard]] bool IsValueShown() const { return m_valueShown; }
    /// The colour of the label and of the small value text in the slider's present state.
    [[nodiscard]] std::uint32_t TextColour() const;
    [[nodiscard]] bool IsFading() const { return m_fading; }
    void SetFading(bool fading) { m_fading = fading; }
    [[nodiscard]] bool IsVertical() const { return m_vertical; }
    /// The simple position slider of range mode 1: the value follows the pointer and always shows above the track.
    [[nodiscard]] bool IsPositionSlider() const { return m_rangeMode == 1; }
    [[nodiscard]] const CKvString& GetValueText() const { return m_valueText; }
    void SetValueText(const CKvString& text) { m_valueText = text; }
    [[nodiscard]] CKvSliderResetButton* GetResetButton() const { return m_resetButton.get(); }
    [[nodiscard]] CKvSliderValueOverlay* GetValueOverlay() const { return m_overlay.get(); }
    [[nodiscard]] CKvEditBox* GetEntryBox() const { return m_entryBox; }
    [[nodiscard]] CKvButton* GetEntryResetButton() const { return m_entryReset; }
    /// Whether the numbers are typed into the attached edit box instead of dragged (a UI preference).
    [[nodiscard]] bool UsesNumericEntry() const;

private:
    [[nodiscard]] double Clamp(double x) const;
    [[nodiscard]] double ClampAll(double x) const;
    void UpdateScale();
    /// The track pixel of a value along the axis (before the inversion).
    [[nodiscard]] std::int32_t PixelOf(double x) const;
    void UpdateKnob();
    void BeginDrag();
    /// Ends the relative drag, when one runs.
    void EndRelativeDrag();
    void Drag(const CKvMouseEvent& mouse, const CKvPoint& local);
    void Post(ESliderEventKind kind);
    void PaintTrack(CKvPaintScope& scope);
    void PaintLabel(CKvPaintScope& scope, const CKvRect& paintRect);
    void UpdatePenArrow(const CKvMouseEvent& mouse, const CKvPoint& local);
    void UpdateEntryBox();
    void UpdateEntryLimits();
    void PaintNumericEntry(const CKvRect& paintRect);

    CKvEventTarget* m_commandTarget;  // not owned
    // In the slider's own child container, which deletes them with the slider.
    CKvEditBox* m_entryBox = nullptr;
    CKvButton* m_entryReset = nullptr;
    CKvString m_label;
    CKvString m_gangName;
    CKvString m_valueText;
    bool m_vertical;
    CKvString m_unitSuffix;
    double m_value;
    double m_defaultValue;
    double m_rangeStart;
    double m_rangeEnd;
    double m_keyStep;
    double m_drawnStart = 0;
    double m_scale = 1;
    double m_hardMaximum;
    double m_hardMinimum;
    CKvRect m_knobRect;
    CKvRect m_trackRect;
    std::uint32_t m_gradientStart = 0xFF404040u;
    std::uint32_t m_gradientEnd = 0xFFC0C0C0u;
    bool m_positionDragging = false;
    CKvPoint m_dragAnchor;  // surface coordinates
    bool m_gang = false;
    bool m_fineReference = false;
    bool m_integerMode = false;
    bool m_dragging = false;
    bool m_rightPressed = false;
    bool m_hot = false;
    bool m_valueShown = false;
    bool m_clampLow = false;
    bool m_clampHigh = false;
    bool m_followsEntryMode;
    bool m_inverted;
    bool m_fading = false;
    bool m_showLabel = false;
    bool m_hardClampHigh = false;
    bool m_hardClampLow = false;
    std::int32_t m_penArrow = 2;                  // 0 the value moves down under the pen, 1 up, 2 neither
    const CKvRasterImage* m_knobImage = nullptr;  // the UI resources'
    const CKvRasterImage* m_penDownImage = nullptr;
    const CKvRasterImage* m_penUpImage = nullptr;
    const CKvRasterImage* m_disabledKnobImage = nullptr;
    std::int32_t m_rangeMode;
    IKvValueHud* m_hud;  // not owned
    std::unique_ptr<CKvSliderResetButton> m_resetButton;
    std::unique_ptr<CKvSliderValueOverlay> m_overlay;
};
