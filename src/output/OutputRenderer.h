#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "composition/PlayheadPlayer.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "imaging/ImageBuffer.h"

class CKvComposition;
class CKvFrameCache;
class CKvFraming;
class CKvPlayhead;
class CKvRenderQuality;
class CKvSoftwareCompositingEngine;

/// What a render's playhead needs of a player: the frame to stand at and the output framing. Every switch is
/// on, as a render takes the grades as the timeline holds them.
class CKvRenderPlayer final : public IKvPlayheadPlayer {
public:
    std::int32_t frame = 0;
    CKvFraming* framing = nullptr;  // borrowed from the job
    const CKvPlayhead* playhead = nullptr;

    [[nodiscard]] std::int32_t GetCurrentFrame() const override { return frame; }
    [[nodiscard]] std::int32_t GetDisplayedFrame() const override { return frame; }
    [[nodiscard]] CKvFraming* GetOutputFraming() override { return framing; }
    [[nodiscard]] bool IsGradingEnabled() const override { return true; }
    [[nodiscard]] bool IsGradingPanelEnabled() const override { return true; }
    [[nodiscard]] bool IsStereoGeometryEnabled() const override { return true; }
    [[nodiscard]] bool IsReadoutActive() const override { return false; }
    [[nodiscard]] const CKvPlayhead* GetCurrentPlayhead() const override { return playhead; }
    [[nodiscard]] std::optional<CKvPlayRange> GetPlayRange() const override { return std::nullopt; }
    [[nodiscard]] EKvLoopMode GetLoopMode() const override { return EKvLoopMode::SingleRun; }
};

/// How a renderer draws its frames.
struct CKvRendererOptions {
    CKvFraming* framing = nullptr;  // borrowed; null for none
    /// Appended to every composition string ("|" + path + "|*lut"); empty for none.
    CKvString lutSuffix;
    /// 32-bit float pictures; else 16-bit integers.
    bool floatPrecision = true;
    /// Threads of one frame's render (the job spreads frames over renderers instead).
    std::uint32_t threads = 1;
};

/// Draws single frames of a composition into new pictures, without a display: its own copy of the document
/// (read from the job's text, so that no two renderers share a timeline's objects), its own playhead, frame
/// cache and software engine. One thread at a time.
class CKvOutputRenderer {
public:
    CKvOutputRenderer(const CKvRendererOptions& options);
    ~CKvOutputRenderer();
    CKvOutputRenderer(const CKvOutputRenderer&) = delete;
    CKvOutputRenderer& operator=(const CKvOutputRenderer&) = delete;

    /// Reads the composition text; false with the reader's report as text.
    [[nodiscard]] bool Load(const CKvString& compositionText, CKvString& error);
    [[nodiscard]] CKvComposition& GetComposition() { return *m_composition; }

    /// The picture of timeline frame `frame`, carrying its main input's metadata; null with the reason. A frame
    /// whose string is its input alone, with no framing or LUT, is the input's picture as it was read.
    /// `cancelled`, when given, is asked while the pictures load; a true answer gives up the frame.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> Render(std::int32_t frame, CKvString& error,
                                                         const std::function<bool()>& cancelled = {});

private:
    void ReleasePictures();

    CKvRendererOptions m_options;
    CKvRef<CKvComposition> m_composition;
    std::unique_ptr<CKvFrameCache> m_cache;  // outlives nothing of the composition: reset after it
    std::unique_ptr<CKvSoftwareCompositingEngine> m_engine;
    std::unique_ptr<CKvRenderQuality> m_quality;  // full size, pictures loaded as 32-bit float
    CKvRenderPlayer m_player;
};
