#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grading/MaskContour.h"

class CKvMask;

/// The coverage of a mask at one time, for the software engine: 1 inside a contour, falling across its feather
/// along the falloff curve of the ramp 1 - distance / feather width (`MaskFalloffCoverage`) to 0 at the
/// feather's outer edge, 0 beyond; an inverted contour covers 1 minus that. Several contours cover their largest
/// coverage (their union). The feather width and the falloff along an edge run linearly between its two points. Built
/// once per frame, then read from any thread.
class CKvMaskCoverage {
public:
    /// The mask's contours at the time.
    CKvMaskCoverage(const CKvMask& mask, double time);

    /// The coverage at a point in mask units, 0 to 1.
    [[nodiscard]] double At(double x, double y) const;

    /// Fills a picture of the size with the coverage at the pixel centres. The mask's reference size maps onto
    /// the picture (mask units are the picture's pixels when it is unset). `stride` counts elements per row.
    void Render(float* out, std::uint32_t width, std::uint32_t height, std::size_t stride) const;
    /// The same as bytes, 255 for full coverage, rounded to the nearest.
    void Render(std::uint8_t* out, std::uint32_t width, std::uint32_t height, std::size_t stride) const;

private:
    struct Contour {
        std::vector<SKvMaskVertex> shape;
        bool inverted = false;
    };
    [[nodiscard]] static double ContourAt(const Contour& contour, double x, double y);
    template <class TSample, class TConvert>
    void RenderRows(TSample* out, std::uint32_t width, std::uint32_t height, std::size_t stride,
                    TConvert convert) const;

    std::vector<Contour> m_contours;
    double m_referenceWidth = 0;
    double m_referenceHeight = 0;
};
