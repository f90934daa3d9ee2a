#pragma once

#include "ui/widgets/ScrollBar.h"

/// A scroll bar of a window's content. The window's geometry makes it in the window's parent container, as a
/// sibling outside the window's surface, 15 pixels thick and exempt from the parent's scrolling; when it moves
/// the window takes over its position as the scroll offset.
class CKvWindowScrollBar final : public CKvScrollBar {
public:
    CKvWindowScrollBar(CKvWindow& window, const CKvRect& rect, bool vertical);

    /// The window takes the new scroll offset.
    void NotifyListener() override;
    [[nodiscard]] CKvWindow& GetScrolledWindow() const { return m_window; }

private:
    CKvWindow& m_window;
};
