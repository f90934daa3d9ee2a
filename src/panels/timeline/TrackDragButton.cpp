#include "panels/timeline/TrackDragButton.h"

#include "raster/RasterImage.h"
#include "ui/core/DragPayload.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

CKvTrackDragButton::CKvTrackDragButton(CKvDragPayload& payload, CKvWindowContainer* parent, const CKvRect& rect)
    : CKvControl(parent, rect, true, false, CKvString()),
      m_payload(payload),
      m_icon(WidgetImage("TrackDragDrop")),
      m_frameImage(WidgetImage("Button")) {
    SetBackground(0);
}

CKvTrackDragButton::~CKvTrackDragButton() = default;

void CKvTrackDragButton::FramePiece(std::int32_t height, CKvRect& cell, CKvPoint& split) {
    if (height < 15) {
        cell = {68, 0, 85, 12};
        split = {76, 6};
    } else if (height < 23) {
        cell = {34, 0, 51, 19};
        split = {42, 9};
    } else {
        cell = {0, 0, 17, 25};
        split = {8, 11};
    }
}

void CKvTrackDragButton::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    CKvRect cell;
    CKvPoint split;
    FramePiece(paintRect.Height(), cell, split);
    if (m_frameImage) DrawFrame(scope, *m_frameImage, cell, split, paintRect);
    if (!m_icon) return;
    const auto w = static_cast<std::int32_t>(m_icon->GetWidth());
    const auto h = static_cast<std::int32_t>(m_icon->GetHeight());
    scope.DrawImageAt(*m_icon,
                      {paintRect.left + (paintRect.Width() - w) / 2, paintRect.top + (paintRect.Height() - h) / 2},
                      m_disabled ? 96 : 192, true);
}

void CKvTrackDragButton::SetDisabled(bool disabled) {
    if (m_disabled == disabled) return;
    m_disabled = disabled;
    if (disabled) ReleaseCapture();
    Invalidate();
}

void CKvTrackDragButton::ReleaseCapture() {
    m_pressed = false;
    CKvControl::ReleaseCapture();
}

bool CKvTrackDragButton::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    if (m_disabled) return true;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind == EMouseKind::LeftPress) {
        SetCapture(true);
        m_pressed = true;
        return true;
    }
    if (!m_pressed || (mouse.kind != EMouseKind::Move && mouse.kind != EMouseKind::LeftRelease)) return true;
    ReleaseCapture();
    if (mouse.kind == EMouseKind::LeftRelease) return true;
    // The drag starts at the first move after the press.
    const CKvPoint at = GetAbsolutePosition();
    if (CKvEventQueue* queue = GetQueue()) {
        queue->SetDragPayload(&m_payload, {at.x - mouse.x, at.y - mouse.y});
        queue->SetDragFlag(false);
    }
    return true;
}

CKvDropIndicator::CKvDropIndicator(CKvWindowContainer* parent, const CKvRect& rect)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = true}, CKvString()) {
    SetBackground(kColour);
    SetMouseTransparent(true);
}
