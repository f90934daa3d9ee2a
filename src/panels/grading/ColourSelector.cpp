#include "panels/grading/ColourSelector.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/Label.h"

namespace {

enum ESelectorFace : std::uint32_t { kWheelFace = 0, kSliderFace = 1, kFieldFace = 2 };

constexpr std::uint32_t kChannelColours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
// Lighter than the panel's darkest greys, so that the caption reads on the panel background.
constexpr std::uint32_t kCaptionColour = 0xFF8C8C8Cu;
constexpr std::uint32_t kCaptionHotColour = 0xFFB4B4B4u;

std::uint32_t CurrentFace() {
    return CKvUIPreferences::Instance().GetColorSelectorMode();
}

}  // namespace

bool CKvColourEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}

// The three children that route their edits to the selector.

CKvSelectorWheel::CKvSelectorWheel(CKvColourSelector* owner, CKvWindowContainer* parent, bool visible,
                                   const double values[3])
    : CKvColourWheel(parent, {0, 0}, visible, values[0], values[1], values[2], CKvString(), owner), m_owner(owner) {
    AddTypeId<CKvSelectorWheel>();
}

void CKvSelectorWheel::OnEditBegin() {
    m_owner->OnEditBegin();
}
void CKvSelectorWheel::OnValuesChanged() {
    double v[3];
    GetRgb(v[0], v[1], v[2]);
    m_owner->SetValues(v[0], v[1], v[2], true);
}
void CKvSelectorWheel::OnEditEnd() {
    m_owner->OnEditEnd();
}

CKvSelectorSlider::CKvSelectorSlider(CKvColourSelector* owner, std::int32_t component, CKvWindowContainer* parent,
                                     const CKvRect& rect, const CKvSliderOptions& options)
    : CKvSlider(parent, rect, options), m_owner(owner), m_component(component) {
    AddTypeId<CKvSelectorSlider>();
}

void CKvSelectorSlider::OnChangeBegin() {
    m_owner->OnEditBegin();
}
void CKvSelectorSlider::OnChange() {
    // Control held during the drag inverts the padlock for it.
    m_owner->OnComponentChanged(m_component, GetValue(), m_owner->IsGanged() != WasControlHeld());
}
void CKvSelectorSlider::OnChangeEnd() {
    m_owner->OnEditEnd();
}

CKvSelectorEditBox::CKvSelectorEditBox(CKvColourSelector* owner, std::int32_t component, CKvWindowContainer* parent,
                                       const CKvRect& rect, const CKvEditBoxOptions& options)
    : CKvEditBox(parent, rect, options), m_owner(owner), m_component(component) {
    AddTypeId<CKvSelectorEditBox>();
}

void CKvSelectorEditBox::OnChangeBegin() {
    m_owner->OnEditBegin();
}
void CKvSelectorEditBox::OnChange() {
    double values[3];
    m_owner->GetValues(values[0], values[1], values[2]);
    m_owner->OnComponentChanged(m_component, GetValue().GetDouble(values[m_component]), m_owner->IsGanged());
}
void CKvSelectorEditBox::OnChangeEnd() {
    m_owner->OnEditEnd();
}

CKvEyedropperButton::CKvEyedropperButton(CKvColourSelector* owner, CKvWindowContainer* parent, const CKvRect& rect,
                                         CKvEventTarget* listener)
    : CKvButton(parent, rect,
                {.visible = false,
                 .iconName = CKvString("Eyedropper"),
                 .toggle = true,
                 .name = owner->GetName(),
                 .commandTarget = listener}),
      m_owner(owner) {
    AddTypeId<CKvEyedropperButton>();
    SetToolTip(CKvString());
}

// The selector.

CKvColourSelector::CKvColourSelector(CKvWindowContainer* parent, const CKvPoint& origin, bool visible,
                                     const double values[3], const double defaults[3], const CKvString& name,
                                     CKvEventTarget* listener)
    : CKvWindow(parent, {origin.x, origin.y, origin.x + kWidth, origin.y + kHeight},
                {.visible = visible, .noSurface = false}, name),
      m_listener(listener ? listener : GetParentWindow()),
      m_values{values[0], values[1], values[2]},
      m_defaults{defaults[0], defaults[1], defaults[2]} {
    AddTypeId<CKvColourSelector>();
    if (GetUIHost().ComposesAllSurfaces()) {
        SetBackground(0);
    } else {
        InheritBackground();
    }
    CKvWindowContainer* children = &GetChildren();
    m_caption = new CKvLabel(children, {62, 140}, 2, 4, true, CKvString(), 10.0f);
    m_caption->SetTextColour(kCaptionColour);

    const std::uint32_t face = CurrentFace();
    m_wheel = new CKvSelectorWheel(this, children, face == kWheelFace, values);
    m_wheel->SetToolTip(
        Tr("$$$/ColorSelector/ColorWheel/Tooltip/ChangeColor=Press Shift+Return to change color selector mode"));
    m_wheel->SetNoRaise(true);

    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t top = 2 + 39 * i, bottom = 37 + 39 * i;
        CKvSliderOptions slider;
        slider.visible = face == kSliderFace;
        slider.value = values[i];
        slider.defaultValue = defaults[i];
        slider.rangeStart = 0.0;
        slider.rangeEnd = 1.0;
        slider.keyStep = 0.1;
        slider.commandTarget = this;
        auto* s = new CKvSelectorSlider(this, i, children, {0, top, kWidth, bottom}, slider);
        s->SetColours(0xFF000000u, kChannelColours[i]);
        s->SendToBack();
        s->SetNoRaise(true);
        m_sliders[static_cast<std::size_t>(i)] = s;

        CKvEditBoxOptions field;
        field.visible = face == kFieldFace;
        field.text = CKvString::FromDouble(values[i], 15, false, true);
        field.type = EEditValueType::Float;
        field.listener = this;
        auto* e = new CKvSelectorEditBox(this, i, children, {0, bottom - 21, 106, bottom}, field);
        e->SendToBack();
        e->SetNoRaise(true);
        m_edits[static_cast<std::size_t>(i)] = e;

        m_resets[static_cast<std::size_t>(i)] =
            new CKvButton(children, {106, bottom - 21, kWidth, bottom},
                          {.visible = face == kFieldFace, .iconName = CKvString("HideWindow"), .commandTarget = this});
    }
    m_gang = new CKvButton(
        children, {0, 121, 15, 136},
        {.visible = face != kWheelFace, .iconName = CKvString("Padlock"), .toggle = true, .commandTarget = this});
    m_gang->SetToolTip(Tr("$$$/ColorSelector/GangButton/Tooltip=Gang RGB values"));
    m_gang->SetChecked(true, false);
    SetFixedSize({kWidth, kHeight});
    SetBorder({1, 1, 1, 1});
}

CKvColourSelector::~CKvColourSelector() = default;

void CKvColourSelector::Post(EColourEditKind kind) {
    if (!m_listener) return;
    double v[3];
    GetValues(v[0], v[1], v[2]);
    GetQueue()->PostEvent(std::make_unique<CKvColourEvent>(m_listener, this, kind, v[0], v[1], v[2], 1.0));
}

void CKvColourSelector::OnEditBegin() {
    Post(EColourEditKind::Begin);
}
void CKvColourSelector::OnValuesChanged() {
    Post(EColourEditKind::Change);
}
void CKvColourSelector::OnEditEnd() {
    Post(EColourEditKind::End);
}

void CKvColourSelector::SetValues(double v0, double v1, double v2, bool notify) {
    m_wheel->SetRgb(v0, v1, v2, false);
    const double values[3] = {v0, v1, v2};
    std::copy(values, values + 3, m_values);
    for (std::size_t i = 0; i < 3; ++i) {
        m_sliders[i]->SetValue(values[i], false, false);
        m_edits[i]->SetDouble(values[i], false);
    }
    if (notify) OnValuesChanged();
}

void CKvColourSelector::GetValues(double& v0, double& v1, double& v2) const {
    v0 = m_values[0];
    v1 = m_values[1];
    v2 = m_values[2];
}

void CKvColourSelector::SetDefaults(double d0, double d1, double d2) {
    m_defaults[0] = d0;
    m_defaults[1] = d1;
    m_defaults[2] = d2;
    const double defaults[3] = {d0, d1, d2};
    for (std::size_t i = 0; i < 3; ++i) m_sliders[i]->SetDefaultValue(defaults[i]);
    m_wheel->Invalidate();  // its reference colour, which its reset buttons return to
}

void CKvColourSelector::GetDefaults(double& d0, double& d1, double& d2) const {
    d0 = m_defaults[0];
    d1 = m_defaults[1];
    d2 = m_defaults[2];
}

void CKvColourSelector::SetRange(const double low[3], const double high[3]) {
    for (std::size_t i = 0; i < 3; ++i) {
        m_sliders[i]->SetLowerLimit(low[i]);
        m_sliders[i]->SetUpperLimit(high[i]);
    }
    m_wheel->SetRange(low, high);
    UpdateEditLimits();
}

void CKvColourSelector::SetForceRange(bool force) {
    if (force == m_wheel->IsForceRange()) return;
    for (CKvSelectorSlider* slider : m_sliders) slider->SetEditLimits(force, force);
    m_wheel->SetForceRange(force);
    UpdateEditLimits();
}

void CKvColourSelector::UpdateEditLimits() {
    for (std::size_t i = 0; i < 3; ++i) {
        if (m_wheel->IsForceRange()) {
            // The slider's two ends, in order: a range given high to low still limits from low to high.
            double low = 0, high = 0;
            m_sliders[i]->GetRange(low, high);
            m_edits[i]->SetMinimum(CKvString::FromDouble(std::min(low, high), 15, false, true));
            m_edits[i]->SetMaximum(CKvString::FromDouble(std::max(low, high), 15, false, true));
        } else {
            m_edits[i]->SetMinimum(CKvString());
            m_edits[i]->SetMaximum(CKvString());
        }
    }
}

void CKvColourSelector::SetNegative(bool negative) {
    m_wheel->SetNegative(negative);
    m_wheel->Invalidate();
    UpdateEyedropper();
}

void CKvColourSelector::SetEyedropperEnabled(bool enabled) {
    m_eyedropperEnabled = enabled;
    if (!m_eyedropper) m_eyedropper = new CKvEyedropperButton(this, &GetChildren(), {0, 125, 15, 140}, m_listener);
    UpdateEyedropper();
}

void CKvColourSelector::UpdateEyedropper() {
    if (!m_eyedropper) return;
    // Beside the padlock where the padlock shows; over the wheel's empty top left corner otherwise, clear of its
    // reset buttons below.
    const CKvRect at = CurrentFace() == kWheelFace ? CKvRect{0, 0, 15, 15} : CKvRect{17, 121, 32, 136};
    if (m_eyedropper->GetRect() != at) m_eyedropper->SetGeometry(at, true);
    m_eyedropper->SetVisible(m_eyedropperEnabled && !m_wheel->IsNegative());
}

void CKvColourSelector::SetFineSliderDrag(bool fine) {
    for (CKvSelectorSlider* slider : m_sliders) slider->SetFineDrag(fine);
}

void CKvColourSelector::SetLabel(const CKvString& text) {
    m_caption->SetText(text);
    m_caption->UpdateGeometry();
}

void CKvColourSelector::SetName(const CKvString& name) {
    if (m_eyedropper) m_eyedropper->SetName(name);
    CKvWindow::SetName(name);
}

void CKvColourSelector::ApplyFace() {
    const std::uint32_t face = CurrentFace();
    m_wheel->SetVisible(face == kWheelFace);
    for (std::size_t i = 0; i < 3; ++i) {
        m_sliders[i]->SetVisible(face == kSliderFace);
        m_edits[i]->SetVisible(face == kFieldFace);
        m_resets[i]->SetVisible(face == kFieldFace);
    }
    m_gang->SetVisible(face != kWheelFace);
    UpdateEyedropper();
}

void CKvColourSelector::OnNotify(std::int32_t code) {
    if (code == 257) {
        m_wheel->OnNotify(code);
        ApplyFace();
        return;
    }
    CKvWindow::OnNotify(code);
}

void CKvColourSelector::OnComponentChanged(std::int32_t component, double value, bool ganged) {
    double v[3];
    GetValues(v[0], v[1], v[2]);
    const auto i = static_cast<std::size_t>(component);
    if (ganged) {
        const double delta = value - v[i];
        for (double& c : v) c += delta;
    } else {
        v[i] = value;
    }
    SetValues(v[0], v[1], v[2], true);
}

bool CKvColourSelector::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        if (mouse.kind == EMouseKind::Enter || mouse.kind == EMouseKind::EnterAncestor) {
            m_caption->SetTextColour(kCaptionHotColour);
            return true;
        }
        if (mouse.kind == EMouseKind::Leave || mouse.kind == EMouseKind::LeaveAncestor) {
            m_caption->SetTextColour(kCaptionColour);
            return true;
        }
        return false;
    }
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        for (std::size_t i = 0; i < 3; ++i) {
            if (button.source == m_resets[i]) m_edits[i]->SetDouble(m_defaults[i], true);
        }
        return true;
    }
    // The children's own reports are the selector's business alone: its listener hears colour events.
    return event.GetType() == EEventType::Slider || event.GetType() == EEventType::ValueChanged;
}
