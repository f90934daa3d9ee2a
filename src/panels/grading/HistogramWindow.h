#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Mutex.h"
#include "panels/grading/ScopeWindow.h"

class CKvButton;

/// The rows of a histogram plot: per eye three arrays (R, G, B) of bar lengths over the plot's rows, from the
/// value axis at the bottom to the top, with the rows of 0, 1, the user markers and each channel's extremes.
struct SKvHistogramPlot {
    std::uint32_t rows = 0;  ///< 0: nothing computed
    std::int32_t plotWidth = 0;
    float low = 0.0f, high = 1.0f;
    std::uint32_t shift = 0, zeroRow = 0, oneRow = 0, userMinRow = 0, userMaxRow = 0;
    std::array<std::array<float, 3>, 2> minimum{}, maximum{};
    std::array<std::array<std::int32_t, 3>, 2> minimumRow{}, maximumRow{};
    std::array<std::vector<std::uint32_t>, 2> bars;  ///< 3 x rows per eye: red rows, then green, then blue

    /// Builds the plot for a plot rect of `width` x `height` from the analyses' histograms (one per eye),
    /// each copied under its mutex. Bars never exceed `width - 54`. False, with rows 0, for a plot too small.
    bool Compute(std::int32_t width, std::int32_t height, const std::vector<CKvImageAnalysis*>& eyes, float userMin,
                 float userMax, bool cumulative);
};

/// The histogram: the three channels' counts as horizontal bars over a value axis that runs upwards, the user
/// range between two marker lines, the lines of 0 and 1, the channels' extremes as brackets and numbers, and a
/// toggle between a logarithmic and a cumulative count scale.
class CKvHistogramWindow final : public CKvScopeWindow {
public:
    CKvHistogramWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                       CKvPlaybackEngine* engine, IKvSettings& store);
    ~CKvHistogramWindow() override;

    /// Reads `Histogram.ValueBits`, `Histogram.UserMin` and `Histogram.UserMax` again and recomputes.
    void Refresh();
    bool OnEvent(CKvEvent& event) override;
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;
    [[nodiscard]] const SKvHistogramPlot& GetPlot() const { return m_plot; }
    /// The "c" toggle between the logarithmic and the cumulative count scale; it keeps to the lower left corner.
    [[nodiscard]] const CKvButton& GetCumulativeToggle() const { return *m_cumulative; }
    /// The plot rect in window coordinates.
    [[nodiscard]] CKvRect PlotRect(const CKvRect& area) const;

    /// Where the labels of the user range go, for a plot of the first eye whose bottom edge is `plotBottom` in a
    /// window `windowHeight` high: above the upper marker while the window has room over it, else below it when the
    /// markers are far enough apart; the lower label then above or below its marker. Neither when they crowd.
    struct SUserLabels {
        bool shown = false;
        std::int32_t maxY = 0, minY = 0;          ///< the edge of each label that lies on `y`
        bool maxBelow = false, minBelow = false;  ///< the label's top at `y` (below its marker), else its bottom
    };
    [[nodiscard]] static SUserLabels PlaceUserLabels(std::uint32_t userMinRow, std::uint32_t userMaxRow,
                                                     std::int32_t plotBottom, std::int32_t windowHeight);

protected:
    void PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnDataReady() override;
    void OnStereoChanged() override;
    void OnEngineNotification() override;

private:
    /// True when a value changed since the last read.
    bool ReadSettings();
    [[nodiscard]] CKvString ValueText(float value) const;

    IKvSettings& m_store;
    /// Puts the cumulative toggle in the lower left corner of a window `height` high.
    void PlaceCumulativeToggle(std::int32_t height);

    CKvButton* m_cumulative = nullptr;
    SKvHistogramPlot m_plot;  // main thread
    bool m_dirty = true;      // new data or settings since the plot was built
    std::uint32_t m_valueBits = 10;
    float m_userMin = 0.0f, m_userMax = 1.0f;
};
