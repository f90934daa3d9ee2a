#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "compositing/CompositingEngine.h"
#include "core/Point.h"
#include "playback/display/DisplayBlitter.h"

/// What a sampler needs of the display: where a window point falls in a view's picture, and the engine's probes.
class IKvProbeDisplay {
public:
    virtual ~IKvProbeDisplay() = default;
    /// The picture pixel of view `view` under the window point; none outside that view's picture.
    [[nodiscard]] virtual std::optional<CKvPoint> PictureAt(std::uint32_t view, const CKvPoint& point) const = 0;
    [[nodiscard]] virtual std::uint32_t GetViewCount() const = 0;
    /// The compositing engine's probes, one per view; null without an engine.
    [[nodiscard]] virtual std::array<CKvColourProbe, IKvCompositingEngine::kProbeCount>* GetProbes() = 0;
};

/// Picks the colour under the pointer from the rendered picture, for the eyedroppers of the secondaries. Before
/// the display draws, a probe is placed in the first view whose picture holds the point; after it drew, the
/// colour of that probe goes to the receiver. A draw whose probe was not placed by this sampler, or that the
/// engine did not fill, gives nothing: a colour is only taken from a request of its own. A point is sampled once
/// until the pointer moves. Main thread only.
class CKvPictureSampler {
public:
    using Receiver = std::function<void(const std::array<float, 4>& rgba)>;

    explicit CKvPictureSampler(Receiver receiver) : m_receiver(std::move(receiver)) {}

    /// Null: the program's display, through a display listener, when there is one.
    void SetDisplay(IKvProbeDisplay* display) { m_display = display; }
    /// The layer whose input is sampled, asked before each request; none (or no source): the finished picture.
    /// A draw that does not reach that layer gives the finished picture.
    void SetLayerSource(std::function<const CKvGradingLayer*()> source) { m_layerSource = std::move(source); }
    /// Whether the last colour taken came from the finished picture although a layer was asked for.
    [[nodiscard]] bool TookFinishedPicture() const { return m_tookFinished; }
    /// Starts sampling at a window point; the first draw takes it.
    void Start(const CKvPoint& point);
    void MoveTo(const CKvPoint& point) { m_point = point; }
    void Stop();
    [[nodiscard]] bool IsSampling() const { return m_sampling; }
    [[nodiscard]] const CKvPoint& GetPoint() const { return m_point; }

    /// The display's hooks around its drawing of the views.
    void BeforeDraw();
    void AfterDraw();

private:
    [[nodiscard]] IKvProbeDisplay* Display();

    Receiver m_receiver;
    IKvProbeDisplay* m_display = nullptr;  // not owned
    std::unique_ptr<IKvProbeDisplay> m_programDisplay;
    bool m_sampling = false;
    CKvPoint m_point;
    CKvPoint m_lastSample;
    std::int32_t m_requestedView = -1;  // the view whose probe this sampler placed for the draw under way
    std::function<const CKvGradingLayer*()> m_layerSource;
    bool m_tookFinished = false;
};

/// Hands the program display's drawing hooks to a sampler.
class CKvSamplerDisplayHook final : public CKvDisplayListener {
public:
    CKvSamplerDisplayHook(CKvDisplayBlitter& display, CKvPictureSampler& sampler)
        : CKvDisplayListener(display), m_sampler(sampler) {}
    void OnBeforeDrawViews() override { m_sampler.BeforeDraw(); }
    void OnViewsDrawn() override { m_sampler.AfterDraw(); }

private:
    CKvPictureSampler& m_sampler;  // outlives the hook
};
