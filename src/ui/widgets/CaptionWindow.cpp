#include "ui/widgets/CaptionWindow.h"

#include "raster/Font.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// The UI preferences' caption colours.
constexpr std::uint32_t kCaptionBackground = 0xDCE1FFFFu;
constexpr std::uint32_t kCaptionText = 0xFF000000u;

}  // namespace

CKvCaptionWindow::CKvCaptionWindow(CKvWindowContainer* parent)
    : CKvWindow(parent, {}, {.visible = false, .noSurface = false}, CKvString()) {
    AddTypeId<CKvCaptionWindow>();
    SetOverlay(true);
    SetMouseTransparent(true);
}

CKvCaptionWindow::~CKvCaptionWindow() {
    if (HasUIHost()) {
        GetWindowTimers().KillTimer(this, kShowTimer);
        GetWindowTimers().KillTimer(this, kHideTimer);
    }
}

void CKvCaptionWindow::SetText(const CKvPoint& point, const CKvString& text) {
    if (text.IsEmpty()) {
        m_text = CKvString();
        SetVisible(false);
        GetWindowTimers().KillTimer(this, kShowTimer);
        return;
    }
    if (text.Compare(m_text) != 0) {
        Invalidate();
        m_text = text;
    }
    ShowAt(point);
}

void CKvCaptionWindow::ShowAt(const CKvPoint& point) {
    if (!IsEnabled()) return;
    const CKvTextSize size = WidgetText::Font().MeasureText(m_text.GetText(), WidgetText::kSize);
    CKvRect box{point.x, point.y + 28, point.x + size.width + 8, point.y + size.height + 36};
    const CKvRect view = GetUIHost().GetViewRect(IsOnSecondaryDisplay());
    if (box.right > view.Width()) {
        const std::int32_t shift = box.right - view.Width();
        box.left -= shift;
        box.right -= shift;
    }
    if (box.bottom > view.Height()) {
        const std::int32_t lift = box.Height() + 32;
        box.top -= lift;
        box.bottom -= lift;
    }
    SetGeometry(box, true);
    if (!IsVisible() && !m_text.IsEmpty()) GetWindowTimers().SetTimer(this, kShowTimer, m_showDelay * 0.001);
}

void CKvCaptionWindow::OnTimer(std::int32_t id) {
    if (id == kShowTimer) {
        SetVisible(true);
        BringToFront();
        GetWindowTimers().KillTimer(this, kShowTimer);
        GetWindowTimers().SetTimer(this, kHideTimer, m_hideDelay * 0.001);
        return;
    }
    if (id == kHideTimer) {
        SetVisible(false);
        GetWindowTimers().KillTimer(this, kHideTimer);
        return;
    }
    CKvWindow::OnTimer(id);
}

void CKvCaptionWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kCaptionBackground);
    const CKvPoint centre{(paintRect.left + paintRect.right) / 2, (paintRect.top + paintRect.bottom) / 2};
    scope.DrawTextClipped(m_text.GetText(), centre, paintRect, WidgetText::Font(), WidgetText::kSize, kCaptionText, 2,
                          2, nullptr);
    scope.DrawRect(paintRect, kCaptionText);
}
