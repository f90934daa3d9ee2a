#include "panels/editors/StereoMatchWorker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/Dictionary.h"
#include "core/Progress.h"
#include "grading/Grading.h"
#include "grading/PanScan.h"
#include "imaging/PlanarImage.h"
#include "panels/editors/MaskTrackingWorker.h"

namespace {

constexpr std::uint32_t kPlanarRgb = 25;  // three planes, red, green, blue, as the tracking pictures come

}  // namespace

CKvStereoMatchWorker::CKvStereoMatchWorker(IKvFrameCache& cache, std::function<void()> finished,
                                           std::function<void()> pairsReady)
    : CKvThread("AutoStereo"), m_cache(cache), m_finished(std::move(finished)), m_pairsReady(std::move(pairsReady)) {}

CKvStereoMatchWorker::~CKvStereoMatchWorker() {
    RequestStop();
    (void)Wait();
}

bool CKvStereoMatchWorker::StartJob(Job job) {
    {
        CKvMutexLock lock(&m_mutex);
        m_job = std::move(job);
        m_succeeded = false;
        m_pairs.clear();
        m_pairsWaiting = false;
    }
    return Trigger();
}

CKvStereoMatchWorker::Job CKvStereoMatchWorker::TakeJob(bool& succeeded) {
    CKvMutexLock lock(&m_mutex);
    succeeded = m_succeeded;
    Job job = std::move(m_job);
    m_job = {};
    return job;
}

std::vector<SKvStereoPair> CKvStereoMatchWorker::TakePairs(std::uint32_t& width, std::uint32_t& height) {
    CKvMutexLock lock(&m_mutex);
    width = m_pairsWidth;
    height = m_pairsHeight;
    m_pairsWaiting = false;
    return std::move(m_pairs);
}

bool CKvStereoMatchWorker::SplitSingleFrame(const CKvPlanarImage& frame, std::uint32_t mode, double split,
                                            std::unique_ptr<CKvPlanarImage>& left,
                                            std::unique_ptr<CKvPlanarImage>& right) {
    if (mode < 1 || mode > 4) return false;
    const bool sideBySide = mode <= 2;
    const std::uint32_t extent = sideBySide ? frame.GetWidth() : frame.GetHeight();
    const auto first = static_cast<std::uint32_t>(std::lround(std::clamp(split, 0.0, 1.0) * extent));
    const std::uint32_t half = std::min(first, extent - first);
    if (half == 0) return false;
    const std::uint32_t width = sideBySide ? half : frame.GetWidth();
    const std::uint32_t height = sideBySide ? frame.GetHeight() : half;
    const auto cut = [&](std::uint32_t x0, std::uint32_t y0) {
        auto eye = std::make_unique<CKvPlanarImage>(width, height, true, EPlanarSample::UInt8, EColourModel::Rgb,
                                                    kPlanarRgb, false, false);
        if (!eye->AllocatePlanes()) return std::unique_ptr<CKvPlanarImage>();
        for (std::uint32_t bit = 1; bit <= 4; bit <<= 1) {
            const std::uint8_t* from = frame.GetChannelData(bit);
            std::uint8_t* to = eye->GetChannelData(bit);
            for (std::uint32_t y = 0; y < height; ++y)
                std::memcpy(to + std::size_t(y) * eye->GetLineStride(),
                            from + std::size_t(y + y0) * frame.GetLineStride() + x0, width);
        }
        return eye;
    };
    left = cut(0, 0);
    right = sideBySide ? cut(first, 0) : cut(0, first);
    return left && right;
}

bool CKvStereoMatchWorker::Prepare(const Job& job, std::unique_ptr<CKvPlanarImage>& left,
                                   std::unique_ptr<CKvPlanarImage>& right) {
    const auto stop = [this, &job] { return IsStopRequested() || (job.progress && job.progress->IsAborted()); };
    if (job.progress) {
        job.progress->SetText(
            CKvDictionary::Instance().Translate(CKvString("$$$/SceneChange/ProgressBar/Preparing=Preparing frames")));
    }
    if (job.singleFrameMode == 0) {
        left = CKvMaskTrackingWorker::LoadPicture(m_cache, job.leftKey, stop);
        right = left ? CKvMaskTrackingWorker::LoadPicture(m_cache, job.rightKey, stop) : nullptr;
    } else {
        const std::unique_ptr<CKvPlanarImage> frame = CKvMaskTrackingWorker::LoadPicture(m_cache, job.leftKey, stop);
        if (!frame || !SplitSingleFrame(*frame, job.singleFrameMode, job.split, left, right)) return false;
        if (job.swapEyes) std::swap(left, right);
        for (int eye = 0; eye < 2; ++eye) {
            CKvPlanarImage& picture = eye == 0 ? *left : *right;
            if ((job.flipHorizontal[eye] || job.flipVertical[eye]) &&
                !picture.Flip(job.flipVertical[eye] ? 2 : 0, job.flipHorizontal[eye] ? 2 : 0))
                return false;
        }
    }
    if (!left || !right || left->GetWidth() != right->GetWidth() || left->GetHeight() != right->GetHeight())
        return false;
    if (job.progress) job.progress->SetProgress(0.75);
    return !stop();
}

void CKvStereoMatchWorker::Run() {
    Job job;
    {
        CKvMutexLock lock(&m_mutex);
        job = m_job;
    }
    bool succeeded = true;
    if (job.correction || job.leftGrading) {
        std::unique_ptr<CKvPlanarImage> left, right;
        succeeded = Prepare(job, left, right);
        if (succeeded) {
            if (job.progress) job.progress->SetProgress(1);
            SKvStereoProgress progress;
            if (IKvProgress* report = job.progress) {
                progress.setText = [report](const char* text) { report->SetText(CKvString(text)); };
                progress.setProgress = [report](double fraction) { report->SetProgress(fraction); };
            }
            progress.isAborted = [this, &job] {
                return IsStopRequested() || (job.progress != nullptr && job.progress->IsAborted());
            };
            if (m_pairsReady) {
                // The main thread takes the latest pairs; one notice waits at a time.
                progress.showPairs = [this, width = left->GetWidth(),
                                      height = left->GetHeight()](const std::vector<SKvStereoPair>& pairs) {
                    bool tell = false;
                    {
                        CKvMutexLock lock(&m_mutex);
                        m_pairs = pairs;
                        m_pairsWidth = width;
                        m_pairsHeight = height;
                        tell = !std::exchange(m_pairsWaiting, true);
                    }
                    if (tell && !IsStopRequested()) m_pairsReady();
                };
            }
            succeeded = StereoColorMatch(*left, *right, job.enhance, job.options, job.leftGrading.Get(),
                                         job.rightGrading.Get(), job.correction.Get(), job.settings, progress);
        }
    }
    {
        CKvMutexLock lock(&m_mutex);
        m_succeeded = succeeded;
    }
    if (!IsStopRequested()) m_finished();
}
