#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/RateWindow.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "grading/BurnIn.h"
#include "output/EncodingProfile.h"
#include "output/Output.h"

class CKvFraming;

/// One render job: what to render, how to store it, and how the work is spread.
struct CKvOutputJob {
    /// The composition document as text (the composition file format).
    CKvString compositionText;
    /// The output path with tokens; for a sequence, the file-name template of every frame.
    CKvString pathTemplate;
    std::unique_ptr<CKvEncodingProfile> profile;
    /// The output framing; null for none.
    CKvRef<CKvFraming> framing;
    /// A LUT file applied to every frame after the grade; empty for none.
    CKvString lutPath;
    /// Threads the render may use (at least 1): up to `kMaxFramesInFlight` frames render at once, each by its
    /// own kept renderer thread, and the threads past those share the rows of each frame.
    std::uint32_t rendererThreads = 1;
    /// First timeline frame and end frame (exclusive); `kWholeRange` takes the composition's in and out
    /// points, else its range.
    std::int32_t in = kWholeRange;
    std::int32_t out = kWholeRange;
    /// Every step-th frame of a sequence; movies take every frame.
    std::uint32_t step = 1;
    /// First file number of a sequence; -1 takes it from the profile (AbsNumbering, StartFrame).
    std::int32_t explicitStartNumber = -1;
    /// Added to the first file number of a sequence.
    std::int32_t frameNumberOffset = 0;
    /// Which time code the written frames carry: "timeline" (empty too), "source" or "Src.TimeCode", or any
    /// token of the picture's metadata.
    CKvString timeCodeSource = CKvString("timeline");
    /// Adds "Internal.CopyDPXHeaderFrom" with the source frame's path to every frame.
    bool copyDpxHeader = false;
    bool automaticCalibration = false;
    /// Hears the calibration's progress texts while the output opens (borrowed; may be null).
    IKvOutputProgress* statusSink = nullptr;
    /// Writes an ALE log of the written files, clip by clip of the master video track, beside the output.
    bool writeAle = false;

    /// Proxy level 0 to 3: the pictures load at 100, 50, 25 or 12.5 percent of their size. Draft filters faster.
    std::uint32_t qualityLevel = 0;
    bool draft = false;
    /// Drawn over every frame; null for none.
    std::unique_ptr<CKvBurnInTemplate> burnIn;
    /// The burn-in only on the first n frames of each clip; 0 on every frame.
    std::int32_t flashBurnInFrames = 0;
    /// Burns each frame's notes into the picture.
    bool renderNotes = false;
    /// Logs one "RenderTiming" line per written picture.
    bool logTiming = false;
    /// How the render follows takes (each a keyframe group of a clip of the master video track).
    enum ETakesMode : std::int32_t {
        kNoTakes = 0,
        kTakes = 1,        ///< take by take, with a FLEx log beside the output
        kTakeFolders = 2,  ///< as kTakes, each take in a subfolder named by its take UID
    };
    std::int32_t takesMode = kNoTakes;
    /// Added to the asset offsets of every shot (main asset, right eye) before the render; none leaves them.
    std::optional<std::pair<std::int32_t, std::int32_t>> assetOffsets;

    static constexpr std::int32_t kWholeRange = INT32_MAX;
    /// Frames that render at once, however many threads the job may use.
    static constexpr std::uint32_t kMaxFramesInFlight = 4;
};

/// How a job ended.
enum class EKvJobResult { Running, Done, Interrupted, Failed };

/// Renders a range of a composition into output files. A job thread spreads the frames over kept renderer
/// threads (`CKvOutputRenderer`, one software engine each, one frame at a time, at most `kMaxFramesInFlight` of
/// them, their effects' rows shared among the job's other threads) and hands their pictures in
/// frame order to a writer thread, which writes them into the output the profile makes. Each renderer takes its
/// next frame, and starts loading its pictures, as soon as it has drawn one. At most renderers + 2 frames are
/// taken and not yet written (2 × renderers + 2 where they are held as encoded files), so memory does not
/// grow with the number of frames. Any frame that cannot be rendered or written ends the job promptly as failed,
/// with the reason that names the frame or file.
///
/// A caller derives from it for the callbacks; they come from the job, renderer and writer threads, so an
/// implementation must be thread-safe. One job at a time.
class CKvOutputEngine {
public:
    CKvOutputEngine();
    /// Stops a running job and waits for it.
    virtual ~CKvOutputEngine();
    CKvOutputEngine(const CKvOutputEngine&) = delete;
    CKvOutputEngine& operator=(const CKvOutputEngine&) = delete;

    /// Starts the job. False when a job runs, or (after `OnError` with `jobcode::kEmptyRange`) when the range is empty.
    [[nodiscard]] bool Start(CKvOutputJob job);
    /// Holds the job before its next frame while set.
    void SetPaused(bool paused);
    /// Ends the job before its next frame (`OnInterrupted`, then `OnDone`); a pause is lifted.
    void Stop();
    /// Waits for the job to end and tells how it ended.
    EKvJobResult Wait();
    [[nodiscard]] bool IsRunning() const { return m_running.load(); }

    /// Frames the last job renders (its range within the timeline's pictures, at its step), set before its
    /// thread starts; frames written by it; and the first error text.
    [[nodiscard]] std::int32_t GetFrameCount() const { return m_frameCount.load(); }
    [[nodiscard]] std::int32_t GetWrittenCount() const { return m_written.load(); }
    [[nodiscard]] CKvString GetFirstError() const;
    /// The ALE log that the last job wrote; empty when none.
    [[nodiscard]] CKvString GetAlePath() const;
    /// Frames written in the last 10 seconds, per second.
    [[nodiscard]] double GetFramesPerSecond() const;
    /// Clears the frames-per-second history (a resumed job starts its rate anew).
    void ClearRate();

    /// Where the time of the last written frame went, milliseconds each.
    struct Timings {
        double load = 0;
        double insert = 0;
        double waitForCache = 0;
        double render = 0;  // with the post-processing (overlays, stereo combination)
        double waitForWriter = 0;
        double write = 0;
    };
    [[nodiscard]] Timings GetTimings() const;

protected:
    virtual void OnStart() {}
    /// `code` is negative: -6 render, -7 open, -8 write, -12 range, -19 a warning of a frame that was written.
    virtual void OnError(int code, const CKvString& text) {}
    /// `progress` grows by 1 / frame count with every written frame: from 0 to 1 over a job of one pass. `pass`
    /// counts the passes from 1; `finalPass` is the output's answer.
    virtual void OnProgress(double progress, int pass, bool finalPass) {}
    virtual void OnInterrupted() {}
    virtual void OnDone() {}

private:
    class Job;
    void Run();
    // One run of the job's current frames into the current path: a take, or the whole job. False when the job
    // must end.
    [[nodiscard]] bool RenderTake();
    void Fail(int code, const CKvString& text);

    // The renderer threads' loop: take the next frame, render it, put it where the writer finds it.
    void RenderFrames(std::size_t renderer);
    // The writer: the frames in order into the output. False when the job must end.
    [[nodiscard]] bool WriteFrames();
    // The editorial log of what the job wrote, clip by clip.
    void WriteAle();

    std::thread m_thread;
    std::unique_ptr<Job> m_job;  // the last job, kept until the next Start
    std::atomic<bool> m_running{false};
    std::atomic<std::int32_t> m_frameCount{0};
    std::atomic<std::int32_t> m_written{0};

    std::mutex m_mutex;  // over the job's hand-out state, the pause and the stop
    std::condition_variable m_changed;
    bool m_paused = false;
    bool m_stop = false;

    mutable std::mutex m_resultMutex;
    EKvJobResult m_result = EKvJobResult::Done;  // by m_resultMutex
    CKvString m_firstError;                      // by m_resultMutex
    CKvString m_alePath;                         // by m_resultMutex
    CKvRateWindow m_rate;                        // by m_resultMutex
    Timings m_timings;                           // by m_resultMutex
};
