#include "app/PointerWindow.h"

#include "raster/RasterImage.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

CKvPointerWindow::CKvPointerWindow(CKvWindowContainer* parent)
    : CKvWindow(parent, {0, 0, kWidth, kHeight}, {.visible = false, .noSurface = false}, CKvString()),
      m_image(WidgetImage("MouseCursor")) {
    AddTypeId<CKvPointerWindow>();
    SetOverlay(true);
    SetMouseTransparent(true);
}

void CKvPointerWindow::MoveTo(const CKvPoint& point) {
    const CKvRect& rect = GetRect();
    if (rect.left == point.x && rect.top == point.y) return;
    SetGeometry({point.x, point.y, point.x + kWidth, point.y + kHeight}, true);
    if (IsVisible()) BringToFront();
}

void CKvPointerWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(0);
    if (m_image != nullptr) scope.DrawImageAt(*m_image, {0, 0}, 255, true);
}
