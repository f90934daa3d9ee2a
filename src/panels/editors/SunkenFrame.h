#pragma once

#include <cstdint>

#include "core/Rect.h"
#include "ui/paint/PaintScope.h"

/// The panels' sunken frame around `r`: dark along the top and left, light along the bottom and right.
inline void DrawSunkenFrame(CKvPaintScope& scope, const CKvRect& r) {
    constexpr std::uint32_t kDark = 0xFF191919u;
    constexpr std::uint32_t kLight = 0xFF373737u;
    scope.FillRect({r.left, r.top, r.right, r.top + 1}, kDark, false);
    scope.FillRect({r.left, r.top, r.left + 1, r.bottom}, kDark, false);
    scope.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, kLight, false);
    scope.FillRect({r.right - 1, r.top, r.right, r.bottom}, kLight, false);
}
