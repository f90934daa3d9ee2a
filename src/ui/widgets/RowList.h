#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "ui/core/Window.h"

class CKvScrollBar;

/// The open list of a drop-down or a menu: an overlay window beside its owner in the same container, in rows of
/// 17 pixels, that holds the mouse capture while open and, when it does not fit on the owner's display, is cut
/// by whole rows and scrolls them. The owner keeps the rows; the list asks it how many there are. Main thread only.
class CKvRowList : public CKvWindow {
public:
    static constexpr std::int32_t kRowHeight = 17;

    /// `owner` (not owned) makes and keeps the list; `margin` pixels lie above the first row and below the last.
    CKvRowList(CKvWindowContainer* parent, const CKvWindow& owner, std::int32_t margin);
    ~CKvRowList() override;

    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    /// Cuts the rows that leave the display and shows the scroll bar for them.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;

    [[nodiscard]] CKvScrollBar& GetScrollBar() const { return *m_scrollBar; }
    /// The first row shown.
    [[nodiscard]] std::int32_t FirstRow() const;

protected:
    [[nodiscard]] virtual std::int32_t RowCount() const = 0;
    /// Scrolls the least that shows the row, then repaints.
    void ShowRow(std::int32_t row);
    /// The row under a point of the list (local coordinates), counting the scroll; -1 at or above the margin.
    [[nodiscard]] std::int32_t RowAt(const CKvPoint& local) const;
    /// The first row shown and one past the last.
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> ShownRows() const;
    /// One row further for a positive wheel delta, else one back; nothing when every row shows.
    void ScrollByWheel(std::int32_t wheelDelta);

private:
    const CKvWindow& m_owner;
    const std::int32_t m_margin;
    std::unique_ptr<CKvScrollBar> m_scrollBar;
};
