#pragma once

#include <cstdint>
#include <vector>

#include "core/Rect.h"

class CKvPlanarImage;

/// Largest (maximum - minimum) over the three colour planes of an 8-bit planar RGB picture inside `rect`
/// (picture pixels, top row first, right and bottom exclusive); 0 for an empty rectangle.
[[nodiscard]] std::int32_t RegionContrast(const CKvPlanarImage& picture, const CKvRect& rect);

/// Moves a square of side `size` from around (x, y) to the most contrasted place reachable by one-pixel steps
/// inside `search`, and puts (x, y) at its centre. False when the square does not meet the search rectangle or
/// its contrast stays below `threshold`.
[[nodiscard]] bool FindContrastSpot(const CKvPlanarImage& picture, double& x, double& y, const CKvRect& search,
                                    std::int32_t size, std::int32_t threshold);

/// Finds where a small region of one picture went in a second one: a weighted block match over every whole-pixel
/// offset within the search ranges, spread over the kept shader workers, then a 1/8-pixel refinement. Pictures
/// are 8-bit planar RGB of one size. One tracker follows one region: each successful `Track` moves it.
class CKvRegionTracker {
public:
    /// `region` in picture pixels (right and bottom exclusive); ranges are half extents in pixels.
    CKvRegionTracker(const CKvRect& region, std::int32_t rangeX, std::int32_t rangeY);

    /// Finds the region of `first` in `second`. False (nothing moved) for pictures of unequal size or format,
    /// no valid offset, a best match worse than the score limit, or a moved region that is too small.
    [[nodiscard]] bool Track(const CKvPlanarImage& first, const CKvPlanarImage& second);

    [[nodiscard]] double GetCentreX() const { return m_centreX; }
    [[nodiscard]] double GetCentreY() const { return m_centreY; }
    [[nodiscard]] const CKvRect& GetRegion() const { return m_region; }

    /// A normalised score above this (a mean weighted difference per 8 x 4 block) is no match.
    static constexpr double kScoreLimit = 375.0;

private:
    struct SBlock {
        std::int32_t left = 0;
        std::int32_t top = 0;
        double weight = 0;
    };
    struct SBest {
        double score = 1e8;
        std::int32_t dx = 0;
        std::int32_t dy = 0;
        bool valid = false;
    };

    /// The best valid one of the workers' results (lowest score, then nearest to no movement).
    [[nodiscard]] static SBest BestOf(const std::vector<SBest>& candidates);
    void BuildBlocks(const CKvPlanarImage& first);
    [[nodiscard]] SBest CoarsePass(const CKvPlanarImage& first, const CKvPlanarImage& second) const;
    [[nodiscard]] SBest FinePass(const CKvPlanarImage& first, const CKvPlanarImage& second, std::int32_t coarseX,
                                 std::int32_t coarseY) const;

    std::int32_t m_rangeX;
    std::int32_t m_rangeY;
    double m_centreX;
    double m_centreY;
    CKvRect m_region;
    double m_edges[4];
    std::int32_t m_area;
    std::vector<SBlock> m_blocks;
    double m_weightThreshold = 0;
};
