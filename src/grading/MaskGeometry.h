#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CKvMask;

/// A mask at its current time as triangles whose vertex colours encode its feathered weight, for drawing masks
/// as geometry (the screen's masks by depth) and for the software engine, which rasterises the same triangles.
/// A colour (x, y, z, w) gives the weight t B + (1 - t) A with e = 2x + 1, A = w^e, B = 1 - z^e and
/// t = w clamp(2y) + (1 - w) clamp(2y - 1); x and y carry the falloff exponent and weight of the outline there
/// (`SKvMaskVertex`; powers 1 to 3, as colours are clamped to 0 to 1 on the way to the screen). Overlapping shapes
/// keep the larger coverage (their union), which the drawing tells from the weight at each pixel: the screen by a
/// depth that its composite program writes, the software engine by comparing the weights.
struct CKvMaskGeometry {
    struct Vertex {
        double x = 0, y = 0;  // target pixels, y down
        std::array<float, 4> colour{};
        double coverage = 0;  // 0 to 1: the ramp's coverage here before the falloff
    };
    std::vector<Vertex> triangles;  // three vertices each

    /// The mask's contours at its current time on a target of the size (its reference size mapped onto it);
    /// with `inverted` the weights are one minus the coverage.
    [[nodiscard]] static CKvMaskGeometry Build(const CKvMask& mask, std::uint32_t width, std::uint32_t height,
                                               bool inverted);
    /// The colour of the background under inverted masks (weight 1) or plain ones (weight 0).
    [[nodiscard]] static std::array<float, 4> BackgroundColour(bool inverted);
    /// The weight a colour encodes, as the composite programs compute it.
    [[nodiscard]] static float WeightOf(const std::array<float, 4>& colour);
};
