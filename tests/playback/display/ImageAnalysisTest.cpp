// The scopes' analysis: histogram bins and ranges, the RGB parade's rows, the vectorscope's cells, and the pairing
// of two eyes. Expected cells and rows are numpy's (positions rounded with numpy.rint, values through float16).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <numeric>
#include <random>
#include <thread>

#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ImageAnalysis.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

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
        // However late a loaded machine starts one of the two passes, the other waits for it.
        eye->SetPartnerWait(60'000);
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

template <typename T>
std::vector<T> ReadWords(std::ifstream& file, std::size_t count) {
    std::vector<T> words(count);
    file.read(reinterpret_cast<char*>(words.data()), std::streamsize(count * sizeof(T)));
    return file ? words : std::vector<T>{};
}

TEST(ImageAnalysis, AllThreeScopesOfAPictureAgreeWithNumpy) {
    // Red ramps from -0.1 to 1.1 across, green from 0 to 1 down, blue waves: values outside 0 .. 1 widen the
    // parade's range, and the hues go all round the wheel. numpy bins, places and scales every sample itself.
    const std::string python = NumpyPython();
    if (python.empty()) GTEST_SKIP() << "numpy is not installed";
    const std::uint32_t width = 96, height = 64, waveWidth = 152, waveHeight = 131, scopeSize = 90;
    std::vector<std::array<float, 3>> pixels;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            pixels.push_back({float(x) / float(width - 1) * 1.2f - 0.1f, float(y) / float(height - 1),
                              0.5f + 0.45f * std::sin(float(x) * 0.3f + float(y) * 0.2f)});
    TempFolder folder;
    const std::string raw = folder.File("picture.raw");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 12));
    const auto image = FloatPicture(width, height, pixels);
    for (const bool redUp : {false, true}) {
        const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/playback/display/scopes_reference.py";
        ASSERT_EQ(
            Shell(python + " '" + script + "' '" + raw + "' " + std::to_string(width) + " " + std::to_string(height) +
                  " " + std::to_string(waveWidth) + " " + std::to_string(waveHeight) + " " + std::to_string(scopeSize) +
                  " " + (redUp ? "1" : "0") + " '" + folder.Path() + "' && echo done"),
            "done\n");
        CKvImageAnalysis analysis{0};
        for (const auto scope : {EAnalysisScope::Histogram, EAnalysisScope::Waveform, EAnalysisScope::Vectorscope})
            analysis.SetActive(scope, true);
        analysis.SetWaveformSize(waveWidth, waveHeight);
        analysis.SetVectorscopeSize(scopeSize);
        analysis.Analyse(*image, {.redPointsUp = redUp, .subsampling = 1});

        std::ifstream histogram(folder.File("histogram.bin"), std::ios::binary);
        const auto bins = ReadWords<std::uint32_t>(histogram, 3 * 65536);
        const auto extremes = ReadWords<float>(histogram, 6);
        ASSERT_EQ(extremes.size(), 6u);
        const SKvHistogramData& counted = analysis.GetHistogram();
        EXPECT_TRUE(counted.floatData);
        EXPECT_EQ(counted.pixelCount, width * height);
        EXPECT_TRUE(std::equal(bins.begin(), bins.end(), counted.bins.begin())) << "histogram bins";
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(counted.minimum[c], extremes[c]) << "channel " << c;
            EXPECT_EQ(counted.maximum[c], extremes[3 + c]) << "channel " << c;
        }

        std::ifstream waveform(folder.File("waveform.bin"), std::ios::binary);
        const auto rows = ReadWords<std::uint32_t>(waveform, 2);
        const auto trace = ReadWords<std::uint32_t>(waveform, std::size_t(waveWidth) * waveHeight);
        ASSERT_EQ(rows.size(), 2u);
        const SKvWaveformData& wave = analysis.GetWaveform();
        EXPECT_EQ(wave.zeroRow, rows[0]);
        EXPECT_EQ(wave.oneRow, rows[1]);
        ASSERT_EQ(wave.grid.size(), trace.size());
        std::size_t waveOff = 0;
        for (std::size_t i = 0; i < trace.size(); ++i) waveOff += wave.grid[i] != trace[i];
        EXPECT_EQ(waveOff, 0u) << "parade cells unlike numpy's";

        std::ifstream vectorscope(folder.File("vectorscope.bin"), std::ios::binary);
        const auto cells = ReadWords<std::uint32_t>(vectorscope, std::size_t(scopeSize) * scopeSize);
        const auto certain = ReadWords<std::uint32_t>(vectorscope, std::size_t(scopeSize) * scopeSize);
        const SKvVectorscopeData& scope = analysis.GetVectorscope();
        ASSERT_EQ(scope.grid.size(), cells.size());
        ASSERT_EQ(certain.size(), cells.size());
        // Cells that a pixel on the border between two may reach either way are left out; most are compared.
        std::size_t compared = 0, scopeOff = 0, lit = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (!certain[i]) continue;
            ++compared;
            lit += cells[i] != 0;
            scopeOff += scope.grid[i] != cells[i];
        }
        EXPECT_GT(compared, cells.size() * 2 / 3) << "red up " << redUp;
        EXPECT_GT(lit, 500u) << "the picture's hues light much of the scope";
        EXPECT_EQ(scopeOff, 0u) << "vectorscope cells unlike numpy's, red up " << redUp;
    }
}

TEST(ImageAnalysis, AnyNumberOfThreadsGivesTheDataOfOne) {
    // Odd sizes, so that the last band of rows is short, the halves of a row are uneven and the waveform's blocks
    // of columns meet inside a run of image columns that share a plot column. Random samples reach every cell.
    const std::uint32_t width = 333, height = 203;
    const struct {
        EPixelLayout layout;
        EPixelPrecision precision;
        EChannelOrder order;
        std::int32_t subsampling;
    } formats[] = {{EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Rgb, 1},
                   {EPixelLayout::Rgba, EPixelPrecision::Half, EChannelOrder::Rgb, 2},
                   {EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, 4},
                   {EPixelLayout::Rgb, EPixelPrecision::Int16, EChannelOrder::Rgb, 1}};
    std::mt19937 random(11);
    for (const auto& f : formats) {
        auto image = CKvImageBuffer::Create(width, height, CKvPixelFormat(f.layout, f.precision, f.order, false, true));
        const std::size_t rowBytes = image->GetFormat().BytesPerPixel() * width;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = image->GetWritableRows()[y];
            if (f.precision == EPixelPrecision::Float) {
                // Floats from -0.25 to 1.25, so that the parade's range widens.
                std::uniform_real_distribution<float> value(-0.25f, 1.25f);
                for (std::size_t i = 0; i < rowBytes / 4; ++i) {
                    const float sample = value(random);
                    std::memcpy(row + 4 * i, &sample, 4);
                }
            } else if (f.precision == EPixelPrecision::Half) {
                std::uniform_real_distribution<float> value(0.0f, 1.0f);
                for (std::size_t i = 0; i < rowBytes / 2; ++i) {
                    const std::uint16_t code = HalfFromFloat(value(random));
                    std::memcpy(row + 2 * i, &code, 2);
                }
            } else {
                for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(random());
            }
        }
        const auto analyse = [&](std::uint32_t threads) {
            auto analysis = std::make_unique<CKvImageAnalysis>(0);
            for (const auto scope : {EAnalysisScope::Histogram, EAnalysisScope::Waveform, EAnalysisScope::Vectorscope})
                analysis->SetActive(scope, true);
            analysis->SetWaveformSize(3 * 101, 97);
            analysis->SetVectorscopeSize(64);
            analysis->SetThreadCount(threads);
            analysis->Analyse(*image, {.redPointsUp = true, .subsampling = f.subsampling});
            return analysis;
        };
        const auto one = analyse(1);
        const SKvHistogramData& bins = one->GetHistogram();
        ASSERT_EQ(std::accumulate(bins.bins.begin(), bins.bins.begin() + bins.binCount, 0u), width * height);
        const auto lit = [](const std::vector<std::uint32_t>& grid) {
            return std::count_if(grid.begin(), grid.end(), [](std::uint32_t cell) { return cell != 0; });
        };
        ASSERT_GT(lit(one->GetWaveform().grid), 3 * 101 * 50);
        ASSERT_GT(lit(one->GetVectorscope().grid), 500);
        for (const std::uint32_t threads : {2u, 3u, 8u}) {
            const auto many = analyse(threads);
            const std::string what = std::to_string(int(f.precision)) + " on " + std::to_string(threads) + " threads";
            EXPECT_TRUE(many->GetHistogram().bins == bins.bins) << what;
            EXPECT_EQ(many->GetHistogram().minimum, bins.minimum) << what;
            EXPECT_EQ(many->GetHistogram().maximum, bins.maximum) << what;
            EXPECT_TRUE(many->GetWaveform().grid == one->GetWaveform().grid) << what;
            EXPECT_EQ(many->GetWaveform().zeroRow, one->GetWaveform().zeroRow) << what;
            EXPECT_TRUE(many->GetVectorscope().grid == one->GetVectorscope().grid) << what;
        }
    }
}

TEST(ImageAnalysis, AParadeIsTheSameWhateverRangeThePictureBeforeItHad) {
    // One thread counts the parade while it reads the picture, on the last picture's scale, and counts again
    // when this picture's range differs: a run of pictures with and without values outside 0 .. 1, some only
    // in one channel, must give each the parade of a fresh analysis (which counts on 0 .. 1 first).
    const std::uint32_t width = 97, height = 41;
    const struct {
        float low, high;
        std::size_t channel;  // the one that reaches outside 0 .. 1
    } pictures[] = {{0.0f, 1.0f, 0}, {-0.25f, 1.5f, 1}, {-0.25f, 1.5f, 1}, {0.1f, 0.9f, 0},
                    {0.0f, 2.0f, 2}, {-1.0f, 1.0f, 0},  {0.0f, 1.0f, 2}};
    std::mt19937 random(5);
    CKvImageAnalysis kept{0};
    kept.SetThreadCount(1);
    for (const auto scope : {EAnalysisScope::Histogram, EAnalysisScope::Waveform}) kept.SetActive(scope, true);
    kept.SetWaveformSize(3 * 40, 61);
    for (const auto& picture : pictures) {
        std::uniform_real_distribution<float> wide(picture.low, picture.high), plain(0.0f, 1.0f);
        std::vector<std::array<float, 3>> pixels(std::size_t(width) * height);
        for (auto& pixel : pixels)
            for (std::size_t c = 0; c < 3; ++c) pixel[c] = c == picture.channel ? wide(random) : plain(random);
        const auto image = FloatPicture(width, height, pixels);
        CKvImageAnalysis fresh{0};
        fresh.SetThreadCount(1);
        fresh.SetActive(EAnalysisScope::Waveform, true);
        fresh.SetWaveformSize(3 * 40, 61);
        fresh.Analyse(*image, {});
        kept.Analyse(*image, {});
        const std::string what = std::to_string(picture.low) + " .. " + std::to_string(picture.high);
        ASSERT_FALSE(fresh.GetWaveform().grid.empty()) << what;
        EXPECT_TRUE(kept.GetWaveform().grid == fresh.GetWaveform().grid) << what;
        EXPECT_EQ(kept.GetWaveform().zeroRow, fresh.GetWaveform().zeroRow) << what;
        EXPECT_EQ(kept.GetWaveform().oneRow, fresh.GetWaveform().oneRow) << what;
    }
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
