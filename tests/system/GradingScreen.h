#pragma once

// What the grading panel shows on the real program's screen, and what a saved composition holds of a layer: the
// grading system tests and the grading benchmark find the controls and read the values through these.

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <utility>

#include "system/TintaraFixture.h"

namespace tintara_test {

/// The value a saved composition holds for a layer parameter (its first occurrence); NaN without one.
inline double SavedNumber(const std::string& saved, const std::string& name) {
    std::smatch match;
    const std::regex pattern("<" + name + ">\"([^\"]*)\"</" + name + ">");
    if (!std::regex_search(saved, match, pattern)) return std::nan("");
    return std::stod(match[1].str());
}

/// The grading panel's tab row below `from`, found at column `x`, which no tab covers: a run of at least 10 rows
/// of its background (0x242424) down to its light bottom line (0x3C3C3C). The row's top and that line's row;
/// (0, 0) when there is none.
inline std::pair<int, int> PanelTabRow(const Picture& screen, int from, int x) {
    const auto is = [&](int y, unsigned char grey) {
        const unsigned char* p = screen.At(x, y);
        return p[0] == grey && p[1] == grey && p[2] == grey;
    };
    for (int y = std::max(0, from); y + 1 < screen.height; ++y) {
        int run = 0;
        while (y + run + 1 < screen.height && is(y + run, 0x24)) ++run;
        if (run >= 10 && is(y + run, 0x3C)) return {y, y + run};
        y += run;
    }
    return {0, 0};
}

/// The centre of the first colour wheel of the grading panel: the leftmost run of columns below `top` whose
/// coloured pixels (the disc's hues) span more than 60 rows. None: (0, 0).
inline std::pair<int, int> FirstWheel(const Picture& screen, int top) {
    int left = -1, right = -1, high = screen.height, low = 0;
    for (int x = 0; x < screen.width; ++x) {
        int first = -1, last = -1;
        for (int y = std::max(0, top); y < screen.height; ++y) {
            const unsigned char* p = screen.At(x, y);
            if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) <= 25) continue;
            if (first < 0) first = y;
            last = y;
        }
        const bool disc = first >= 0 && last - first > 60;
        if (disc && left < 0) left = x;
        if (!disc && left >= 0 && x > right + 3) break;
        if (disc) {
            right = x;
            high = std::min(high, first);
            low = std::max(low, last);
        }
    }
    if (left < 0) return {0, 0};
    return {(left + right) / 2, (high + low) / 2};
}

/// The origin of the first HLS range control below `top`, found by its hue slider's band: 177 columns from red
/// through green (a third along) and blue (two thirds) back to red, 51 rows below the control's top and 10
/// columns right of its left edge. None: (0, 0).
inline std::pair<int, int> FirstHlsRange(const Picture& screen, int top) {
    const auto is = [&](int x, int y, int channel) {
        const unsigned char* p = screen.At(x, y);
        return p[channel] > 200 && p[(channel + 1) % 3] < 60 && p[(channel + 2) % 3] < 60;
    };
    for (int y = std::max(0, top); y < screen.height; ++y)
        for (int x = 1; x + 176 < screen.width; ++x)
            if (is(x, y, 0) && !is(x - 1, y, 0) && is(x + 59, y, 1) && is(x + 118, y, 2) && is(x + 176, y, 0))
                return {x - 10, y - 51};
    return {0, 0};
}

}  // namespace tintara_test
