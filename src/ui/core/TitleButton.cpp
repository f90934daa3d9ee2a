#include "ui/core/TitleButton.h"

#include "raster/RasterImage.h"
#include "raster/UIResources.h"
#include "ui/core/Event.h"
#include "ui/paint/PaintScope.h"

CKvTitleButton::CKvTitleButton(CKvWindowContainer* parent, const CKvPoint& topLeft, const char* imageName, bool toggle,
                               const CKvString& toolTip, std::function<void(bool checked)> onClick)
    : CKvWindow(parent, {topLeft.x, topLeft.y, topLeft.x + kSize, topLeft.y + kSize},
                {.visible = false, .noSurface = false}, CKvString(imageName)),
      m_imageName(imageName),
      m_toggle(toggle),
      m_onClick(std::move(onClick)) {
    AddTypeId<CKvTitleButton>();
    SetHeldByOwner();
    InheritBackground();
    SetToolTip(toolTip);
}

void CKvTitleButton::SetChecked(bool checked) {
    if (checked == m_checked) return;
    m_checked = checked;
    Invalidate();
}

void CKvTitleButton::Click() {
    if (m_toggle) SetChecked(!m_checked);
    if (m_onClick) m_onClick(m_checked);
}

bool CKvTitleButton::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const bool inside = local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            m_pressed = true;
            SetCapture(true);
            Invalidate();
            return true;
        case EMouseKind::LeftRelease: {
            const bool wasPressed = m_pressed;
            m_pressed = false;
            ReleaseCapture();
            Invalidate();
            if (wasPressed && inside) Click();
            return true;
        }
        case EMouseKind::LeftDoubleClick:
            Click();
            return true;
        default:
            return false;
    }
}

void CKvTitleButton::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(GetBackground());
    const CKvRasterImage* image = g_UIResources ? g_UIResources->GetImage(m_imageName) : nullptr;
    if (!image) return;
    // A checked toggle and a pressed button show their picture at full strength, others a little dimmed.
    const std::uint16_t alpha = (m_checked || m_pressed) ? 256 : 192;
    const CKvPoint at{paintRect.left + (kSize - static_cast<std::int32_t>(image->GetWidth())) / 2,
                      paintRect.top + (kSize - static_cast<std::int32_t>(image->GetHeight())) / 2};
    scope.DrawImageAt(*image, at, alpha, true);
}
