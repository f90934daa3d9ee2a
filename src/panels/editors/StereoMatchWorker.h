#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "core/Thread.h"
#include "grading/StereoMatch.h"

class CKvGrading;
class CKvPanScan;
class CKvPlanarImage;
class IKvFrameCache;
class IKvProgress;

/// The Geometry page's kept alignment thread ("AutoStereo"). The main thread hands it everything a run needs as
/// values: the frame keys of the two eyes (taken from the shot before the run), how a single frame carries both
/// eyes, and the result objects, which the job owns. The worker reads nothing of the composition, so a reel swap
/// or an undo meanwhile frees nothing it uses. It tells `finished` on its own thread when the result waits; its
/// destructor stops and joins the thread.
class CKvStereoMatchWorker final : public CKvThread {
public:
    struct Job {
        CKvString leftKey;                  // the source frames as the shot shows them, with their mirror operators
        CKvString rightKey;                 // equal to the left key when one frame carries both eyes
        std::uint32_t singleFrameMode = 0;  // 0 off, 1 and 2 side by side, 3 and 4 over-under
        double split = 0.5;                 // where the frame divides, 0 to 1
        // Each eye's mirrors of a single-frame picture, whose key carries none: they apply to its half.
        bool flipHorizontal[2] = {false, false};
        bool flipVertical[2] = {false, false};
        bool swapEyes = false;     // the halves carry the eyes the other way round
        bool enhance = false;      // equalise the histograms first
        std::int32_t options = 0;  // EKvStereoMatchOption bits
        SKvStereoAlignSettings settings;
        CKvRef<CKvPanScan> correction;   // null: no alignment
        CKvRef<CKvGrading> leftGrading;  // both null: no colour matching
        CKvRef<CKvGrading> rightGrading;
        IKvProgress* progress = nullptr;  // borrowed; outlives the run
    };

    /// `pairsReady`, when given, is told on the worker's thread that matched point pairs wait (show-points setting).
    CKvStereoMatchWorker(IKvFrameCache& cache, std::function<void()> finished,
                         std::function<void()> pairsReady = nullptr);
    ~CKvStereoMatchWorker() override;

    /// Starts a run; main thread, while none runs. False when the thread could not start.
    [[nodiscard]] bool StartJob(Job job);
    /// The finished run's job with its results, and whether it succeeded; main thread, after `finished`.
    [[nodiscard]] Job TakeJob(bool& succeeded);

    /// The point pairs matched last, in the working pictures' pixels (y counting upwards), and those pictures'
    /// size; main thread. Empty when none wait.
    [[nodiscard]] std::vector<SKvStereoPair> TakePairs(std::uint32_t& width, std::uint32_t& height);

    /// The two eyes of one loaded frame: the halves of a single-frame stereo picture (the part before the split
    /// on the left or on top is the left eye), both cut to the smaller half's size. False for mode 0 or when a
    /// half is empty.
    [[nodiscard]] static bool SplitSingleFrame(const CKvPlanarImage& frame, std::uint32_t mode, double split,
                                               std::unique_ptr<CKvPlanarImage>& left,
                                               std::unique_ptr<CKvPlanarImage>& right);

private:
    void Run() override;
    [[nodiscard]] bool Prepare(const Job& job, std::unique_ptr<CKvPlanarImage>& left,
                               std::unique_ptr<CKvPlanarImage>& right);

    IKvFrameCache& m_cache;
    std::function<void()> m_finished;
    std::function<void()> m_pairsReady;
    CKvMutex m_mutex;
    Job m_job;                           // by m_mutex
    bool m_succeeded = false;            // by m_mutex
    std::vector<SKvStereoPair> m_pairs;  // by m_mutex
    std::uint32_t m_pairsWidth = 0;      // by m_mutex
    std::uint32_t m_pairsHeight = 0;     // by m_mutex
    bool m_pairsWaiting = false;         // by m_mutex: told, not yet taken
};
