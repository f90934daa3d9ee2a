#include "output/OutputEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/DateTime.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/MetadataTemplate.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "core/TimeCode.h"
#include "core/settings/Property.h"
#include "cpushader/ShaderWorkers.h"
#include "grading/Framing.h"
#include "media/assets/Asset.h"
#include "media/movie/MovieHostConnection.h"
#include "output/JobErrorCodes.h"
#include "output/MoviePath.h"
#include "output/OutputRenderer.h"
#include "output/SequenceOutput.h"
#include "output/TakeLog.h"
#include "platform/Machine.h"
#include "raster/UIResources.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

[[nodiscard]] CKvString Number(std::int64_t value) {
    return CKvString(std::to_string(value));
}

[[nodiscard]] std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The font that burn-ins and notes draw with: the UI bundle's, read from the installation when no window has
// read it yet. Null, with the reason, when it is missing.
[[nodiscard]] CKvFont* BurnInFont(CKvString& error) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const CKvString path = CKvEnvironment::Instance().GetResourcePath() + "Resources.kvf";
    if (!g_UIResources) (void)LoadUIResources(path);
    CKvFont* font = g_UIResources ? g_UIResources->GetFont("DejaVuSans") : nullptr;
    if (!font) error = "Could not load the font for burn-ins from " + (g_UIResources ? g_UIResources->GetPath() : path);
    return font;
}

// A timing as the timing log writes it: three decimals at most, no trailing zeros.
[[nodiscard]] CKvString Milliseconds(double value) {
    return CKvString::FromDouble(value, 3, false, true) + "ms";
}

// The timing properties of a picture, by the label the timing log gives them; the render's statistic also
// takes the post-processing.
constexpr struct {
    const char* property;
    const char* label;
} kTimingProperties[] = {{"Internal.Timing.TicketLoad", "Load: "},
                         {"Internal.Timing.TicketInsert", "Insert to cache: "},
                         {"Internal.Timing.WaitForCache", "Wait for cache: "},
                         {"Internal.Timing.Render", "Render: "},
                         {"Internal.Timing.Postprocess", "Postprocess: "},
                         {"Internal.Timing.WaitForWriter", "Wait for writer: "}};

[[nodiscard]] std::optional<double> TimingOf(const CKvImageBuffer& picture, const char* name) {
    const std::unique_ptr<CKvProperty> property = picture.GetMetadata().Find(CKvString(name));
    return property ? property->ParseDouble() : std::nullopt;
}

[[nodiscard]] CKvOutputEngine::Timings ReadTimings(const CKvImageBuffer& picture) {
    CKvOutputEngine::Timings timings;
    double* const fields[] = {&timings.load,   &timings.insert, &timings.waitForCache,
                              &timings.render, nullptr,         &timings.waitForWriter};
    for (std::size_t i = 0; i < std::size(kTimingProperties); ++i) {
        const double value = TimingOf(picture, kTimingProperties[i].property).value_or(0);
        if (fields[i])
            *fields[i] = value;
        else
            timings.render += value;
    }
    return timings;
}

// "Load: 12.5ms, Render: 40.25ms, " for the timings the picture carries.
[[nodiscard]] CKvString TimingLine(const CKvImageBuffer& picture) {
    CKvString line;
    for (const auto& [property, label] : kTimingProperties)
        if (const auto value = TimingOf(picture, property)) line += CKvString(label) + Milliseconds(*value) + ", ";
    return line;
}

// Puts the render's start date and time in place of their tokens, so that every frame of the render names the
// same moment (expanded per frame they would follow the clock, and a long render would spread over folders).
// The values are cleaned as any token's value; the times' ":" become "_" ("19_05_09", "07_05_09_PM").
void ReplaceStartTokens(CKvString& pathTemplate, const CKvDateTime& start) {
    char month[8], day[8];
    std::snprintf(month, sizeof month, "%02d", start.GetMonth());
    std::snprintf(day, sizeof day, "%02d", start.GetDay());
    const std::pair<const char*, CKvString> tokens[] = {{"General.RenderStartDate", start.FormatLocalDate()},
                                                        {"General.RenderStartDateYear", Number(start.GetYear())},
                                                        {"General.RenderStartDateMonth", CKvString(month)},
                                                        {"General.RenderStartDateDay", CKvString(day)},
                                                        {"General.RenderStartTime12hrs", start.FormatTime(false, true)},
                                                        {"General.RenderStartTime24hrs", start.FormatTime(true, true)}};
    for (auto [name, value] : tokens) {
        value.ReplaceChar(':', '_');
        CKvSequenceOutput::CleanTokenValue(value);
        pathTemplate.Replace("{" + CKvString(name) + "}", value, false);
    }
}

// The files that the shots of a timeline read, both eyes: a render must not write over one.
[[nodiscard]] std::vector<CKvString> SourcePaths(const CKvTimeline* timeline) {
    std::vector<CKvString> paths;
    if (!timeline) return paths;
    for (std::int32_t t = 0; t < timeline->GetTrackCount(); ++t) {
        const CKvTrack* track = timeline->GetTrack(t);
        for (std::int32_t c = 0; track && c < track->GetClipCount(); ++c)
            if (const auto* shot = dynamic_cast<const CKvShotClip*>(track->GetClip(c)))
                for (const bool right : {false, true})
                    if (const CKvAsset* asset = shot->GetReelAsset(right)) paths.push_back(asset->GetPath());
    }
    return paths;
}

}  // namespace

class CKvOutputEngine::Job {
public:
    // A frame done by a renderer: its picture, or for an encoding sequence its file's bytes.
    struct Finished {
        std::unique_ptr<CKvImageBuffer> picture;
        std::unique_ptr<CKvImageBuffer> second;  // the other eye, when both are delivered
        CKvEncodedFrame encoded;
        // The main picture's timings and the timing-log lines of the pictures, taken before encoding.
        Timings timings;
        std::vector<CKvString> timingLines;
    };

    CKvOutputJob settings;
    double frameRate = 24;
    std::vector<std::int32_t> frames;  // timeline frames in output order
    std::vector<std::unique_ptr<CKvOutputRenderer>> renderers;
    std::vector<std::thread> threads;
    std::unique_ptr<CKvOutput> output;
    std::int32_t firstNumber = 0;  // the file number of the first frame, offset included
    std::int32_t in = 0, out = 0;  // the job's range
    std::uint32_t step = 1;
    std::size_t totalFrames = 0;  // of the whole job, for the progress
    // The take being rendered: its output path (the job's without takes).
    CKvString pathTemplate;
    std::int32_t pass = 0;  // counts every pass over a take's frames

    // By the engine's m_mutex:
    std::size_t nextToRender = 0;
    std::size_t nextToWrite = 0;
    std::map<std::size_t, Finished> finished;
    bool failed = false;

    // A sequence whose format writes into memory: the renderers encode, the writer only queues the bytes.
    // Set before the renderers start and not changed while they run.
    CKvSequenceOutput* encoder = nullptr;
    [[nodiscard]] CKvSequenceOutput* EncodingSequence() const { return encoder; }
    // The file number of a take's first frame `first`: the job's start number, else (AbsNumbering) the timeline
    // frame, else `unnumbered` (the profile's StartFrame, a take's source start); the job's offset added.
    [[nodiscard]] std::int32_t FirstNumber(std::int32_t first, std::int32_t unnumbered) const {
        const std::int32_t start = settings.explicitStartNumber >= 0 ? settings.explicitStartNumber
                                   : settings.profile->GetSettings().GetBool(CKvString("AbsNumbering"), true)
                                       ? first
                                       : unnumbered;
        return start + settings.frameNumberOffset;
    }
    // A frame's index in the take: its distance from the take's first frame, so that every step-th frame keeps
    // its place in the numbering however the first number was chosen.
    [[nodiscard]] std::int32_t OutputIndex(std::size_t index) const { return frames[index] - frames.front(); }
    // The text of a frame that could not be written: the frame whose file failed on the disk where the
    // sequence knows it (its write ran while later frames were handed on), else `frame`, else the last frames.
    [[nodiscard]] CKvString NotWritten(std::optional<std::int32_t> frame, const CKvString& error) const {
        if (const auto* sequence = dynamic_cast<const CKvSequenceOutput*>(output.get()))
            if (const auto index = sequence->GetFailedFrameIndex()) frame = frames.front() + *index;
        return (frame ? "Could not write frame " + Number(*frame) : CKvString("Could not write the last frames")) +
               " (" + error + ")\n";
    }
    // Sets the picture's "Src.TimeCode" from the job's source; the source time code for the ALE log, if any.
    [[nodiscard]] std::optional<CKvTimeCode> StampTimeCode(CKvImageBuffer& picture, std::int32_t frame) const;

    // The ALE log's tables. By the engine's m_mutex.
    std::map<std::int32_t, CKvString> fileNames;          // timeline frame -> file written from there on
    std::map<std::int32_t, CKvTimeCode> sourceTimeCodes;  // timeline frame -> its source time code
    std::uint32_t firstWidth = 0, firstHeight = 0;

    std::unique_ptr<CKvTakeLog> takes;  // in takes mode, from the first take to the end of the job
    std::vector<CKvString> movies;      // the movies that the job's takes opened, in order
    std::unordered_map<std::string, std::int32_t> sequenceFiles;  // a file of the sequence -> its timeline frame

    // Frames that may wait for the writer: memory is bounded by the renderer count, not the frame count. A frame
    // held as its file's bytes is a fraction of a picture, so an encoding sequence lets each renderer run further
    // ahead of a slow frame before it waits.
    [[nodiscard]] std::size_t Window() const { return renderers.size() * (encoder ? 2 : 1) + 2; }
};

std::optional<CKvTimeCode> CKvOutputEngine::Job::StampTimeCode(CKvImageBuffer& picture, std::int32_t frame) const {
    const CKvString& source = settings.timeCodeSource;
    if (source.IsEmpty() || source.EqualsNoCase("timeline")) {
        picture.GetMetadata().Add(CKvString("Src.TimeCode"), CKvTimeCode::FromFrames(frame, frameRate, false).Format());
    } else if (source.EqualsNoCase("source") || source.EqualsNoCase("Src.TimeCode")) {
        const CKvTimeCode code =
            CKvTimeCode::FromFrameText(picture.GetMetadata().GetString(CKvString("Src.TimeCode")), frameRate);
        if (code.IsValid() && picture.GetMetadata().Contains(CKvString("Src.TimeCode"))) return code;
    } else {
        CKvString text = "{" + source + "}";
        ExpandMetadataTemplate(nullptr, text, picture.GetMetadata(), frameRate);
        CKvTimeCode code = CKvTimeCode::FromText(text, frameRate);
        std::int32_t frames = 0;
        if (!code.IsValid() && text.ToInt(frames)) code = CKvTimeCode::FromFrames(frames, frameRate, false);
        picture.GetMetadata().Add(CKvString("Src.TimeCode"), code.IsValid() ? code.Format() : CKvString());
        if (code.IsValid()) return code;
    }
    return std::nullopt;
}

CKvOutputEngine::CKvOutputEngine() {
    m_rate.SetWindow(10.0);
}

CKvOutputEngine::~CKvOutputEngine() {
    Stop();
    if (m_thread.joinable()) m_thread.join();
}

bool CKvOutputEngine::Start(CKvOutputJob settings) {
    if (m_running.load()) return false;
    if (m_thread.joinable()) m_thread.join();
    m_job.reset();
    if (!settings.profile) return false;

    ReplaceStartTokens(settings.pathTemplate, CKvDateTime::Now());
    auto job = std::make_unique<Job>();
    CKvRendererOptions options;
    options.framing = settings.framing.Get();
    if (!settings.lutPath.IsEmpty()) options.lutSuffix = "|" + settings.lutPath + "|*lut";
    options.qualityLevel = std::min<std::uint32_t>(settings.qualityLevel, 3);
    options.draft = settings.draft;
    {
        const IKvSettings& profile = settings.profile->GetSettings();
        options.stereoMode =
            static_cast<EKvStereoMode>(std::min<std::uint32_t>(profile.GetUInt(CKvString("StereoMode"), 0), 7));
        options.stereo = settings.profile->HoldsBothEyes() || options.stereoMode != EKvStereoMode::BothPictures;
        options.rightEyeFirst = profile.GetBool(CKvString("RightEyeFirst"), false);
    }
    options.burnIn = settings.burnIn.get();
    options.flashBurnInFrames = settings.flashBurnInFrames;
    options.renderNotes = settings.renderNotes;
    options.assetOffsets = settings.assetOffsets;
    if (settings.burnIn || settings.renderNotes) {
        CKvString error;
        options.font = BurnInFont(error);
        if (!options.font) {
            OnError(jobcode::kNoMemoryOrOutput, error);
            return false;
        }
    }
    // Float pictures only where the format keeps float samples (OpenEXR, and TIFF when asked for 32-bit floats);
    // 16 bits carry every deeper integer format.
    const CKvString converter = settings.profile->GetSettings().GetString(CKvString("ConverterName"), CKvString());
    options.floatPrecision = converter.StartsWith(CKvString("OpenEXR"), false) ||
                             (converter.StartsWith(CKvString("TIFF"), false) &&
                              settings.profile->GetSettings().GetInt(CKvString("BitDepth"), 0) == 32);
    // Image formats of more than 8 bits a channel, and the movies, whose codecs take up to 12 bits of the render.
    options.deepOutput = settings.profile->IsHighPrecision() || !settings.profile->IsSequence();
    // Each renderer holds one frame's working pictures (some 150 MB at 2K), so renderers past a few only add
    // memory and the page faults of touching it afresh; the threads beyond them work on the rows of each frame.
    const std::uint32_t threads = std::max<std::uint32_t>(1, settings.rendererThreads);
    const std::uint32_t renderers = std::min(threads, CKvOutputJob::kMaxFramesInFlight);
    options.threads = (threads + renderers - 1) / renderers;
    // The renderers hand in their rows at the same time: the workers are all the job's threads but theirs.
    CKvShaderWorkers::Shared().Reserve(renderers * options.threads - renderers);
    for (std::uint32_t i = 0; i < renderers; ++i)
        job->renderers.push_back(std::make_unique<CKvOutputRenderer>(options));
    CKvString error;
    if (!job->renderers.front()->Load(settings.compositionText, error)) {
        OnError(jobcode::kEmptyRange, error);
        return false;
    }

    // The range: the job's, else the composition's in and out points, else its range, within the timeline.
    CKvComposition& composition = job->renderers.front()->GetComposition();
    const CKvTimeline* timeline = composition.GetCurrentPlayhead()->GetTimeline();
    std::int32_t in = settings.in, out = settings.out;
    if (in == CKvOutputJob::kWholeRange) in = composition.GetInPoint();
    if (in == CKvComposition::kNone) in = composition.GetRangeStart();
    if (out == CKvOutputJob::kWholeRange) out = composition.GetOutPoint();
    if (out == CKvComposition::kNone) out = composition.GetRangeEnd();
    if (timeline) {
        in = std::max(in, timeline->GetPictureStart());
        out = std::min(out, timeline->GetPictureEnd());
    }
    if (out <= in) {
        OnError(jobcode::kEmptyRange, CKvString("In/Out points out of range - nothing to render"));
        return false;
    }
    job->frameRate = composition.GetFrameRate() > 0 ? composition.GetFrameRate() : 24.0;
    if (settings.burnIn) settings.burnIn->SetFrameRate(job->frameRate);
    const bool sequence = settings.profile->IsSequence();
    // Every frame rate reaches the profile, movies' too: outputs and file-name tokens read it.
    settings.profile->GetSettings().Set(CKvString("FPS"), job->frameRate);
    const std::uint32_t step = sequence ? std::max<std::uint32_t>(1, settings.step) : 1;
    for (std::int64_t n = in; n < out; n += step) job->frames.push_back(static_cast<std::int32_t>(n));
    job->in = in;
    job->out = out;
    job->step = step;
    job->totalFrames = job->frames.size();
    job->pathTemplate = settings.pathTemplate;

    job->settings = std::move(settings);
    job->firstNumber = job->FirstNumber(in, job->settings.profile->GetSettings().GetInt(CKvString("StartFrame"), 1));

    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    {
        std::lock_guard lock(m_resultMutex);
        m_result = EKvJobResult::Running;
        m_firstError = CKvString();
        m_alePath = CKvString();
        m_rate.Clear();
        m_timings = Timings();
    }
    m_written = 0;
    m_frameCount = static_cast<std::int32_t>(job->totalFrames);
    m_job = std::move(job);
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CKvOutputEngine::SetPaused(bool paused) {
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_changed.notify_all();
}

void CKvOutputEngine::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_paused = false;
    }
    m_changed.notify_all();
}

EKvJobResult CKvOutputEngine::Wait() {
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_resultMutex);
    return m_result;
}

CKvString CKvOutputEngine::GetFirstError() const {
    std::lock_guard lock(m_resultMutex);
    return m_firstError;
}

double CKvOutputEngine::GetFramesPerSecond() const {
    std::lock_guard lock(m_resultMutex);
    return m_rate.GetRate();
}

void CKvOutputEngine::ClearRate() {
    std::lock_guard lock(m_resultMutex);
    m_rate.Clear();
}

CKvOutputEngine::Timings CKvOutputEngine::GetTimings() const {
    std::lock_guard lock(m_resultMutex);
    return m_timings;
}

void CKvOutputEngine::Fail(int code, const CKvString& text) {
    {
        std::lock_guard lock(m_resultMutex);
        if (m_result == EKvJobResult::Running) {
            m_result = EKvJobResult::Failed;
            m_firstError = text;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_job) m_job->failed = true;
    }
    m_changed.notify_all();
    OnError(code, text);
}

void CKvOutputEngine::RenderFrames(std::size_t index) {
    Job& job = *m_job;
    CKvOutputRenderer& renderer = *job.renderers[index];
    CKvString error;
    // Each renderer reads its own copy once; a later take or pass goes on with it.
    if (!renderer.IsLoaded() && !renderer.Load(job.settings.compositionText, error)) {
        Fail(jobcode::kFrameNotRendered, error);
        return;
    }
    // The frame taken while the last one was finished, whose pictures are already loading; kNone before.
    constexpr std::size_t kNone = SIZE_MAX;
    std::size_t claimed = kNone;
    for (;;) {
        std::size_t frameIndex = 0;
        const auto waitStart = std::chrono::steady_clock::now();
        {
            std::unique_lock lock(m_mutex);
            if (claimed != kNone) {
                m_changed.wait(lock, [&] { return m_stop || job.failed || !m_paused; });
                if (m_stop || job.failed) return;
                frameIndex = std::exchange(claimed, kNone);
            } else {
                m_changed.wait(lock, [&] {
                    return m_stop || job.failed || job.nextToRender >= job.frames.size() ||
                           (!m_paused && job.nextToRender < job.nextToWrite + job.Window());
                });
                if (m_stop || job.failed || job.nextToRender >= job.frames.size()) return;
                frameIndex = job.nextToRender++;
            }
        }
        // Waiting for room among the pictures that the writer has not taken yet is waiting for the writer.
        const double waitForWriter =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - waitStart).count();
        const std::int32_t frame = job.frames[frameIndex];
        CKvRenderedFrame rendered = renderer.Render(frame, error, [&] {
            std::lock_guard lock(m_mutex);
            return m_stop || job.failed;
        });
        std::unique_ptr<CKvImageBuffer>& picture = rendered.picture;
        if (!picture) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop || job.failed) return;  // given up: the job ends for another reason
            }
            Fail(rendered.errorCode, error);
            return;
        }
        // The next frame is taken now where there is room for it, so that its pictures load while this one is
        // encoded and handed on.
        {
            std::lock_guard lock(m_mutex);
            if (!m_stop && !job.failed && !m_paused && job.nextToRender < job.frames.size() &&
                job.nextToRender < job.nextToWrite + job.Window())
                claimed = job.nextToRender++;
        }
        if (claimed != kNone) renderer.Prefetch(job.frames[claimed]);
        Job::Finished finished;
        for (CKvImageBuffer* eye : {picture.get(), rendered.second.get()}) {
            if (!eye) continue;
            if (job.settings.copyDpxHeader) {
                const CKvString source = eye->GetMetadata().GetString(CKvString("Src.FilePath"));
                if (!source.IsEmpty()) eye->GetMetadata().Add(CKvString("Internal.CopyDPXHeaderFrom"), source);
            }
            eye->GetMetadata().Add(std::make_unique<CKvProperty>("Internal.Timing.WaitForWriter", waitForWriter));
        }
        if (rendered.second) (void)job.StampTimeCode(*rendered.second, frame);
        const std::optional<CKvTimeCode> sourceCode = job.StampTimeCode(*picture, frame);
        finished.timings = ReadTimings(*picture);
        if (job.settings.logTiming)
            for (const CKvImageBuffer* eye : {picture.get(), rendered.second.get()})
                if (eye) finished.timingLines.push_back(TimingLine(*eye));
        if (job.settings.writeAle) {
            std::lock_guard lock(m_mutex);
            if (sourceCode) job.sourceTimeCodes.emplace(frame, *sourceCode);
            // The first frame's size, whichever renderer finishes first: a later frame may be smaller and quicker.
            if (job.firstWidth == 0 && frameIndex == 0)
                job.firstWidth = picture->GetWidth(), job.firstHeight = picture->GetHeight();
        }
        if (CKvSequenceOutput* sequence = job.EncodingSequence()) {
            if (!sequence->EncodeFrame(*picture, job.OutputIndex(frameIndex), finished.encoded, error)) {
                Fail(jobcode::kFrameNotWritten, "Could not write frame " + Number(frame) + " (" + error + ")\n");
                return;
            }
        } else {
            finished.picture = std::move(picture);
            finished.second = std::move(rendered.second);
        }
        {
            std::lock_guard lock(m_mutex);
            job.finished[frameIndex] = std::move(finished);
        }
        m_changed.notify_all();
    }
}

bool CKvOutputEngine::WriteFrames() {
    Job& job = *m_job;

    for (std::size_t index = 0; index < job.frames.size(); ++index) {
        Job::Finished finished;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || job.failed || job.finished.count(index) != 0; });
            if (m_stop) {
                lock.unlock();
                OnInterrupted();
                return false;
            }
            if (job.failed) return false;
            finished = std::move(job.finished[index]);
            job.finished.erase(index);
        }
        const std::int32_t frame = job.frames[index];
        CKvString error;
        CKvOutputFrame list;
        if (finished.picture) list.push_back(std::move(finished.picture));
        if (finished.second) list.push_back(std::move(finished.second));
        if (!job.output) {
            CKvTimeline* timeline = job.renderers.front()->GetComposition().GetCurrentPlayhead()->GetTimeline();
            // A movie is one file: its name is expanded once, from the first frame, and its folder made.
            CKvString path = job.pathTemplate;
            if (!job.settings.profile->IsSequence() && !list.empty() &&
                !MakeMoviePath(job.pathTemplate, list.front()->GetMetadata(), job.frameRate, SourcePaths(timeline),
                               path, error)) {
                Fail(jobcode::kNoMemoryOrOutput, "Could not open image output: " + error + "\n");
                return false;
            }
            // A take that named the movie of an earlier take would replace it: the job would end with one take.
            if (!job.settings.profile->IsSequence() &&
                std::find_if(job.movies.begin(), job.movies.end(),
                             [&](const CKvString& movie) { return movie.Compare(path) == 0; }) != job.movies.end()) {
                Fail(jobcode::kNoMemoryOrOutput,
                     "Could not open image output: " + path + " holds an earlier take of this render\n");
                return false;
            }
            if (!job.settings.profile->IsSequence()) job.movies.push_back(path);
            job.output = job.settings.profile->CreateOutput(path);
            if (!job.output) {
                Fail(jobcode::kNoMemoryOrOutput,
                     "Could not open image output: no output writes " +
                         job.settings.profile->GetSettings().GetString(CKvString("EncoderID"), CKvString()) + "\n");
                return false;
            }
            if (auto* sequence = dynamic_cast<CKvSequenceOutput*>(job.output.get()))
                sequence->SetFrameNumberOffset(job.firstNumber);
            // The rendered timeline is the sound of a movie, when anything in it can be heard.
            IKvAudioSource* sound = timeline && timeline->HasAudibleAudio() ? timeline : nullptr;
            if (!job.output->OpenCalibrated(list, static_cast<std::int32_t>(job.frames.size()), sound,
                                            job.frames.front() / job.frameRate, job.settings.automaticCalibration,
                                            error, job.settings.statusSink)) {
                Fail(jobcode::kNoMemoryOrOutput, "Could not open image output: " + error + "\n");
                return false;
            }
        }
        CKvString file = finished.encoded.path;
        // Two frames of one job never share a file: the later would replace the earlier (a per-frame token that
        // repeats over two clips, or takes numbered from sources whose numbers meet). The names of one take that
        // hold their frames' numbers cannot meet, and are not kept: memory does not grow with the frames.
        if (list.empty() && (!finished.encoded.numbered || job.settings.takesMode != CKvOutputJob::kNoTakes)) {
            const auto [earlier, first] = job.sequenceFiles.emplace(file.Str(), frame);
            if (!first) {
                Fail(jobcode::kFrameNotWritten, "Could not write frame " + Number(frame) + " (" + file +
                                                    " holds frame " + Number(earlier->second) + " of this render)\n");
                return false;
            }
        }
        const auto writeStart = std::chrono::steady_clock::now();
        const bool written = list.empty() ? job.EncodingSequence()->WriteEncoded(finished.encoded, error)
                                          : job.output->WriteFrame(list, job.OutputIndex(index), error, &file);
        if (!written) {
            Fail(jobcode::kFrameNotWritten, job.NotWritten(frame, error));
            return false;
        }
        if (!error.IsEmpty())
            OnError(jobcode::kWriteWarning,
                    "Non-fatal error while writing frame " + Number(frame) + " (" + error + ")\n");
        {
            std::lock_guard lock(m_mutex);
            job.nextToWrite = index + 1;
            // One entry where the file changes: a movie's first frame, every frame of a sequence.
            if (job.settings.writeAle && !file.IsEmpty() &&
                (job.fileNames.empty() || job.fileNames.rbegin()->second.Compare(file) != 0))
                job.fileNames[frame] = file;
        }
        m_changed.notify_all();
        ++m_written;
        const double write =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - writeStart).count();
        {
            std::lock_guard lock(m_resultMutex);
            m_rate.Add(NowNs());
            m_timings = finished.timings;
            m_timings.write = write;
        }
        for (const CKvString& line : finished.timingLines)
            CKvEnvironment::Instance().GetLogger().Log("RenderTiming", "%s: %sWrite: %s", file.GetText(),
                                                       line.GetText(), Milliseconds(write).GetText());
        OnProgress(static_cast<double>(m_written.load()) / static_cast<double>(job.totalFrames), job.pass,
                   job.output->IsFinalPass());
    }
    return true;
}

bool CKvOutputEngine::RenderTake() {
    Job& job = *m_job;
    {
        std::lock_guard lock(m_mutex);
        job.nextToRender = job.nextToWrite = 0;
        job.finished.clear();
    }
    // A sequence is opened before the first frame: it only checks its format, and then its renderers encode.
    if (job.settings.profile->IsSequence()) {
        CKvString error;
        job.output = job.settings.profile->CreateOutput(job.pathTemplate);
        if (auto* sequence = dynamic_cast<CKvSequenceOutput*>(job.output.get()))
            sequence->SetFrameNumberOffset(job.firstNumber);
        CKvOutputFrame none;
        if (job.output && !job.output->OpenCalibrated(none, static_cast<std::int32_t>(job.frames.size()), nullptr,
                                                      job.frames.front() / job.frameRate, false, error, nullptr)) {
            Fail(jobcode::kNoMemoryOrOutput, "Could not open image output: " + error + "\n");
            job.output.reset();
            return false;
        }
    }
    if (auto* sequence = dynamic_cast<CKvSequenceOutput*>(job.output.get()); sequence && sequence->EncodesInMemory())
        job.encoder = sequence;
    // Pass after pass while the output asks for all frames again (an encoder's second pass, say).
    bool complete = false;
    for (bool again = true; again;) {
        ++job.pass;
        {
            std::lock_guard lock(m_mutex);
            job.nextToRender = job.nextToWrite = 0;
        }
        for (std::size_t i = 0; i < job.renderers.size(); ++i) job.threads.emplace_back([this, i] { RenderFrames(i); });
        complete = WriteFrames();
        {
            std::lock_guard lock(m_mutex);
            if (!complete) job.failed = true;  // renderers stop taking frames
        }
        m_changed.notify_all();
        for (auto& thread : job.threads) thread.join();
        job.threads.clear();
        job.finished.clear();
        again = complete && job.output && job.output->BeginNextPass();
    }
    // Closing waits for the disk writes still running; one that failed fails the job. What an output says while
    // it closes well (a movie of a stopped job holds fewer images than its index announces) is a warning.
    job.encoder = nullptr;
    if (job.output) {
        CKvString error;
        if (!job.output->CloseIfOpen(error)) {
            if (complete) Fail(jobcode::kFrameNotWritten, job.NotWritten(std::nullopt, error));
        } else if (!error.IsEmpty()) {
            OnError(jobcode::kWriteWarning, "Non-fatal error while finishing the output (" + error + ")\n");
        }
        job.output.reset();
    }
    std::lock_guard lock(m_resultMutex);
    return complete && m_result == EKvJobResult::Running;
}

void CKvOutputEngine::Run() {
    OnStart();
    Job& job = *m_job;
    // The movie opens only with the first picture, which names it; the movie host starts (and loads its
    // libraries) while that picture renders.
    if (job.settings.profile->WritesThroughMovieHost()) (void)CKvMovieHostConnection::Get();
    const auto end = [&](bool done) {
        {
            std::lock_guard lock(m_resultMutex);
            if (m_result == EKvJobResult::Running) m_result = done ? EKvJobResult::Done : EKvJobResult::Interrupted;
        }
        if (job.settings.writeAle) WriteAle();
        job.renderers.clear();
        job.takes.reset();  // closes the FLEx log
        m_running = false;
        OnDone();
    };
    if (job.settings.takesMode == CKvOutputJob::kNoTakes) {
        end(RenderTake());
        return;
    }
    // Takes: each its own run of frames and output, numbered from its source; the log beside the output.
    job.takes = std::make_unique<CKvTakeLog>();
    CKvTimeline* timeline = job.renderers.front()->GetComposition().GetCurrentPlayhead()->GetTimeline();
    int code = 0;
    CKvString error;
    if (!timeline || !job.takes->Open(*timeline, job.settings.pathTemplate, job.frameRate,
                                      job.settings.takesMode == CKvOutputJob::kTakeFolders, code, error)) {
        // Nothing was rendered: the job ends at once, without its end.
        if (!timeline)
            code = jobcode::kNoMasterTrack,
            error = CKvString("Could not determine the master video track, internal error");
        Fail(code, error);
        job.renderers.clear();
        job.takes.reset();
        m_running = false;
        return;
    }
    for (std::int32_t from = job.in; from < job.out;) {
        bool stopped = false;
        {
            std::lock_guard lock(m_mutex);
            stopped = m_stop;
        }
        // A stop between two takes interrupts the job as one within a take does.
        if (stopped) {
            OnInterrupted();
            end(false);
            return;
        }
        CKvTake take;
        const CKvTakeLog::ENext next = job.takes->Next(from, take, code, error);
        if (next == CKvTakeLog::ENext::NoMoreTakes) break;
        if (next == CKvTakeLog::ENext::Failed) {
            Fail(code, error);
            end(false);
            return;
        }
        if (job.settings.profile->IsSequence()) {
            job.settings.profile->GetSettings().Set(CKvString("StartFrame"), take.sourceStart);
            if (take.digits > 0)
                job.settings.profile->GetSettings().Set(CKvString("FramePadding"),
                                                        static_cast<std::uint32_t>(take.digits));
        }
        job.frames.clear();
        for (std::int64_t n = take.first; n < take.end; n += job.step)
            job.frames.push_back(static_cast<std::int32_t>(n));
        job.pathTemplate = take.pathTemplate;
        job.firstNumber = job.FirstNumber(take.first, take.sourceStart);
        if (!RenderTake()) {
            end(false);
            return;
        }
        from = take.end;
    }
    end(true);
}

CKvString CKvOutputEngine::GetAlePath() const {
    std::lock_guard lock(m_resultMutex);
    return m_alePath;
}

void CKvOutputEngine::WriteAle() {
    Job& job = *m_job;
    std::lock_guard tables(m_mutex);  // the renderers are gone; the lock only keeps the rule
    if (job.fileNames.empty()) return;
    CKvComposition& composition = job.renderers.front()->GetComposition();
    const CKvTimeline* timeline = composition.GetCurrentPlayhead()->GetTimeline();
    const CKvTrack* master = nullptr;
    for (std::int32_t i = 0; timeline && i < timeline->GetTrackCount() && !master; ++i)
        if (timeline->GetTrack(i)->GetKind() == EKvClipKind::Shot) master = timeline->GetTrack(i);
    if (!master) {
        OnError(jobcode::kNoMasterTrack, CKvString("Could not determine the master video track, internal error"));
        return;
    }
    const std::int32_t in = job.in, out = job.out;
    const double fps = job.frameRate;
    char fpsText[32];
    std::snprintf(fpsText, sizeof fpsText, "%.3f", fps);
    CKvString rate(fpsText);
    while (rate.EndsWith(CKvString("0"))) rate.RemoveRight(1);
    if (rate.EndsWith(CKvString("."))) rate.RemoveRight(1);
    const bool is720 = job.firstHeight == 720 && !(job.firstWidth == 1920 && job.firstHeight == 1080);
    CKvString text = "Heading\nFIELD_DELIM\tTABS\nVIDEO_FORMAT\t" + CKvString(is720 ? "720" : "1080") + "\nFPS\t" +
                     rate + "\n\nColumn\nName\tTracks\tStart\tEnd\tFilename\n\nData\n";
    const auto frames = [&](std::int64_t n) { return CKvTimeCode::FromFrames(n, fps, false); };
    int lines = 0;
    for (std::int32_t i = 0; i < master->GetClipCount(); ++i) {
        const CKvClip* clip = master->GetClip(i);
        if (clip->GetEnd() <= in) continue;
        if (clip->GetPosition() >= out) break;
        const std::int32_t first = std::max(in, clip->GetPosition()), end = std::min(out, clip->GetEnd());
        auto file = job.fileNames.upper_bound(first);
        if (file == job.fileNames.begin()) continue;
        --file;
        CKvTimeCode start = frames(first), finish = frames(end);
        if (const auto found = job.sourceTimeCodes.find(first); found != job.sourceTimeCodes.end()) {
            // The end counts on in the source's own time code, drop frame or not.
            start = found->second;
            const auto last = job.sourceTimeCodes.find(end - 1);
            finish = last != job.sourceTimeCodes.end() ? last->second : start;
            finish.AddFrames(last != job.sourceTimeCodes.end() ? 1 : end - first);
        }
        text +=
            GetFileName(file->second) + "\tV\t" + start.Format() + "\t" + finish.Format() + "\t" + file->second + "\n";
        ++lines;
    }
    if (lines == 0) return;
    // The folder of the template, above any folder that a token names.
    CKvString folder = GetFolder(job.settings.pathTemplate);
    for (;;) {
        CKvString plain = folder;
        RemovePlaceholders(plain);
        if (plain.Compare(folder) == 0) break;
        folder = GetParentFolder(folder);
    }
    // The title comes from the composition (an edit list's TITLE line, say): it names a file in that folder and
    // never a path of its own.
    CKvString title = timeline->GetTitle().IsEmpty() ? CKvString("Timeline") : timeline->GetTitle();
    MakeValidFileName(title, '_');
    title.ReplaceChar('/', '_');
    title.ReplaceChar('\\', '_');
    const CKvString path = MakePath(CKvString(), folder, title, CKvString(".ale"));
    CKvString crlf = text;
    crlf.Replace(CKvString("\n"), CKvString("\r\n"));
    if (!SaveToFile(crlf, path, true)) {
        OnError(jobcode::kAleNotWritten, CKvString("The ALE file could not be written"));
        return;
    }
    std::lock_guard result(m_resultMutex);
    m_alePath = path;
}
