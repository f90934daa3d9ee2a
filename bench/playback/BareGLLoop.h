#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One picture as 16-bit RGB samples holding 10-bit values (0..1023), rows top first.
struct SBareFrame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint16_t> rgb;
};

/// The least a player must do per frame, with nothing of ours in the way: a window of the frames' size on the
/// given X display, each frame uploaded into a texture, shaded by a primary (slope, offset, power, saturation)
/// and a 33-point cube in a 3-D texture, and swapped. Returns the frames per second of `frames` swaps after a
/// warm-up; 0 when no window or context can be had (`failure` says why).
double RunBareGLLoop(const std::string& display, const std::vector<SBareFrame>& pictures, int frames,
                     std::string& failure);
