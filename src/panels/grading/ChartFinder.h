#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Rect.h"

/// The mean colour of a set of pixels, kept as a running sum.
struct CKvColourCluster {
    std::array<float, 3> mean{}, sum{};
    std::uint32_t count = 0;

    void Init(const float* colour);
    [[nodiscard]] bool IsWithin(const float* colour, float limit) const;
    void Add(const float* colour);
    void Remove(const float* colour);
};

/// One candidate patch of the chart.
struct CKvChartRegion {
    CKvRect box;  ///< right and bottom exclusive
    CKvColourCluster colour;
    double cx = 0, cy = 0;  ///< centroid
    double size = 0;        ///< the side of a square region
    double projection = 0;
    bool synthesised = false;

    [[nodiscard]] std::int32_t CentreX() const { return (box.left + box.right) / 2; }
    [[nodiscard]] std::int32_t CentreY() const { return (box.top + box.bottom) / 2; }
};

/// Finds a 6 x 4 colour chart in a float RGBA picture and measures its 24 patches: region growing into nearly
/// uniform square regions, a filter for families of like-sized neighbours, groups, the grid's two directions,
/// the 24 cells (a hidden one predicted and sampled) and the orientation that matches the reference colours.
/// Stops at once when asked to, and honours Abort in every stage. Worker thread.
class CKvChartFinder {
public:
    enum class EOutcome { Found, NoChart, Aborted, Stopped };
    /// Polled between rows and regions: stop (the thread ends), abort (the user's button), progress 0..1.
    struct SControl {
        std::function<bool()> stopRequested;
        std::function<bool()> aborted;
        std::function<void(double)> progress;
    };
    /// More regions than this after the filter cannot be sorted into charts in reasonable time (a fine
    /// checkerboard makes tens of thousands): the picture holds no usable chart.
    static constexpr std::size_t kMaximumRegions = 24 * 16;

    /// `rgba`: width x height pixels of four floats, rows from the top; `region` limits the search.
    [[nodiscard]] EOutcome Find(const float* rgba, std::int32_t width, std::int32_t height, const CKvRect& region,
                                const SControl& control);
    /// After `Found`: the patch colours in chart order, and the regions they came from.
    [[nodiscard]] const std::array<std::array<float, 3>, 24>& GetColours() const { return m_colours; }
    [[nodiscard]] const std::array<CKvChartRegion, 24>& GetCells() const { return m_cells; }

private:
    [[nodiscard]] bool GrowRegion(CKvChartRegion& region, std::uint32_t maximumPixels, std::int32_t maximumWidth,
                                  std::int32_t maximumHeight);
    [[nodiscard]] bool Interrupted(const SControl& control, EOutcome& outcome) const;
    [[nodiscard]] bool Filter(std::vector<CKvChartRegion>& regions, const SControl& control, EOutcome& outcome);
    [[nodiscard]] bool FindGrid(std::vector<CKvChartRegion>& group);
    [[nodiscard]] bool FillMissingCells(std::array<int, 24>& cells, std::vector<CKvChartRegion>& group);
    void Orient(const std::vector<CKvChartRegion>& group, const std::array<int, 24>& cells);
    [[nodiscard]] const float* Pixel(std::int32_t x, std::int32_t y) const {
        return m_rgba + (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 4;
    }

    const float* m_rgba = nullptr;
    std::int32_t m_width = 0, m_height = 0;
    CKvRect m_region;
    std::vector<std::uint8_t> m_member, m_visited;
    std::vector<std::array<int, 2>> m_columnsRows;  // per region of the chart group: its column and row line
    std::array<CKvChartRegion, 24> m_cells{};
    std::array<std::array<float, 3>, 24> m_colours{};
};
