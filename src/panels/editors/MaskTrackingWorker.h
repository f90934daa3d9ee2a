#pragma once

#include <functional>
#include <memory>

#include "core/Mutex.h"
#include "core/String.h"
#include "core/Thread.h"
#include "grading/MaskContour.h"
#include "grading/MaskTracking.h"

class CKvPlanarImage;
class IKvFrameCache;
class IKvProgress;

/// The mask editor's kept tracking thread ("MaskTracker"): one step per run follows the mask from one frame's
/// picture to the next. The main thread hands it a copy of the contour and the frame keys, so that nothing the
/// display reads is touched here; the worker keeps the later picture for the next step and tells `finished`,
/// on its own thread, when the step's result waits. Its destructor stops and joins the thread.
class CKvMaskTrackingWorker final : public CKvThread {
public:
    struct Step {
        CKvMaskContour contour;  // the active contour at the step's first frame
        double referenceWidth = 0;
        double referenceHeight = 0;
        CKvString previousKey;  // empty: the picture kept from the last step
        CKvString nextKey;
        IKvProgress* progress = nullptr;  // borrowed; outlives the step
    };

    CKvMaskTrackingWorker(IKvFrameCache& cache, std::function<void()> finished);
    ~CKvMaskTrackingWorker() override;

    /// Starts a step; main thread, while no step runs. False when the thread could not start.
    [[nodiscard]] bool StartStep(Step step);
    /// The result of the finished step; main thread, after `finished`.
    [[nodiscard]] SKvMaskTrackResult TakeResult();
    /// Drops the picture kept between steps; main thread, while no step runs.
    void ForgetPictures();

    /// The picture of a frame key for tracking, or null when it does not load (a missing frame included); waits
    /// for the cache, giving up when `stop` says so.
    [[nodiscard]] static std::unique_ptr<CKvPlanarImage> LoadPicture(IKvFrameCache& cache, const CKvString& key,
                                                                     const std::function<bool()>& stop);

private:
    void Run() override;

    IKvFrameCache& m_cache;
    std::function<void()> m_finished;
    CKvMutex m_mutex;
    Step m_step;                                 // by m_mutex
    SKvMaskTrackResult m_result;                 // by m_mutex
    std::unique_ptr<CKvPlanarImage> m_previous;  // the worker's while a step runs
};
