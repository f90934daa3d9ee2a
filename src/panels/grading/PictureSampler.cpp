#include "panels/grading/PictureSampler.h"

namespace {

/// The program's display as a sampler sees it.
class CKvBlitterProbes final : public IKvProbeDisplay {
public:
    explicit CKvBlitterProbes(CKvDisplayBlitter& display) : m_display(display) {}
    std::optional<CKvPoint> PictureAt(std::uint32_t view, const CKvPoint& point) const override {
        std::int32_t x = 0, y = 0, eye = 0;
        m_display.HitTest(view, point.x, point.y, &x, &y, &eye);
        if (eye == 0) return std::nullopt;
        return CKvPoint{x, y};
    }
    std::uint32_t GetViewCount() const override { return m_display.GetViewCount(); }
    std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount>* GetProbes() override {
        IKvCompositingEngine* engine = m_display.GetCompositingEngine();
        return engine ? &engine->GetColourProbes() : nullptr;
    }

private:
    CKvDisplayBlitter& m_display;
};

}  // namespace

IKvProbeDisplay* CKvPictureSampler::Display() {
    if (m_display) return m_display;
    if (!m_programDisplay && HasDisplayBlitter())
        m_programDisplay = std::make_unique<CKvBlitterProbes>(GetDisplayBlitter());
    return m_programDisplay.get();
}

void CKvPictureSampler::Start(const CKvPoint& point) {
    m_sampling = true;
    m_point = point;
    m_lastSample = {-point.x - 1, point.y};  // unlike any point: the first draw samples
    m_requestedView = -1;
    m_tookFinished = false;
}

void CKvPictureSampler::Stop() {
    m_sampling = false;
    m_requestedView = -1;
}

void CKvPictureSampler::BeforeDraw() {
    m_requestedView = -1;
    if (!m_sampling || m_point == m_lastSample) return;
    IKvProbeDisplay* display = Display();
    auto* probes = display ? display->GetProbes() : nullptr;
    if (!probes) return;
    const std::uint32_t views = std::min<std::uint32_t>(display->GetViewCount(), IKvCompositingEngine::kProbeCount);
    for (std::uint32_t view = 0; view < views; ++view) {
        const std::optional<CKvPoint> pixel = display->PictureAt(view, m_point);
        if (!pixel) continue;
        CKvColourProbe& probe = (*probes)[view];
        probe.x = pixel->x;
        probe.y = pixel->y;
        probe.layer = m_layerSource ? m_layerSource() : nullptr;
        probe.finishedPicture = false;
        probe.ready = false;
        probe.requested = true;
        m_requestedView = static_cast<std::int32_t>(view);
        return;
    }
}

void CKvPictureSampler::AfterDraw() {
    const std::int32_t view = std::exchange(m_requestedView, -1);
    if (!m_sampling || view < 0) return;
    IKvProbeDisplay* display = Display();
    auto* probes = display ? display->GetProbes() : nullptr;
    if (!probes) return;
    CKvColourProbe& probe = (*probes)[static_cast<std::size_t>(view)];
    if (!probe.ready) return;
    probe.ready = false;
    // A picture that does not draw the layer (another keyframe, a bypass or a preview shown, the offered layer)
    // gave what the viewer shows.
    m_tookFinished = probe.finishedPicture;
    m_lastSample = m_point;
    if (m_receiver) m_receiver(probe.rgba);
}
