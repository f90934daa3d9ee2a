#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "composition/PlayheadPlayer.h"
#include "composition/ReadAhead.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "grading/Framing.h"
#include "imaging/ImageBuffer.h"
#include "output/JobErrorCodes.h"
#include "output/StereoCombination.h"

class CKvAnnotations;
class CKvBurnInTemplate;
class CKvComposition;
class CKvFont;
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
    /// The output keeps more than 8 bits a sample; else a fit into the framing's output size works in 8 bits.
    bool deepOutput = true;
    /// Threads of one frame's render (the job spreads frames over renderers instead).
    std::uint32_t threads = 1;
    /// Proxy level (0 to 3, each halving the size the pictures load at) and draft filtering.
    std::uint32_t qualityLevel = 0;
    bool draft = false;

    /// Both eyes of a stereo timeline: the main picture shows the right eye first when asked, and the two are
    /// combined by the mode (or both delivered).
    bool stereo = false;
    bool rightEyeFirst = false;
    EKvStereoMode stereoMode = EKvStereoMode::BothPictures;

    /// Drawn over every frame (borrowed from the job; null for none), with `font` (borrowed).
    const CKvBurnInTemplate* burnIn = nullptr;
    /// The burn-in only on the first n frames of each clip; 0 on every frame.
    std::int32_t flashBurnInFrames = 0;
    /// Burns the frame's notes in.
    bool renderNotes = false;
    CKvFont* font = nullptr;

    /// Added to the asset offsets of every shot (main asset, right eye) once the composition is read.
    std::optional<std::pair<std::int32_t, std::int32_t>> assetOffsets;
};

/// One rendered frame: the picture, and for a stereo job that delivers both eyes, the other eye's.
struct CKvRenderedFrame {
    std::unique_ptr<CKvImageBuffer> picture;
    std::unique_ptr<CKvImageBuffer> second;
    /// Without a picture, the job's code of the failure: a render's, or memory for an overlay or a combination.
    std::int32_t errorCode = jobcode::kFrameNotRendered;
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
    [[nodiscard]] bool IsLoaded() const { return static_cast<bool>(m_composition); }

    /// The picture of timeline frame `frame`, carrying its main input's metadata and the timings
    /// ("Internal.Timing.WaitForCache", "…Render", "…Postprocess", milliseconds); no picture, with the reason,
    /// when it fails. A frame whose string is its input alone, with no framing, LUT, overlay or stereo
    /// combination, is the input's picture as it was read. `cancelled`, when given, is asked while the pictures
    /// load; a true answer gives up the frame.
    [[nodiscard]] CKvRenderedFrame Render(std::int32_t frame, CKvString& error,
                                          const std::function<bool()>& cancelled = {});
    /// Starts loading the pictures of the frame this renderer draws next, so that they load while the last one
    /// is written out; `Render` of that frame then finds them loading or loaded.
    void Prefetch(std::int32_t frame);

private:
    void ReleasePictures();
    // Waits until the frame cache holds every picture of the frame; false with the reason.
    [[nodiscard]] bool LoadPictures(std::int32_t frame, CKvString& error, const std::function<bool()>& cancelled);
    // One eye's picture: the input as it is when `passThrough` allows and the string is the input alone.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> RenderEye(std::int32_t frame, int channel, bool passThrough,
                                                            CKvString& error);
    // The current frame's main eye has no picture: a gap in its sequence, or no shot at all.
    [[nodiscard]] bool ShowsNoPicture();
    // Sets the size of the frames that show no picture from the nearest frame that has one; stays unset when
    // none does within reach.
    void LearnGapSize(std::int32_t frame, const std::function<bool()>& cancelled);
    // Whether the burn-in shows on this frame: always, or only on the first frames of each clip.
    [[nodiscard]] bool BurnInApplies(std::int32_t frame);
    // Draws the clips' notes of the frame and the burn-in over the picture; false when the raster cannot be made.
    [[nodiscard]] bool DrawOverlays(CKvImageBuffer& picture, bool burnIn,
                                    const std::vector<const CKvAnnotations*>& notes, CKvString& error);

    CKvRendererOptions m_options;
    CKvRef<CKvComposition> m_composition;
    std::unique_ptr<CKvFrameCache> m_cache;  // outlives nothing of the composition: reset after it
    std::unique_ptr<CKvSoftwareCompositingEngine> m_engine;
    std::unique_ptr<CKvRenderQuality> m_quality;  // the job's level, pictures loaded as 32-bit float
    CKvRenderPlayer m_player;
    CKvReadAhead m_prefetch;  // the input keys of the next frame, for `Prefetch`
    // The size of the last picture rendered: frames that show no picture are drawn as large, in black.
    std::optional<CKvPictureSize> m_gapSize;
};
