// The automatic colour matrix: the parameters that measured chart colours give, and the worker that loads the
// frame, finds the chart and fits into a copy of the layer's parameters. The expected values are the maps the
// colours were made with, worked out by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "composition/Composition.h"
#include "core/ParameterSet.h"
#include "core/Progress.h"
#include "core/settings/Property.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/PlaceholderFrameCache.h"
#include "panels/editors/ClipEditor.h"
#include "panels/grading/ColourMatrixSolver.h"
#include "panels/grading/ColourSpaceDialog.h"
#include "panels/grading/MatrixEstimation.h"
#include "panels/grading/MatrixEstimationPanel.h"
#include "playback/PlaybackFixtures.h"
#include "support/ui/PixelHost.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"

namespace {

double Parameter(const CKvParameterSet& parameters, const char* name) {
    const CKvProperty* property = parameters.Find(CKvString(name));
    EXPECT_NE(property, nullptr) << name;
    return property != nullptr ? property->GetDouble(-99) : -99;
}

TEST(MatrixEstimation, BlackLevelsAndExposuresTakeOverTheOffsetAndTheScaleOfTheFit) {
    // Linear colours of 2 x reference + 0.05: black level -0.05, exposure 0.5, and the identity is left.
    std::array<std::array<float, 3>, 24> patches{};
    for (std::size_t k = 0; k < 24; ++k)
        for (int c = 0; c < 3; ++c)
            patches[k][std::size_t(c)] = 2.0f * ChartReferenceColours()[k][std::size_t(c)] + 0.05f;
    CKvParameterSet parameters;
    ASSERT_TRUE(DeriveColourSpace(patches, EKvMatrixEstimationMode::AutoBlack | EKvMatrixEstimationMode::AutoExposure,
                                  parameters));
    for (const char* name : {"BlackLevel.X", "BlackLevel.Y", "BlackLevel.Z"})
        EXPECT_NEAR(Parameter(parameters, name), -0.05, 1e-5) << name;
    for (const char* name : {"Exposure.X", "Exposure.Y", "Exposure.Z"})
        EXPECT_NEAR(Parameter(parameters, name), 0.5, 1e-5) << name;
    const char* const rows[3][4] = {{"matrixR.X", "matrixR.Y", "matrixR.Z", "matrixR.W"},
                                    {"matrixG.X", "matrixG.Y", "matrixG.Z", "matrixG.W"},
                                    {"matrixB.X", "matrixB.Y", "matrixB.Z", "matrixB.W"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(Parameter(parameters, rows[r][c]), r == c ? 1.0 : 0.0, 1e-5);
    EXPECT_EQ(Parameter(parameters, "InputCurve"), 0.0);

    // Identical patches determine no matrix: only the curve and the missing levels are written.
    std::array<std::array<float, 3>, 24> flat{};
    for (auto& patch : flat) patch = {0.4f, 0.4f, 0.4f};
    CKvParameterSet untouched;
    EXPECT_FALSE(DeriveColourSpace(flat, 0, untouched));
    EXPECT_EQ(untouched.Find(CKvString("matrixR.X")), nullptr);
    EXPECT_NE(untouched.Find(CKvString("Exposure.Y")), nullptr);
}

TEST(MatrixEstimation, FramesAreSearchedAtTheirSizeThenHalfOrOnceReducedTo2048) {
    using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(CKvMatrixEstimator::SearchSizes(1920, 1080), (Sizes{{1920, 1080}, {960, 540}}));
    EXPECT_EQ(CKvMatrixEstimator::SearchSizes(4096, 2160), (Sizes{{2048, 1080}}));
    EXPECT_EQ(CKvMatrixEstimator::SearchSizes(2048, 858), (Sizes{{2048, 858}, {1024, 429}}));
}

// A chart of 64-pixel patches 80 apart, from (40, 30), in a 560 x 380 frame.
constexpr int kWidth = 560, kHeight = 380, kPatch = 64, kStep = 80, kLeft = 40, kTop = 30;
// The camera's colours are the inverse of this map applied to the chart's references.
constexpr double kMap[3][4] = {{0.9, 0.08, -0.04, 0.02}, {0.03, 1.05, -0.06, 0.01}, {-0.02, 0.1, 0.85, -0.01}};

CKvMatrix4 KnownMap() {
    CKvMatrix4 map;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) map.At(row, column) = kMap[row][column];
    return map;
}

/// A float frame of the chart drawn under the inverse of the known map on a mid-grey card.
std::unique_ptr<CKvImageBuffer> ChartFrame() {
    auto frame = CKvImageBuffer::Create(
        kWidth, kHeight, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    CKvMatrix4 inverse = KnownMap();
    EXPECT_TRUE(inverse.Invert());
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<float*>(frame->GetWritableRows()[y]);
        for (int x = 0; x < kWidth; ++x) {
            float colour[4] = {0.45f, 0.45f, 0.45f, 1.0f};
            const int column = (x - kLeft) / kStep, line = (y - kTop) / kStep;
            if (x >= kLeft && y >= kTop && column < 6 && line < 4 && (x - kLeft) % kStep < kPatch &&
                (y - kTop) % kStep < kPatch) {
                const auto& ref = ChartReferenceColours()[std::size_t(line * 6 + column)];
                const CKvVector3 c = inverse.Transform({ref[0], ref[1], ref[2]});
                colour[0] = float(c.x);
                colour[1] = float(c.y);
                colour[2] = float(c.z);
            }
            std::memcpy(row + std::size_t(x) * 4, colour, sizeof colour);
        }
    }
    return frame;
}

/// A cache that serves one frame (or an error), or never delivers, and counts its locks.
class ChartCache final : public CKvPlaceholderFrameCache {
public:
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t, bool& noPicture, CKvString& error,
                             const CKvMetadata*) override {
        noPicture = false;
        if (!deliver) return nullptr;
        ++locks;
        lastKey = key;
        entry = std::make_unique<CKvFrameCacheEntry>(key, 0, 0, nullptr);
        entry->SetFrame(failing ? nullptr : ChartFrame(), CKvString(failing ? "unreadable" : ""));
        error = entry->GetError();
        return entry.get();
    }
    CKvFrameCacheEntry* Unlock(const CKvString&) override {
        ++unlocks;
        return entry.get();
    }

    bool deliver = true;
    bool failing = false;
    std::atomic<int> locks{0};
    std::atomic<int> unlocks{0};
    CKvString lastKey;  // written by the worker before it ends
    std::unique_ptr<CKvFrameCacheEntry> entry;
};

struct Abort final : IKvProgress {
    void SetText(const CKvString&) override {}
    void SetProgress(double) override {}
    bool IsAborted() override { return true; }
};

/// Runs an estimation to its end.
CKvMatrixEstimator::SResult Estimate(ChartCache& cache, const CKvParameterSet& layer, IKvProgress* progress = nullptr,
                                     const char* key = "/shots/chart.exr") {
    std::atomic<bool> ended{false};
    CKvMatrixEstimator estimator(cache, CKvString(key), {}, progress, 0, layer, [&] { ended = true; });
    while (!ended) std::this_thread::yield();
    return estimator.TakeResult();
}

TEST(MatrixEstimator, FitsAChartFrameIntoACopyAndGivesEveryLockBack) {
    ChartCache cache;
    CKvParameterSet layer;
    (void)layer.SetNumber(CKvString("Exposure.X"), 1.0, CKvString("1"));
    const CKvMatrixEstimator::SResult result = Estimate(cache, layer);
    ASSERT_TRUE(result.done) << result.error.GetText();
    ASSERT_NE(result.parameters, nullptr);
    const CKvMatrix4 map = KnownMap();
    const char rows[] = "RGB", columns[] = "XYZW";
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const std::string name = std::string("matrix") + rows[r] + "." + columns[c];
            EXPECT_NEAR(Parameter(*result.parameters, name.c_str()), map.At(r, c), 1e-4) << name;
        }
    }
    EXPECT_EQ(layer.Find(CKvString("matrixR.X")), nullptr) << "the layer itself stays as it was";
    EXPECT_EQ(cache.locks, cache.unlocks);

    // The frame is asked for at full resolution in float, whatever quality the shown one had.
    const struct {
        const char* shown;
        const char* asked;
    } keys[] = {{"/shots/chart.exr", "/shots/chart.exr::{0,32f}"},
                {"/shots/chart.exr::{1,max16f}", "/shots/chart.exr::{0,32f}"},
                {"Video::/shots/take.mov::12::{2,8,draft}", "Video::/shots/take.mov::12::{0,32f}"}};
    for (const auto& key : keys) {
        ChartCache quality;
        ASSERT_TRUE(Estimate(quality, layer, nullptr, key.shown).done) << key.shown;
        EXPECT_EQ(quality.lastKey, CKvString(key.asked)) << key.shown;
    }
}

TEST(MatrixEstimator, ALoadFailureAnAbortAndAStopEachEndTheRun) {
    CKvParameterSet layer;
    ChartCache failing;
    failing.failing = true;
    CKvMatrixEstimator::SResult result = Estimate(failing, layer);
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.error, CKvString("Error loading frame for matrix estimation."));
    EXPECT_EQ(failing.locks, failing.unlocks) << "a failed frame is unlocked too";

    ChartCache cache;
    Abort abort;
    result = Estimate(cache, layer, &abort);
    EXPECT_EQ(result.error, CKvString("Aborted by user."));

    // A frame that never comes: destroying the run stops its wait for it.
    ChartCache never;
    never.deliver = false;
    auto waiting =
        std::make_unique<CKvMatrixEstimator>(never, CKvString("/shots/late.exr"), CKvRect{}, nullptr, 0, layer, [] {});
    waiting.reset();
    EXPECT_EQ(never.locks, 0);
}

}  // namespace

namespace {

/// Takes the worker's reports onto the screen until `done` holds, as the panel's timer does.
template <class Condition>
void Pump(CKvMatrixEstimationPanel& panel, Condition done) {
    while (!done()) {
        panel.OnTimer(CKvMatrixEstimationPanel::kRefreshTimer);
        std::this_thread::yield();
    }
}

TEST(MatrixEstimationPanel, PausesAtTheFinalColoursAndAfterEveryReportOnlyWithAutoPause) {
    EXPECT_EQ(CKvMatrixEstimationPanel::Deviation(ChartReferenceColours()), 0.0);
    PixelHost host;
    auto panel = std::make_unique<CKvMatrixEstimationPanel>(host.root.get());
    panel->GetAutoPauseBox().SetChecked(false, true);
    host.Dispatch();

    // Without auto-pause a report goes by once shown; the final one waits for Finish.
    std::atomic<int> reported{0};
    std::thread worker([&] {
        panel->ShowColours(CKvString("Linear (pre-matrix)"), ChartReferenceColours());
        ++reported;
        panel->ShowColours(CKvString("Final colors (2 iterations)"), ChartReferenceColours());
        ++reported;
    });
    Pump(*panel, [&] { return reported == 1 && panel->GetShownTitle().Left(5) == CKvString("Final"); });
    EXPECT_EQ(panel->GetShownDeviation(), CKvString("Standard deviation: 0"));
    EXPECT_TRUE(panel->GetResumeButton().IsEnabled());
    EXPECT_EQ(panel->GetResumeButton().GetText(), CKvString("Finish"));
    EXPECT_EQ(reported, 1) << "held at the final colours";
    host.Deliver(std::make_unique<CKvButtonEvent>(panel.get(), &panel->GetResumeButton(), EButtonEventKind::Click));
    host.Dispatch();
    worker.join();
    EXPECT_EQ(reported, 2);

    // A report that waits is let go when the panel goes.
    std::thread waiting([&] { panel->ShowColours(CKvString("Final colors (9 iterations)"), ChartReferenceColours()); });
    panel->Release();
    waiting.join();
}

}  // namespace

namespace {

struct EngineHost final : IKvClipEditorHost {
    CKvPlaybackEngine* GetPlaybackEngine() const override { return engine; }
    CKvTimelineEditor* GetTimelineEditor() const override { return nullptr; }
    void UpdateEditorTabs() override {}
    CKvPlaybackEngine* engine = nullptr;
};

TEST(MatrixEstimator, GoAppliesTheEstimateOnTheMainThreadAsOneUndoStep) {
    CKvUndoManager::Instance().Enable(CKvString("start"));
    PixelHost ui;
    PlaybackRig player{CKvString(), 4096, std::make_unique<ChartCache>()};
    player.AddSpan(0, 10);
    EngineHost host;
    host.engine = player.engine.get();
    auto& shot = static_cast<CKvShotClip&>(*player.engine->GetComposition()->GetTimeline(0)->GetTrack(0)->GetClip(0));
    shot.SetColorOverride(true);
    {
        CKvColourSpaceDialog dialog(ui.root.get(), host, nullptr);
        dialog.SetClip(&shot);
        for (std::size_t i = 0; i < 3; ++i) dialog.GetAutoButton(i).SetChecked(false, false);
        // A legacy LUT on the layer is none of the estimate's business.
        CKvGradingLayer* lutLayer = shot.GetColorSpaceGrading().GetLayer(0);
        ASSERT_NE(lutLayer, nullptr);
        (void)lutLayer->SetText(CKvString("MatrixLUT"), CKvString("/luts/film.cube"), CKvString());
        dialog.StartEstimation();
        ASSERT_TRUE(dialog.IsEstimating());
        EXPECT_EQ(shot.GetColorSpaceGrading().FindLayer(0)->Find(CKvString("matrixR.X")), nullptr)
            << "the worker leaves the layer alone";
        while (dialog.IsEstimating()) ui.Dispatch();
        const CKvGradingLayer& layer = *shot.GetColorSpaceGrading().FindLayer(0);
        EXPECT_NEAR(Parameter(layer, "matrixR.X"), kMap[0][0], 1e-4);
        EXPECT_NEAR(Parameter(layer, "matrixB.Y"), kMap[2][1], 1e-4);
        EXPECT_NEAR(Parameter(layer, "matrixG.W"), kMap[1][3], 1e-4);
        ASSERT_NE(layer.Find(CKvString("MatrixLUT")), nullptr);
        EXPECT_EQ(layer.Find(CKvString("MatrixLUT"))->GetString(), CKvString("/luts/film.cube"));
        EXPECT_TRUE(dialog.GetEstimationMessage().IsEmpty());
    }
    // One undo puts back the layer as it was before Go!.
    CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(shot.GetColorSpaceGrading().FindLayer(0)->Find(CKvString("matrixR.X")), nullptr);

    // An estimate that ends after another shot was chosen is written into neither.
    const std::unique_ptr<CKvShotClip> other = TestShot(0, 10);
    other->SetColorOverride(true);
    {
        CKvColourSpaceDialog dialog(ui.root.get(), host, nullptr);
        dialog.SetClip(&shot);
        dialog.StartEstimation();
        ASSERT_TRUE(dialog.IsEstimating());
        dialog.SetClip(other.get());
        while (dialog.IsEstimating()) ui.Dispatch();
        for (const CKvShotClip* clip : {&shot, other.get()}) {
            const CKvGradingLayer* layer = clip->GetColorSpaceGrading().FindLayer(0);
            EXPECT_TRUE(layer == nullptr || layer->Find(CKvString("matrixR.X")) == nullptr);
        }
        EXPECT_FALSE(dialog.GetEstimationMessage().IsEmpty());
    }
    CKvUndoManager::Instance().Disable();
}

}  // namespace
