#pragma once

#include <cstdint>

/// A dusk landscape that moves: a sky graded from deep blue to amber, a sun that sets across the picture,
/// three ranges of hills that drift at different speeds, out-of-focus lights, a grey-step chart, a flash once a second
/// and the frame number in seven-segment digits, so that a test can read which frame it is looking at.
struct SSampleScene {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t frameCount = 72;
    /// Every this many frames a white square flashes at the upper left, in step with the click of the sound.
    std::uint32_t flashEvery = 24;

    /// Display-referred RGB in 0..1 for pixel (x, y) of frame `index` (0-based) labelled `number`.
    void Shade(std::uint32_t index, std::uint32_t number, std::uint32_t x, std::uint32_t y, float rgb[3]) const;
};

/// Whether pixel (x, y) of a picture `width` wide lies on a lit segment of `number` drawn by `DrawFrameNumber`:
/// six digits, 40 pixels wide and 72 high, from (48, height - 120).
[[nodiscard]] bool IsFrameNumberPixel(std::uint32_t number, std::uint32_t x, std::uint32_t y, std::uint32_t height);
