// The scopes' pictures: the histogram plot's rows and bars, the waveform's composed parade, and the limits of a
// floating scope. Expected rows are hand calculations from the plot's scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "formats/ImageFileIO.h"
#include "formats/StillImport.h"
#include "imaging/ImageBuffer.h"
#include "panels/grading/HistogramWindow.h"
#include "panels/grading/ScopeWindow.h"
#include "panels/grading/WaveformWindow.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

namespace {

std::uint32_t Pixel(const CKvRasterImage& image, std::int32_t x, std::int32_t y) {
    std::uint32_t word = 0;
    std::memcpy(&word, image.GetRows()[y] + std::size_t(x) * 4, 4);
    return word;
}

TEST(HistogramPlot, ADpxOfCodes95And685GivesTwoBarsOnTheMarkerLines) {
    // A 10-bit DPX, left half code 95, right half 685, written and read back as the loaders do.
    const std::uint32_t width = 64, height = 8;
    auto picture = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Int16, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(picture->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < width * 3; ++x)
            row[x] = static_cast<std::uint16_t>(((x / 3 < width / 2) ? 95u : 685u) * 65535u / 1023u);
    }
    TempFolder folder;
    const CKvString path = CKvString(folder.File("halves.dpx").c_str());
    CKvString error;
    const CKvImageFileFormat* dpx = CKvImageFileIO::Instance().FindByName("SMPTE DPX");
    ASSERT_NE(dpx, nullptr);
    ASSERT_TRUE(CKvImageFileIO::WriteFrame(*dpx, path, nullptr, *picture, error, nullptr)) << error.GetText();
    const auto still = CKvImageFileIO::Instance().ReadFile(path);
    ASSERT_NE(still, nullptr);
    const auto image = ImportStill(*still, EDepthKind::Max16f);
    ASSERT_NE(image, nullptr);

    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Histogram, true);
    analysis.Analyse(*image, {});
    // 300 rows over 0..1: 279 rows per unit, shifted 10 up. 95 / 1023 x 279 = 25.9 and 685 / 1023 x 279 = 186.8.
    SKvHistogramPlot plot;
    ASSERT_TRUE(plot.Compute(200, 340, {&analysis}, 95.0f / 1023.0f, 685.0f / 1023.0f, false));
    EXPECT_EQ(plot.rows, 300u);
    EXPECT_EQ(plot.shift, 10u);
    EXPECT_EQ(plot.zeroRow, 10u);
    EXPECT_EQ(plot.oneRow, 289u);
    EXPECT_EQ(plot.userMinRow, 35u);
    EXPECT_EQ(plot.userMaxRow, 196u);
    std::vector<std::uint32_t> barRows;
    for (std::uint32_t row = 0; row < plot.rows; ++row)
        if (plot.bars[0][row] != 0) barRows.push_back(row + plot.shift);
    EXPECT_EQ(barRows, (std::vector<std::uint32_t>{35, 196}));
    // Each row holds half the pixels: (1 + (log 2560 - 1) / (log 5120 - 1) x (146 / log 5120 - 1)) x log 2560 = 119.6.
    EXPECT_EQ(plot.bars[0][25], 119u);
    EXPECT_EQ(plot.bars[0][186], 119u);
}

TEST(HistogramPlot, AFloatPictureBeyondZeroAndOneIsPlottedAsNumpyPlotsIt) {
    // Red ramps from -0.25 to 1.4 across, green runs down 0 .. 1 with a column of infinities and one of
    // not-a-number, blue waves: the half codes widen the plot below 0 and above 1, unusable codes count nowhere,
    // and the rows between the codes that occur take interpolated counts. numpy bins and plots every sample itself.
    const std::string python = NumpyPython();
    if (python.empty()) GTEST_SKIP() << "numpy is not installed";
    const std::uint32_t width = 96, height = 64;
    auto picture = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(picture->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[3 * x] = float(x) / float(width - 1) * 1.65f - 0.25f;
            row[3 * x + 1] = x == 7   ? std::numeric_limits<float>::infinity()
                             : x == 8 ? std::numeric_limits<float>::quiet_NaN()
                                      : float(y) / float(height - 1);
            row[3 * x + 2] = 0.5f + 0.45f * std::sin(float(x) * 0.3f + float(y) * 0.2f);
        }
    }
    TempFolder folder;
    const std::string raw = folder.File("picture.raw");
    {
        std::ofstream file(raw, std::ios::binary);
        for (std::uint32_t y = 0; y < height; ++y)
            file.write(reinterpret_cast<const char*>(picture->GetRows()[y]), std::streamsize(width) * 12);
    }
    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Histogram, true);
    analysis.Analyse(*picture, {});
    const std::int32_t plotWidth = 190, plotHeight = 357;
    const float userMin = 0.2f, userMax = 0.9f;
    const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/panels/grading/histogram_plot_reference.py";
    for (const bool cumulative : {false, true}) {
        const std::string expected = folder.File(cumulative ? "cumulative.bin" : "log.bin");
        ASSERT_EQ(
            Shell(python + " '" + script + "' '" + raw + "' " + std::to_string(width) + " " + std::to_string(height) +
                  " " + std::to_string(plotWidth) + " " + std::to_string(plotHeight) + " " + std::to_string(userMin) +
                  " " + std::to_string(userMax) + " " + (cumulative ? "1" : "0") + " '" + expected + "' && echo done"),
            "done\n");
        SKvHistogramPlot plot;
        ASSERT_TRUE(plot.Compute(plotWidth, plotHeight, {&analysis}, userMin, userMax, cumulative));
        std::vector<std::int32_t> ours{std::int32_t(plot.rows),       std::int32_t(plot.shift),
                                       std::int32_t(plot.zeroRow),    std::int32_t(plot.oneRow),
                                       std::int32_t(plot.userMinRow), std::int32_t(plot.userMaxRow)};
        ours.insert(ours.end(), plot.minimumRow[0].begin(), plot.minimumRow[0].end());
        ours.insert(ours.end(), plot.maximumRow[0].begin(), plot.maximumRow[0].end());
        ours.insert(ours.end(), plot.bars[0].begin(), plot.bars[0].end());
        std::ifstream file(expected, std::ios::binary);
        std::vector<std::int32_t> theirs(ours.size() + 1);
        file.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size() * 4));
        ASSERT_EQ(std::size_t(file.gcount()), ours.size() * 4) << "the reference plot has another number of rows";
        theirs.pop_back();
        ASSERT_GT(plot.zeroRow, 10u) << "the negative values raise the row of 0";
        EXPECT_EQ(std::vector<std::int32_t>(ours.begin(), ours.begin() + 12),
                  std::vector<std::int32_t>(theirs.begin(), theirs.begin() + 12))
            << "rows, shift, the rows of 0, 1, the user range and the channels' extremes";
        std::size_t differing = 0;
        for (std::size_t i = 12; i < ours.size(); ++i) differing += ours[i] != theirs[i];
        EXPECT_EQ(differing, 0u) << (cumulative ? "cumulative" : "logarithmic") << " bars";
    }
}

TEST(HistogramPlot, BarsStayInsideThePlotForAOnePixelPictureAndInCumulativeMode) {
    auto image = CKvImageBuffer::Create(
        1, 1, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    std::memset(image->GetWritableRows()[0], 128, 3);
    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Histogram, true);
    analysis.Analyse(*image, {});
    for (const bool cumulative : {false, true}) {
        SKvHistogramPlot plot;
        ASSERT_TRUE(plot.Compute(150, 200, {&analysis}, 0.1f, 0.7f, cumulative));
        const std::uint32_t longest = *std::max_element(plot.bars[0].begin(), plot.bars[0].end());
        EXPECT_EQ(longest, 150u - 54u) << "cumulative " << cumulative;
    }
    SKvHistogramPlot tooSmall;
    EXPECT_FALSE(tooSmall.Compute(58, 200, {&analysis}, 0.1f, 0.7f, false));
    EXPECT_EQ(tooSmall.rows, 0u);
}

TEST(HistogramPlot, AChannelWithNothingCountedKeepsItsBracketsAndLabelsOnThePlot) {
    // Red 0.25 and green 0.75 everywhere; blue is not a number, which no bin counts.
    const std::uint32_t width = 16, height = 4;
    auto image = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(image->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[3 * x] = 0.25f;
            row[3 * x + 1] = 0.75f;
            row[3 * x + 2] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Histogram, true);
    analysis.Analyse(*image, {});
    SKvHistogramPlot plot;
    ASSERT_TRUE(plot.Compute(200, 340, {&analysis}, 0.1f, 0.7f, false));
    // 279 rows per unit over 0..1, shifted 10 up: 0.25 is row 79 and 0.75 row 219.
    EXPECT_EQ(plot.minimumRow[0][0], 79);
    EXPECT_EQ(plot.maximumRow[0][1], 219);
    // Blue shows what a plot without data shows: 0 and 1, on the lines of 0 and 1.
    EXPECT_EQ(plot.minimum[0][2], 0.0f);
    EXPECT_EQ(plot.maximum[0][2], 1.0f);
    EXPECT_EQ(plot.minimumRow[0][2], std::int32_t(plot.zeroRow));
    EXPECT_EQ(plot.maximumRow[0][2], std::int32_t(plot.oneRow));
}

TEST(ScopeWindow, AFloatingScopeIsAtMost512OnEachSideAndAStoredRectComesBackOnScreen) {
    const CKvRect current{100, 100, 400, 400};
    const struct {
        CKvRect proposed, expected;
    } drags[] = {
        {{100, 100, 800, 400}, {100, 100, 612, 400}},    // the right edge dragged: the left stays
        {{-300, 100, 400, 400}, {-112, 100, 400, 400}},  // the left edge dragged: the right stays
        {{100, 100, 400, 900}, {100, 100, 400, 612}},
        {{100, 100, 300, 300}, {100, 100, 300, 300}},
    };
    for (const auto& d : drags) EXPECT_EQ(CKvScopeWindow::LimitFloatingRect(current, d.proposed), d.expected);
    const CKvRect screen{0, 0, 1280, 720};
    const struct {
        CKvRect stored, expected;
    } stored[] = {
        {{3000, 20, 5000, 260}, {768, 20, 1280, 260}},  // wider than 512 and off screen
        {{20, 20, 220, 260}, {20, 20, 220, 260}},
        {{-50, -50, 0, 0}, {0, 0, 64, 64}},
    };
    for (const auto& s : stored) EXPECT_EQ(CKvScopeWindow::SanitiseStoredRect(s.stored, screen), s.expected);
}

TEST(WaveformPicture, IntensitiesTintTheirBandOverABlackPlotWithItsGraticule) {
    SKvWaveformData data;
    data.width = 31;  // three bands of 10 and one column left over
    data.height = 70;
    data.bandWidth = 10;
    data.zeroRow = 10;
    data.oneRow = 59;
    data.grid.assign(31 * 70, 0u);
    data.grid[30 * 31 + 3] = 255;   // red band, value row 30
    data.grid[30 * 31 + 30] = 255;  // the column outside the bands
    const auto picture = CKvWaveformWindow::Compose(data, false, 0xff1e1e1eu);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 61u);
    const std::int32_t x0 = CKvWaveformWindow::kPlotLeft;
    EXPECT_EQ(Pixel(*picture, x0 + 3, 70 - 1 - 30), 0xff0000ffu) << "255 over black in the red band";
    EXPECT_EQ(Pixel(*picture, x0 + 30, 70 - 1 - 30), 0xff000000u) << "the leftover column stays black";
    // The plot spans rows 10 .. 59 (d = 50): four lines at 20, 40, 60 and 80 per cent, in (40, 40, 40).
    std::int32_t lines = 0;
    for (std::int32_t y = 0; y < 70; ++y) lines += Pixel(*picture, x0 + 15, y) == 0xff282828u;
    EXPECT_EQ(lines, 4);
    const auto white = CKvWaveformWindow::Compose(data, true, 0xff1e1e1eu);
    EXPECT_EQ(Pixel(*white, x0 + 3, 70 - 1 - 30), 0xffffffffu);
}

TEST(WaveformPicture, LabelsStandOutsideThePictureAndLandOnTheirRowsOfTheScaledPlot) {
    // The picture keeps only the background left of the plot: a label scaled with it could lose a row or a
    // column of its glyphs (an 8 read as a 0).
    const struct {
        std::uint32_t height, zeroRow, oneRow;
        std::vector<std::uint32_t> percents;
    } plots[] = {
        {30, 10, 19, {}},                                              // 10 rows between 0 and 1: no labels
        {70, 10, 59, {0, 100}},                                        // 50 rows
        {170, 10, 159, {0, 20, 40, 60, 80, 100}},                      // 150 rows
        {320, 10, 309, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},  // 300 rows
    };
    for (const auto& p : plots) {
        SKvWaveformData data;
        data.width = 30;
        data.height = p.height;
        data.bandWidth = 10;
        data.zeroRow = p.zeroRow;
        data.oneRow = p.oneRow;
        data.grid.assign(std::size_t(30) * p.height, 0u);
        const auto picture = CKvWaveformWindow::Compose(data, false, 0xff1e1e1eu);
        ASSERT_NE(picture, nullptr);
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::int32_t x = 0; x < CKvWaveformWindow::kPlotLeft; ++x)
                ASSERT_EQ(Pixel(*picture, x, std::int32_t(y)), 0xff1e1e1eu) << p.height << " at " << x << "," << y;
        std::vector<std::uint32_t> percents;
        for (const auto& label : CKvWaveformWindow::Labels(data)) percents.push_back(label.percent);
        EXPECT_EQ(percents, p.percents) << p.height;
    }
    // The plot spans rows 10 to 310 (d = 300): label k sits at floor(310 - k x 301 / 10 + 0.5), so 0 at 310, 80 at
    // 69 and 100 at 9. Drawn 320 rows into 301 from row 50, picture row r shows around 50 + (2r + 1) x 301 / 640.
    SKvWaveformData data;
    data.width = 30;
    data.height = 320;
    data.zeroRow = 10;
    data.oneRow = 309;
    const auto labels = CKvWaveformWindow::Labels(data);
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels.front().row, 310);
    EXPECT_EQ(labels.back().row, 9);
    EXPECT_EQ(labels[8].row, 69);
    const CKvRect destination{100, 50, 160, 351};
    EXPECT_EQ(CKvWaveformWindow::LabelPoint(310, {60, 320}, destination), (CKvPoint{126, 50 + 292}));
    EXPECT_EQ(CKvWaveformWindow::LabelPoint(9, {60, 320}, destination), (CKvPoint{126, 50 + 8}));
    EXPECT_EQ(CKvWaveformWindow::LabelPoint(69, {60, 320}, destination), (CKvPoint{126, 50 + 65}));
}

}  // namespace
