#include "ui/markup/TextWindow.h"

#include <algorithm>

#include "core/CommandMessage.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr int kPanelTheme = 1;  // the UI preferences' panel colour

std::uint32_t OpaquePanelColour() {
    return CKvUIPreferences::Instance().GetThemeColour(kPanelTheme) | 0xFF000000u;
}

CKvRect ViewportRect(const CKvRect& window) {
    return {8, 24, window.Width() - 8, window.Height() - 8};
}

}  // namespace

CKvTextViewport::CKvTextViewport(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = true}, {}) {
    SetBackground(OpaquePanelColour());
}

CKvHyperTextView::CKvHyperTextView(CKvWindowContainer* parent, CKvTextViewport* viewport, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, {}),
      m_viewport(viewport),
      m_document(std::make_unique<CKvMarkupDocument>()) {
    SetBackground(OpaquePanelColour());
    SetClipToParent(true);
    // The sheet's opaque blue is barely legible on the dark page: links here are a light blue, still underlined.
    m_document->AddStyle(
        CKvMarkupStyle("a", EMarkupStyleFlag::Underline | EMarkupStyleFlag::Colour, nullptr, 0, 0xFFFFC080u, 0, 0, 0));
}

void CKvHyperTextView::SetText(const CKvString& markup) {
    m_document->Clear();
    (void)m_document->AppendMarkup(markup);
    m_contentRect = m_document->GetRoot().LayoutAt({0, 0, 1000, 1000}, true);
    if (m_contentRect.IsEmpty()) m_contentRect = {};
    m_contentRect.right += 20;
    m_contentRect.bottom += 20;
    m_hover.Clear();
    SetGeometry({0, 0, m_contentRect.Width(), m_contentRect.Height()}, false);
    Invalidate();
}

bool CKvHyperTextView::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind != EMouseKind::Move && mouse.kind != EMouseKind::LeftPress) return false;
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    local.x += m_paintOrigin.x;
    local.y += m_paintOrigin.y;
    if (m_hover.Update(*m_document, local)) Invalidate();
    const CKvString& target = m_hover.GetTarget();
    if (mouse.kind == EMouseKind::LeftPress && target.StartsWith("exec:", false)) {
        GetUIHost().PostCommand(CKvCommandMessage::FromText(target.Mid(5)), 0);
    }
    return true;
}

void CKvHyperTextView::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0xC8323232u);
    CKvRasterImage* pixels = scope.GetSurface().GetPixels();
    if (pixels) m_document->Draw(*pixels, GrownRect(paintRect, -10), nullptr, nullptr, false, false);
    m_paintOrigin = {paintRect.left, paintRect.top};
    m_hover.Paint(scope, 0x50323232u, 0xFFFFFFFFu);
}

CKvTextWindow::CKvTextWindow(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = false, .noSurface = true}, {}) {
    SetMovable(true);
    SetDockable(true);
    SetResizable(true);
    SetCloseButtonVisible(true, false);
    m_viewport = std::make_unique<CKvTextViewport>(&GetChildren(), ViewportRect(GetRect()));
    const CKvRect inner = m_viewport->GetRect();
    m_content = std::make_unique<CKvHyperTextView>(&m_viewport->GetChildren(), m_viewport.get(),
                                                   CKvRect{0, 0, inner.Width(), inner.Height()});
}

CKvTextWindow::~CKvTextWindow() {
    m_content.reset();
    m_viewport.reset();
}

void CKvTextWindow::SetText(const CKvString& markup) {
    if (IsVisible()) {
        ShowText(markup);
    } else {
        m_pendingText = markup;
    }
}

void CKvTextWindow::OnVisibilityChanged(bool visible, bool) {
    if (!visible || m_pendingText.IsEmpty()) return;
    const CKvString text = m_pendingText;
    m_pendingText = CKvString();
    ShowText(text);
}

void CKvTextWindow::ShowText(const CKvString& markup) {
    m_viewport->ScrollTo({0, 0});
    m_content->SetText(markup);
    m_viewport->SetContentSize({m_content->Width(), m_content->Height()});
}

void CKvTextWindow::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    if (newRect.Width() < 48) {
        if (newRect.left == oldRect.left) {
            newRect.right = newRect.left + 48;
        } else {
            newRect.left = newRect.right - 48;
        }
    }
    if (newRect.Height() < 64) {
        if (newRect.top == oldRect.top) {
            newRect.bottom = newRect.top + 64;
        } else {
            newRect.top = newRect.bottom - 64;
        }
    }
    if (m_viewport) m_viewport->SetGeometry(ViewportRect(newRect), false);
}
