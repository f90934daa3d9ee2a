#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "ui/core/DragPayload.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvDropDown;
class CKvPlaybackEngine;
class CKvRasterImage;
class CKvScreenLayout;
class CKvScreenLayoutPanel;

/// A cell of the screen layout being dragged onto another: its label's picture and the cell it came from.
class CKvChannelDragObject final : public CKvDragPayload {
public:
    CKvChannelDragObject(const CKvScreenLayoutPanel& panel, const CKvString& label, std::int32_t cell);
    ~CKvChannelDragObject() override;
    [[nodiscard]] const CKvRasterImage* GetDragImage() override { return m_image.get(); }
    [[nodiscard]] const CKvScreenLayoutPanel& GetPanel() const { return m_panel; }
    [[nodiscard]] std::int32_t GetCell() const { return m_cell; }

private:
    const CKvScreenLayoutPanel& m_panel;
    std::unique_ptr<CKvRasterImage> m_image;
    std::int32_t m_cell;
};

/// Shows and edits the viewer's screen layout: the cells of up to three columns and rows with the playhead each
/// shows, the split of a two-cell layout, automatic arrangement, the vertical preference, matching channel sizes
/// and automatic zoom, and which of the player's two layouts is in use. It keeps no copy: every paint reads the
/// layout the player uses now, and every change goes into it and is applied to the display at once. A cell is
/// pressed to choose its playhead, and dragged onto another to swap them. Main thread only.
class CKvScreenLayoutPanel final : public CKvWindow {
public:
    static constexpr std::int32_t kCellWidth = 48;
    static constexpr std::int32_t kCellHeight = 29;
    /// The area at the left that holds the cells and the count strips.
    static constexpr std::int32_t kGridWidth = 210;
    static constexpr std::int32_t kGridHeight = 243;
    /// The room the panel needs: the grid area and a column of switches beside it.
    static constexpr std::int32_t kWidth = 380;
    static constexpr std::int32_t kHeight = 140;

    CKvScreenLayoutPanel(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine);
    ~CKvScreenLayoutPanel() override;
    CKvScreenLayoutPanel(const CKvScreenLayoutPanel&) = delete;
    CKvScreenLayoutPanel& operator=(const CKvScreenLayoutPanel&) = delete;

    void SetPlaybackEngine(CKvPlaybackEngine* engine) {
        m_engine = engine;
        UpdateLayout();
        Invalidate();
    }

    bool OnEvent(CKvEvent& event) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    void OnSizeChanged(std::int32_t newHeight) override;
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Where the cells, the counts and the controls sit, as the last layout placed them (panel coordinates).
    [[nodiscard]] CKvRect GetCellRect(std::int32_t cell) const;
    [[nodiscard]] CKvRect GetColumnStrip() const { return m_columnStrip; }
    [[nodiscard]] CKvRect GetRowStrip() const { return m_rowStrip; }
    [[nodiscard]] CKvDropDown& GetCellList(std::int32_t cell) const { return *m_cellLists[std::size_t(cell)]; }
    [[nodiscard]] CKvDropDown& GetSplitList() const { return *m_split; }
    [[nodiscard]] CKvDropDown& GetZoomList() const { return *m_zoom; }
    [[nodiscard]] CKvCheckButton& GetAutoBox() const { return *m_auto; }
    [[nodiscard]] CKvCheckButton& GetVerticalBox() const { return *m_vertical; }
    [[nodiscard]] CKvCheckButton& GetMatchBox() const { return *m_match; }
    [[nodiscard]] CKvButton& GetConfigurationButton(std::size_t index) const { return *m_configurations[index]; }
    /// The first shown cell under the point (panel coordinates), or -1.
    [[nodiscard]] std::int32_t CellAt(const CKvPoint& point) const;
    /// Places the cells, strips and controls for the player's layout now, as a paint does.
    void UpdateLayout();

private:
    /// The layout the display uses; null without a player.
    [[nodiscard]] CKvScreenLayout* Layout() const;
    [[nodiscard]] bool IsStereoLayout() const;
    [[nodiscard]] std::int32_t ControlsLeft() const;
    /// The change went into the layout: the display takes it and the panel shows it.
    void Apply();
    void FillCellList(CKvDropDown& list, const CKvScreenLayout& layout) const;
    bool OnMouse(const class CKvMouseEvent& mouse);

    CKvPlaybackEngine* m_engine;  // borrowed; outlives the panel or is taken away first
    // In the panel's child container, which deletes them with it.
    std::array<CKvButton*, 2> m_configurations{};
    std::array<CKvDropDown*, 9> m_cellLists{};
    CKvDropDown* m_split = nullptr;
    CKvDropDown* m_zoom = nullptr;
    CKvCheckButton* m_auto = nullptr;
    CKvCheckButton* m_vertical = nullptr;
    CKvCheckButton* m_match = nullptr;

    std::array<CKvRect, 9> m_cells{};  // of the last layout; empty for cells not shown
    CKvRect m_columnStrip{};
    CKvRect m_rowStrip{};
    std::int32_t m_pressedCell = -1;
    CKvPoint m_grabOffset{};
    std::unique_ptr<CKvChannelDragObject> m_drag;  // the cell being dragged, until the next drag or the panel goes
};
