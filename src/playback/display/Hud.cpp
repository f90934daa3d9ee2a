#include "playback/display/Hud.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr const char* kEndOfDragging = "End of dragging";

IKvSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

}  // namespace

CKvHud::CKvHud(CKvWindowContainer* parent, CKvDisplayBlitter& blitter, CKvClock* clock)
    : CKvWindow(parent, {0, 0, 1, 1}, {}, CKvString()), CKvDisplayListener(blitter), m_clock(clock) {
    SetDockable(true);
    SetMinimumSize({50, 20});
    IKvSettings& settings = Settings();
    m_title = settings.GetString("HUD.Title", "");
    m_value = settings.GetString("HUD.Value", "");
    m_displayMode = settings.GetUInt("HUD.Display.Mode", 0);
    m_opacity = settings.GetUInt("HUD.Transparency", 100) / 100.0;
    Invalidate();
    ReadSizes();
}

CKvHud::~CKvHud() {
    Settings().Set("HUD.Title", m_title);
    Settings().Set("HUD.Value", m_value);
    GetWindowTimers().KillTimer(this, kWatchTimer);
    GetWindowTimers().KillTimer(this, kFadeTimer);
}

std::uint64_t CKvHud::Now() const {
    return m_clock ? m_clock->Now() : CKvClock::Instance().Now();
}

void CKvHud::ReadSizes() {
    IKvSettings& settings = Settings();
    const std::int32_t border = settings.GetInt("HUD.Size.BorderSize", 3);
    const double titleSize = settings.GetOrInitDouble("HUD.Size.TitleSize", 14);
    const double valueSize = settings.GetOrInitDouble("HUD.Size.ValueSize", 30);
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    const std::int32_t width = std::max(font.MeasureText(m_title.GetText(), float(titleSize)).width,
                                        font.MeasureText(m_value.GetText(), float(valueSize)).width);
    SetGeometry({0, 0, std::int32_t(2 * border + width + 60), std::int32_t(valueSize + 2 * border + titleSize + 20)},
                false);
}

void CKvHud::Relayout() {
    if (CKvWindowContainer* parent = GetParent()) OnParentResized(parent->GetFreeRect(), nullptr);
}

void CKvHud::SetDisplayMode(std::uint32_t mode) {
    m_displayMode = mode;
    SetVisible(mode == 2);
}

void CKvHud::SetOpacity(double opacity) {
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    if (CKvPainterSurface* surface = GetSurface()) {
        surface->SetOpacity(m_opacity);
        RequestRecompose();
    }
    Invalidate();
}

void CKvHud::SetEntry(const CKvString& title, const CKvString& value) {
    if (!title.EqualsNoCase(m_title.GetText()) || !value.EqualsNoCase(m_value.GetText())) {
        m_title = title;
        m_value = value;
        ReadSizes();
        Relayout();
    }
    if (m_displayMode == 1) {
        m_lastChange = Now();
        GetWindowTimers().KillTimer(this, kFadeTimer);
        (void)GetWindowTimers().SetTimer(this, kWatchTimer, 0.2);
    }
    if (!IsVisible() && m_displayMode != 0) SetVisible(true);
    RestoreOpacity();
    Invalidate();
}

void CKvHud::RestoreOpacity() {
    CKvPainterSurface* surface = GetSurface();
    if (!surface || surface->GetOpacity() >= 1.0) return;
    StopAnimation();
    surface->SetOpacity(m_opacity);
    RequestRecompose();
}

void CKvHud::OnTimer(std::int32_t id) {
    if (id == kWatchTimer) {
        if (Now() - m_lastChange > 1'000'000'000) {
            GetWindowTimers().KillTimer(this, kWatchTimer);
            (void)GetWindowTimers().SetTimer(this, kFadeTimer, 0.1);
        }
        return;
    }
    if (id == kFadeTimer) {
        GetWindowTimers().KillTimer(this, kFadeTimer);
        AnimateGeometry(GetRect(), 1.0, 0, 0, kEndOfDragging, EOpacityMode::FadeOut, 0, m_opacity);
        return;
    }
    CKvWindow::OnTimer(id);
}

bool CKvHud::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message && static_cast<CKvMessageEvent&>(event).IsNamed(kEndOfDragging)) {
        SetVisible(false);
        return true;
    }
    return CKvWindow::OnEvent(event);
}

void CKvHud::SetVisible(bool visible) {
    CKvWindow::SetVisible(visible && !(m_title.IsEmpty() && m_value.IsEmpty()));
    if (IsVisible()) RestoreOpacity();
}

void CKvHud::OnParentResized(const CKvRect& parentRect, CKvWindow* movedSibling) {
    if (IsAnimating()) return;
    CKvWindow::OnParentResized(parentRect, movedSibling);
    IKvSettings& settings = Settings();
    const std::uint32_t vertical = settings.GetUInt("HUD.Position.VPos", 0);
    const std::uint32_t horizontal = settings.GetUInt("HUD.Position.HPos", 0);
    const auto offsetX = std::int32_t(settings.GetUInt("HUD.Position.HOffset", 0));
    const auto offsetY = std::int32_t(settings.GetUInt("HUD.Position.VOffset", 0));
    CKvRect reference = parentRect;
    if (IsSecondaryDisplayActive()) reference = GetBlitter().GetViewRect(true);
    const std::int32_t x = horizontal == 0   ? reference.left
                           : horizontal == 1 ? (reference.left + reference.right) / 2
                                             : reference.right;
    const std::int32_t y = vertical == 0 ? reference.top : reference.bottom;
    // Align codes: horizontal 0 left, 2 centre, 1 right; vertical 3 top, 4 bottom.
    Move({x + offsetX, y + offsetY}, horizontal == 0 ? 0 : horizontal == 1 ? 2 : 1, vertical == 0 ? 3 : 4);
}

void CKvHud::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    IKvSettings& settings = Settings();
    const std::int32_t border = settings.GetInt("HUD.Size.BorderSize", 3);
    const auto titleSize = float(settings.GetOrInitDouble("HUD.Size.TitleSize", 14));
    const auto valueSize = float(settings.GetOrInitDouble("HUD.Size.ValueSize", 30));
    const std::uint32_t borderColour = settings.GetOrInitColor("HUD.Color.BorderColor", 0xFFFFFFFF);
    const std::uint32_t background = settings.GetOrInitColor("HUD.Color.BackgroundColor", 0xFF000000);
    const std::uint32_t text = settings.GetOrInitColor("HUD.Color.TextColor", 0xFFFFFFFF);
    const CKvRect r{0, 0, Width(), Height()};
    const CKvRect inner{r.left + border, r.top + border, r.right - border, r.bottom - border};
    scope.FillRect(r, borderColour, true);
    scope.FillRect(inner, background, true);
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    scope.DrawTextClipped(m_title.GetText(), {inner.left + 10, inner.top + 10}, inner, font, titleSize, text, 0, 3,
                          nullptr);
    scope.DrawTextClipped(m_value.GetText(), {(inner.left + inner.right) / 2, inner.bottom}, inner, font, valueSize,
                          text, 2, 5, nullptr);
    scope.GetSurface().SetOpacity(m_opacity);
    RequestRecompose();
}
