#include "output/OutputRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "compositing/SoftwareCompositingEngine.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/settings/Property.h"
#include "grading/Annotations.h"
#include "grading/BurnIn.h"
#include "grading/Framing.h"
#include "imaging/PlanarImage.h"
#include "imaging/RenderQuality.h"
#include "media/assets/Asset.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameKey.h"
#include "media/reels/Reel.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/clips/Track.h"

namespace {

using Clock = std::chrono::steady_clock;

[[nodiscard]] double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Lays a premultiplied 8-bit RGBA raster (RGB order, top row first) over the picture, row by row.
void LayOverPremultiplied(CKvImageBuffer& picture, const CKvRasterImage& raster) {
    const std::uint32_t w = std::min(picture.GetWidth(), raster.GetWidth());
    const std::uint32_t h = std::min(picture.GetHeight(), raster.GetHeight());
    std::vector<float> row(std::size_t{w} * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* over = raster.GetRows()[y];
        bool any = false;
        for (std::uint32_t x = 0; x < w && !any; ++x) any = over[4 * x + 3] != 0;
        if (!any) continue;
        picture.ReadRowRgbaF(y, 0, w, row.data());
        for (std::uint32_t x = 0; x < w; ++x) {
            const float alpha = over[4 * x + 3] / 255.0f;
            for (int c = 0; c < 3; ++c) row[4 * x + c] = row[4 * x + c] * (1 - alpha) + over[4 * x + c] / 255.0f;
            row[4 * x + 3] = row[4 * x + 3] * (1 - alpha) + alpha;
        }
        (void)picture.WriteRowRgbaF(y, 0, w, row.data(), false);
    }
}

// The picture rendered at the framing's resampled size, fitted into its output size as the viewer shows it:
// scaled by the fit mode's factors to floor(side × factor + 0.5), by nearest samples for a draft and linear ones
// otherwise, in 8 bits unless the output keeps deeper samples, then centred on the output size, with opaque black
// around it or cut. The result takes over the picture's properties; null when a step fails.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> FitToOutputSize(CKvImageBuffer& picture, const CKvFraming& framing,
                                                              CKvPictureSize output, bool deep, bool draft) {
    const CKvPictureSize size{picture.GetWidth(), picture.GetHeight()};
    double fx = 1, fy = 1;
    framing.GetFitScale(size, output, fx, fy);
    // A side scaled below half a pixel keeps one, so that an extreme fit still delivers its frame.
    const auto scaledSide = [](std::uint32_t side, double factor) {
        return static_cast<std::uint32_t>(std::max(1.0, std::floor(side * factor + 0.5)));
    };
    const int filter = draft ? 3 : 5;
    CKvPlanarImage planar;
    if (!planar.CopyFromFrameBuffer(picture) || (!deep && !planar.ConvertSampleType(EPlanarSample::UInt8)) ||
        !planar.Resize(scaledSide(size.width, fx), scaledSide(size.height, fy), filter, filter) ||
        !planar.ResizeCanvas(output.width, output.height)) {
        return nullptr;
    }
    std::unique_ptr<CKvImageBuffer> fitted = planar.ToFrameBuffer(false);
    if (fitted) CKvFrameBuffer::CopyAttributes(*fitted, picture, false);
    return fitted;
}

// The note of the frame the clip's notes stand at; null when that frame has none, or an empty one.
[[nodiscard]] const CKvAnnotation* CurrentFrameNote(const CKvAnnotations& notes) {
    const auto current = notes.GetCurrentFrame();
    if (!current) return nullptr;
    const auto found = notes.Data().frameNotes.find(*current);
    return found != notes.Data().frameNotes.end() && !found->second->IsEmpty() ? found->second.get() : nullptr;
}

// Installs the playheads that render set-ups are built with, for every timeline read in this process.
void InstallPlayheadFactory() {
    static CKvPlayheadFactory factory;
    // Once, however many renderers load at the same time.
    [[maybe_unused]] static const bool installed = (KvSetPlayheadFactory(&factory), true);
}

// "Could not load the pictures of frame 12: /shots/a.0012.dpx (why)", naming the first input that failed or
// arrived as an error frame, so that the user knows which file to mend.
[[nodiscard]] CKvString LoadFailure(std::int32_t frame, const CKvRenderSetup& setup) {
    CKvString text = "Could not load the pictures of frame " + CKvString(std::to_string(frame));
    for (const auto& entry : setup.inputs) {
        const CKvSetupInput& input = *entry.value;
        if (!input.failed && !(input.picture && input.picture->Attributes().isErrorFrame)) continue;
        CKvString file = entry.key;
        StripFrameKeySuffixes(file, nullptr);
        text += ": " + (file.StartsWith(CKvString(kVideoKeyPrefix), false) ? ErrorFrameCaption(file) : file);
        if (!input.errorText.IsEmpty()) text += " (" + input.errorText + ")";
        break;
    }
    return text;
}

// The file that a shot would show at the frame where its sequence has none, and why it shows nothing:
// "/shots/a.1004.dpx is missing from the sequence". Empty when no shot covers the frame.
[[nodiscard]] CKvString DescribeGap(CKvPlayhead& playhead, std::int32_t frame) {
    std::vector<CKvClip*> clips;
    playhead.GetCurrentClips(clips);
    for (CKvClip* clip : clips) {
        const auto* shot = dynamic_cast<const CKvShotClip*>(clip);
        if (!shot) continue;
        const CKvAsset* asset = shot->GetReelAsset(false);
        if (!asset) continue;
        const std::int32_t source = shot->TimelineToSourceFrame(frame) + asset->GetOffset();
        const CKvString path = asset->GetReel() ? asset->GetReel()->GetFramePath(source) : CKvString();
        if (!path.IsEmpty()) return path + " is missing from the sequence";
        return asset->GetPath() + " has no frame " + CKvString(std::to_string(source));
    }
    return CKvString();
}

}  // namespace

CKvOutputRenderer::CKvOutputRenderer(const CKvRendererOptions& options)
    : m_options(options),
      m_cache(std::make_unique<CKvFrameCache>(false, 0, 0)),
      m_engine(std::make_unique<CKvSoftwareCompositingEngine>()),
      m_quality(
          std::make_unique<CKvRenderQuality>(options.qualityLevel, EDepthKind::Float32, CKvString(), options.draft)) {
    // A proxy level loads the pictures at its fraction of their size.
    if (m_quality->GetLevel() > 0) m_quality->ApplyLevelScale();
    m_engine->SetThreadCount(std::max<std::uint32_t>(1, options.threads));
    // Pictures load as 32-bit float, so that deep files reach the output with every bit.
    m_cache->SetDefaultDepthKind(static_cast<std::int32_t>(EDepthKind::Float32));
    m_player.framing = options.framing;
}

void CKvOutputRenderer::ReleasePictures() {
    // A render never shows a frame twice: what it read goes at once, so memory does not grow with the job.
    m_composition->GetCurrentPlayhead()->FlushRenderSetups();
    m_cache->ReleaseAll();
}

CKvOutputRenderer::~CKvOutputRenderer() {
    // The playheads unlock their pictures in the cache when the timelines go: the document goes first.
    m_composition.Reset();
    m_cache.reset();
}

bool CKvOutputRenderer::Load(const CKvString& compositionText, CKvString& error) {
    InstallPlayheadFactory();
    m_composition = CKvRef<CKvComposition>::Adopt(new CKvComposition(nullptr));
    std::unique_ptr<CKvError> report;
    // Sound clips open their files as the program's opener does, so that a movie carries the timeline's sound;
    // without one they stay silent stand-ins.
    SKvCompositionReadOptions options;
    options.soundOpener = KvGetSoundFileOpener();
    if (!m_composition->Load(compositionText, true, report, options) || !m_composition->GetCurrentPlayhead()) {
        error = "The composition cannot be read" + (report ? ": " + report->ToText() : CKvString());
        return false;
    }
    if (const auto& offsets = m_options.assetOffsets)
        for (std::int32_t t = 0; t < m_composition->GetTimelineCount(); ++t)
            if (CKvTimeline* timeline = m_composition->GetTimeline(t))
                for (std::int32_t i = 0; i < timeline->GetTrackCount(); ++i)
                    timeline->GetTrack(i)->ShiftAssetOffsets(offsets->first, offsets->second);
    CKvPlayhead* playhead = m_composition->GetCurrentPlayhead();
    playhead->SetPlayer(&m_player);
    playhead->SetOffset(0);
    playhead->SetFollowsPlayer(true);
    m_player.playhead = playhead;
    return true;
}

bool CKvOutputRenderer::LoadPictures(std::int32_t frame, CKvString& error, const std::function<bool()>& cancelled) {
    CKvPlayhead& playhead = *m_composition->GetCurrentPlayhead();
    CKvFrameRequest request;
    request.ignoreSwitches = true;
    request.readAhead = false;  // frames are spread over renderers; each reads only its own
    request.quality = m_quality.get();
    bool ready = false;
    // A cache that delivers nothing for this long has failed the frame: the job must not wait for ever.
    constexpr int kIdleWaits = 600;  // of 100 ms
    for (int idle = 0;;) {
        m_cache->NextRound();
        const std::uint64_t seen = m_cache->GetLoadCount();
        if (!playhead.RequestFrame(*m_cache, request, ready)) {
            error = "Could not load the pictures of frame " + CKvString(std::to_string(frame));
            return false;
        }
        if (ready) return true;
        if (cancelled && cancelled()) {
            error = "Stopped";
            return false;
        }
        m_cache->WaitForLoad(seen, std::chrono::milliseconds(100));
        idle = m_cache->GetLoadCount() == seen ? idle + 1 : 0;
        if (idle == kIdleWaits) {
            error = "Could not load the pictures of frame " + CKvString(std::to_string(frame)) +
                    ": nothing arrived for a minute";
            return false;
        }
    }
}

void CKvOutputRenderer::Prefetch(std::int32_t frame) {
    CKvTimeline* timeline = m_composition ? m_composition->GetCurrentPlayhead()->GetTimeline() : nullptr;
    if (!timeline || frame == INT32_MIN) return;
    // The window just below the frame, reaching one frame ahead: the frame itself, at distance 1.
    CKvReadAheadShape shape;
    shape.position = frame - 1;
    shape.ahead = 2;
    m_prefetch.Update(*timeline, shape, m_quality.get());
    for (const CKvPrefetchRequest& request : m_prefetch.GetAfter())
        (void)m_cache->Request(request.key, request.distance, request.frame, request.properties.Get());
}

std::unique_ptr<CKvImageBuffer> CKvOutputRenderer::RenderEye(std::int32_t frame, int channel, bool passThrough,
                                                             CKvString& error) {
    CKvPlayhead& playhead = *m_composition->GetCurrentPlayhead();
    const CKvString text = playhead.GetCompositionString(false, channel, true);
    const CKvFrameBuffer* input = playhead.GetInputImage(GetCompositionInputName(text));
    const auto* inputImage = dynamic_cast<const CKvImageBuffer*>(input);

    std::unique_ptr<CKvImageBuffer> picture;
    // A frame where the sequence has a gap, or between clips: the viewer shows no picture there, so the render
    // writes an empty (black) frame in its place, as large as the frames around it.
    if (!input && text.Find("*rgb", 0, false) < 0) {
        if (!m_gapSize) {
            error = "Could not render frame " + CKvString(std::to_string(frame)) + ": ";
            const CKvString gap = DescribeGap(playhead, frame);
            error += gap.IsEmpty() ? CKvString("no shot covers it") : gap;
            error += ", and no frame near it has a picture to take the size from";
            return nullptr;
        }
        const CKvPixelFormat format(EPixelLayout::Rgba,
                                    m_options.floatPrecision ? EPixelPrecision::Float : EPixelPrecision::Int16,
                                    EChannelOrder::Rgb, false, true);
        picture = CKvImageBuffer::Create(m_gapSize->width, m_gapSize->height, format);
        if (!picture) {
            error = CKvString("Out of memory");
            return nullptr;
        }
        const std::vector<float> black(std::size_t{m_gapSize->width} * 4, 0.0f);
        std::vector<float> row = black;
        for (std::uint32_t x = 0; x < m_gapSize->width; ++x) row[4 * x + 3] = 1.0f;
        for (std::uint32_t y = 0; y < m_gapSize->height; ++y)
            (void)picture->WriteRowRgbaF(y, 0, m_gapSize->width, row.data(), false);
        picture->GetMetadata().Add(CKvString("Internal.CompositionString"), text);
        return picture;
    }
    // Ungraded: the picture as it was read, bit for bit.
    if (passThrough && inputImage && text.FindChar('|') < 0 && m_options.lutSuffix.IsEmpty() &&
        !playhead.GetFraming()) {
        picture = std::make_unique<CKvImageBuffer>();
        picture->ShareFrom(*inputImage);
        picture->GetMetadata().Add(CKvString("Internal.CompositionString"), text);
        m_gapSize = CKvPictureSize{picture->GetWidth(), picture->GetHeight()};
        return picture;
    }
    CKvRenderCompositionOptions options;
    options.floatPrecision = m_options.floatPrecision;
    options.channel = channel;
    options.draft = m_options.draft;
    CKvFraming* framing = playhead.GetFraming();
    if (framing && framing->enabled && input) {
        // The framing decides the output's size: crop and resample, then the output size.
        const CKvFrameAttributes& attributes = input->Attributes();
        CKvPictureSize source{attributes.displayWidth ? attributes.displayWidth : input->GetWidth(),
                              attributes.displayHeight ? attributes.displayHeight : input->GetHeight()};
        // A proxy loads the pictures smaller; the framing's sizes are those of the file's own picture.
        const std::uint32_t fileWidth = input->GetMetadata().GetUInt(CKvString("Src.Width"));
        const std::uint32_t fileHeight = input->GetMetadata().GetUInt(CKvString("Src.Height"));
        const CKvPictureSize loaded = source;
        if (m_quality->GetLevel() > 0 && fileWidth > 0 && fileHeight > 0) source = {fileWidth, fileHeight};
        const CKvPictureSize output = framing->GetOutputSize(framing->GetResampledSize(source));
        const CKvPixelFormat format(EPixelLayout::Rgba,
                                    m_options.floatPrecision ? EPixelPrecision::Float : EPixelPrecision::Int16,
                                    EChannelOrder::Rgb, false, true);
        // The render makes the crop and resample of the pictures as loaded, and the output size takes that picture
        // by the fit mode. A proxy's own output size is the size its smaller pictures render at already.
        const CKvPictureSize rendered = framing->GetResampledSize(loaded);
        picture = CKvImageBuffer::Create(rendered.width, rendered.height, format);
        if (picture && !RenderCompositionInto(*m_engine, text + m_options.lutSuffix, playhead, options, *picture))
            picture.reset();
        if (picture && !(output == rendered))
            picture = FitToOutputSize(*picture, *framing, output, m_options.deepOutput, m_options.draft);
    } else {
        picture = RenderComposition(*m_engine, text + m_options.lutSuffix, playhead, options);
    }
    if (!picture) {
        char message[96];
        std::snprintf(message, sizeof message, "Could not render frame %d, internal error (0x%02X)\n", frame,
                      m_engine->GetLastError());
        error = message;
        return nullptr;
    }
    if (input) {
        picture->GetMetadata() = input->GetMetadata();
        // The frame's history, for {Internal.Pipeline}: how its picture was read, then how it was rendered.
        picture->GetPipeline().InsertCopyOf(input->GetPipeline());
    }
    picture->GetMetadata().Add(CKvString("Internal.CompositionString"), text + m_options.lutSuffix);
    m_gapSize = CKvPictureSize{picture->GetWidth(), picture->GetHeight()};
    return picture;
}

bool CKvOutputRenderer::ShowsNoPicture() {
    CKvPlayhead& playhead = *m_composition->GetCurrentPlayhead();
    const CKvString text = playhead.GetCompositionString(false, 0, true);
    return !playhead.GetInputImage(GetCompositionInputName(text)) && text.Find("*rgb", 0, false) < 0;
}

void CKvOutputRenderer::LearnGapSize(std::int32_t frame, const std::function<bool()>& cancelled) {
    // The nearest frame with a picture, before or after: a gap is as large as the frames around it.
    constexpr std::int32_t kReach = 250;
    CKvPlayhead& playhead = *m_composition->GetCurrentPlayhead();
    for (std::int32_t distance = 1; distance <= kReach && !m_gapSize; ++distance) {
        for (const std::int64_t near : {std::int64_t{frame} - distance, std::int64_t{frame} + distance}) {
            if (near < INT32_MIN || near > INT32_MAX) continue;
            m_player.frame = static_cast<std::int32_t>(near);
            playhead.Invalidate();
            CKvString ignored;
            if (!LoadPictures(m_player.frame, ignored, cancelled)) {
                ReleasePictures();
                if (cancelled && cancelled()) return;
                continue;
            }
            playhead.Prepare();
            const bool usable = !playhead.HasFailedInputs() && !playhead.HasErrorFrames() && !ShowsNoPicture();
            if (usable) {
                // Rendered as the frame itself would be, so that framing, proxies and half-size inputs count.
                std::unique_ptr<CKvImageBuffer> picture = RenderEye(m_player.frame, 0, true, ignored);
                if (picture) m_gapSize = CKvPictureSize{picture->GetWidth(), picture->GetHeight()};
            }
            ReleasePictures();
            if (m_gapSize) return;
        }
    }
}

bool CKvOutputRenderer::BurnInApplies(std::int32_t frame) {
    if (!m_options.burnIn) return false;
    if (m_options.flashBurnInFrames <= 0) return true;
    std::vector<CKvClip*> clips;
    m_composition->GetCurrentPlayhead()->GetCurrentClips(clips);
    if (clips.empty()) return true;
    std::int32_t latest = INT32_MIN;
    for (const CKvClip* clip : clips) latest = std::max(latest, clip->GetPosition());
    return std::int64_t{frame} - latest < m_options.flashBurnInFrames;
}

bool CKvOutputRenderer::DrawOverlays(CKvImageBuffer& picture, bool burnIn,
                                     const std::vector<const CKvAnnotations*>& notes, CKvString& error) {
    const std::uint32_t w = picture.GetWidth(), h = picture.GetHeight();
    auto raster = CKvRasterImage::Create(w, h, 4, true);
    if (!raster) {
        error = CKvString("Out of memory");
        return false;
    }
    raster->SetChannelOrder(EChannelOrder::Rgb);
    raster->Fill(0);
    picture.Attributes().displayWidth = 0;
    picture.Attributes().displayHeight = 0;
    picture.Attributes().pixelAspectX = picture.Attributes().pixelAspectY = 1.0;
    const CKvRect area{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    const SKvVec2 size{double(w), double(h)};
    // Time-code tokens of a note count in the frames of the timeline it is rendered from.
    const CKvTimeline* timeline = m_composition->GetCurrentPlayhead()->GetTimeline();
    const double frameRate = timeline ? timeline->GetFrameRate() : 24.0;
    for (const CKvAnnotations* clipNotes : notes) {
        const double width = clipNotes->GetReferenceWidth() > 0 ? clipNotes->GetReferenceWidth() : w;
        const double height = clipNotes->GetReferenceHeight() > 0 ? clipNotes->GetReferenceHeight() : h;
        RenderAnnotationBurnIn(clipNotes->Data().clipNote, width, height, *raster, area, picture, size, frameRate,
                               *m_options.font);
        if (const CKvAnnotation* note = CurrentFrameNote(*clipNotes))
            RenderAnnotationBurnIn(*note, width, height, *raster, area, picture, size, frameRate, *m_options.font);
    }
    if (burnIn) RenderAnnotationBurnIn(*m_options.burnIn, *raster, area, picture, size, *m_options.font);
    LayOverPremultiplied(picture, *raster);
    return true;
}

CKvRenderedFrame CKvOutputRenderer::Render(std::int32_t frame, CKvString& error,
                                           const std::function<bool()>& cancelled) {
    CKvPlayhead& playhead = *m_composition->GetCurrentPlayhead();
    m_player.frame = frame;
    playhead.Invalidate();
    const auto start = Clock::now();
    CKvRenderedFrame rendered;
    if (!LoadPictures(frame, error, cancelled)) return rendered;
    const double waitForCache = MillisecondsBetween(start, Clock::now());
    const auto renderStart = Clock::now();
    playhead.Prepare();
    if (playhead.HasFailedInputs() || playhead.HasErrorFrames()) {
        error = LoadFailure(frame, playhead.GetCurrentSetup());
        ReleasePictures();
        return rendered;
    }
    if (!m_gapSize && ShowsNoPicture()) {
        LearnGapSize(frame, cancelled);
        m_player.frame = frame;
        playhead.Invalidate();
        if (!LoadPictures(frame, error, cancelled)) return rendered;
        playhead.Prepare();
    }

    const bool twoEyes = m_options.stereo && playhead.IsStereo();
    const bool combine = twoEyes && m_options.stereoMode != EKvStereoMode::BothPictures;
    const bool burnIn = BurnInApplies(frame);
    // The notes that show on this frame: a clip's note, and the note of this frame. The shots keep them; the
    // render set-up that lists them goes with the pictures, before they are drawn.
    std::vector<const CKvAnnotations*> notes;
    if (m_options.renderNotes)
        for (const CKvAnnotations* clipNotes : playhead.GetAnnotations())
            if (!clipNotes->Data().clipNote.IsEmpty() || CurrentFrameNote(*clipNotes)) notes.push_back(clipNotes);
    const bool overlays = burnIn || !notes.empty();
    const bool passThrough = !combine && !overlays;
    const int mainChannel = twoEyes && m_options.rightEyeFirst ? 1 : 0;

    rendered.picture = RenderEye(frame, mainChannel, passThrough, error);
    if (rendered.picture && twoEyes) {
        rendered.second = RenderEye(frame, 1 - mainChannel, passThrough, error);
        if (!rendered.second) rendered.picture.reset();
    }
    ReleasePictures();
    if (!rendered.picture) return rendered;
    const auto renderEnd = Clock::now();
    for (CKvImageBuffer* picture : {rendered.picture.get(), rendered.second.get()}) {
        if (!picture) continue;
        CKvMetadata& metadata = picture->GetMetadata();
        metadata.Add(std::make_unique<CKvProperty>("Internal.Timing.WaitForCache", waitForCache));
        metadata.Add(
            std::make_unique<CKvProperty>("Internal.Timing.Render", MillisecondsBetween(renderStart, renderEnd)));
    }

    if (overlays) {
        for (CKvImageBuffer* picture : {rendered.picture.get(), rendered.second.get()})
            if (picture && !DrawOverlays(*picture, burnIn, notes, error)) {
                CKvRenderedFrame failed;
                failed.errorCode = jobcode::kNoMemoryOrOutput;
                return failed;
            }
    }
    if (combine) {
        rendered.picture =
            CombineStereoPictures(m_options.stereoMode, std::move(rendered.picture), std::move(rendered.second), error);
        if (!rendered.picture) {
            rendered.errorCode = jobcode::kNoMemoryOrOutput;
            return rendered;
        }
    }
    if (overlays || combine) {
        const double postprocess = MillisecondsBetween(renderEnd, Clock::now());
        for (CKvImageBuffer* picture : {rendered.picture.get(), rendered.second.get()})
            if (picture)
                picture->GetMetadata().Add(std::make_unique<CKvProperty>("Internal.Timing.Postprocess", postprocess));
    }
    return rendered;
}
