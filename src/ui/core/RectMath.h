#pragma once

#include <cstdint>

#include "core/Point.h"
#include "core/Rect.h"

/// Whether the pixel at `point` lies in `rect` (right and bottom excluded).
[[nodiscard]] inline bool RectContains(const CKvRect& rect, const CKvPoint& point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

/// `rect` moved by (dx, dy).
[[nodiscard]] inline CKvRect ShiftedRect(const CKvRect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
