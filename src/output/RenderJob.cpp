#include "output/RenderJob.h"

#include <cmath>
#include <cstdio>

#include "composition/Composition.h"
#include "core/Dictionary.h"

namespace {

[[nodiscard]] CKvString Translate(const char* literal) {
    return CKvDictionary::Instance().Translate(CKvString(literal));
}

}  // namespace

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
    m_frameCount = 0;
    // The frame count for the texts: the composition's range, as the engine takes it.
    {
        auto composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
        std::unique_ptr<CKvError> report;
        if (composition->Load(settings.compositionText, true, report)) {
            std::int32_t in = composition->GetInPoint(), out = composition->GetOutPoint();
            if (in == CKvComposition::kNone) in = composition->GetRangeStart();
            if (out == CKvComposition::kNone) out = composition->GetRangeEnd();
            m_frameCount = std::max(0, out - in);
        }
    }
    return CKvOutputEngine::Start(std::move(job));
}

void CKvRenderJob::Post(const CKvString& text) {
    if (m_listener) m_listener->OnStatus(text);
}

void CKvRenderJob::OnStart() {
    char text[256];
    std::snprintf(text, sizeof text,
                  Translate("$$$/RenderDialog/Progress/Initial=Rendering: 0%% (%d frames total)").GetText(),
                  m_frameCount);
    Post(CKvString(text));
}

void CKvRenderJob::OnError(int, const CKvString& text) {
    Post(text);
}

void CKvRenderJob::OnProgress(double progress, int, bool) {
    const double rate = GetFramesPerSecond();
    // The six timings follow the text for the bottleneck indicator, which cuts them off before showing it.
    const Timings t = GetTimings();
    char timings[256];
    std::snprintf(timings, sizeof timings, "|%g|%g|%g|%g|%g|%g", t.load, t.insert, t.waitForCache, t.render,
                  t.waitForWriter, t.write);
    const int percent = static_cast<int>(std::floor(progress * 100 + 0.5));
    char text[512];
    if (std::fabs(rate) > 1e-9 && progress < 0.995) {
        const auto left = static_cast<long long>(std::ceil((1 - progress) * m_frameCount / rate)) % 86400;
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", left / 3600, left / 60 % 60, left % 60);
        std::snprintf(text, sizeof text,
                      Translate("$$$/RenderDialog/Progress/WithEstimate=Rendering: %d%% (%d frames total, %0.1f FPS, "
                                "est. time left: %s)")
                          .GetText(),
                      percent, m_frameCount, rate, clock);
    } else {
        std::snprintf(text, sizeof text,
                      Translate("$$$/RenderDialog/Progress/NoEstimate=Rendering: %d%% (%d frames total)").GetText(),
                      percent, m_frameCount);
    }
    Post(CKvString(text) + timings);
}

void CKvRenderJob::OnInterrupted() {
    Post(Translate("$$$/RenderDialog/Progress/Interrupted=Interrupted"));
}

void CKvRenderJob::OnDone() {
    Post(Translate("$$$/RenderDialog/Progress/Done=Done"));
}
