#pragma once

#include <cstdint>

#include "core/Point.h"
#include "core/Rect.h"
#include "core/String.h"

class CKvMarkupDocument;
class CKvPaintScope;

/// The rect grown by `by` pixels on every side (shrunk when negative).
[[nodiscard]] inline CKvRect GrownRect(const CKvRect& rect, std::int32_t by) {
    return {rect.left - by, rect.top - by, rect.right + by, rect.bottom + by};
}

/// The link under the pointer of a window that shows a markup page, and its highlight.
class CKvLinkHover {
public:
    /// Hit-tests the page at `point`, in the coordinates of the image the page was painted into. True when the
    /// target changed (letter case aside), so that the window paints again.
    bool Update(const CKvMarkupDocument& document, const CKvPoint& point);
    void Clear();
    /// With a link hovered: its area grown by 4 pixels blended with `fill` (straight) and outlined with `outline`.
    void Paint(CKvPaintScope& scope, std::uint32_t fill, std::uint32_t outline) const;

    [[nodiscard]] const CKvString& GetTarget() const { return m_target; }
    [[nodiscard]] const CKvRect& GetArea() const { return m_area; }

private:
    CKvRect m_area;  // all 0 when no link is under the pointer
    CKvString m_target;
};
