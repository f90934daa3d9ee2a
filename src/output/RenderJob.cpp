#include "output/RenderJob.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "output/JobErrorCodes.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"

CKvString FormatTimeLeft(long long seconds) {
    seconds = std::max(0LL, seconds);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return CKvString(clock);
}

bool AddRenderHandles(CKvString& compositionText, std::int32_t frames, CKvString& error) {
    auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    std::unique_ptr<CKvError> report;
    const CKvPlayhead* playhead = nullptr;
    if (composition->Load(compositionText, true, report)) playhead = composition->GetCurrentPlayhead();
    CKvTimeline* timeline = playhead ? playhead->GetTimeline() : nullptr;
    if (!timeline) {
        error =
            Tr("$$$/RenderDialog/Errors/NoHandles=Handles cannot be added: the composition has no "
               "current timeline");
        return false;
    }
    if (frames > 0) {
        for (std::int32_t t = 0; t < timeline->GetTrackCount(); ++t) {
            CKvTrack* track = timeline->GetTrack(t);
            if (!track || track->GetKind() != EKvClipKind::Shot) continue;
            // Each shot moves on by the handles of the shots before it. Moving from the last one back keeps every
            // move within the room that the shot after it has already made.
            const std::int32_t count = track->GetClipCount();
            std::vector<std::int64_t> shift(std::size_t(count), 0);
            for (std::int32_t c = 1; c < count; ++c) {
                const CKvClip* before = track->GetClip(c - 1);
                shift[std::size_t(c)] = shift[std::size_t(c - 1)] + std::clamp(before->GetHeadRoom(), 0, frames) +
                                        std::clamp(before->GetTailRoom(), 0, frames);
            }
            for (std::int32_t c = count - 1; c > 0; --c) {
                CKvClip* clip = track->GetClip(c);
                clip->MoveTo(static_cast<std::int32_t>(
                                 std::min<std::int64_t>(clip->GetPosition() + shift[std::size_t(c)], INT32_MAX)),
                             true);
            }
            for (std::int32_t c = 0; c < count; ++c) track->GetClip(c)->AddHandles(frames);
            track->UpdateExtent();
            break;  // the first shot track only: the others keep their places
        }
        timeline->UpdateRanges();
    }
    CKvString text;
    composition->Save(text, composition->IndexOfTimeline(timeline));
    compositionText = text;
    return true;
}

CKvRef<CKvFraming> CKvRenderJob::MakeFraming(const CKvRenderJobSettings& settings) {
    if (settings.proxyIndex == 0 && !settings.outputSize && !settings.pixelAspect) return nullptr;
    auto framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    if (settings.outputSize) {
        framing->outputSize = *settings.outputSize;
    } else {
        const double percent = (1000 >> std::min<std::uint32_t>(settings.proxyIndex, 3)) / 10.0;
        framing->outputSize.SetWidth(percent, true);
        framing->outputSize.SetHeight(percent, true);
    }
    if (settings.pixelAspect) {
        framing->pixelAspectX = settings.pixelAspect->first;
        framing->pixelAspectY = settings.pixelAspect->second;
    }
    framing->fit = settings.fit;
    return framing;
}

bool CKvRenderJob::Start(const CKvRenderJobSettings& settings) {
    CKvString error;
    CKvOutputJob job;
    job.profile = CKvEncodingProfile::Parse(settings.profileText, error);
    if (!job.profile) {
        Post(error);
        return false;
    }
    job.compositionText = settings.compositionText;
    job.pathTemplate = settings.outputTemplate;
    job.framing = MakeFraming(settings);
    job.lutPath = settings.lutPath;
    job.rendererThreads = std::max<std::uint32_t>(1, settings.threads);
    job.writeAle = settings.writeAle;
    job.frameNumberOffset = settings.frameNumberOffset;
    job.timeCodeSource = settings.timeCodeSource;
    job.automaticCalibration = settings.automaticCalibration;
    job.statusSink = this;
    job.qualityLevel = std::min<std::uint32_t>(settings.proxyIndex, 3);
    job.draft = settings.draft;
    job.renderNotes = settings.renderAnnotations;
    job.flashBurnInFrames = std::max(0, settings.burnInFrames);
    if (!settings.burnInPath.IsEmpty()) {
        job.burnIn = ReadBurnInTemplate(settings.burnInPath, &error);
        if (!job.burnIn) {
            Post(error);
            return false;
        }
    }
    if (settings.handleFrames > 0 && !AddRenderHandles(job.compositionText, settings.handleFrames, error)) {
        Post(error);
        return false;
    }
    m_failed = false;
    return CKvOutputEngine::Start(std::move(job));
}

void CKvRenderJob::Post(const CKvString& text) {
    if (m_listener) m_listener->OnStatus(text);
}

void CKvRenderJob::OnStart() {
    char text[256];
    std::snprintf(text, sizeof text, Tr("$$$/RenderDialog/Progress/Initial=Rendering: 0%% (%d frames total)").GetText(),
                  GetFrameCount());
    Post(CKvString(text));
}

void CKvRenderJob::OnError(int code, const CKvString& text) {
    // A warning names a frame that was written, and the log comes after the frames; every other code ends the job.
    if (code != jobcode::kWriteWarning && code != jobcode::kAleNotWritten) m_failed = true;
    Post(text);
}

void CKvRenderJob::OnProgress(double progress, int, bool) {
    const double rate = GetFramesPerSecond();
    // The six timings follow the text for the bottleneck indicator, which cuts them off before showing it.
    const Timings t = GetTimings();
    const int percent = static_cast<int>(std::floor(progress * 100 + 0.5));
    char text[512];
    if (std::fabs(rate) > 1e-9 && progress < 0.995) {
        const CKvString clock =
            FormatTimeLeft(static_cast<long long>(std::ceil((1 - progress) * GetFrameCount() / rate)));
        std::snprintf(text, sizeof text,
                      Tr("$$$/RenderDialog/Progress/WithEstimate=Rendering: %d%% (%d frames total, %0.1f FPS, "
                         "est. time left: %s)|%g|%g|%g|%g|%g|%g")
                          .GetText(),
                      percent, GetFrameCount(), rate, clock.GetText(), t.load, t.insert, t.waitForCache, t.render,
                      t.waitForWriter, t.write);
    } else {
        std::snprintf(
            text, sizeof text,
            Tr("$$$/RenderDialog/Progress/NoEstimate=Rendering: %d%% (%d frames total)|%g|%g|%g|%g|%g|%g").GetText(),
            percent, GetFrameCount(), t.load, t.insert, t.waitForCache, t.render, t.waitForWriter, t.write);
    }
    Post(CKvString(text));
}

void CKvRenderJob::OnInterrupted() {
    // A stopped job did not render its range: its end says "Interrupted", never "Done".
    m_failed = true;
    Post(Tr("$$$/RenderDialog/Progress/Interrupted=Interrupted"));
}

void CKvRenderJob::OnDone() {
    if (m_failed) return;
    Post(Tr("$$$/RenderDialog/Progress/Done=Done"));
}
