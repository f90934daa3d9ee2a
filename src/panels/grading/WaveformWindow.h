#pragma once

#include <array>
#include <memory>
#include <vector>

#include "panels/grading/ScopeWindow.h"
#include "raster/RasterImage.h"

/// The waveform as an RGB parade: the red, green and blue traces side by side over a black plot from value 0 at
/// the bottom to 1 at the top, with a graticule and the labels 0 to 100; all in white with `Waveform.ShowWhite`.
class CKvWaveformWindow final : public CKvScopeWindow {
public:
    static constexpr std::int32_t kPlotLeft = 28;
    /// The column the labels of the value axis end at, left of the plot.
    static constexpr std::int32_t kLabelRight = 26;

    CKvWaveformWindow(CKvWindowContainer* parent, CKvDesktopPage& owner, CKvDisplayBlitter& display,
                      CKvPlaybackEngine* engine, IKvSettings& store);

    void OnSizeChanged(std::int32_t newHeight) override;
    /// Sets `Waveform.ShowWhite`, which the window reads again at every paint.
    void SetShowWhite(bool white);
    /// Composes one eye's picture from the analysis's waveform: Wv + 30 columns, Hv rows. Null before the
    /// analysis has a grid. The caller holds the waveform mutex.
    [[nodiscard]] static std::unique_ptr<CKvRasterImage> Compose(const SKvWaveformData& data, bool white,
                                                                 std::uint32_t background);

    /// A label of the value axis: the per cent it shows and the picture row its middle marks.
    struct SLabel {
        std::uint32_t percent = 0;
        std::int32_t row = 0;
    };
    /// The labels of the picture that `Compose` makes of `data`: none for a plot of 20 rows or fewer.
    [[nodiscard]] static std::vector<SLabel> Labels(const SKvWaveformData& data);
    /// Where a label's right end and middle fall once a picture of `picture` is drawn scaled into `destination`.
    /// The labels are drawn after the picture, at the window's own scale: a scaled picture may drop a row or a
    /// column of their glyphs.
    [[nodiscard]] static CKvPoint LabelPoint(std::int32_t row, const CKvSize& picture, const CKvRect& destination);

protected:
    void PaintScope(CKvPaintScope& scope, const CKvRect& paintRect) override;

private:
    std::array<std::unique_ptr<CKvRasterImage>, 2> m_eyes;
    std::array<std::vector<SLabel>, 2> m_labels;  // of each eye's picture
    bool m_showWhite = false;
};
