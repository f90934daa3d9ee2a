#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/ParameterSet.h"
#include "core/Rect.h"
#include "core/String.h"
#include "core/Thread.h"
#include "panels/grading/ChartFinder.h"

class IKvFrameCache;
class IKvProgress;

/// What an estimation asks for besides the matrix.
namespace EKvMatrixEstimationMode {
inline constexpr std::int32_t AutoCurve = 1;     ///< choose the input transfer curve
inline constexpr std::int32_t AutoBlack = 2;     ///< estimate the black levels
inline constexpr std::int32_t AutoExposure = 4;  ///< estimate the exposures
}  // namespace EKvMatrixEstimationMode

/// Where an estimation shows each set of colours it works with: every curve's linearised and fitted colours, those
/// before the final fit and the final ones. Called on the estimating thread; it may wait there.
class IKvColourReport {
public:
    virtual ~IKvColourReport() = default;
    virtual void ShowColours(const CKvString& title, const std::array<std::array<float, 3>, 24>& colours) = 0;
};

/// The colour-space parameters that 24 measured chart colours give: the input curve (with AutoCurve), the black
/// levels and exposures (as the mode asks, else those of `parameters`) and the 3 × 4 matrix, written into
/// `parameters`. False (and only "InputCurve" and the missing black levels and exposures written) when the final
/// fit cannot determine a matrix.
[[nodiscard]] bool DeriveColourSpace(const std::array<std::array<float, 3>, 24>& patches, std::int32_t mode,
                                     CKvParameterSet& parameters, IKvColourReport* report = nullptr);

/// One run of the automatic colour matrix: on its own thread ("MatrixEstimator") it loads the frame, finds the
/// chart (at the frame's size, then at half of it; a frame larger than 2048 pixels a side is halved first and
/// searched once) and fits the parameters into its own copy of the colour-space layer's parameters. It never
/// touches the layer: the requester takes the result on the main thread and applies it as one undo step.
/// `finished` is called once on the worker thread when the run ends; the requester posts from it to its own
/// thread. Destroying the run stops it and waits for the thread.
class CKvMatrixEstimator final : private CKvThread {
public:
    struct SResult {
        bool done = false;
        CKvString error;  // empty on success and when no chart was found
        /// Only the parameters the estimation writes, none of the layer's others.
        std::unique_ptr<CKvParameterSet> parameters;
    };

    /// `progress` (may be null) is the box the user watches and aborts in, `report` (may be null) the one that
    /// shows the colours; both must outlive the run.
    CKvMatrixEstimator(IKvFrameCache& cache, const CKvString& frameKey, const CKvRect& region, IKvProgress* progress,
                       std::int32_t mode, const CKvParameterSet& parameters, std::function<void()> finished,
                       IKvColourReport* report = nullptr);
    ~CKvMatrixEstimator() override;
    CKvMatrixEstimator(const CKvMatrixEstimator&) = delete;
    CKvMatrixEstimator& operator=(const CKvMatrixEstimator&) = delete;

    /// Whether the run has ended.
    [[nodiscard]] bool IsFinished() const { return m_finished.load(std::memory_order_acquire); }
    /// The outcome, once finished (empty parameters before). Main thread.
    [[nodiscard]] SResult TakeResult();

    /// The pictures the chart is searched in: the frame at its size and at half of it, or once halved enough
    /// for its larger side to fit into 2048 pixels. Exposed for the tests.
    [[nodiscard]] static std::vector<std::pair<std::uint32_t, std::uint32_t>> SearchSizes(std::uint32_t width,
                                                                                          std::uint32_t height);

private:
    void Run() override;
    /// The frame as float RGBA, the cache entry unlocked again; false with the error set when it cannot load.
    [[nodiscard]] bool LoadFrame(std::vector<float>& rgba, std::uint32_t& width, std::uint32_t& height);
    void Finish(SResult result);

    IKvFrameCache& m_cache;
    const CKvString m_key;
    const CKvRect m_region;
    IKvProgress* const m_progress;
    IKvColourReport* const m_report;
    const std::int32_t m_mode;
    const std::unique_ptr<CKvParameterSet> m_input;  // the worker's own copy
    const std::function<void()> m_finishedCallback;
    std::atomic<bool> m_finished{false};
    CKvMutex m_mutex;
    SResult m_result;  // by m_mutex
};
