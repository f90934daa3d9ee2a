#pragma once

#include <cstdint>

#include "core/undo/GestureStep.h"
#include "ui/core/Window.h"

class CKvLookPanel;
class CKvMouseEvent;
class CKvScrollBar;

/// The rows of the look panel's layer stack: the top row is the last (topmost) layer. Each row holds the
/// visibility box, the layer's shader name, its mask use, a swatch of its opacity and a "Reset" link; the current
/// layer's row is highlighted and a layer that the display mode leaves out is drawn greyed. A press selects the
/// row's layer (or toggles its visibility, or resets it); dragging a row onto another moves the layer there. The
/// bar at the right scrolls a stack taller than the list. Main thread only.
class CKvLookLayerList final : public CKvWindow {
public:
    static constexpr std::int32_t kRowHeight = 18;
    /// Above the first row.
    static constexpr std::int32_t kTopMargin = 4;
    /// The visibility box's column at the rows' left.
    static constexpr std::int32_t kEyeWidth = 20;

    CKvLookLayerList(CKvWindowContainer* parent, const CKvRect& rect, CKvLookPanel& panel);

    /// The layer shown in a row counted from the top, or -1 when the row is below the last layer.
    [[nodiscard]] std::int32_t LayerAtRow(std::int32_t row) const;
    /// Where a layer dragged to the point (list coordinates) lands: the upper half of a row is above its layer;
    /// -1 outside the rows.
    [[nodiscard]] std::int32_t DropTargetAt(std::int32_t y) const;
    /// The layer whose "Reset" link the pointer is over; -1 for none.
    [[nodiscard]] std::int32_t GetHoveredReset() const { return m_hoveredReset; }
    [[nodiscard]] CKvScrollBar& GetScrollBar() const { return *m_scroll; }
    /// The rows that fit, and the scroll bar's range from the stack's height.
    void UpdateScrollRange();

    bool OnEvent(CKvEvent& event) override;
    /// A look or a mask of the preset browsers previews on the clip (through the timeline editor, which keeps or
    /// drops it); refused without a timeline editor.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    /// A drag that loses the capture or the window moves nothing.
    void ReleaseCapture() override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    bool OnMouse(const CKvMouseEvent& mouse);
    void EndDrag();
    /// The rows' right edge: the scroll bar stands beside them.
    [[nodiscard]] std::int32_t RowsRight() const;
    /// The "Reset" link's left edge in every row.
    [[nodiscard]] std::int32_t ResetLeft() const;
    [[nodiscard]] std::int32_t RowAt(std::int32_t y) const;
    [[nodiscard]] std::int32_t ScrollRows() const;
    void Hover(const CKvPoint& local);

    CKvLookPanel& m_panel;
    CKvScrollBar* m_scroll = nullptr;  // a child of the list
    std::int32_t m_pressedLayer = -1;
    std::int32_t m_pressY = 0;
    CKvGestureStep m_press;  // the history and the look at the press: the pressed row stands for a layer of them
    bool m_dragging = false;
    std::int32_t m_dropTarget = -1;
    std::int32_t m_hoveredReset = -1;
};
