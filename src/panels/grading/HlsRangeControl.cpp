#include "panels/grading/HlsRangeControl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/ColourMaths.h"
#include "core/Dictionary.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr double kEpsilon = 1e-9;

const char* const kPresetNames[6] = {
    "$$$/Secondaries/PresetButtons/Reds=Reds",     "$$$/Secondaries/PresetButtons/Yellows=Yellows",
    "$$$/Secondaries/PresetButtons/Greens=Greens", "$$$/Secondaries/PresetButtons/Cyans=Cyans",
    "$$$/Secondaries/PresetButtons/Blues=Blues",   "$$$/Secondaries/PresetButtons/Magentas=Magentas"};

const char* const kSliderTips[3] = {
    "$$$/Secondaries/Sliders/Tooltip/Hue=Hue\nDrag top marker to adjust hue range\nDrag bottom marker to adjust hue "
    "falloff",
    "$$$/Secondaries/Sliders/Tooltip/Lightness=Lightness\nDrag top marker to adjust lightness range\nDrag bottom "
    "marker to adjust lightness falloff",
    "$$$/Secondaries/Sliders/Tooltip/Saturation=Saturation\nDrag top marker to adjust saturation range\nDrag "
    "bottom marker to adjust saturation falloff"};

const char* const kCheckTexts[3] = {"$$$/Secondaries/Checkboxes/Hue=Hue",
                                    "$$$/Secondaries/Checkboxes/Lightness=Lightness",
                                    "$$$/Secondaries/Checkboxes/Saturation=Saturation"};

}  // namespace

// The presets popup and the hue buttons.

CKvRangePresetsDialog::CKvRangePresetsDialog(CKvHlsRangeControl* owner, CKvWindowContainer* parent, const CKvRect& rect)
    : CKvRangePresetPopup(parent, rect, HlsRangePresets(), owner, "$$$/Secondaries/PresetsDialog/Buttons/Set=Set",
                          "$$$/Secondaries/PresetsDialog/Buttons/Add=Add"),
      m_owner(owner) {
    AddTypeId<CKvRangePresetsDialog>();
}

CKvRangePresetsDialog::~CKvRangePresetsDialog() {
    m_owner->ForgetPopup(this);
}

void CKvRangePresetsDialog::BeginApply() {
    m_owner->Post(EColourEditKind::Begin);
}
void CKvRangePresetsDialog::ResetRange() {
    m_owner->Reset();
}
void CKvRangePresetsDialog::Include(double hue, double lightness, double saturation) {
    m_owner->IncludeColour(hue, lightness, saturation);
}
void CKvRangePresetsDialog::EndApply() {
    m_owner->Post(EColourEditKind::Change);
    m_owner->Post(EColourEditKind::End);
}

CKvHuePresetButton::CKvHuePresetButton(CKvHlsRangeControl* owner, CKvWindowContainer* parent, std::int32_t index)
    : CKvWindow(parent, {30 * index, 0, 30 * index + 17, 17}, {.visible = true, .noSurface = false}, CKvString()),
      m_owner(owner),
      m_index(index),
      m_skin(WidgetImage("ColorButtons")) {
    AddTypeId<CKvHuePresetButton>();
    InheritBackground();
    // Translated once for the run.
    static const CKvString narrow = Tr("$$$/Secondaries/PresetButtons/Tooltip=Narrow");
    SetToolTip(Tr(kPresetNames[index]) + " - " + narrow);
}

bool CKvHuePresetButton::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    switch (mouse.kind) {
        case EMouseKind::Enter:
        case EMouseKind::Leave:
            m_hover = mouse.kind == EMouseKind::Enter;
            if (!m_pressed) Invalidate();
            return true;
        case EMouseKind::LeftPress:
            SetCapture(true);
            m_pressed = true;
            Invalidate();
            return true;
        case EMouseKind::LeftRelease:
            if (!m_pressed) return true;
            CKvWindow::ReleaseCapture();
            m_pressed = false;
            m_owner->ApplyHuePreset(m_index);
            Invalidate();
            return true;
        default:
            return true;
    }
}

void CKvHuePresetButton::CancelDrag() {
    if (!m_pressed) return;
    m_pressed = false;
    Invalidate();
}

void CKvHuePresetButton::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    if (!m_skin) return;
    const std::int32_t state = m_pressed ? 2 : m_hover ? 1 : 0;
    scope.DrawImage(*m_skin, {17 * m_index, 17 * state, 17 * m_index + 17, 17 * state + 17}, {0, 0}, 256, true);
}

// The control.

CKvHlsRangeControl::CKvHlsRangeControl(CKvWindowContainer* parent, const CKvPoint& origin, bool visible,
                                       const CKvString& enableName, const CKvString& centreName,
                                       const CKvString& rangeName, const CKvString& toleranceName,
                                       const CKvString& invertName, CKvEventTarget* listener)
    : CKvWindow(parent, {origin.x, origin.y, origin.x + kWidth, origin.y + kHeight},
                {.visible = visible, .noSurface = false}, centreName),
      m_listener(listener ? listener : GetParentWindow()),
      m_enableName(enableName),
      m_rangeName(rangeName),
      m_toleranceName(toleranceName),
      m_invertName(invertName),
      m_sampler([this](const std::array<float, 4>& rgba) { OnSample(rgba); }) {
    AddTypeId<CKvHlsRangeControl>();
    SetBackground(0);
    SetBorder({1, 1, 1, 1});
    CKvWindowContainer* children = &GetChildren();
    for (std::int32_t i = 0; i < 6; ++i) m_huePresets[std::size_t(i)] = new CKvHuePresetButton(this, children, i);
    m_presetsButton = new CKvButton(children, {182, 2, 195, 15}, {.commandTarget = this});
    m_presetsButton->SetToolTip(Tr("$$$/Secondaries/PresetButtons/Custom/Tooltip=Custom presets"));
    for (std::int32_t i = 0; i < 3; ++i) {
        const std::int32_t top = 21 + 37 * i;
        auto* slider = new CKvHlsRangeSlider(this, children, {0, top, 197, top + 33}, EHlsComponent(i));
        slider->SetToolTip(Tr(kSliderTips[i]));
        m_sliders[std::size_t(i)] = slider;
        m_checks[std::size_t(i)] = new CKvCheckButton(children, {197, top, kWidth, top + 33}, true, Tr(kCheckTexts[i]),
                                                      true, 0, CKvString(), this);
    }
    auto makeButton = [&](const CKvRect& rect, const char* icon, const char* text, bool toggle, const char* tip) {
        auto* button = new CKvButton(
            children, rect,
            {.text = CKvString(text), .iconName = CKvString(icon), .toggle = toggle, .commandTarget = this});
        button->SetToolTip(Tr(tip));
        return button;
    };
    m_include = makeButton({2, 136, 23, 157}, "Eyedropper", "+", false,
                           "$$$/Secondaries/Buttons/Add/Tooltip=Include colors in the range");
    m_exclude = makeButton({27, 136, 48, 157}, "Eyedropper", "-", false,
                           "$$$/Secondaries/Buttons/Substract/Tooltip=Exclude colors from the range");
    m_reset = makeButton({52, 136, 73, 157}, "TimeLineDelete", "", false,
                         "$$$/Secondaries/Buttons/Reset/Tooltip=Empty range");
    m_invert = makeButton({174, 136, 195, 157}, "InvertRange", "", true,
                          "$$$/Secondaries/Buttons/Invert/Tooltip=Apply grading to colors inside/outside the range");
    if (HasDisplayBlitter()) m_displayHook = std::make_unique<CKvSamplerDisplayHook>(GetDisplayBlitter(), m_sampler);
    Reset();
}

CKvHlsRangeControl::~CKvHlsRangeControl() {
    // The popup lives beside the control; it goes with it rather than point at a control that is gone.
    delete std::exchange(m_popup, nullptr);
    if (m_relativeMouse) (void)GetUIHost().SetRelativePointerMode(false);
}

void CKvHlsRangeControl::Post(EColourEditKind kind) {
    if (m_listener) GetQueue()->PostEvent(std::make_unique<CKvHlsRangeEvent>(m_listener, this, kind));
}

void CKvHlsRangeControl::PostEditSequence() {
    Post(EColourEditKind::Begin);
    Post(EColourEditKind::Change);
    Post(EColourEditKind::End);
}

void CKvHlsRangeControl::SetEnables(double hue, double lightness, double saturation, bool notify) {
    const bool wanted[3] = {std::fabs(hue) > kEpsilon, std::fabs(lightness) > kEpsilon,
                            std::fabs(saturation) > kEpsilon};
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i) same = same && m_checks[i]->IsChecked() == wanted[i];
    if (same) return;
    for (std::size_t i = 0; i < 3; ++i) {
        m_checks[i]->SetChecked(wanted[i], false);
        m_sliders[i]->SetEnabled(wanted[i]);
    }
    if (notify) PostEditSequence();
}

void CKvHlsRangeControl::GetEnables(double& hue, double& lightness, double& saturation) const {
    hue = m_checks[0]->IsChecked() ? 1.0 : 0.0;
    lightness = m_checks[1]->IsChecked() ? 1.0 : 0.0;
    saturation = m_checks[2]->IsChecked() ? 1.0 : 0.0;
}

namespace {

/// The hue in degrees of a slider's fraction: the degrees it was given while the slider still holds their
/// fraction, since a fraction times 360 need not give the same number back.
double HueDegrees(double fraction, double given) {
    return fraction == given / 360.0 ? given : fraction * 360.0;
}

/// Sets one of the three fields of every slider (hue given in degrees, kept as a fraction, and the degrees in
/// `givenHue`); true when it changed.
bool SetField(std::array<CKvHlsRangeSlider*, 3>& sliders, double CKvHlsRangeSlider::*field, const double v[3],
              double& givenHue) {
    const double wanted[3] = {v[0] / 360.0, v[1], v[2]};
    bool changed = std::fabs(HueDegrees(sliders[0]->*field, givenHue) - v[0]) > kEpsilon;
    for (std::size_t i = 1; i < 3; ++i) changed = changed || std::fabs(sliders[i]->*field - v[i]) > kEpsilon;
    if (!changed) return false;
    givenHue = v[0];
    for (std::size_t i = 0; i < 3; ++i) {
        sliders[i]->*field = wanted[i];
        sliders[i]->Invalidate();
    }
    return true;
}

void GetField(const std::array<CKvHlsRangeSlider*, 3>& sliders, double CKvHlsRangeSlider::*field, double givenHue,
              double& hue, double& lightness, double& saturation) {
    hue = HueDegrees(sliders[0]->*field, givenHue);
    lightness = sliders[1]->*field;
    saturation = sliders[2]->*field;
}

}  // namespace

void CKvHlsRangeControl::SetCentres(double hue, double lightness, double saturation, bool notify) {
    const double v[3] = {hue, lightness, saturation};
    if (SetField(m_sliders, &CKvHlsRangeSlider::centre, v, m_givenHues[0]) && notify) PostEditSequence();
}

void CKvHlsRangeControl::SetRanges(double hue, double lightness, double saturation, bool notify) {
    const double v[3] = {hue, lightness, saturation};
    if (SetField(m_sliders, &CKvHlsRangeSlider::range, v, m_givenHues[1]) && notify) PostEditSequence();
}

void CKvHlsRangeControl::SetTolerances(double hue, double lightness, double saturation, bool notify) {
    const double v[3] = {hue, lightness, saturation};
    if (SetField(m_sliders, &CKvHlsRangeSlider::tolerance, v, m_givenHues[2]) && notify) PostEditSequence();
}

void CKvHlsRangeControl::GetCentres(double& hue, double& lightness, double& saturation) const {
    GetField(m_sliders, &CKvHlsRangeSlider::centre, m_givenHues[0], hue, lightness, saturation);
}
void CKvHlsRangeControl::GetRanges(double& hue, double& lightness, double& saturation) const {
    GetField(m_sliders, &CKvHlsRangeSlider::range, m_givenHues[1], hue, lightness, saturation);
}
void CKvHlsRangeControl::GetTolerances(double& hue, double& lightness, double& saturation) const {
    GetField(m_sliders, &CKvHlsRangeSlider::tolerance, m_givenHues[2], hue, lightness, saturation);
}

void CKvHlsRangeControl::SetInvert(bool invert, bool notify) {
    m_invert->SetChecked(invert, notify);
}

bool CKvHlsRangeControl::GetInvert() const {
    return m_invert->IsChecked();
}

void CKvHlsRangeControl::UpdateHasRange() {
    m_hasRange = false;
    for (const CKvHlsRangeSlider* slider : m_sliders)
        m_hasRange = m_hasRange || slider->range > kEpsilon || slider->tolerance > kEpsilon;
    if (!m_hasRange) Reset();
}

void CKvHlsRangeControl::Reset() {
    SetCentres(180, 0.5, 0.5, false);
    SetRanges(0, 0, 0, false);
    SetTolerances(0, 0, 0, false);
    m_hasRange = false;
}

void CKvHlsRangeControl::RepaintLsSliders() {
    m_sliders[1]->Invalidate();
    m_sliders[2]->Invalidate();
}

void CKvHlsRangeControl::SetAll(const double centres[3], const double ranges[3], const double tolerances[3]) {
    SetCentres(centres[0], centres[1], centres[2], false);
    SetRanges(ranges[0], ranges[1], ranges[2], false);
    SetTolerances(tolerances[0], tolerances[1], tolerances[2], false);
}

void CKvHlsRangeControl::IncludeColour(double hue, double lightness, double saturation) {
    double c[3], r[3], t[3];
    GetCentres(c[0], c[1], c[2]);
    GetRanges(r[0], r[1], r[2]);
    GetTolerances(t[0], t[1], t[2]);
    const double v[3] = {hue, lightness, saturation};
    bool changed = false;
    if (!m_hasRange) {
        const double centres[3] = {hue, lightness, saturation};
        const double ranges[3] = {0.0036, 1e-5, 1e-5};
        const double tolerances[3] = {15, 0.1, 0.1};
        std::copy(centres, centres + 3, c);
        std::copy(ranges, ranges + 3, r);
        std::copy(tolerances, tolerances + 3, t);
        changed = true;
    } else {
        for (std::size_t i = 0; i < 3; ++i) {
            const double d = i == 0 ? KvHueDistance(v[0], c[0]) : v[i] - c[i];
            if (std::fabs(d) <= r[i]) continue;
            const double e = d > 0 ? d - r[i] : d + r[i];
            c[i] += e / 2;
            r[i] += std::fabs(e) / 2;
            changed = true;
        }
        c[0] = KvWrapHue(c[0]);
    }
    m_hasRange = true;
    if (!changed) return;
    SetAll(c, r, t);
    RepaintLsSliders();
    Post(EColourEditKind::Change);
}

void CKvHlsRangeControl::ExcludeColour(double hue, double lightness, double saturation) {
    double c[3], r[3], t[3];
    GetCentres(c[0], c[1], c[2]);
    GetRanges(r[0], r[1], r[2]);
    GetTolerances(t[0], t[1], t[2]);
    if (!m_hasRange) {
        c[0] = hue;
        c[1] = lightness;
        c[2] = saturation;
    } else {
        const double v[3] = {hue, lightness, saturation};
        double d[3];
        for (std::size_t i = 0; i < 3; ++i) {
            d[i] = i == 0 ? KvHueDistance(v[0], c[0]) : v[i] - c[i];
            if (!(std::fabs(d[i]) < r[i] + t[i])) return;  // outside in this component: nothing to exclude
        }
        double o[3];
        for (std::size_t i = 0; i < 3; ++i) o[i] = d[i] > 0 ? (d[i] - r[i] - t[i]) / 2 : (d[i] + r[i] + t[i]) / 2;
        const double hueAmount = std::fabs(o[0]) * std::numbers::pi / 180.0;
        const double lightAmount = std::fabs(o[1]), satAmount = std::fabs(o[2]);
        std::size_t chosen = 2;
        if (hueAmount < lightAmount && hueAmount < satAmount) {
            chosen = 0;
        } else if (lightAmount <= hueAmount && lightAmount < satAmount) {
            chosen = 1;
        }
        c[chosen] += o[chosen];
        if (chosen == 0) c[0] = KvWrapHue(c[0]);
        const double amount = std::fabs(o[chosen]);
        if (r[chosen] > amount) {
            r[chosen] -= amount;
        } else {
            t[chosen] = std::max(0.0, t[chosen] - (amount - r[chosen]));
            r[chosen] = 0;
        }
    }
    m_hasRange = true;
    SetCentres(c[0], c[1], c[2], false);
    SetRanges(r[0], r[1], r[2], false);
    // A pick's press began the edit and its release ends it: a tolerance that shrinks reports within that edit,
    // or the listener would record an undo step for it alone and the drag would take several to undo.
    SetTolerances(t[0], t[1], t[2], !m_sampler.IsSampling());
    RepaintLsSliders();
    Post(EColourEditKind::Change);
}

void CKvHlsRangeControl::IncludeRgb(const std::array<float, 4>& rgba) {
    double h, l, s;
    RgbToHls(rgba[0], rgba[1], rgba[2], h, l, s);
    IncludeColour(h, l, s);
}

void CKvHlsRangeControl::ExcludeRgb(const std::array<float, 4>& rgba) {
    double h, l, s;
    RgbToHls(rgba[0], rgba[1], rgba[2], h, l, s);
    ExcludeColour(h, l, s);
}

void CKvHlsRangeControl::ApplyHuePreset(std::int32_t index) {
    SetCentres(60.0 * index, 0.5, 0.5, false);
    SetRanges(30, 0.5, 0.5, false);
    // Through zero first, so that the edit sequence follows even when the tolerances were these already.
    SetTolerances(0, 0, 0, false);
    SetTolerances(15, 0.1, 0.1, true);
    m_hasRange = true;
    RepaintLsSliders();
}

void CKvHlsRangeControl::OpenPresets() {
    const std::int32_t height = CKvRangePresetPopup::HeightFor(HlsRangePresets());
    const CKvRect& own = GetRect();
    const CKvRect view = GetUIHost().GetViewRect(false);
    const CKvPoint surface = GetAbsolutePosition();
    CKvRect rect{own.left, own.top, own.left + CKvRangePresetPopup::kWidth, own.top + height};
    // Starts at the control's top unless it would pass the picture's bottom and there is more room above.
    const std::int32_t below = view.bottom - (surface.y + own.Height());
    if (surface.y + height > view.bottom && below < surface.y) {
        rect.top = own.bottom - height;
        rect.bottom = own.bottom;
    }
    if (view.right - (surface.x + own.Width()) >= 204) {
        rect.left = own.right + 4;
    } else {
        rect.left = own.left - 4 - CKvRangePresetPopup::kWidth;
    }
    rect.right = rect.left + CKvRangePresetPopup::kWidth;
    m_popup = new CKvRangePresetsDialog(this, GetParent(), rect);
    m_popup->SetCapture(false);
    m_popup->BringToFront();
}

void CKvHlsRangeControl::Arm(bool include) {
    m_includeMode = include;
    m_excludeMode = !include;
    SetCapture(true);
    if (GetUIHost().CanUseRelativePointer() && GetUIHost().SetRelativePointerMode(true)) {
        m_relativeMouse = true;
    } else if (GetCursorShape() != ECursorShape::Cross) {
        SetCursorShape(ECursorShape::Cross);
    }
}

void CKvHlsRangeControl::EndPick() {
    CKvWindow::ReleaseCapture();
    m_sampler.Stop();
    m_includeMode = m_excludeMode = false;
    if (m_relativeMouse) {
        (void)GetUIHost().SetRelativePointerMode(false);
        m_relativeMouse = false;
    } else if (GetCursorShape() != ECursorShape::Inherit) {
        SetCursorShape(ECursorShape::Inherit);
    }
}

void CKvHlsRangeControl::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) CancelDrag();
}

void CKvHlsRangeControl::CancelDrag() {
    if (!IsArmed()) return;
    // Every sample already reported its change: only the edit's end is left to tell.
    if (m_sampler.IsSampling()) Post(EColourEditKind::End);
    EndPick();
}

void CKvHlsRangeControl::OnSample(const std::array<float, 4>& rgba) {
    if (m_includeMode) {
        IncludeRgb(rgba);
    } else {
        ExcludeRgb(rgba);
    }
    Render(true);
}

bool CKvHlsRangeControl::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Mouse: {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            const CKvPoint point{mouse.x, mouse.y};
            if (mouse.kind == EMouseKind::LeftPress && IsArmed() && !m_sampler.IsSampling()) {
                Post(EColourEditKind::Begin);
                m_sampler.Start(point);
                GetUIHost().RequestPictureRender();
                return true;
            }
            if (mouse.kind == EMouseKind::Move && (m_sampler.IsSampling() || m_relativeMouse)) {
                m_sampler.MoveTo(point);
                GetUIHost().RequestPictureRender();
                return true;
            }
            if (mouse.kind == EMouseKind::LeftRelease && m_sampler.IsSampling()) {
                Post(EColourEditKind::Change);
                Post(EColourEditKind::End);
                EndPick();
                return true;
            }
            return false;
        }
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.source == m_presetsButton) {
                if (button.kind == EButtonEventKind::Click && !m_popup) OpenPresets();
                return true;
            }
            if (button.source == m_reset) {
                Reset();
                PostEditSequence();
                return true;
            }
            if (button.source == m_include || button.source == m_exclude) {
                Arm(button.source == m_include);
                return true;
            }
            if (button.source == m_invert) {
                if (button.kind != EButtonEventKind::Click) return true;
                PostEditSequence();
                return false;
            }
            return false;
        }
        case EEventType::CheckButton:
            PostEditSequence();
            for (std::size_t i = 0; i < 3; ++i) m_sliders[i]->SetEnabled(m_checks[i]->IsChecked());
            return true;
        case EEventType::Message: {
            const auto& message = static_cast<const CKvMessageEvent&>(event);
            if (m_popup && message.GetData() == m_popup) delete std::exchange(m_popup, nullptr);
            return true;
        }
        default:
            return false;
    }
}
