#pragma once

#include <array>
#include <cstdint>

#include "panels/grading/ColourWheel.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Slider.h"

class CKvColourSelector;
class CKvLabel;

/// A colour selector's report: the three values in the caller's units and an alpha (1 from a plain selector).
class CKvColourEvent : public CKvEvent {
public:
    static constexpr std::uint32_t kType = 0x2000;

    CKvColourEvent(CKvEventTarget* target, CKvWindow* source, EColourEditKind kind, double v0, double v1, double v2,
                   double alpha)
        : CKvEvent(target), source(source), kind(kind), values{v0, v1, v2}, alpha(alpha) {
        AddTypeId<CKvColourEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return kType; }
    [[nodiscard]] bool Mentions(const CKvEventTarget* object) const override;

    CKvWindow* source;  // not owned: the selector (also for a preset selector, which embeds one)
    EColourEditKind kind;
    std::array<double, 3> values;
    double alpha;
};

/// The selector's wheel face: its edits go to the selector.
class CKvSelectorWheel final : public CKvColourWheel {
public:
    CKvSelectorWheel(CKvColourSelector* owner, CKvWindowContainer* parent, bool visible, const double values[3]);
    void OnEditBegin() override;
    void OnValuesChanged() override;
    void OnEditEnd() override;

private:
    CKvColourSelector* m_owner;  // owns this wheel
};

/// One component's slider of the selector's slider face.
class CKvSelectorSlider final : public CKvSlider {
public:
    CKvSelectorSlider(CKvColourSelector* owner, std::int32_t component, CKvWindowContainer* parent, const CKvRect& rect,
                      const CKvSliderOptions& options);
    void OnChangeBegin() override;
    void OnChange() override;
    void OnChangeEnd() override;

private:
    CKvColourSelector* m_owner;  // owns this slider
    std::int32_t m_component;
};

/// One component's field of the selector's numeric face.
class CKvSelectorEditBox final : public CKvEditBox {
public:
    CKvSelectorEditBox(CKvColourSelector* owner, std::int32_t component, CKvWindowContainer* parent,
                       const CKvRect& rect, const CKvEditBoxOptions& options);
    void OnChangeBegin() override;
    void OnChange() override;
    void OnChangeEnd() override;

private:
    CKvColourSelector* m_owner;  // owns this box
    std::int32_t m_component;
};

/// The selector's eyedropper: a click asks the selector's listener to pick the colour from the picture. It bears
/// the selector's name, so that the listener knows which parameter to pick for.
class CKvEyedropperButton final : public CKvButton {
public:
    CKvEyedropperButton(CKvColourSelector* owner, CKvWindowContainer* parent, const CKvRect& rect,
                        CKvEventTarget* listener);
    void OnRightClick() override {}

private:
    CKvColourSelector* m_owner;  // owns this button
};

/// The compact editor of one three-component colour parameter (a lift, gain or offset), 127 × 140 pixels: a
/// colour wheel, three sliders or three numeric fields with reset buttons, as the UI preferences' colour
/// selector mode chooses for the whole program (0, 1, 2), with a padlock that gangs the components, an optional
/// eyedropper and a caption. The wheel holds the value of record; the other faces mirror it. Every begin, change
/// and end of an edit goes to the listener as a `CKvColourEvent`; the selector changes no grading itself. Main
/// thread only.
class CKvColourSelector : public CKvWindow {
public:
    static constexpr std::int32_t kWidth = 127;
    static constexpr std::int32_t kHeight = 140;

    /// `listener` null: the parent's listener, the window that owns the parent container.
    CKvColourSelector(CKvWindowContainer* parent, const CKvPoint& origin, bool visible, const double values[3],
                      const double defaults[3], const CKvString& name, CKvEventTarget* listener);
    ~CKvColourSelector() override;

    bool OnEvent(CKvEvent& event) override;
    void SetName(const CKvString& name) override;
    /// 257 changes the face; everything else goes to the window.
    void OnNotify(std::int32_t code) override;

    /// Post a colour event of each kind with the current values.
    virtual void OnEditBegin();
    virtual void OnValuesChanged();
    virtual void OnEditEnd();

    /// Sets every face without its own notification (the wheel ignores a change of 1e-9 or less); with `notify`
    /// one change event follows.
    void SetValues(double v0, double v1, double v2, bool notify);
    /// The values last set, exactly; a drag on the wheel sets those it reaches.
    void GetValues(double& v0, double& v1, double& v2) const;
    void SetDefaults(double d0, double d1, double d2);
    void GetDefaults(double& d0, double& d1, double& d2) const;
    /// Each component's slider range low..high (low may exceed high); the wheel maps it to its 0..1.
    void SetRange(const double low[3], const double high[3]);
    /// Whether the ranges limit the fields and the sliders, and the wheel's lightness during a ring drag.
    void SetForceRange(bool force);
    [[nodiscard]] bool GetForceRange() const { return m_wheel->IsForceRange(); }
    void UpdateEditLimits();
    /// A negative selector hides its eyedropper.
    void SetNegative(bool negative);
    void SetEyedropperEnabled(bool enabled);
    /// A plain slider drag moves at a tenth of the speed, a Shift drag at full speed.
    void SetFineSliderDrag(bool fine);
    [[nodiscard]] bool IsGanged() const { return m_gang->IsChecked(); }
    void SetLabel(const CKvString& text);

    /// A slider or a field of component `component` took the value `value` (in the caller's units).
    void OnComponentChanged(std::int32_t component, double value, bool ganged);

    [[nodiscard]] CKvSelectorWheel& GetWheel() const { return *m_wheel; }
    [[nodiscard]] CKvSelectorSlider& GetSlider(std::int32_t i) const { return *m_sliders[static_cast<std::size_t>(i)]; }
    [[nodiscard]] CKvSelectorEditBox& GetEditBox(std::int32_t i) const { return *m_edits[static_cast<std::size_t>(i)]; }
    [[nodiscard]] CKvButton& GetResetButton(std::int32_t i) const { return *m_resets[static_cast<std::size_t>(i)]; }
    [[nodiscard]] CKvButton& GetGangButton() const { return *m_gang; }
    [[nodiscard]] CKvEyedropperButton* GetEyedropper() const { return m_eyedropper; }
    [[nodiscard]] CKvLabel& GetCaption() const { return *m_caption; }
    [[nodiscard]] CKvEventTarget* GetListener() const { return m_listener; }

private:
    void Post(EColourEditKind kind);
    /// Shows the children of the face the UI preferences choose.
    void ApplyFace();
    void UpdateEyedropper();

    CKvEventTarget* m_listener;  // not owned
    // In the selector's own child container, which deletes them with it.
    CKvSelectorWheel* m_wheel;
    std::array<CKvSelectorSlider*, 3> m_sliders{};
    std::array<CKvSelectorEditBox*, 3> m_edits{};
    std::array<CKvButton*, 3> m_resets{};
    CKvButton* m_gang;
    CKvEyedropperButton* m_eyedropper = nullptr;
    bool m_eyedropperEnabled = false;
    // The values as they were given, typed or dragged to: the wheel keeps each one normalised to its range, and
    // the way back through that range need not give the same number, so a component the colourist did not touch
    // would come back rewritten.
    double m_values[3];
    double m_defaults[3];
    CKvLabel* m_caption;
};
