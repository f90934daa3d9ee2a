#pragma once

#include <array>

/// A 3×4 colour matrix of doubles, row by row; the fourth column is the offset: out = M × (r, g, b, 1).
struct CKvColourMatrix {
    std::array<double, 12> values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    void SetIdentity() { values = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}; }
    [[nodiscard]] double At(int row, int column) const { return values[4 * row + column]; }
    [[nodiscard]] bool operator==(const CKvColourMatrix&) const = default;
};
