#include "panels/grading/LookLayerList.h"

#include <cstdlib>

#include "core/Dictionary.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "panels/grading/LookPanel.h"
#include "ui/core/Event.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kRowColour = 0xFF2A2A2Au;
constexpr std::uint32_t kCurrentRowColour = 0xFF6B4A2Eu;  // the selection blue of the toolkit, dimmed
constexpr std::uint32_t kLineColour = 0xFF141414u;
constexpr std::uint32_t kLinkColour = 0xFFFFC88Cu;
constexpr std::uint32_t kMarkerColour = 0xFFFF9664u;
constexpr std::int32_t kDragThreshold = 4;

void Text(CKvPaintScope& scope, const CKvString& text, const CKvPoint& at, const CKvRect& clip, std::uint32_t colour,
          std::int32_t horizontal) {
    scope.DrawTextClipped(text.GetText(), at, clip, WidgetText::Font(), WidgetText::kSize, colour, horizontal, 2,
                          nullptr);
}

}  // namespace

CKvLookLayerList::CKvLookLayerList(CKvWindowContainer* parent, const CKvRect& rect, CKvLookPanel& panel)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString("LayerList")), m_panel(panel) {
    SetBackground(0xFF1C1C1Cu);
}

std::int32_t CKvLookLayerList::LayerAtRow(std::int32_t row) const {
    const CKvGrading* grading = m_panel.GetGrading();
    if (grading == nullptr || row < 0) return -1;
    const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
    return row < count ? count - 1 - row : -1;
}

std::int32_t CKvLookLayerList::DropTargetAt(std::int32_t y) const {
    if (y < 0) return -1;
    const std::int32_t row = y / kRowHeight;
    const std::int32_t layer = LayerAtRow(row);
    if (layer < 0) return -1;
    const bool upperHalf = y % kRowHeight < kRowHeight / 2;
    // The dragged layer leaves its place first; the target counts the rows as they are then.
    std::int32_t target = upperHalf ? layer + 1 : layer;
    if (m_pressedLayer >= 0 && m_pressedLayer < target) --target;
    return target;
}

bool CKvLookLayerList::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) return OnMouse(static_cast<const CKvMouseEvent&>(event));
    return CKvWindow::OnEvent(event);
}

bool CKvLookLayerList::OnMouse(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    switch (mouse.kind) {
        case EMouseKind::LeftPress: {
            const std::int32_t layer = LayerAtRow(local.y / kRowHeight);
            if (local.y < 0 || layer < 0) return true;
            if (local.x < kEyeWidth) {
                m_panel.ToggleLayerVisible(layer);
                return true;
            }
            if (local.x >= Width() - kResetWidth) {
                if (layer != m_panel.GetCurrentLayer()) m_panel.SelectLayer(layer);
                m_panel.ResetCurrentLayer();
                return true;
            }
            if (layer != m_panel.GetCurrentLayer()) m_panel.SelectLayer(layer);
            m_pressedLayer = layer;
            m_pressY = local.y;
            SetCapture(true);
            return true;
        }
        case EMouseKind::Move:
            if (m_pressedLayer < 0) return true;
            if (!m_dragging && std::abs(local.y - m_pressY) >= kDragThreshold) m_dragging = true;
            if (m_dragging) {
                m_dropTarget = DropTargetAt(local.y);
                Invalidate();
            }
            return true;
        case EMouseKind::LeftRelease: {
            if (m_pressedLayer < 0) return true;
            const std::int32_t from = m_pressedLayer;
            const std::int32_t to = m_dragging ? DropTargetAt(local.y) : -1;
            EndDrag();
            if (to >= 0) m_panel.MoveLayer(from, to);
            return true;
        }
        default:
            return false;
    }
}

void CKvLookLayerList::EndDrag() {
    const bool held = m_pressedLayer >= 0;
    m_pressedLayer = -1;
    m_dragging = false;
    m_dropTarget = -1;
    if (held) CKvWindow::ReleaseCapture();
    Invalidate();
}

void CKvLookLayerList::ReleaseCapture() {
    m_pressedLayer = -1;
    m_dragging = false;
    m_dropTarget = -1;
    CKvWindow::ReleaseCapture();
}

void CKvLookLayerList::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (!visible) EndDrag();
}

void CKvLookLayerList::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    const CKvGrading* grading = m_panel.GetGrading();
    const std::int32_t w = Width();
    if (grading == nullptr) {
        const CKvString text =
            CKvDictionary::Instance().Translate(CKvString("$$$/GradingPanel/Look/NoClip=No clip selected"));
        Text(scope, text, {w / 2, kRowHeight / 2}, {0, 0, w, kRowHeight}, WidgetText::kDisabledColour, 2);
        return;
    }
    const CKvString reset = CKvDictionary::Instance().Translate(CKvString("$$$/GradingPanel/Look/Reset=Reset"));
    const std::int32_t current = m_panel.GetCurrentLayer();
    for (std::int32_t row = 0;; ++row) {
        const std::int32_t index = LayerAtRow(row);
        if (index < 0) break;
        const CKvGradingLayer* layer = grading->FindLayer(static_cast<std::uint32_t>(index));
        const CKvGradingLayerData& data = layer->GetData();
        const CKvRect box{0, row * kRowHeight, w, (row + 1) * kRowHeight - 1};
        scope.FillRect(box, index == current ? kCurrentRowColour : kRowColour, false);
        scope.DrawHLine({0, box.bottom}, w, kLineColour, false);
        const std::int32_t cy = box.top + kRowHeight / 2;
        const std::uint32_t textColour = data.enabled ? WidgetText::kColour : WidgetText::kDisabledColour;
        // The visibility box: an open eye is a filled dot in a frame.
        const CKvRect eye{6, cy - 6, 18, cy + 6};
        scope.DrawRect(eye, WidgetText::kDisabledColour);
        if (data.visible) scope.FillRect({eye.left + 3, eye.top + 3, eye.right - 3, eye.bottom - 3}, textColour, false);
        const CKvString name = data.shaderId.IsEmpty() ? CKvString("-") : data.shaderId;
        Text(scope, name, {kEyeWidth + 4, cy}, {kEyeWidth, box.top, w - kResetWidth, box.bottom}, textColour, 0);
        Text(scope, reset, {w - 8, cy}, {w - kResetWidth, box.top, w, box.bottom}, kLinkColour, 1);
    }
    if (m_dragging && m_dropTarget >= 0) {
        // The marker sits on the edge between the rows where the layer would land.
        const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
        std::int32_t above = m_dropTarget;
        if (m_pressedLayer >= 0 && m_pressedLayer < above + 1) ++above;
        const std::int32_t y = (count - above) * kRowHeight;
        scope.FillRect({0, y - 1, w, y + 1}, kMarkerColour, false);
    }
}
