#include "panels/grading/LookLayerList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Dictionary.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "panels/browsers/presets/PresetItem.h"
#include "panels/grading/LookPanel.h"
#include "panels/timeline/DropContent.h"
#include "panels/timeline/TimelineEditor.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kListColour = 0xFF323232u;
constexpr std::uint32_t kCurrentRowColour = 0xFF646464u;
constexpr std::uint32_t kCurrentRowFrame = 0xFF6E6E6Eu;
constexpr std::uint32_t kSeparatorLight = 0xFF373737u;
constexpr std::uint32_t kSeparatorDark = 0xFF191919u;
constexpr std::uint32_t kEyeBoxColour = 0xFF2D2D2Du;
constexpr std::uint32_t kDisabledNameColour = 0xFFA0A0A0u;
constexpr std::uint32_t kLinkColour = 0xFFFFC88Cu;
constexpr std::uint32_t kMarkerColour = 0xA00000FFu;  // translucent red
constexpr std::int32_t kDragThreshold = 4;
// The "Reset" link ends this far left of the rows' right edge.
constexpr std::int32_t kResetMargin = 8;

const CKvString& ResetText() {
    static const CKvString text = Tr("$$$/GradingPanel/Labels/Reset=Reset");
    return text;
}

std::int32_t ResetWidth() {
    static const std::int32_t width = WidgetText::Font().MeasureText(ResetText().GetText(), WidgetText::kSize).width;
    return width;
}

void Text(CKvPaintScope& scope, const char* text, const CKvPoint& at, const CKvRect& clip, std::uint32_t colour,
          std::int32_t horizontal) {
    scope.DrawTextClipped(text, at, clip, WidgetText::Font(), WidgetText::kSize, colour, horizontal, 2, nullptr);
}

/// Draws the named icon with its right edge at `right`, centred on `cy`; returns its left edge.
std::int32_t IconLeftOf(CKvPaintScope& scope, const char* name, std::int32_t right, std::int32_t cy) {
    CKvRasterImage* icon = WidgetImage(name);
    if (icon == nullptr) return right;
    const auto w = static_cast<std::int32_t>(icon->GetWidth());
    const auto h = static_cast<std::int32_t>(icon->GetHeight());
    scope.DrawImageAt(*icon, {right - w, cy - h / 2}, 256, true);
    return right - w;
}

const char* VectorMaskIcon(std::int32_t mode) {
    return mode == 1 ? "LayerMaskVector" : mode == 2 ? "LayerMaskInvVector" : nullptr;
}

const char* AlphaMaskIcon(std::int32_t mode) {
    return mode == 1 ? "LayerMaskAlpha" : mode == 2 ? "LayerMaskInvAlpha" : nullptr;
}

}  // namespace

CKvLookLayerList::CKvLookLayerList(CKvWindowContainer* parent, const CKvRect& rect, CKvLookPanel& panel)
    : CKvWindow(parent, rect, {.visible = true, .noSurface = false}, CKvString("LayerList")), m_panel(panel) {
    SetBackground(kListColour);
    m_scroll = new CKvScrollBar(&GetChildren(), {0, 0, CKvScrollBar::kThickness, 1}, true, this);
    m_scroll->SetVisible(true);
}

std::int32_t CKvLookLayerList::RowsRight() const {
    return std::max(0, Width() - CKvScrollBar::kThickness);
}

std::int32_t CKvLookLayerList::ResetLeft() const {
    return RowsRight() - kResetMargin - ResetWidth();
}

std::int32_t CKvLookLayerList::ScrollRows() const {
    return static_cast<std::int32_t>(m_scroll->GetPosition());
}

void CKvLookLayerList::UpdateScrollRange() {
    const CKvGrading* grading = m_panel.GetShownGrading();
    const auto count = grading != nullptr ? grading->GetLayerCount() : 0u;
    const std::int32_t page = std::max(1, (Height() - 2 * kTopMargin) / kRowHeight);
    m_scroll->SetRange(count, static_cast<std::uint64_t>(page));
    m_scroll->SetSteps(1, 0);
}

void CKvLookLayerList::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    m_scroll->SetGeometry({RowsRight(), 0, Width(), Height()}, true);
    UpdateScrollRange();
}

void CKvLookLayerList::OnScrollBarChanged(CKvWindow* scrollBar) {
    (void)scrollBar;
    Invalidate();
}

std::int32_t CKvLookLayerList::RowAt(std::int32_t y) const {
    return y < kTopMargin ? -1 : (y - kTopMargin) / kRowHeight;
}

std::int32_t CKvLookLayerList::LayerAtRow(std::int32_t row) const {
    const CKvGrading* grading = m_panel.GetShownGrading();
    if (grading == nullptr || row < 0) return -1;
    const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
    const std::int32_t layer = count - 1 - ScrollRows() - row;
    return layer >= 0 && layer < count ? layer : -1;
}

std::int32_t CKvLookLayerList::DropTargetAt(std::int32_t y) const {
    const std::int32_t row = RowAt(y);
    const std::int32_t layer = LayerAtRow(row);
    if (layer < 0) return -1;
    const bool upperHalf = y - kTopMargin - row * kRowHeight <= kRowHeight / 2;
    // The dragged layer leaves its place first; the target counts the rows as they are then.
    std::int32_t target = upperHalf ? layer + 1 : layer;
    if (m_pressedLayer >= 0 && m_pressedLayer < target) --target;
    return target;
}

bool CKvLookLayerList::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) return OnMouse(static_cast<const CKvMouseEvent&>(event));
    return CKvWindow::OnEvent(event);
}

std::int32_t CKvLookLayerList::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    if (m_panel.GetTimelineEditor() == nullptr) return 0;
    return KvDraggedLook(payload) != nullptr || KvDraggedMaskPreset(payload) != nullptr ? 2 : 0;
}

bool CKvLookLayerList::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                            std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    (void)modifiers;
    CKvTimelineEditor* editor = m_panel.GetTimelineEditor();
    if (editor == nullptr) return false;
    if (const CKvLookPreset* look = KvDraggedLook(payload)) {
        editor->StartGradingPreview(look->GetGrading(), &look->GetMask());
        return true;
    }
    if (const CKvMaskPreset* mask = KvDraggedMaskPreset(payload)) {
        editor->StartMaskPreview(mask->GetMask());
        return true;
    }
    return false;
}

void CKvLookLayerList::Hover(const CKvPoint& local) {
    const std::int32_t layer = LayerAtRow(RowAt(local.y));
    const bool onLink = layer >= 0 && local.x >= ResetLeft() && local.x < RowsRight() - kResetMargin;
    const std::int32_t hovered = onLink ? layer : -1;
    if (hovered == m_hoveredReset) return;
    m_hoveredReset = hovered;
    Invalidate();
}

bool CKvLookLayerList::OnMouse(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    switch (mouse.kind) {
        case EMouseKind::LeftPress: {
            const std::int32_t layer = LayerAtRow(RowAt(local.y));
            if (layer < 0 || local.x >= RowsRight()) return true;
            if (local.x < kEyeWidth) {
                m_panel.ToggleLayerVisible(layer);
                return true;
            }
            if (layer != m_panel.GetCurrentLayer()) m_panel.SelectLayer(layer);
            if (local.x >= ResetLeft() && local.x < RowsRight() - kResetMargin) {
                m_panel.ResetCurrentLayer();
                return true;
            }
            m_pressedLayer = layer;
            m_pressY = local.y;
            m_press.Note(m_panel.GetShownGrading());
            SetCapture(true);
            return true;
        }
        case EMouseKind::Move:
            if (m_pressedLayer < 0) {
                Hover(local);
                return true;
            }
            if (!m_dragging && std::abs(local.y - m_pressY) >= kDragThreshold) m_dragging = true;
            if (m_dragging) {
                m_dropTarget = DropTargetAt(local.y);
                Invalidate();
            }
            return true;
        case EMouseKind::Leave:
            if (m_hoveredReset >= 0) {
                m_hoveredReset = -1;
                Invalidate();
            }
            return false;
        case EMouseKind::Wheel:
            // A notch scrolls one row; towards the user shows the lower layers.
            if (mouse.wheelDelta > 0) m_scroll->StepForward(1, true);
            if (mouse.wheelDelta < 0) m_scroll->StepBack(1, true);
            return true;
        case EMouseKind::LeftRelease: {
            if (m_pressedLayer < 0) return true;
            const std::int32_t from = m_pressedLayer;
            const std::int32_t to = m_dragging ? DropTargetAt(local.y) : -1;
            EndDrag();
            // An undo since the press put back another layer list, and another clip's look (or keyframe's) has
            // other layers at these rows: the pressed layer is not there to move.
            if (to >= 0 && m_press.Joins(m_panel.GetShownGrading())) m_panel.MoveLayer(from, to);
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
    const CKvGrading* grading = m_panel.GetShownGrading();
    const std::int32_t right = RowsRight();
    if (grading == nullptr) return;
    const std::int32_t current = m_panel.GetCurrentLayer();
    const CKvRect clip{0, 0, right, Height()};
    for (std::int32_t row = 0;; ++row) {
        const std::int32_t index = LayerAtRow(row);
        const std::int32_t bottom = kTopMargin + (row + 1) * kRowHeight;
        if (index < 0 || bottom - kRowHeight >= Height()) break;
        const CKvGradingLayerData& data = grading->FindLayer(static_cast<std::uint32_t>(index))->GetData();
        const std::int32_t cy = bottom - kRowHeight / 2;
        if (index == current) {
            scope.FillRect({4, bottom - kRowHeight, right - 4, bottom}, kCurrentRowColour, false);
            scope.DrawRect({4, bottom - kRowHeight, right - 4, bottom}, kCurrentRowFrame);
        }
        scope.DrawHLine({4, bottom - 2}, right - 8, kSeparatorLight, false);
        scope.DrawHLine({4, bottom - 1}, right - 8, kSeparatorDark, false);
        // The visibility box; the eye shows while the layer is visible, dimmed while the display mode leaves it out.
        scope.FillRect({5, bottom - 17, 20, bottom - 2}, kEyeBoxColour, false);
        if (data.visible) {
            if (CKvRasterImage* eye = WidgetImage("LayerVisible"))
                scope.DrawImageAt(*eye, {4, cy - static_cast<std::int32_t>(eye->GetHeight()) / 2},
                                  data.enabled ? 256 : 128, true);
        }
        const std::int32_t resetLeft = ResetLeft();
        const std::uint32_t link =
            m_hoveredReset == index ? CKvUIPreferences::Instance().GetAccentColour() : kLinkColour;
        Text(scope, ResetText().GetText(), {resetLeft, cy}, clip, link, 0);
        scope.DrawHLine({resetLeft, cy + 6}, ResetWidth(), link, false);
        // The opacity swatch: white, as opaque as the layer.
        const CKvRect swatch{resetLeft - 13 - 8, bottom - 13, resetLeft - 13, bottom - 5};
        const auto alpha = static_cast<std::uint32_t>(std::lround(std::clamp(data.opacity, 0.0f, 1.0f) * 255.0f));
        scope.FillRect(swatch, (alpha << 24) | 0x00FFFFFFu, true);
        scope.DrawRect(swatch, 0xFFFFFFFFu);
        std::int32_t iconRight = swatch.left - 2;
        if (const char* icon = AlphaMaskIcon(data.mask)) iconRight = IconLeftOf(scope, icon, iconRight, cy);
        if (const char* icon = VectorMaskIcon(data.vectorMask)) iconRight = IconLeftOf(scope, icon, iconRight, cy);
        const CKvString name =
            data.shaderId.IsEmpty() ? Tr("$$$/GradingPanel/Layers/Label/NoShader=No shader") : data.shaderId;
        Text(scope, name.GetText(), {30, cy}, {30, bottom - kRowHeight, iconRight - 2, bottom},
             data.enabled ? WidgetText::kColour : kDisabledNameColour, 0);
    }
    if (m_dragging && m_dropTarget >= 0) {
        // The marker sits on the edge between the rows where the layer would land.
        const auto count = static_cast<std::int32_t>(grading->GetLayerCount());
        std::int32_t above = m_dropTarget;
        if (m_pressedLayer >= 0 && m_pressedLayer < above + 1) ++above;
        const std::int32_t y = kTopMargin + (count - above - ScrollRows()) * kRowHeight;
        scope.FillRect({0, y - 1, right, y + 2}, kMarkerColour, true);
    }
}
