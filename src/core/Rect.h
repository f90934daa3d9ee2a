#pragma once

#include <cstdint>

#include "core/String.h"

/// The integer rectangle of windows, pictures and surfaces: left and top inclusive, right and bottom exclusive.
/// A rectangle is empty unless left < right and top < bottom. The operations change the rectangle in place.
struct CKvRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    /// The neutral start value of `Unite` and `IncludePoint`: left = top = INT32_MAX, right = bottom = INT32_MIN.
    [[nodiscard]] static const CKvRect& Empty();

    // Wrapping differences: the extent of `Empty` is defined (and negative) rather than an overflow.
    [[nodiscard]] std::int32_t Width() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(right) - static_cast<std::uint32_t>(left));
    }
    [[nodiscard]] std::int32_t Height() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bottom) - static_cast<std::uint32_t>(top));
    }
    [[nodiscard]] bool IsEmpty() const { return left >= right || top >= bottom; }

    /// Every edge multiplied by `factor` and truncated towards zero.
    void Scale(double factor);
    /// Cuts the rectangle to `other`; true when something is left.
    bool Intersect(const CKvRect& other);
    /// Moves the rectangle, without resizing it, back inside `bounds` where it fits. A rectangle taller (wider)
    /// than the bounds is only moved down (right) when it sticks out at the top (left); one as tall as they are
    /// is moved onto them.
    void ClampInto(const CKvRect& bounds);
    /// Grows the rectangle to contain the pixel (x, y); an empty one becomes that pixel.
    void IncludePoint(std::int32_t x, std::int32_t y);
    /// Grows the rectangle to the bounding box of both; an empty one becomes a copy of `other`.
    void Unite(const CKvRect& other);
    /// Moves the rectangle so that an anchor lies on (x, y). Horizontal: 1 right edge, 2 centred, 5 unchanged,
    /// else left edge. Vertical: 2 centred, 4 bottom edge, 5 unchanged, else top edge.
    void Align(std::int32_t x, std::int32_t y, int horizontalMode, int verticalMode);
    /// The aspect ratio in lowest terms ("16:9") when both terms are below 20, else as a two-decimal ratio to
    /// one ("1.85:1", "1:133.33"). A rectangle of height 0 gives "1:0" (or "0:0" when its width is 0 too).
    [[nodiscard]] CKvString AspectRatioText() const;

    friend bool operator==(const CKvRect&, const CKvRect&) = default;
};

/// Scales `rect` uniformly to fit `bounds` (when it has a size) and centres it in them.
void FitRectInto(CKvRect& rect, const CKvRect& bounds);

/// Euclid's algorithm; `b` must not be 0.
[[nodiscard]] std::uint32_t GreatestCommonDivisor(std::uint32_t a, std::uint32_t b);
