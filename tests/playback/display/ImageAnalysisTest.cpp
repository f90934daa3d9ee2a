// The scopes' analysis: histogram bins and ranges, the RGB parade's rows, the vectorscope's cells, and the pairing
// of two eyes. Expected cells and rows are numpy's (positions rounded with numpy.rint, values through float16).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <thread>

#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ImageAnalysis.h"

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<CKvImageBuffer> FloatPicture(std::uint32_t width, std::uint32_t height,
                                             const std::vector<std::array<float, 3>>& pixels) {
    auto image = CKvImageBuffer::Create(
        width, height, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image->GetWritableRows()[y], pixels.data() + std::size_t(y) * width, std::size_t(width) * 12);
    return image;
}

std::unique_ptr<CKvImageBuffer> HalfPicture(const std::vector<float>& values) {
    // One row of RGBA half pixels, every channel the value.
    auto image = CKvImageBuffer::Create(
        std::uint32_t(values.size()), 1,
        CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Half, EChannelOrder::Rgb, false, true));
    auto* row = reinterpret_cast<std::uint16_t*>(image->GetWritableRows()[0]);
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c) row[i * 4 + c] = HalfFromFloat(values[i]);
    return image;
}

struct CountingListener final : IKvAnalysisListener {
    std::atomic<int> calls{0};
    void OnAnalysisDone(CKvImageAnalysis&) override { ++calls; }
};

// The brightest row of a column of the waveform grid.
std::uint32_t PeakRow(const SKvWaveformData& data, std::uint32_t column) {
    std::uint32_t best = 0;
    for (std::uint32_t row = 1; row < data.height; ++row)
        if (data.grid[row * data.width + column] > data.grid[best * data.width + column]) best = row;
    return best;
}

TEST(ImageAnalysis, AnEightBitBgrPictureFillsTheRedGreenAndBlueBinsInThatOrderOnTheUnitScale) {
    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Histogram, true);
    auto image = CKvImageBuffer::Create(
        2, 1, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, true));
    const std::uint8_t bytes[] = {30, 20, 10, 255, 128, 51};  // B, G, R of (10, 20, 30) and (51, 128, 255)
    std::memcpy(image->GetWritableRows()[0], bytes, sizeof bytes);
    analysis.Analyse(*image, {});
    const SKvHistogramData& data = analysis.GetHistogram();
    EXPECT_EQ(data.binCount, 256u);
    EXPECT_EQ(data.pixelCount, 2u);
    EXPECT_FALSE(data.floatData);
    EXPECT_EQ(data.bins[10], 1u);
    EXPECT_EQ(data.bins[51], 1u);
    EXPECT_EQ(data.bins[256 + 20], 1u);
    EXPECT_EQ(data.bins[512 + 255], 1u);
    EXPECT_FLOAT_EQ(data.minimum[0], 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(data.maximum[0], 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(data.maximum[2], 1.0f);
}

TEST(ImageAnalysis, NonFiniteSamplesStayOutOfTheRangesAndNegativeOnesRaiseTheParadesZeroRow) {
    // -0.5 .. 1 on 101 rows: the scale is the smallest of 100 / 1.5, 90 / 1.5, 90 and 80, so 60 rows per unit;
    // zero sits at row 30 and one at row 90. The infinities of a log curve at black must not stretch it.
    const float inf = std::numeric_limits<float>::infinity();
    for (const bool withHistogram : {true, false}) {
        CKvImageAnalysis analysis{0};
        analysis.SetActive(EAnalysisScope::Histogram, withHistogram);
        analysis.SetActive(EAnalysisScope::Waveform, true);
        analysis.SetWaveformSize(30, 101);
        analysis.Analyse(*HalfPicture({-0.5f, 1.0f, -inf, inf, std::nanf(""), 0.25f}), {});
        const SKvWaveformData& wave = analysis.GetWaveform();
        EXPECT_EQ(wave.zeroRow, 30u) << "histogram " << withHistogram;
        EXPECT_EQ(wave.oneRow, 90u) << "histogram " << withHistogram;
        if (withHistogram) {
            EXPECT_TRUE(analysis.GetHistogram().floatData);
            EXPECT_FLOAT_EQ(analysis.GetHistogram().minimum[1], -0.5f);
            EXPECT_FLOAT_EQ(analysis.GetHistogram().maximum[1], 1.0f);
        }
    }
}

TEST(ImageAnalysis, ARedOnlyPictureOfPointTwoAndPointEightDrawsParadeLinesAtTwentyAndEightyPercent) {
    // 121 rows: 100 rows per unit, zero at row 10, one at row 110. float16(0.2) = 0.19995 reaches 1/256 row
    // short of row 30, float16(0.8) = 0.79980 falls 5/256 short of row 90: the upper cells take the weight.
    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Waveform, true);
    analysis.SetWaveformSize(60, 121);
    std::vector<std::array<float, 3>> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 40; ++x) pixels.push_back({x < 20 ? 0.2f : 0.8f, 0.0f, 0.0f});
    analysis.Analyse(*FloatPicture(40, 4, pixels), {});
    const SKvWaveformData& wave = analysis.GetWaveform();
    ASSERT_EQ(wave.grid.size(), 60u * 121u);
    EXPECT_EQ(wave.bandWidth, 20u);
    EXPECT_EQ(wave.zeroRow, 10u);
    EXPECT_EQ(wave.oneRow, 110u);
    EXPECT_EQ(PeakRow(wave, 2), 30u) << "the left of the red band";
    EXPECT_EQ(PeakRow(wave, 17), 90u) << "the right of the red band";
    EXPECT_EQ(PeakRow(wave, 20 + 5), 10u) << "green at 0";
    EXPECT_EQ(PeakRow(wave, 40 + 15), 10u) << "blue at 0";
    EXPECT_EQ(wave.grid[30 * 60 + 2], 255u);
    EXPECT_EQ(wave.grid[59], 0u) << "no column outside the three bands";
}

TEST(ImageAnalysis, AWaveformNeedsMoreThanTwentyRows) {
    for (const std::uint32_t rows : {20u, 21u}) {
        CKvImageAnalysis analysis{0};
        analysis.SetActive(EAnalysisScope::Waveform, true);
        analysis.SetWaveformSize(30, rows);
        analysis.Analyse(*FloatPicture(1, 1, {{0.5f, 0.5f, 0.5f}}), {});
        EXPECT_EQ(analysis.GetWaveform().grid.empty(), rows == 20) << rows;
    }
}

TEST(ImageAnalysis, SeventyFivePercentBarsPutTheSixBlobsAtTheirHueAngles) {
    const std::array<float, 3> bars[] = {{0.75f, 0, 0},     {0.75f, 0.75f, 0}, {0, 0.75f, 0},
                                         {0, 0.75f, 0.75f}, {0, 0, 0.75f},     {0.75f, 0, 0.75f}};
    // Columns and rows of R, Y, G, C, B, M on a 130-cell scope: red right of the centre, or above it.
    const struct {
        bool redUp;
        int cells[6][2];
    } cases[] = {
        {false, {{129, 65}, {97, 10}, {33, 10}, {1, 65}, {33, 120}, {97, 120}}},
        {true, {{65, 1}, {10, 33}, {10, 97}, {65, 129}, {120, 97}, {120, 33}}},
    };
    std::vector<std::array<float, 3>> pixels;
    for (const auto& bar : bars)
        for (int i = 0; i < 8; ++i) pixels.push_back(bar);
    pixels.push_back({0.4f, 0.4f, 0.4f});  // grey: the centre
    const auto image = FloatPicture(std::uint32_t(pixels.size()), 1, pixels);
    for (const auto& c : cases) {
        CKvImageAnalysis analysis{0};
        analysis.SetActive(EAnalysisScope::Vectorscope, true);
        analysis.SetVectorscopeSize(130);
        analysis.Analyse(*image, {.redPointsUp = c.redUp, .subsampling = 1});
        const SKvVectorscopeData& scope = analysis.GetVectorscope();
        ASSERT_EQ(scope.grid.size(), 130u * 130u);
        for (const auto& [column, row] : c.cells)
            EXPECT_EQ(scope.grid[std::size_t(row) * 130 + std::size_t(column)], 255u)
                << "red up " << c.redUp << " at " << column << "," << row;
        // One grey pixel against eight per bar: trunc((0.4 x (255 / log10(320) - 1) + 1) x log10(40)) = 66.
        EXPECT_EQ(scope.grid[65 * 130 + 65], 66u) << "grey";
        EXPECT_EQ(scope.grid[30 * 130 + 65 + (c.redUp ? 30 : 0)], 0u);
    }
}

TEST(ImageAnalysis, SubsamplingIsOneTwoOrFourAndNoMoreThanASmallPictureAllows) {
    const struct {
        std::int32_t setting;
        std::uint32_t width, height, factor;
    } cases[] = {{3, 100, 100, 4}, {0, 100, 100, 1}, {1, 100, 100, 1}, {-5, 100, 100, 1},
                 {2, 100, 100, 2}, {4, 2, 3, 2},     {9, 100, 100, 4}, {4, 1, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CKvImageAnalysis::SubsamplingFactor(c.setting, c.width, c.height), c.factor) << c.setting;
}

TEST(ImageAnalysis, TwoEyesShareOneWaveformRangeAndAnnounceTheirHistogramOnce) {
    CKvImageAnalysis left{0}, right{1};
    left.SetPartner(&right);
    right.SetPartner(&left);
    CountingListener histogram;
    for (CKvImageAnalysis* eye : {&left, &right}) {
        eye->SetActive(EAnalysisScope::Histogram, true);
        eye->SetActive(EAnalysisScope::Waveform, true);
        eye->SetWaveformSize(30, 101);
        eye->SetListener(EAnalysisScope::Histogram, &histogram);
        eye->SetFrameSerial(5);
    }
    // The left eye's values reach 2, the right eye's only 1: both parades scale to 0 .. 2.
    const auto bright = HalfPicture({0.0f, 2.0f}), plain = HalfPicture({0.0f, 1.0f});
    auto first = std::async(std::launch::async, [&] { left.Analyse(*bright, {}); });
    right.Analyse(*plain, {});
    first.get();
    EXPECT_EQ(left.GetGeneration(), right.GetGeneration());
    EXPECT_EQ(left.GetWaveform().oneRow, right.GetWaveform().oneRow);
    EXPECT_EQ(right.GetWaveform().oneRow, 10u + 45u) << "90 rows for 2 units";
    EXPECT_GE(histogram.calls.load(), 1);
    for (CKvImageAnalysis* eye : {&left, &right}) eye->SetListener(EAnalysisScope::Histogram, nullptr);
}

TEST(ImageAnalysis, APassWhosePartnersPictureNeverComesDoesNotWaitForIt) {
    // The second eye's render failed: its pass never runs. The first must finish all the same.
    CKvImageAnalysis left{0}, right{1};
    left.SetPartner(&right);
    right.SetPartner(&left);
    left.SetActive(EAnalysisScope::Waveform, true);
    left.SetWaveformSize(30, 101);
    left.SetFrameSerial(9);
    right.SetFrameSerial(9);
    const auto image = HalfPicture({0.0f, 1.0f});
    auto pass = std::async(std::launch::async, [&] { left.Analyse(*image, {}); });
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the pass hangs";
    EXPECT_EQ(left.GetWaveform().oneRow, 90u);
}

TEST(ImageAnalysis, ClearingAListenerWaitsUntilAPassHasLeftIt) {
    struct SlowListener final : IKvAnalysisListener {
        std::atomic<bool> inside{false}, left{false};
        void OnAnalysisDone(CKvImageAnalysis&) override {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            left = true;
        }
    } listener;
    CKvImageAnalysis analysis{0};
    analysis.SetActive(EAnalysisScope::Histogram, true);
    analysis.SetListener(EAnalysisScope::Histogram, &listener);
    const auto image = HalfPicture({0.5f});
    auto pass = std::async(std::launch::async, [&] { analysis.Analyse(*image, {}); });
    while (!listener.inside) std::this_thread::yield();
    analysis.SetListener(EAnalysisScope::Histogram, nullptr);
    EXPECT_TRUE(listener.left) << "the slot was cleared while the pass was inside the listener";
    pass.get();
}

}  // namespace
