#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/String.h"

/// The time axis as the ruler draws it: the editor's zoom (pixels per frame), the exact frame at the axis' left
/// end and the rate of its time codes. Frame coordinates start at the 90-pixel track header, as in the views.
struct SKvRulerAxis {
    static constexpr std::int32_t kHeaderWidth = 90;

    double pixelsPerFrame = 1.0;
    double firstVisibleFrame = 0.0;
    double fps = 24.0;
    bool dropFrame = false;

    /// floor((frame − first) × zoom + 0.5) + 90, clamped to 32 bits.
    [[nodiscard]] std::int32_t FrameToX(std::int64_t frame) const;
    /// floor((x − 90) / zoom + first + 0.5), clamped to 32 bits.
    [[nodiscard]] std::int32_t XToFrame(std::int64_t x) const;
    /// floor(frames × zoom + 0.5), clamped to 32 bits.
    [[nodiscard]] std::int32_t FramesToPixels(std::int64_t frames) const;
};

/// One tick of the ruler: where it stands, the frame it marks and how it is drawn (0xAABBGGRR).
struct SKvRulerTick {
    std::int32_t x = 0;
    std::int32_t frame = 0;
    std::uint32_t colour = 0;
    bool labelled = false;  ///< 13 pixels high with its label; otherwise a 7-pixel minor tick
    CKvString label;
    /// Where the label is drawn: its left end, and whether it is drawn at all (see `PlaceRulerLabels`).
    std::int32_t labelLeft = 0;
    bool labelShown = false;
};

/// The ticks of one paint.
struct SKvRulerScale {
    /// The interval chosen, in seconds (0 stands for one frame); the editor's snapping reads it.
    std::int32_t tickSeconds = 0;
    std::vector<SKvRulerTick> ticks;
};

/// What marks the ruler shows over the ticks: the two frames of the editor's edge marks (INT_MAX for none).
struct SKvRulerMarks {
    std::int32_t frameA;
    std::int32_t frameB;
    bool onlyHere = false;
};

/// The tick intervals, in seconds, tried from the finest; 0 is one frame.
inline constexpr std::int32_t kRulerIntervals[] = {0, 1, 5, 10, 30, 60, 300, 600, 1800, 3600};

/// Lays out the ticks for a ruler `width` pixels wide. The finest interval wider than 5 pixels gives the ticks;
/// they are labelled when a label (`labelThresholdMilli`, thousandths of a pixel) fits, else a coarser interval
/// that fits adds labelled ticks. `showFrames` labels with frame numbers instead of time codes.
[[nodiscard]] SKvRulerScale ComputeRulerScale(const SKvRulerAxis& axis, std::int32_t width,
                                              std::int32_t labelThresholdMilli, const SKvRulerMarks& marks,
                                              bool showFrames);

/// Places the labels of a ruler `width` pixels wide, whose texts measure `labelWidth` pixels: each centred on its
/// tick, but pulled inside the ruler when its tick is in view and the label would run over an end, so that the
/// first and last labels read whole. A label that would still be cut by an end is not shown, nor one that would
/// overlap the label before it (of two that meet, the one pulled in from the end stays).
void PlaceRulerLabels(std::vector<SKvRulerTick>& ticks, std::int32_t width,
                      const std::function<std::int32_t(const CKvString&)>& labelWidth);

/// Cache status of a timeline frame: 0 not requested (or outside the cache's window), 1 requested, 2 partly
/// loaded, 3 loaded.
enum class EKvCacheStatus : std::int32_t { None = 0, Requested = 1, Partial = 2, Loaded = 3 };

/// The status of a frame from its cache counters.
[[nodiscard]] EKvCacheStatus CacheStatusOf(std::int32_t requested, std::int32_t loaded);
/// The bar colour of a status (0xAABBGGRR).
[[nodiscard]] std::uint32_t CacheStatusColour(EKvCacheStatus status);

/// One run of equal status along the cache bar, from pixel `left` to `right`.
struct SKvCacheRun {
    std::int32_t left = 0;
    std::int32_t right = 0;
    EKvCacheStatus status = EKvCacheStatus::None;
};

/// The runs of the cache bar over a ruler `width` pixels wide, sampled about twice a pixel so that the cost
/// follows the width and not the frames in view. Runs of status 0 are left out but for a last sample at the right
/// end. A ruler without width has no bar.
[[nodiscard]] std::vector<SKvCacheRun> ComputeCacheRuns(const SKvRulerAxis& axis, std::int32_t width,
                                                        const std::function<EKvCacheStatus(std::int32_t)>& statusOf);
