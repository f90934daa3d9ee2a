#include "core/Rect.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

const CKvRect& CKvRect::Empty() {
    static const CKvRect empty{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    return empty;
}

void CKvRect::Scale(double factor) {
    left = static_cast<std::int32_t>(left * factor);
    top = static_cast<std::int32_t>(top * factor);
    right = static_cast<std::int32_t>(right * factor);
    bottom = static_cast<std::int32_t>(bottom * factor);
}

bool CKvRect::Intersect(const CKvRect& other) {
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    return left < right && top < bottom;
}

namespace {

/// How far to move the span [low, high) so that it lies within [boundLow, boundHigh), along one axis.
std::int64_t ClampShift(std::int64_t low, std::int64_t high, std::int64_t boundLow, std::int64_t boundHigh) {
    std::int64_t shift = low < boundLow ? boundLow - low : 0;
    // A span as long as the bounds fits them exactly.
    if (high - low <= boundHigh - boundLow && high > boundHigh) shift = boundHigh - high;
    return shift;
}

}  // namespace

void CKvRect::ClampInto(const CKvRect& bounds) {
    const auto dy = static_cast<std::int32_t>(ClampShift(top, bottom, bounds.top, bounds.bottom));
    const auto dx = static_cast<std::int32_t>(ClampShift(left, right, bounds.left, bounds.right));
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void CKvRect::IncludePoint(std::int32_t x, std::int32_t y) {
    if (IsEmpty()) {
        *this = {x, y, x + 1, y + 1};
        return;
    }
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
}

void CKvRect::Unite(const CKvRect& other) {
    if (IsEmpty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void CKvRect::Align(std::int32_t x, std::int32_t y, int horizontalMode, int verticalMode) {
    const std::int32_t w = Width();
    const std::int32_t h = Height();
    switch (horizontalMode) {
        case 1:
            left = x - w;
            break;
        case 2:
            left = x - w / 2;
            break;
        case 5:
            break;
        default:
            left = x;
            break;
    }
    switch (verticalMode) {
        case 2:
            top = y - h / 2;
            break;
        case 4:
            top = y - h;
            break;
        case 5:
            break;
        default:
            top = y;
            break;
    }
    right = left + w;
    bottom = top + h;
}

CKvString CKvRect::AspectRatioText() const {
    const auto w = static_cast<std::uint32_t>(std::llabs(std::int64_t{right} - left));
    const auto h = static_cast<std::uint32_t>(std::llabs(std::int64_t{bottom} - top));
    if (h == 0) return CKvString(w == 0 ? "0:0" : "1:0");
    const std::uint32_t g = w % h == 0 ? h : GreatestCommonDivisor(h, w % h);
    const std::uint32_t a = w / g;
    const std::uint32_t b = h / g;
    CKvString text;
    if (a < 20 && b < 20) {
        text.Format("%u:%u", a, b);
    } else if (w < h) {
        text = "1:" + CKvString::FromDouble(static_cast<double>(h) / w, 2, false, true);
    } else {
        text = CKvString::FromDouble(static_cast<double>(w) / h, 2, false, true) + ":1";
    }
    return text;
}

void FitRectInto(CKvRect& rect, const CKvRect& bounds) {
    if (rect.Width() > 0 && rect.Height() > 0) {
        const double s = std::min(static_cast<double>(bounds.Height()) / rect.Height(),
                                  static_cast<double>(bounds.Width()) / rect.Width());
        rect.Scale(s);
    }
    rect.Align((bounds.right + bounds.left) / 2, (bounds.top + bounds.bottom) / 2, 2, 2);
}

std::uint32_t GreatestCommonDivisor(std::uint32_t a, std::uint32_t b) {
    for (;;) {
        a %= b;
        if (a == 0) return b;
        std::swap(a, b);
    }
}
