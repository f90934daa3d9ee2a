#pragma once

#include <cstdint>

#include "core/Point.h"
#include "core/String.h"
#include "ui/core/Window.h"

class CKvLabel;
class IKvSettings;

/// Where the pane of a divider lies; the numbers are stored.
enum class EDividerSide : std::int32_t { Left = 0, Right = 1, None = 2, Top = 3, Bottom = 4 };

/// The 10-pixel bar between a docked pane and the rest of a window (the folder tree of a desktop view, the
/// docked scopes). It keeps the pane's width (or height) within limits, lets the user drag it, places itself in
/// the area its owner gives it, and remembers the size under a settings key. Main thread only.
class CKvSplitterDivider : public CKvWindow {
public:
    static constexpr std::int32_t kThickness = 10;

    /// Limits below 1 mean none. With a key, the size is read from `store` (the user settings when null) with
    /// `size` as its default, and written back when the divider goes. `owner` is laid out again after a drag
    /// (null: the parent window).
    CKvSplitterDivider(CKvWindowContainer* parent, EDividerSide side, const CKvString& key, std::int32_t size,
                       std::int32_t minimum, std::int32_t maximum, CKvWindow* owner, IKvSettings* store = nullptr);
    ~CKvSplitterDivider() override;

    void SetSide(EDividerSide side);
    /// The default replaces the size only while the size is 0.
    void SetLimits(std::int32_t defaultSize, std::int32_t minimum, std::int32_t maximum);
    /// Places the bar in `area` at the pane's size from the pane's edge; the size is limited to the area and kept.
    void Layout(const CKvRect& area);

    [[nodiscard]] std::int32_t GetSize() const { return m_size; }
    [[nodiscard]] EDividerSide GetSide() const { return m_side; }
    [[nodiscard]] bool IsDragging() const { return m_dragging; }

    bool OnEvent(CKvEvent& event) override;

private:
    void Clamp();
    void Drag(const CKvPoint& point);

    CKvWindow* m_owner;
    IKvSettings* m_store;
    CKvLabel* m_handle = nullptr;
    EDividerSide m_side;
    std::int32_t m_size = 0;
    std::int32_t m_minimum = 0;
    std::int32_t m_maximum = 0;
    bool m_dragging = false;
    CKvPoint m_dragOrigin;
    std::int32_t m_sizeAtStart = 0;
    CKvString m_key;
};
