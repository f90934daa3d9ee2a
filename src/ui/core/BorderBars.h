#pragma once

#include <cstdint>

/// The grey bars the display draws along some of a window's edges. A style with a non-zero low byte gives the
/// heavier bar. None by default.
struct CKvBorderBars {
    enum ESide : std::uint32_t { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    std::uint32_t style = 0;
    std::uint32_t sides = 0;  ///< `ESide` bits

    [[nodiscard]] bool IsShown() const { return sides != 0; }
    friend bool operator==(const CKvBorderBars&, const CKvBorderBars&) = default;
};
