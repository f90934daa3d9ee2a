#include "ui/dialogs/ProgressDialog.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "raster/Font.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kBarFill = 0xFFC86464u;
constexpr std::uint32_t kBarFrame = 0xFFC8C8C8u;
constexpr float kTitleSize = 14.0f;

}  // namespace

// The bar.

CKvProgressBar::CKvProgressBar(CKvWindowContainer* parent, const CKvRect& rect, bool autoHide, bool visible)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = false}, CKvString()), m_autoHide(autoHide) {
    AddTypeId<CKvProgressBar>();
}

void CKvProgressBar::SetValue(double value) {
    if (!(std::fabs(m_value - value) > 1e-9) && !std::isnan(value)) return;
    m_value = value;
    Invalidate();
    if (m_autoHide) SetVisible(value != 0);
}

void CKvProgressBar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    const double value = std::isnan(m_value) ? 0.0 : std::clamp(m_value, 0.0, 1.0);
    const auto filled = static_cast<std::int32_t>(paintRect.Width() * value);
    scope.FillRect({paintRect.left, paintRect.top, paintRect.left + filled, paintRect.bottom}, kBarFill, true);
    scope.DrawTextClipped(caption.GetText(),
                          {(paintRect.left + paintRect.right) / 2, (paintRect.top + paintRect.bottom) / 2}, paintRect,
                          WidgetText::Font(), WidgetText::kSize, DialogBox::kTextColour, 2, 2, nullptr);
    scope.DrawRect(paintRect, kBarFrame);
}

// The dialog.

CKvProgressDialog::CKvProgressDialog(CKvWindowContainer* parent, const CKvString& title, const CKvString& text,
                                     const CKvString& abortLabel)
    : CKvWindow(parent, {}, {.visible = false, .noSurface = false}, CKvString()), m_title(title), m_text(text) {
    AddTypeId<CKvProgressDialog>();
    SetBackground(DialogBox::kPanelColour);
    CKvFont& font = WidgetText::Font();
    const CKvTextSize titleSize = font.MeasureText(title.GetText(), kTitleSize);
    CKvRect r{10, 10, 10 + titleSize.width, 10 + titleSize.height};
    const CKvTextSize textSize = font.MeasureText(text.GetText(), WidgetText::kSize);
    r.IncludePoint(textSize.width + 10, textSize.height + 40);
    r.IncludePoint(180, 10);
    const CKvRect barRect{r.left, r.bottom + 10, r.right, r.bottom + 30};
    m_bar = std::make_unique<CKvProgressBar>(&GetChildren(), barRect, false, true);
    r.Unite(barRect);
    if (!abortLabel.IsEmpty()) {
        CKvRect button{0, r.bottom + 10, 64, r.bottom + 31};
        button.Align((r.left + r.right) / 2, button.top, 2, 5);
        m_abortButton =
            std::make_unique<CKvButton>(&GetChildren(), button, CKvButtonOptions{.visible = true, .text = abortLabel});
        r.Unite(button);
    }
    DialogBox::Place(*this, r.Width() + 20, r.Height() + 20);
    SetMovable(true);
}

CKvProgressDialog::~CKvProgressDialog() {
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kRefreshTimer);
    CKvWindow::SetVisible(false);
    m_bar.reset();
    m_abortButton.reset();
}

void CKvProgressDialog::SetVisible(bool visible) {
    if (visible) m_abortRequested.store(false, std::memory_order_release);
    CKvWindow::SetVisible(visible);
}

void CKvProgressDialog::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    // Reports are looked at only while they can be seen; the paint on showing reads the latest anyway.
    if (!HasUIHost()) return;
    if (visible) {
        GetWindowTimers().SetTimer(this, kRefreshTimer, kRefreshInterval);
        Invalidate();
    } else {
        GetWindowTimers().KillTimer(this, kRefreshTimer);
    }
}

bool CKvProgressDialog::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Button) return false;
    const auto& click = static_cast<const CKvButtonEvent&>(event);
    if (click.source == m_abortButton.get() && click.kind == EButtonEventKind::Click) {
        Invalidate();
        m_abortRequested.store(true, std::memory_order_release);
    }
    return true;
}

void CKvProgressDialog::SetText(const CKvString& text) {
    CKvMutexLock lock(&m_mutex);
    m_reported.caption = text;
    m_reportPending.store(true, std::memory_order_release);
}

void CKvProgressDialog::SetProgress(double fraction) {
    CKvMutexLock lock(&m_mutex);
    m_reported.progress = fraction;
    m_reportPending.store(true, std::memory_order_release);
}

void CKvProgressDialog::OnTimer(std::int32_t id) {
    if (id != kRefreshTimer) {
        CKvWindow::OnTimer(id);
        return;
    }
    if (m_reportPending.exchange(false, std::memory_order_acq_rel)) Invalidate();
}

void CKvProgressDialog::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    CKvMutexLock lock(&m_mutex);
    scope.Clear(GetBackground());
    CKvFont& font = WidgetText::Font();
    scope.DrawText(m_title.GetText(), {paintRect.left + 10, paintRect.top + 10}, font, kTitleSize,
                   DialogBox::kTextColour);
    const CKvString line =
        IsAborted()
            ? CKvDictionary::Instance().Translate(CKvString("$$$/ProgressBar/Labels/Aborting=Aborting, please wait..."))
            : m_text;
    scope.DrawText(line.GetText(), {paintRect.left + 10, paintRect.top + 40}, font, WidgetText::kSize,
                   DialogBox::kTextColour);
    m_bar->SetValue(m_reported.progress);
    m_bar->caption = m_reported.caption;
    m_bar->Invalidate();
}
