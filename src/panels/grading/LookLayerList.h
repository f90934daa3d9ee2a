#pragma once

#include <cstdint>

#include "ui/core/Window.h"

class CKvLookPanel;
class CKvMouseEvent;

/// The rows of the look panel's layer stack: the top row is the last (topmost) layer. Each row holds the
/// visibility box, the layer's shader name and a "Reset" link; the current layer's row is highlighted and a layer
/// that the display mode leaves out is drawn greyed. A press selects the row's layer (or toggles its visibility,
/// or resets it); dragging a row onto another moves the layer there. Main thread only.
class CKvLookLayerList final : public CKvWindow {
public:
    static constexpr std::int32_t kRowHeight = 22;
    static constexpr std::int32_t kEyeWidth = 24;
    static constexpr std::int32_t kResetWidth = 60;

    CKvLookLayerList(CKvWindowContainer* parent, const CKvRect& rect, CKvLookPanel& panel);

    /// The layer shown in a row, or -1 when the row is below the last layer.
    [[nodiscard]] std::int32_t LayerAtRow(std::int32_t row) const;
    /// Where a layer dragged to the point lands: the upper half of a row is above its layer; -1 outside the rows.
    [[nodiscard]] std::int32_t DropTargetAt(std::int32_t y) const;

    bool OnEvent(CKvEvent& event) override;
    /// A drag that loses the capture or the window moves nothing.
    void ReleaseCapture() override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    bool OnMouse(const CKvMouseEvent& mouse);
    void EndDrag();

    CKvLookPanel& m_panel;
    std::int32_t m_pressedLayer = -1;
    std::int32_t m_pressY = 0;
    bool m_dragging = false;
    std::int32_t m_dropTarget = -1;
};
