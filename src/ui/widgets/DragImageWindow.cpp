#include "ui/widgets/DragImageWindow.h"

#include <algorithm>

#include "raster/RasterImage.h"
#include "ui/core/DragPayload.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

CKvDragImageWindow::CKvDragImageWindow(CKvWindowContainer* parent)
    : CKvWindow(parent, {}, {.visible = false, .noSurface = false}, CKvString()),
      m_reject(WidgetImage("DragDropReject")),
      m_accept(WidgetImage("DragDropAccept")),
      m_copy(WidgetImage("DragDropCopy")),
      m_replace(WidgetImage("DragDropReplace")) {
    AddTypeId<CKvDragImageWindow>();
    SetOverlay(true);
    SetMouseTransparent(true);
}

void CKvDragImageWindow::SetImage(const CKvRasterImage* image, std::int32_t dropKind) {
    if (image == m_image && dropKind == m_dropKind) return;
    m_image = image;
    m_dropKind = dropKind;
    if (!image) {
        SetVisible(false);
        return;
    }
    const CKvRect& rect = GetRect();
    const auto width = std::min<std::int32_t>(static_cast<std::int32_t>(image->GetWidth()), kMaximumSide);
    const auto height = std::min<std::int32_t>(static_cast<std::int32_t>(image->GetHeight()), kMaximumSide);
    SetGeometry({rect.left, rect.top, rect.left + width, rect.top + height}, true);
    SetVisible(true);
    BringToFront();
    Invalidate();
}

const CKvRasterImage* CKvDragImageWindow::KindIcon() const {
    switch (m_dropKind) {
        case EDropKind::None:
        case EDropKind::Refuse:
            return m_reject;
        case EDropKind::Copy:
            return m_copy;
        case EDropKind::Replace:
            return m_replace;
        default:
            return m_accept;
    }
}

void CKvDragImageWindow::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    if (!m_image) return;
    scope.Clear(0);
    scope.DrawImageAt(*m_image, {0, 0}, 255, false);
    CKvRasterImage* pixels = scope.GetSurface().GetPixels();
    const std::int32_t width = std::min<std::int32_t>(Width(), kMaximumSide);
    const std::int32_t height = Height();
    for (std::int32_t x = 0; x < width; ++x) {
        // Darken the column, then thin its alpha, both by x: the picture fades out towards the right.
        scope.BlendVLine({x, 0}, height, static_cast<std::uint32_t>(x) << 24, true);
        if (!pixels || static_cast<std::uint32_t>(x) >= pixels->GetWidth()) continue;
        std::uint8_t* const* rows = pixels->GetWritableRows();
        for (std::uint32_t y = 0; y < pixels->GetHeight(); ++y) {
            std::uint8_t& alpha = rows[y][4 * static_cast<std::uint32_t>(x) + 3];
            alpha = static_cast<std::uint8_t>((alpha * (255 - x)) >> 8);
        }
    }
    if (const CKvRasterImage* icon = KindIcon()) scope.DrawImageAt(*icon, {0, 0}, 256, true);
}
