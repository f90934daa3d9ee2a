#include "output/OutputRenderer.h"

#include <chrono>
#include <string>

#include "compositing/SoftwareCompositingEngine.h"
#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "grading/Framing.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCache.h"

namespace {

// Installs the playheads that render set-ups are built with, for every timeline read in this process.
void InstallPlayheadFactory() {
    static CKvPlayheadFactory factory;
    // Once, however many renderers load at the same time.
    [[maybe_unused]] static const bool installed = (KvSetPlayheadFactory(&factory), true);
}

}  // namespace

CKvOutputRenderer::CKvOutputRenderer(const CKvRendererOptions& options)
    : m_options(options),
      m_cache(std::make_unique<CKvFrameCache>(false, 0, 0)),
      m_engine(std::make_unique<CKvSoftwareCompositingEngine>()),
      m_quality(std::make_unique<CKvRenderQuality>(0, EDepthKind::Float32, CKvString(), false)) {
    m_engine->SetThreadCount(std::max<std::uint32_t>(1, options.threads));
    // Pictures load as 32-bit float, so that deep files reach the output with every bit.
    m_cache->SetDefaultDepthKind(static_cast<std::int32_t>(EDepthKind::Float32));
    m_player.framing = options.framing;
}

void CKvOutputRenderer::ReleasePictures() {
    // A render never shows a frame twice: what it read goes at once, so memory does not grow with the job.
    m_composition->GetCurrentPlayhead()->FlushRenderSetups();
    m_cache->Release(~std::uint64_t{0});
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
    if (!m_composition->Load(compositionText, true, report) || !m_composition->GetCurrentPlayhead()) {
        error = "The composition cannot be read" + (report ? ": " + report->ToText() : CKvString());
        return false;
    }
    CKvPlayhead* playhead = m_composition->GetCurrentPlayhead();
    playhead->SetPlayer(&m_player);
    playhead->SetOffset(0);
    playhead->SetFollowsPlayer(true);
    m_player.playhead = playhead;
    return true;
}

std::unique_ptr<CKvImageBuffer> CKvOutputRenderer::Render(std::int32_t frame, CKvString& error,
                                                          const std::function<bool()>& cancelled) {
    CKvPlayhead& playhead = *m_composition->GetCurrentPlayhead();
    m_player.frame = frame;
    playhead.Invalidate();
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
            return nullptr;
        }
        if (ready) break;
        if (cancelled && cancelled()) {
            error = "Stopped";
            return nullptr;
        }
        m_cache->WaitForLoad(seen, std::chrono::milliseconds(100));
        idle = m_cache->GetLoadCount() == seen ? idle + 1 : 0;
        if (idle == kIdleWaits) {
            error = "Could not load the pictures of frame " + CKvString(std::to_string(frame)) +
                    ": nothing arrived for a minute";
            return nullptr;
        }
    }
    playhead.Prepare();
    if (playhead.HasFailedInputs() || playhead.HasErrorFrames()) {
        error = "Could not load the pictures of frame " + CKvString(std::to_string(frame));
        return nullptr;
    }
    const CKvString text = playhead.GetCompositionString(false, 0, true);
    const CKvFrameBuffer* input = playhead.GetInputImage(GetCompositionInputName(text));
    const auto* inputImage = dynamic_cast<const CKvImageBuffer*>(input);

    std::unique_ptr<CKvImageBuffer> picture;
    // Ungraded: the picture as it was read, bit for bit.
    if (inputImage && text.FindChar('|') < 0 && m_options.lutSuffix.IsEmpty() && !playhead.GetFraming()) {
        picture = std::make_unique<CKvImageBuffer>();
        picture->ShareFrom(*inputImage);
        ReleasePictures();
        return picture;
    }
    CKvRenderCompositionOptions options;
    options.floatPrecision = m_options.floatPrecision;
    CKvFraming* framing = playhead.GetFraming();
    if (framing && framing->enabled && input) {
        // The framing decides the output's size: crop and resample, then the output size.
        const CKvFrameAttributes& attributes = input->Attributes();
        const CKvPictureSize source{attributes.displayWidth ? attributes.displayWidth : input->GetWidth(),
                                    attributes.displayHeight ? attributes.displayHeight : input->GetHeight()};
        const CKvPictureSize size = framing->GetOutputSize(framing->GetResampledSize(source));
        const CKvPixelFormat format(EPixelLayout::Rgba,
                                    m_options.floatPrecision ? EPixelPrecision::Float : EPixelPrecision::Int16,
                                    EChannelOrder::Rgb, false, true);
        picture = CKvImageBuffer::Create(size.width, size.height, format);
        if (picture && !RenderCompositionInto(*m_engine, text + m_options.lutSuffix, playhead, options, *picture))
            picture.reset();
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
    if (input) picture->GetMetadata() = input->GetMetadata();
    ReleasePictures();
    return picture;
}
