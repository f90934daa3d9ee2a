#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/String.h"
#include "grading/Framing.h"
#include "imaging/ScaleSpec.h"
#include "output/OutputEngine.h"

/// What the render dialog hands over when Render is pressed: the frozen job and the values of its controls.
struct CKvRenderJobSettings {
    /// The composition file text of what is rendered.
    CKvString compositionText;
    /// The encoding profile as settings text, the stereo keys already set.
    CKvString profileText;
    /// The output path template: folder, name with tokens, extension.
    CKvString outputTemplate;
    /// Proxy 0 to 3: frames at 100, 50, 25 or 12.5 percent, unless an output size is given.
    std::uint32_t proxyIndex = 0;
    std::optional<CKvScaleSpec> outputSize;
    /// Pixel aspect x : y; none keeps 1 : 1.
    std::optional<std::pair<double, double>> pixelAspect;
    CKvFraming::EFit fit = CKvFraming::EFit::Crop;
    /// A LUT file applied after the grade; empty for none.
    CKvString lutPath;
    /// Renderer threads ("InternalRenderThreads").
    std::uint32_t threads = 4;
    bool writeAle = false;
    std::int32_t frameNumberOffset = 0;
    /// The metadata key of the time-code source ("timeline", "source", or a token).
    CKvString timeCodeSource = CKvString("timeline");
    bool automaticCalibration = false;
    /// The "Offline Quality" button: draft filtering.
    bool draft = false;
    /// A burn-in template file; empty for none.
    CKvString burnInPath;
    /// Burn-in frames: the burn-in only on the first n frames of each clip; 0 on all.
    std::int32_t burnInFrames = 0;
    /// "Render annotations": burns each frame's notes in.
    bool renderAnnotations = false;
    /// "Add Handles": each shot of the rendered timeline's first shot track grows by up to this many source
    /// frames before and after, and the later shots move on to make room; 0 renders the cut as it stands.
    std::int32_t handleFrames = 0;
};

/// Rewrites `compositionText` so that its current timeline carries handles of `frames` frames (see
/// `CKvRenderJobSettings::handleFrames`): only the text changes, never a composition that anyone shows. False,
/// with the reason, when the text does not read or has no current timeline.
[[nodiscard]] bool AddRenderHandles(CKvString& compositionText, std::int32_t frames, CKvString& error);

/// The time left of a render as hours, minutes and seconds ("26:03:09"): the hours do not wrap after a day.
[[nodiscard]] CKvString FormatTimeLeft(long long seconds);

/// Hears a job's status lines, on the engine's threads.
class IKvRenderJobListener {
public:
    virtual ~IKvRenderJobListener() = default;
    virtual void OnStatus(const CKvString& text) = 0;
};

/// One render of the render dialog, without its window: builds the engine's job from the dialog's values,
/// starts it, and reports its progress as the dialog's status texts ("Rendering: 40% (96 frames total, …)").
/// Pause, resume and stop while it runs; `Wait` gives the outcome.
class CKvRenderJob final : private CKvOutputEngine, private IKvOutputProgress {
public:
    explicit CKvRenderJob(IKvRenderJobListener* listener) : m_listener(listener) {}
    ~CKvRenderJob() override = default;

    /// False, with the reason reported as a status, when the profile or the burn-in does not read or no job can
    /// start.
    [[nodiscard]] bool Start(const CKvRenderJobSettings& settings);
    void Pause(bool paused) { SetPaused(paused); }
    using CKvOutputEngine::GetAlePath;
    using CKvOutputEngine::GetFirstError;
    using CKvOutputEngine::GetWrittenCount;
    using CKvOutputEngine::IsRunning;
    using CKvOutputEngine::Stop;
    using CKvOutputEngine::Wait;
    /// Resuming starts the frames-per-second figure anew.
    void Resume() {
        ClearRate();
        SetPaused(false);
    }

    /// The framing that the dialog's values ask for; null when proxy, output size and pixel aspect are all at
    /// their first choice.
    [[nodiscard]] static CKvRef<CKvFraming> MakeFraming(const CKvRenderJobSettings& settings);

private:
    void OnStart() override;
    void OnError(int code, const CKvString& text) override;
    void OnProgress(double progress, int pass, bool finalPass) override;
    void OnInterrupted() override;
    void OnDone() override;
    // The calibration's progress texts, as status lines.
    void OnProgress(const CKvString& text) override { Post(text); }
    void Post(const CKvString& text);

    IKvRenderJobListener* m_listener;  // borrowed; may be null
    // Set by an error that ends the job, or by its interruption: its end then says no "Done" under them.
    std::atomic<bool> m_failed{false};
};
