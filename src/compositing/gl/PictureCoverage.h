#pragma once

#include <array>
#include <cstdint>
#include <optional>

/// Where a picture placed through a transform lies within the pass it was drawn into: the corners of a convex
/// quadrilateral, in that pass's pixels. Outside it the pass holds no picture, only the transparent black it was
/// cleared to, which the layers after it grade like any other pixel.
struct SKvPictureCoverage {
    std::array<std::array<double, 2>, 4> corners{};

    /// The corners as they land when a pass of `width` x `height` is drawn over the rectangle from (left, top) to
    /// (right, bottom), which may be mirrored.
    [[nodiscard]] SKvPictureCoverage Placed(double left, double top, double right, double bottom, std::int32_t width,
                                            std::int32_t height) const;
};

/// Keeps what is drawn, while it lives, inside the coverage's quadrilateral through four of the driver's clip
/// planes, given in the coordinates of the quads drawn now (the current model-view matrix). No coverage clips
/// nothing.
class CKvCoverageClip {
public:
    explicit CKvCoverageClip(const std::optional<SKvPictureCoverage>& coverage);
    ~CKvCoverageClip();
    CKvCoverageClip(const CKvCoverageClip&) = delete;
    CKvCoverageClip& operator=(const CKvCoverageClip&) = delete;

private:
    bool m_active = false;
};
