#pragma once

#include <cstdint>
#include <vector>

#include "ui/core/Event.h"
#include "ui/core/Window.h"

class CKvDynamicQualityPanel;
class IKvSettings;

/// The panel's playing or paused resolution was chosen (posted even when it stayed the same).
class CKvDynamicQualityEvent : public CKvEvent {
public:
    CKvDynamicQualityEvent(CKvEventTarget* target, CKvDynamicQualityPanel* sender, bool playingChanged,
                           bool pausedChanged)
        : CKvEvent(target), sender(sender), playingChanged(playingChanged), pausedChanged(pausedChanged) {
        AddTypeId<CKvDynamicQualityEvent>();
    }
    [[nodiscard]] std::uint32_t GetType() const override { return EEventType::QualityChanged; }

    CKvDynamicQualityPanel* sender;  // not owned; the receiver reads the panel's current steps through it
    bool playingChanged;
    bool pausedChanged;
};

/// One cell of the quality grid: a square that shrinks with the resolution it stands for.
class CKvQualityCell final : public CKvWindow {
public:
    CKvQualityCell(CKvWindowContainer* parent, const CKvRect& rect, std::int32_t row, std::int32_t column,
                   CKvDynamicQualityPanel* panel);
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] std::int32_t GetRow() const { return m_row; }
    [[nodiscard]] std::int32_t GetColumn() const { return m_column; }
    [[nodiscard]] bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected) { m_selected = selected; }

private:
    std::int32_t m_row;     // 0 playing, 1 paused
    std::int32_t m_column;  // 0 to 3: 1:1, 1:2, 1:4, 1:8
    bool m_selected = false;
    bool m_hovered = false;
    CKvDynamicQualityPanel* m_panel;  // the parent window
};

/// The 2 × 4 grid that chooses the picture resolution while playing and while paused (1:1 to 1:8); playing is
/// never finer than paused. Main thread only.
class CKvDynamicQualityPanel final : public CKvWindow {
public:
    /// `target` null: the window that owns the parent container. The name is the pattern of the two settings keys
    /// ("%STATE%" stands for "Playing" and "Paused").
    CKvDynamicQualityPanel(CKvWindowContainer* parent, const CKvRect& rect, bool visible,
                           CKvEventTarget* target = nullptr, const CKvString& name = CKvString());

    /// A settings page's resolution control: 260 by 75 at the page's corner, named after `keyPattern` (without a
    /// ",reload" suffix), showing the stored steps without reporting them. A stored step counts by its size, at
    /// most 3; without one, playing is 1:4 and paused 1:2.
    [[nodiscard]] static CKvDynamicQualityPanel* CreateForPage(CKvWindowContainer* page, const CKvString& keyPattern,
                                                               const IKvSettings& settings);
    /// The settings page's handling of the panel's event: each changed step is stored under its key. Always true:
    /// the event is handled, also when nothing changed.
    static bool StoreChangedSteps(const CKvDynamicQualityEvent& event, IKvSettings& settings);
    /// The settings key of a row: the panel's name with "%STATE%" as "Playing" (row 0) or "Paused" (row 1).
    [[nodiscard]] CKvString GetKey(std::int32_t row) const;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Row 0 playing, 1 paused; columns 0 to 3. Keeps playing at most as fine as paused; with `notify` reports.
    void SetResolution(std::int32_t row, std::int32_t column, bool notify);
    [[nodiscard]] std::int32_t GetPlayingColumn() const { return m_current[0]; }
    [[nodiscard]] std::int32_t GetPausedColumn() const { return m_current[1]; }
    [[nodiscard]] const std::vector<CKvQualityCell*>& GetCells() const { return m_cells; }

private:
    bool Select(std::int32_t row, std::int32_t column);

    std::vector<CKvQualityCell*> m_cells;  // children; the child container deletes them
    std::int32_t m_current[2] = {-1, -1};
    CKvEventTarget* m_target;  // not owned
};
