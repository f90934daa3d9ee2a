#include "panels/editors/MaskTrackingWorker.h"

#include <chrono>
#include <climits>
#include <random>

#include "core/Progress.h"
#include "imaging/PlanarImage.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"

namespace {

/// Random numbers in [0, 1) for the points picked inside the shape; each tracking thread has its own sequence.
double TrackingRandom() {
    thread_local std::mt19937_64 engine{0x6d61736bULL};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

CKvMaskTrackingWorker::CKvMaskTrackingWorker(IKvFrameCache& cache, std::function<void()> finished)
    : CKvThread("MaskTracker"), m_cache(cache), m_finished(std::move(finished)) {}

CKvMaskTrackingWorker::~CKvMaskTrackingWorker() {
    RequestStop();
    (void)Wait();
}

bool CKvMaskTrackingWorker::StartStep(Step step) {
    {
        CKvMutexLock lock(&m_mutex);
        m_step = std::move(step);
        m_result = {};
    }
    return Trigger();
}

SKvMaskTrackResult CKvMaskTrackingWorker::TakeResult() {
    CKvMutexLock lock(&m_mutex);
    return m_result;
}

void CKvMaskTrackingWorker::ForgetPictures() {
    m_previous.reset();
}

std::unique_ptr<CKvPlanarImage> CKvMaskTrackingWorker::LoadPicture(IKvFrameCache& cache, const CKvString& key,
                                                                   const std::function<bool()>& stop) {
    bool flipHorizontal = false, flipVertical = false;
    const CKvString plain = StripTrackingFlips(key, flipHorizontal, flipVertical);
    bool noPicture = false;
    CKvString error;
    std::uint64_t seen = cache.GetLoadCount();
    CKvFrameCacheEntry* entry = cache.Lock(plain, INT_MAX, noPicture, error, nullptr);
    while (entry == nullptr && !noPicture && error.IsEmpty() && !stop()) {
        cache.WaitForLoad(seen, std::chrono::milliseconds(100));
        seen = cache.GetLoadCount();
        entry = cache.Lock(plain, INT_MAX, noPicture, error, nullptr);
    }
    if (entry == nullptr) return nullptr;
    std::unique_ptr<CKvPlanarImage> picture;
    if (CKvFrameBuffer* frame = entry->GetFrame()) picture = MakeTrackingPicture(*frame, flipHorizontal, flipVertical);
    (void)cache.Unlock(plain);
    return picture;
}

void CKvMaskTrackingWorker::Run() {
    Step step;
    {
        CKvMutexLock lock(&m_mutex);
        step = m_step;
    }
    const auto stop = [this, &step] {
        return IsStopRequested() || (step.progress != nullptr && step.progress->IsAborted());
    };
    if (!step.previousKey.IsEmpty()) m_previous = LoadPicture(m_cache, step.previousKey, stop);
    std::unique_ptr<CKvPlanarImage> next = m_previous ? LoadPicture(m_cache, step.nextKey, stop) : nullptr;
    SKvMaskTrackControl control;
    control.random = &TrackingRandom;
    control.isAborted = [&step] { return step.progress != nullptr && step.progress->IsAborted(); };
    control.setProgress = [&step](double fraction) {
        if (step.progress != nullptr) step.progress->SetProgress(fraction);
    };
    const SKvMaskTrackResult result =
        TrackMaskStep(step.contour, step.referenceWidth, step.referenceHeight, m_previous.get(), next.get(), control);
    // The later picture starts the next step; after a failure the step is not continued.
    m_previous = result.outcome == EKvMaskTrackOutcome::Done ? std::move(next) : nullptr;
    {
        CKvMutexLock lock(&m_mutex);
        m_result = result;
    }
    if (!IsStopRequested()) m_finished();
}
