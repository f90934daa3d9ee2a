#include "app/LogoWindow.h"

#include "raster/RasterImage.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

CKvLogoWindow::CKvLogoWindow(CKvWindowContainer* parent, const char* imageName)
    : CKvWindow(parent, {}, {.visible = false, .noSurface = false}, CKvString()), m_image(WidgetImage(imageName)) {
    AddTypeId<CKvLogoWindow>();
    SetMouseTransparent(true);
    SetNoRaise(true);
}

void CKvLogoWindow::Follow(bool shown, const CKvRect& area) {
    shown = shown && m_image != nullptr && !area.IsEmpty();
    if (shown) {
        const auto width = static_cast<std::int32_t>(m_image->GetWidth());
        const auto height = static_cast<std::int32_t>(m_image->GetHeight());
        const CKvPoint corner{(area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2};
        const CKvRect rect{corner.x, corner.y, corner.x + width, corner.y + height};
        if (rect != GetRect()) SetGeometry(rect, true);
    }
    if (shown == IsVisible()) return;
    SetVisible(shown);
    if (shown) SendToBack();
}

void CKvLogoWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(0);
    if (m_image != nullptr) scope.DrawImageAt(*m_image, {0, 0}, 255, true);
}
