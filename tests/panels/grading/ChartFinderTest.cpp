// Finding the 6 x 4 chart in a picture: measured patches that fit the map the chart was drawn under however the
// chart lies, the first of two charts, a hidden patch predicted in place, and a fine checkerboard that must neither
// hang nor ignore Abort. The expected matrices are the maps the pictures were drawn with (numpy.linalg.lstsq of the
// 24 pairs gives them back to 1e-12).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panels/grading/ChartFinder.h"
#include "panels/grading/ColourMatrixSolver.h"

namespace {

constexpr int kWidth = 640, kHeight = 440, kPatch = 64, kStep = 90, kLeft = 50, kTop = 40;

CKvMatrix4 KnownMap() {
    CKvMatrix4 m;
    const double values[3][4] = {{1.1, -0.1, 0.05, 0.01}, {-0.05, 0.95, 0.1, -0.02}, {0.02, -0.15, 1.2, 0.03}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.At(r, c) = values[r][c];
    return m;
}

/// How the chart lies in the picture: as printed, turned by 180 degrees, seen in a mirror, or with its rows in
/// reverse order. The cell that patch `k` lands in.
enum class ELie { AsPrinted, Turned, Mirrored, RowsReversed };
int PlaceOf(ELie lie, int k) {
    switch (lie) {
        case ELie::Turned:
            return 23 - k;
        case ELie::Mirrored:
            return k / 6 * 6 + 5 - k % 6;
        case ELie::RowsReversed:
            return (3 - k / 6) * 6 + k % 6;
        default:
            return k;
    }
}

// The chart's patches under the inverse of `map`, on a mid-grey card `width` pixels wide, `left` from its edge.
void DrawChart(std::vector<float>& picture, int width, int left, const CKvMatrix4& map, ELie lie, int hidden = -1) {
    CKvMatrix4 inverse = map;
    EXPECT_TRUE(inverse.Invert());
    for (int k = 0; k < 24; ++k) {
        if (k == hidden) continue;
        const int place = PlaceOf(lie, k);
        const auto& ref = ChartReferenceColours()[std::size_t(k)];
        const CKvVector3 colour = inverse.Transform({ref[0], ref[1], ref[2]});
        const int x0 = left + (place % 6) * kStep, y0 = kTop + (place / 6) * kStep;
        for (int y = y0; y < y0 + kPatch; ++y) {
            for (int x = x0; x < x0 + kPatch; ++x) {
                float* p = &picture[(std::size_t(y) * width + x) * 4];
                p[0] = float(colour.x);
                p[1] = float(colour.y);
                p[2] = float(colour.z);
                p[3] = 1.0f;
            }
        }
    }
}

std::vector<float> ChartPicture(ELie lie, int hidden = -1) {
    std::vector<float> picture(std::size_t(kWidth) * kHeight * 4, 0.45f);
    DrawChart(picture, kWidth, kLeft, KnownMap(), lie, hidden);
    return picture;
}

void ExpectFitsMap(const CKvChartFinder& finder, const CKvMatrix4& map, const char* what) {
    CKvColourMatrixSolver::Measured measured{};
    for (std::size_t k = 0; k < 24; ++k) {
        const auto& c = finder.GetColours()[k];
        measured[k] = {c[0], c[1], c[2], 0.0f};
    }
    CKvMatrix4 matrix;
    ASSERT_TRUE(CKvColourMatrixSolver::SolveMatrix(measured, matrix, 1000)) << what;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(matrix.At(r, c), map.At(r, c), 1e-4) << what << " at " << r << "," << c;
}

TEST(ChartFinder, PatchesOfAChartDrawnUnderAMapFitThatMapHoweverTheChartLies) {
    const struct {
        ELie lie;
        const char* what;
    } lies[] = {{ELie::AsPrinted, "as printed"},
                {ELie::Turned, "upside down"},
                {ELie::Mirrored, "mirrored"},
                {ELie::RowsReversed, "rows reversed"}};
    for (const auto& [lie, what] : lies) {
        const std::vector<float> picture = ChartPicture(lie);
        CKvChartFinder finder;
        ASSERT_EQ(finder.Find(picture.data(), kWidth, kHeight, {0, 0, kWidth, kHeight}, {}),
                  CKvChartFinder::EOutcome::Found)
            << what;
        ExpectFitsMap(finder, KnownMap(), what);
    }
}

TEST(ChartFinder, OfTwoChartsThePatchesOfTheFirstGroupThatFormsAGridAreMeasured) {
    // Two charts side by side, the left one under the known map, the right one as printed: the regions split at
    // the gap between them, and the first group (the left chart) is the one measured.
    const int width = 2 * kWidth;
    std::vector<float> picture(std::size_t(width) * kHeight * 4, 0.45f);
    DrawChart(picture, width, kLeft, KnownMap(), ELie::AsPrinted);
    DrawChart(picture, width, kWidth + kLeft, CKvMatrix4(), ELie::AsPrinted);
    CKvChartFinder finder;
    ASSERT_EQ(finder.Find(picture.data(), width, kHeight, {0, 0, width, kHeight}, {}), CKvChartFinder::EOutcome::Found);
    ExpectFitsMap(finder, KnownMap(), "the left chart");
    EXPECT_LT(finder.GetCells()[23].box.right, kWidth);
}

TEST(ChartFinder, AHiddenPatchIsPredictedFromItsRowAndColumnAndSampledInPlace) {
    const int hidden = 8;  // row 1, column 2
    const std::vector<float> picture = ChartPicture(ELie::AsPrinted, hidden);
    CKvChartFinder finder;
    ASSERT_EQ(finder.Find(picture.data(), kWidth, kHeight, {0, 0, kWidth, kHeight}, {}),
              CKvChartFinder::EOutcome::Found);
    const CKvChartRegion& cell = finder.GetCells()[hidden];
    EXPECT_TRUE(cell.synthesised);
    // The patch's centre: 50 + 2 x 90 + 32 = 262 and 40 + 90 + 32 = 162, within the box's integer rounding.
    EXPECT_NEAR(cell.cx, 262.0, 1.0);
    EXPECT_NEAR(cell.cy, 162.0, 1.0);
    // A quarter of the smallest neighbouring side: a disc of radius 16.
    EXPECT_NEAR(cell.box.Width(), 32, 2);
    EXPECT_FALSE(finder.GetCells()[hidden + 1].synthesised);
}

TEST(ChartFinder, AFineCheckerboardEndsAsNoChartAndHonoursAbortAfterTheScan) {
    const int width = 960, height = 540;
    std::vector<float> board(std::size_t(width) * height * 4, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float value = ((x / 8 + y / 8) % 2) ? 0.8f : 0.2f;
            float* p = &board[(std::size_t(y) * width + x) * 4];
            p[0] = p[1] = p[2] = value;
        }
    CKvChartFinder finder;
    EXPECT_EQ(finder.Find(board.data(), width, height, {0, 0, width, height}, {}), CKvChartFinder::EOutcome::NoChart);
    // Abort pressed as the scan reports its last row: the later stages must see it.
    bool scanned = false;
    int pollsAfterScan = 0;
    CKvChartFinder::SControl control;
    control.progress = [&](double done) { scanned = scanned || done >= 1.0; };
    control.aborted = [&] {
        if (scanned) ++pollsAfterScan;
        return scanned;
    };
    EXPECT_EQ(finder.Find(board.data(), width, height, {0, 0, width, height}, control),
              CKvChartFinder::EOutcome::Aborted);
    EXPECT_GE(pollsAfterScan, 1);
}

TEST(ChartFinder, APictureWithoutUniformSquaresHasNoChart) {
    std::vector<float> ramp(std::size_t(kWidth) * kHeight * 4, 0.0f);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ramp[(std::size_t(y) * kWidth + x) * 4] = float(x) / kWidth;
    CKvChartFinder finder;
    EXPECT_EQ(finder.Find(ramp.data(), kWidth, kHeight, {0, 0, kWidth, kHeight}, {}),
              CKvChartFinder::EOutcome::NoChart);
}

}  // namespace
