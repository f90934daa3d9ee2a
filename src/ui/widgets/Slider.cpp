#include "ui/widgets/Slider.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PaintScope.h"
#include "ui/paint/PainterSurface.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr double kEpsilon = 1e-9;
constexpr std::int32_t kValueShownTimer = 0;
constexpr double kValueShownSeconds = 0.5;
constexpr double kFadeSeconds = 0.3;
constexpr std::uint32_t kMarkColour = 0xFF636363u;
// The label and the small value text: readable at rest on the panels' dark greys (0xFF1C1C1C to 0xFF2D2D2D),
// brighter under the pointer or while the value is shown, brightest while dragging, and faded when disabled.
constexpr std::uint32_t kTextColour = 0xFF9B9B9Bu;
constexpr std::uint32_t kLitTextColour = 0xFFB4B4B4u;
constexpr std::uint32_t kDraggingTextColour = 0xFFC8C8C8u;
constexpr std::uint32_t kDisabledTextColour = 0xFF5A5A5Au;
// The track's opacity out of 256: dimmer at the default value than away from it, and faded when disabled.
constexpr std::uint16_t kTrackAlpha = 256;
constexpr std::uint16_t kTrackAtDefaultAlpha = 160;
constexpr std::uint16_t kDisabledTrackAlpha = 64;
constexpr std::int32_t kColourSelectorModeChanged = 257;
constexpr const char* kEndOfDragging = "End of dragging";
constexpr const char* kFadeIn = "Fade In";
constexpr std::uint32_t kNumericEntryMode = 2;  // the UI preferences' colour-selector mode that types numbers

std::uint32_t Lerp(std::uint32_t from, std::uint32_t to, double t) {
    float channel[4];
    for (int i = 0; i < 4; ++i) {
        const double a = static_cast<double>((from >> (8 * i)) & 0xFFu) / 255.0;
        const double b = static_cast<double>((to >> (8 * i)) & 0xFFu) / 255.0;
        channel[i] = static_cast<float>(a + (b - a) * t);
    }
    return PackColour(channel[0], channel[1], channel[2], channel[3]);
}

}  // namespace

// The reset button and the value overlay.

CKvSliderResetButton::CKvSliderResetButton(CKvWindowContainer* parent, CKvSlider* owner, bool vertical)
    : CKvButton(parent, vertical ? CKvRect{0, 0, 10, 20} : CKvRect{0, 0, 20, 10},
                {.visible = false, .style = EButtonStyle::PlainBox}),
      m_owner(owner) {
    SetHeldByOwner();
    SetOutline(true);
    SetCheckedHighlight(true);
    SetToolTip(CKvDictionary::Instance().Translate("$$$/Sliders/Button/Reset/Tooltip=Reset to default"));
}

void CKvSliderResetButton::OnClick() {
    m_owner->SetValue(m_owner->GetDefaultValue(), true, true);
}

CKvSliderValueOverlay::CKvSliderValueOverlay(CKvWindowContainer* parent, CKvSlider* owner)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()), m_owner(owner) {
    SetHeldByOwner();
    SetMouseTransparent(true);
    SetNoRaise(true);
    InheritBackground();
}

void CKvSliderValueOverlay::StopAnimation() {
    m_owner->SetFading(false);
    CKvWindow::StopAnimation();
}

void CKvSliderValueOverlay::StartFade() {
    AnimateGeometry(GetRect(), kFadeSeconds, 0, 0, CKvString(kEndOfDragging), EOpacityMode::FadeOut, 0, 1.0);
}

void CKvSliderValueOverlay::CancelFade() {
    if (!IsAnimating()) return;
    StopAnimation();
    if (CKvPainterSurface* surface = GetSurface()) surface->SetOpacity(1.0);
    RequestRecompose();
    Invalidate();
}

bool CKvSliderValueOverlay::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Message) return false;
    auto& message = static_cast<CKvMessageEvent&>(event);
    if (message.IsNamed(kEndOfDragging)) {
        Invalidate();
        AnimateGeometry(GetRect(), kFadeSeconds, 0, 0, CKvString(kFadeIn), EOpacityMode::FadeIn, 0, 1.0);
        return true;
    }
    if (message.IsNamed(kFadeIn)) {
        m_owner->SetFading(false);
        m_owner->Invalidate();
        return true;
    }
    return false;
}

void CKvSliderValueOverlay::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(0);
    const CKvString text = m_owner->FormatValue();
    m_owner->SetValueText(text);
    const CKvRect& track = m_owner->GetTrackRect();
    CKvFont& font = WidgetText::Font();
    if (!m_owner->IsPositionSlider() && (m_owner->IsDragging() || m_owner->IsValueShown())) {
        scope.DrawTextClipped(text.GetText(), {track.right / 2, 0}, {0, 0, track.right, track.top}, font, 16.0f,
                              0xFFFFFFFFu, 2, 3, nullptr);
        return;
    }
    // The position slider (an options page's) has no HUD: its value always shows.
    if (!m_owner->IsPositionSlider() && !m_owner->IsHot() &&
        std::fabs(m_owner->GetValue() - m_owner->GetDefaultValue()) <= kEpsilon)
        return;
    const std::int32_t w = font.MeasureText(text.GetText(), WidgetText::kSize).width;
    CKvRect rect{track.left, track.top - 15, track.left + w, track.top};
    // Beside the knob when the text would reach it: right-aligned over the track's end instead.
    if (rect.right >= m_owner->GetKnobRect().left) rect.Align(track.right, track.top, 1, 4);
    const std::uint32_t colour = m_owner->TextColour();
    scope.DrawTextClipped(text.GetText(), {rect.left, rect.top}, rect, font, WidgetText::kSize, colour, 0, 3, nullptr);
}

// The slider.

CKvSlider::CKvSlider(CKvWindowContainer* parent, const CKvRect& rect, const CKvSliderOptions& options)
    : CKvWindow(parent, rect, {.visible = options.visible, .noSurface = false}, options.name),
      m_commandTarget(options.commandTarget ? options.commandTarget : (parent ? parent->GetOwner() : nullptr)),
      m_vertical(options.vertical),
      m_value(0),
      m_defaultValue(options.defaultValue),
      m_rangeStart(options.rangeStart),
      m_rangeEnd(options.rangeEnd),
      m_keyStep(options.keyStep),
      m_hardMaximum(options.rangeEnd),
      m_hardMinimum(options.rangeStart),
      m_followsEntryMode(options.followsEntryMode),
      m_inverted(options.rangeStart > options.rangeEnd),
      m_rangeMode(options.rangeMode),
      m_hud(options.hud) {
    AddTypeId<CKvSlider>();
    m_value = Clamp(options.value);
    m_knobImage = WidgetImage(m_vertical ? "ArrowRight" : "ArrowDown");
    m_penDownImage = WidgetImage(m_vertical ? "ArrowDownSmall" : "ArrowLeftSmall");
    m_penUpImage = WidgetImage(m_vertical ? "ArrowUpSmall" : "ArrowRightSmall");
    m_disabledKnobImage = WidgetImage(m_vertical ? "ArrowRightEmpty" : "ArrowDownEmpty");
    m_overlay = std::make_unique<CKvSliderValueOverlay>(&GetChildren(), this);
    m_overlay->SetVisible((m_rangeMode == 0 || IsPositionSlider()) && !m_vertical);
    if (options.resetButton && (m_rangeMode == 0 || IsPositionSlider()))
        m_resetButton = std::make_unique<CKvSliderResetButton>(&GetChildren(), this, m_vertical);
    m_entryBox = new CKvEditBox(&GetChildren(), {0, 0, 1, 1},
                                {.visible = false, .type = EEditValueType::Float, .notifyMode = 0, .style = 1});
    m_entryBox->SetDouble(m_value, false);
    m_entryReset = new CKvButton(&GetChildren(), {0, 0, 1, 1}, {.visible = false, .iconName = CKvString("HideWindow")});
    SetToolTip(CKvDictionary::Instance().Translate(
        "$$$/Sliders/DefaultTooltip=Hold Shift while dragging for increased speed\nPress Ctrl to toggle gang"));
    InheritBackground();
    // A display that composes every surface itself blends the slider over what lies below.
    if (GetUIHost().ComposesAllSurfaces()) SetBackground(GetBackground() & 0x00FFFFFFu);
    SetBorder(m_vertical ? CKvMargins{1, 2, 1, 2} : CKvMargins{2, 1, 2, 1});
    UpdateScale();
}

CKvSlider::~CKvSlider() {
    GetWindowTimers().KillTimer(this, kValueShownTimer);
}

double CKvSlider::Clamp(double x) const {
    const double lo = std::min(m_rangeStart, m_rangeEnd);
    const double hi = std::max(m_rangeStart, m_rangeEnd);
    if (m_rangeMode == 1) return std::clamp(x, lo, hi);
    if (m_clampLow && x < lo) return lo;
    if (m_clampHigh && x > hi) return hi;
    return x;
}

double CKvSlider::ClampAll(double x) const {
    x = Clamp(x);
    if (m_hardClampHigh) x = std::min(x, m_hardMaximum);
    if (m_hardClampLow) x = std::max(x, m_hardMinimum);
    return x;
}

void CKvSlider::UpdateScale() {
    const double lo = std::min(m_rangeStart, m_rangeEnd);
    const double hi = std::max(m_rangeStart, m_rangeEnd);
    const double v = m_value;
    double start = lo;
    double end = hi;
    if (hi < v) {
        start = m_clampLow ? lo : lo - (v - hi);
        end = v;
    } else if (lo > v) {
        start = v;
        end = m_clampHigh ? hi : hi + (lo - v);
    }
    const std::int32_t length = m_vertical ? m_trackRect.Height() : m_trackRect.Width();
    // A range whose ends meet, with the value on them, is shown as one unit from there: pixels per unit would
    // otherwise be infinite.
    m_scale = (length - 3) / (end > start ? end - start : 1.0);
    // A tenth of a pixel lower, so that the range's start rounds onto the track's first pixel.
    m_drawnStart = start - 0.1 / m_scale;
    UpdateKnob();
}

std::int32_t CKvSlider::PixelOf(double x) const {
    return static_cast<std::int32_t>(std::floor((x - m_drawnStart) * m_scale + 0.5));
}

void CKvSlider::UpdateKnob() {
    const std::int32_t p = PixelOf(m_value);
    const CKvRect& t = m_trackRect;
    if (m_vertical) {
        std::int32_t y = m_inverted ? t.top + p : t.bottom - p - 3;
        y = std::clamp(y, t.top, std::max(t.top, t.bottom - 3));
        m_knobRect = {t.left - 5, y, t.left + 5, y + 7};
    } else {
        std::int32_t x = m_inverted ? t.right - p - 3 : t.left + p;
        x = std::clamp(x, t.left, std::max(t.left, t.right - 3));
        m_knobRect = {x, t.top - 5, x + 7, t.top + 5};
    }
}

void CKvSlider::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    if (m_vertical) {
        newRect.right = newRect.left + 36;
        const std::int32_t height = newRect.Height();
        m_trackRect = {14, 0, 18, height};
        if (m_resetButton) m_resetButton->Move({m_trackRect.right + 8, m_trackRect.bottom - 1}, 0, 4);
    } else {
        newRect.bottom = newRect.top + (IsPositionSlider() ? 36 : 51);
        const std::int32_t width = newRect.Width();
        const std::int32_t height = newRect.Height();
        // The position slider's track sits lower, leaving its value a line above it.
        const std::int32_t bottom = IsPositionSlider() ? height - 17 : height - 21;
        m_trackRect = {0, bottom - 4, width, bottom};
        if (m_resetButton) m_resetButton->Move({m_trackRect.right - 1, m_trackRect.bottom + 11}, 1, 3);
    }
    if (m_overlay) {
        m_overlay->CancelFade();
        m_overlay->SetGeometry({0, 0, newRect.Width(), newRect.Height()}, true);
    }
    UpdateScale();
}

void CKvSlider::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) {
        Invalidate();
        m_overlay->Invalidate();  // the value text fades with the label
    }
    CKvWindow::SetEnabled(enabled);
    // A disabled window hears no more of the pointer: a drag would stay on with the pointer hidden.
    if (!enabled) CancelDrag();
}

void CKvSlider::OnNotify(std::int32_t code) {
    if (m_vertical && !m_followsEntryMode) return;
    if (code == kColourSelectorModeChanged) {
        Invalidate();
        return;
    }
    CKvWindow::OnNotify(code);
}

void CKvSlider::Post(ESliderEventKind kind) {
    GetQueue()->PostEvent(std::make_unique<CKvSliderEvent>(m_commandTarget, this, kind, m_gang, GetValue()));
}

void CKvSlider::OnChangeBegin() {
    Post(ESliderEventKind::Begin);
}
void CKvSlider::OnChange() {
    Post(ESliderEventKind::Change);
}
void CKvSlider::OnChangeEnd() {
    Post(ESliderEventKind::End);
}

double CKvSlider::GetValue() const {
    return m_integerMode ? Clamp(std::floor(m_value + 0.5)) : m_value;
}

void CKvSlider::SetValue(double value, bool notify, bool show) {
    if (m_dragging || m_positionDragging) return;
    value = ClampAll(value);
    if (std::fabs(value - m_value) <= kEpsilon) {
        UpdateEntryBox();
        return;
    }
    if (notify) OnChangeBegin();
    if (show) {
        ShowValue(value);
    } else {
        m_value = value;
    }
    if (notify) {
        OnChange();
        OnChangeEnd();
    }
    if (!m_hot && !m_entryBox->IsVisible()) {
        m_valueShown = true;
        CKvWindowTimers& timers = GetWindowTimers();
        timers.KillTimer(this, kValueShownTimer);
        (void)timers.SetTimer(this, kValueShownTimer, kValueShownSeconds);
    }
    UpdateEntryBox();
    UpdateScale();
    Invalidate();
}

CKvString CKvSlider::FormatValue() {
    CKvString text = CKvString::FromDouble(GetValue(), m_integerMode ? 0 : 2);
    text += m_unitSuffix;
    CKvString extra;
    if (GetExtraText(extra)) {
        text += " (";
        text += extra;
        text += ")";
    }
    return text;
}

void CKvSlider::ShowValue(double value) {
    m_value = value;
    if (m_hud) m_hud->SetEntry(m_label, FormatValue());
}

void CKvSlider::UpdateEntryBox() {
    // The number the slider reports: in integer mode the whole one, not the fraction typed or gathered by a drag.
    const double shown = GetValue();
    if (std::fabs(m_entryBox->GetValue().GetDouble(shown + 1) - shown) > kEpsilon) m_entryBox->SetDouble(shown, false);
}

void CKvSlider::SetIntegerMode(bool integer) {
    m_integerMode = integer;
    UpdateEntryBox();
}

void CKvSlider::UpdateEntryLimits() {
    const auto number = [](double x) { return CKvString(std::to_string(x).c_str()); };
    m_entryBox->SetMinimum(m_clampLow ? number(std::min(m_rangeStart, m_rangeEnd)) : CKvString());
    m_entryBox->SetMaximum(m_clampHigh ? number(std::max(m_rangeStart, m_rangeEnd)) : CKvString());
}

void CKvSlider::SetLowerLimit(double limit) {
    if (std::fabs(limit - m_rangeStart) <= kEpsilon) return;
    m_rangeStart = limit;
    m_inverted = limit > m_rangeEnd;
    if (m_clampLow) UpdateEntryLimits();
    UpdateScale();
}

void CKvSlider::SetUpperLimit(double limit) {
    if (std::fabs(limit - m_rangeEnd) <= kEpsilon) return;
    m_rangeEnd = limit;
    m_inverted = limit < m_rangeStart;
    if (m_clampHigh) UpdateEntryLimits();
    UpdateScale();
}

void CKvSlider::SetEditLimits(bool clampLow, bool clampHigh) {
    m_clampLow = clampLow;
    m_clampHigh = clampHigh;
    UpdateEntryLimits();
}

bool CKvSlider::UsesNumericEntry() const {
    return CKvUIPreferences::Instance().GetColorSelectorMode() == kNumericEntryMode &&
           (!m_vertical || m_followsEntryMode);
}

void CKvSlider::SetColours(std::uint32_t start, std::uint32_t end) {
    if (start == m_gradientStart && end == m_gradientEnd) return;
    m_gradientStart = start;
    m_gradientEnd = end;
    Invalidate();
}

void CKvSlider::SetLabel(const CKvString& label, bool show) {
    m_label = label;
    m_showLabel = show;
    Invalidate();
}

void CKvSlider::OnTimer(std::int32_t id) {
    if (id != kValueShownTimer) {
        CKvWindow::OnTimer(id);
        return;
    }
    GetWindowTimers().KillTimer(this, kValueShownTimer);
    if (m_valueShown) {
        m_fading = true;
        m_overlay->StartFade();
    }
    m_valueShown = false;
}

void CKvSlider::BeginDrag() {
    m_overlay->CancelFade();
    m_dragging = true;
    GetUIHost().ShowPointer(false);
    OnChangeBegin();
    Invalidate();
}

void CKvSlider::EndRelativeDrag() {
    if (!m_dragging) return;
    CKvWindow::ReleaseCapture();
    m_dragging = false;
    GetUIHost().ShowPointer(true);
    OnChangeEnd();
    m_fading = true;
    m_overlay->StartFade();
}

void CKvSlider::CancelDrag() {
    if (m_dragging) {
        EndRelativeDrag();
    } else if (m_positionDragging) {
        m_positionDragging = false;
        CKvWindow::ReleaseCapture();
        OnChangeEnd();
    } else if (m_rightPressed) {
        // A right press that would have started the sticky drag at its release: nothing began yet.
        m_rightPressed = false;
        CKvWindow::ReleaseCapture();
    }
}

void CKvSlider::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) CancelDrag();
}

void CKvSlider::Drag(const CKvMouseEvent& mouse, const CKvPoint& local) {
    (void)local;
    double d = 0;
    if (mouse.fromTablet) {
        const double pressure = std::pow(2 * mouse.pressure, 4);
        d = m_penArrow == 0 ? -pressure : m_penArrow == 1 ? pressure : 0;
    } else {
        d = m_vertical ? m_dragAnchor.y - mouse.y : mouse.x - m_dragAnchor.x;
        if (std::fabs(d) < kEpsilon) return;
    }
    if (m_dragging) {
        const CKvUIPreferences& preferences = CKvUIPreferences::Instance();
        d *= mouse.shift ? preferences.GetTrackballSpeedRatioShift() : preferences.GetTrackballSpeedRatio();
    } else if (mouse.shift != m_fineReference) {
        d /= 10;
    }
    const double value = ClampAll(m_inverted ? m_value - d / m_scale : m_value + d / m_scale);
    if (std::fabs(value - m_value) > kEpsilon) {
        ShowValue(value);
        UpdateScale();
        UpdateEntryBox();
        OnChange();
        Invalidate();
    }
    const CKvPoint point{mouse.x, mouse.y};
    if (point != m_dragAnchor) {
        if (m_positionDragging || mouse.fromTablet) {
            m_dragAnchor = point;
        } else {
            // The pointer stays where the drag began, so that it never runs into the screen's edge.
            GetUIHost().SetPointerPosition(m_dragAnchor);
        }
        // The slider's own place in the events' coordinates: a slider inside a panel sits at its absolute
        // position, not at its rect in the parent.
        const CKvPoint at = GetAbsolutePosition();
        const CKvRect area{at.x, at.y, at.x + Width(), at.y + Height()};
        if (m_vertical) {
            m_dragAnchor.y = std::clamp(m_dragAnchor.y, area.top, std::max(area.top, area.bottom - 1));
        } else {
            m_dragAnchor.x = std::clamp(m_dragAnchor.x, area.left, std::max(area.left, area.right - 1));
        }
    }
}

void CKvSlider::UpdatePenArrow(const CKvMouseEvent& mouse, const CKvPoint& local) {
    if (!mouse.fromTablet) {
        m_penArrow = 2;
        return;
    }
    const std::int32_t middle =
        m_vertical ? (m_knobRect.top + m_knobRect.bottom) / 2 : (m_knobRect.left + m_knobRect.right) / 2;
    const std::int32_t at = m_vertical ? local.y : local.x;
    if (std::abs(at - middle) <= 10) {
        m_penArrow = 2;
    } else if (m_vertical) {
        m_penArrow = at < middle ? 1 : 0;
    } else {
        m_penArrow = at >= middle ? 1 : 0;
    }
}

bool CKvSlider::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) {
        auto& key = static_cast<CKvKeyEvent&>(event);
        if (!key.pressed || GetQueue()->GetFocus() != this || m_dragging || m_positionDragging) return false;
        if (key.keyCode == EKeyCode::Up) {
            SetValue(m_value + m_keyStep, true, true);
            return true;
        }
        if (key.keyCode == EKeyCode::Down) {
            SetValue(m_value - m_keyStep, true, true);
            return true;
        }
        return false;
    }
    if (event.IsKindOf<CKvValueChangedEvent>()) {
        const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
        if (changed.source != m_entryBox || !changed.committed) return false;
        SetValue(changed.value.GetDouble(m_value), true, true);
        return true;
    }
    if (event.IsKindOf<CKvButtonEvent>()) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.source != m_entryReset || button.kind != EButtonEventKind::Click) return false;
        SetValue(m_defaultValue, true, true);
        return true;
    }
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    m_gang = mouse.control;
    if (mouse.kind == EMouseKind::LeftPress && m_entryBox->IsVisible()) return true;
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            if (m_rangeMode != 0) {
                if (local.x >= 0 && local.y >= 0 && local.x < m_trackRect.right && local.y < m_trackRect.bottom) {
                    m_positionDragging = true;
                    m_dragAnchor = {mouse.x, mouse.y};
                    const double at = (m_vertical ? local.y : local.x) / m_scale + m_drawnStart;
                    m_value = std::clamp(at, std::min(m_rangeStart, m_rangeEnd), std::max(m_rangeStart, m_rangeEnd));
                    UpdateScale();
                    SetCapture(true);
                    OnChangeBegin();
                    Invalidate();
                }
            } else if (!m_dragging) {
                SetCapture(true);
                m_dragAnchor = {mouse.x, mouse.y};
                BeginDrag();
            }
            break;
        case EMouseKind::Move:
            if (m_dragging || m_positionDragging) Drag(mouse, local);
            break;
        case EMouseKind::Enter:
        case EMouseKind::EnterAncestor:
            if (!m_hot) Invalidate();
            m_hot = true;
            break;
        case EMouseKind::Leave:
        case EMouseKind::LeaveAncestor:
            m_penArrow = 2;
            if (m_hot) Invalidate();
            m_hot = false;
            break;
        case EMouseKind::LeftRelease:
            if (m_rangeMode == 0) {
                EndRelativeDrag();
            } else if (m_positionDragging) {
                m_positionDragging = false;
                CKvWindow::ReleaseCapture();
                OnChangeEnd();
            }
            break;
        case EMouseKind::LeftDoubleClick:
            SetValue(m_defaultValue, true, true);
            break;
        case EMouseKind::RightPress:
            if (m_rangeMode != 1 && !m_dragging) {
                SetCapture(true);
                m_rightPressed = true;
            }
            break;
        case EMouseKind::RightRelease:
            if (m_rangeMode == 1) break;
            if (m_rightPressed) {
                // A sticky drag without a held button, ended by the next left release or right click.
                m_rightPressed = false;
                m_dragAnchor = {mouse.x, mouse.y};
                BeginDrag();
            } else {
                EndRelativeDrag();
            }
            break;
        default:
            break;
    }
    UpdatePenArrow(mouse, local);
    Invalidate();
    return true;
}

void CKvSlider::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    if (m_fading) return;
    scope.Clear(GetBackground());
    const bool numeric = UsesNumericEntry();
    if (m_rangeMode == 0) {
        m_entryBox->SetVisible(numeric);
        m_entryReset->SetVisible(numeric);
    }
    if (m_resetButton) {
        m_resetButton->SetVisible(IsEnabled() && std::fabs(GetValue() - m_defaultValue) > kEpsilon &&
                                  !m_entryBox->IsVisible());
    }
    if (numeric && m_rangeMode == 0) {
        PaintNumericEntry(paintRect);
    } else {
        PaintTrack(scope);
    }
    PaintLabel(scope, paintRect);
    m_overlay->Invalidate();
}

void CKvSlider::PaintTrack(CKvPaintScope& scope) {
    const bool enabled = IsEnabled();
    const CKvRect& t = m_trackRect;
    const std::int32_t pd = PixelOf(m_defaultValue);
    CKvRect mark;
    if (m_vertical) {
        const std::int32_t y = m_inverted ? pd + 2 : t.bottom - pd - 1;
        mark = {t.right + 3, y, t.right + 6, y + 3};
    } else {
        const std::int32_t x = m_inverted ? t.right - pd - 1 : pd + 2;
        mark = {x, t.bottom + 3, x + 3, t.bottom + 6};
    }
    scope.BlendFillRect(mark, enabled ? kMarkColour : 0x80636363u, true);

    const double lo = std::min(m_rangeStart, m_rangeEnd);
    const double hi = std::max(m_rangeStart, m_rangeEnd);
    if (m_value < lo || m_value > hi) {
        // Ticks at the ends of the nominal range that do not clamp, now that the track shows more.
        const struct {
            double end;
            bool clamps;
        } ends[] = {{lo, m_clampLow}, {hi, m_clampHigh}};
        for (const auto& [end, clamps] : ends) {
            if (clamps) continue;
            const std::int32_t pe = PixelOf(end);
            if (m_vertical) {
                scope.DrawHLine({t.left + 2, m_inverted ? pe + 3 : t.bottom - pe}, 8, kMarkColour, true);
            } else {
                scope.DrawVLine({m_inverted ? t.right - pe : pe + 3, t.top + 2}, 8, kMarkColour, true);
            }
        }
    }

    const CKvMargins& m = GetBorderMargins();
    CKvRect drawn{t.left + m.left + 1, t.top + m.top + 1, t.right + m.left - 1, t.bottom + m.top - 1};
    if (m_dragging) {
        // One pixel larger on the side away from the knob instead of smaller.
        if (m_vertical) {
            drawn.right += 2;
        } else {
            drawn.bottom += 2;
        }
    }
    if (!drawn.IsEmpty()) {
        auto image = CKvRasterImage::Create(static_cast<std::uint32_t>(drawn.Width()),
                                            static_cast<std::uint32_t>(drawn.Height()), 4, true);
        if (image) {
            const std::int32_t lines = m_vertical ? drawn.Height() : drawn.Width();
            const std::int32_t knobMiddle =
                m_vertical ? (m_knobRect.top + m_knobRect.bottom) / 2 : (m_knobRect.left + m_knobRect.right) / 2;
            for (std::int32_t i = 0; i < lines; ++i) {
                const double f = lines > 1 ? static_cast<double>(i) / (lines - 1) : 0.0;
                const std::uint32_t colour = Lerp(m_gradientStart, m_gradientEnd, f);
                // Vertical: from the bottom row up; horizontal: from the left column.
                const std::int32_t position = m_vertical ? lines - 1 - i : i;
                if (position + 3 == knobMiddle && m_resetButton) {
                    m_resetButton->SetBoxFillColour(colour);
                    m_resetButton->SetBoxHotColour(colour);
                }
                const CKvRect line = m_vertical ? CKvRect{0, position, drawn.Width(), position + 1}
                                                : CKvRect{position, 0, position + 1, drawn.Height()};
                image->FillRect(line, PremultiplyColour(colour));
            }
            const bool atDefault = std::fabs(m_value - m_defaultValue) <= kEpsilon;
            scope.DrawImageAt(*image, {drawn.left, drawn.top},
                              !enabled    ? kDisabledTrackAlpha
                              : atDefault ? kTrackAtDefaultAlpha
                                          : kTrackAlpha,
                              true);
        }
    }

    const bool valueAway = std::fabs(m_value - m_defaultValue) > kEpsilon;
    const std::uint16_t alpha = enabled ? 256 : 128;
    const CKvRasterImage* knob = enabled ? m_knobImage : m_disabledKnobImage;
    if ((valueAway || m_rangeMode != 0 || m_hot) && knob)
        scope.DrawImageAt(*knob, {m_knobRect.left, m_knobRect.top}, alpha, true);
    if (m_penArrow == 0 && m_penDownImage) {
        const CKvPoint offset = m_vertical ? CKvPoint{-1, 9} : CKvPoint{-7, -1};
        scope.DrawImageAt(*m_penDownImage, {m_knobRect.left + offset.x, m_knobRect.top + offset.y}, alpha, true);
    } else if (m_penArrow == 1 && m_penUpImage) {
        const CKvPoint offset = m_vertical ? CKvPoint{-1, -7} : CKvPoint{9, -1};
        scope.DrawImageAt(*m_penUpImage, {m_knobRect.left + offset.x, m_knobRect.top + offset.y}, alpha, true);
    }
}

std::uint32_t CKvSlider::TextColour() const {
    if (!IsEnabled()) return kDisabledTextColour;
    if (m_dragging) return kDraggingTextColour;
    return (m_hot || m_valueShown) ? kLitTextColour : kTextColour;
}

void CKvSlider::PaintLabel(CKvPaintScope& scope, const CKvRect& paintRect) {
    if (m_label.IsEmpty() || !m_showLabel) return;
    const std::uint32_t colour = TextColour();
    CKvFont& font = WidgetText::Font();
    const CKvRect& t = m_trackRect;
    if (!m_vertical) {
        scope.DrawTextClipped(m_label.GetText(), {t.left + 2, t.bottom + 24}, paintRect, font, WidgetText::kSize,
                              colour, 0, 5, nullptr);
        return;
    }
    // Turned a quarter, so that it reads from the bottom up beside the track.
    const CKvTextSize size = font.MeasureText(m_label.GetText(), WidgetText::kSize);
    if (size.width <= 0 || size.height <= 0) return;
    CKvRasterImage image;
    if (!image.Allocate(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height), 4, false, 0))
        return;
    image.Fill(GetBackground());
    image.DrawText(m_label.GetText(), {0, 0}, font, WidgetText::kSize, colour);
    image.Rotate90(0);
    scope.DrawImageAt(image, {t.right + 6, t.top + 2}, 256, true);
}

void CKvSlider::PaintNumericEntry(const CKvRect& paintRect) {
    const std::int32_t cy = (paintRect.top + paintRect.bottom) / 2;
    if (m_vertical) {
        m_entryBox->SetGeometry({paintRect.left, cy - 10, paintRect.right - 2, cy + 11}, true);
        return;
    }
    m_entryBox->SetGeometry({paintRect.left, cy - 14, paintRect.right - 23, cy + 7}, true);
    m_entryReset->SetGeometry({paintRect.right - 23, cy - 14, paintRect.right - 2, cy + 7}, true);
}

bool CKvSliderEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}
