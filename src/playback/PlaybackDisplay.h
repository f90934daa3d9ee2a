#pragma once

#include <cstdint>

#include "core/Rect.h"

class CKvScreenLayout;

/// What the playback engine asks of the display that shows its playheads: the stereo mode, the layout of the
/// viewer's cells, the refresh timing that paces playback, the fade, the flags that decide redraws, and the
/// SDI output's queue. The display blitter implements it; tests use a display of their own. Called on the main
/// thread only.
class IKvPlaybackDisplay {
public:
    virtual ~IKvPlaybackDisplay() = default;

    // Stereo. The modes are the display's stereo modes (2 is quad-buffer stereo).
    [[nodiscard]] virtual std::uint32_t GetStereoMode() const = 0;
    /// False when the display cannot switch to the mode now.
    virtual bool SetStereoMode(std::uint32_t mode) = 0;
    [[nodiscard]] virtual bool HasQuadBufferStereo() const = 0;
    /// Both eyes are drawn even from a mono display mode (the side-by-side view).
    virtual void SetStereoForced(bool forced) = 0;

    // Layout and zoom. The layout is borrowed; the engine keeps it alive until it hands over another.
    virtual void SetLayout(const CKvScreenLayout* layout) = 0;
    virtual void SetChannelMatching(bool on) = 0;
    /// 0 off, 1 keep width, 2 keep height.
    virtual void SetDynamicZoom(std::int32_t mode) = 0;
    /// Forgets the zoom state of every view and marks the display changed.
    virtual void ResetZoom() = 0;
    /// The picture area in display pixels.
    [[nodiscard]] virtual CKvRect GetDisplayArea() const = 0;

    // Refresh timing. Times are nanoseconds of the engine's clock.
    /// The display's refresh period; the fallback timer's while none is measured.
    [[nodiscard]] virtual std::uint64_t GetRefreshPeriod() const = 0;
    [[nodiscard]] virtual double GetRefreshRate() const = 0;
    /// How long one frame at `rate` stays on screen: a whole number of ten-thousandths of refresh periods.
    [[nodiscard]] virtual std::uint64_t FrameDurationForRate(double rate) const = 0;
    /// `elapsed` rounded up to a multiple of `quantum` and moved to the next refresh; `elapsed` unchanged while
    /// the refresh is not measured.
    [[nodiscard]] virtual std::uint64_t AlignToRefresh(std::uint64_t elapsed, std::uint64_t quantum) = 0;
    /// Sleeps until the next refresh.
    virtual void WaitForRefresh() = 0;
    /// The rate of the timer that stands in for a refresh that cannot be measured.
    virtual void SetFallbackRate(double rate) = 0;

    // Redraw.
    /// 0 shows the picture, 1 hides it fully.
    [[nodiscard]] virtual float GetFadeLevel() const = 0;
    virtual void SetFadeLevel(float level) = 0;
    /// While playing (false) the views are drawn again only for new images.
    virtual void SetNotPlaying(bool notPlaying) = 0;
    /// The compositing engine produces the images that the analysis windows read.
    virtual void SetReadout(bool on) = 0;
    /// Playing: the analysis may take the picture drawn before the current one, so that drawing need not wait
    /// for the current one to be read back. Paused, it takes the picture on screen.
    virtual void SetReadoutMayLag(bool) {}
    /// Forgets the frames of the views (the frame cache was emptied).
    virtual void ResetViews() = 0;

    // SDI output; without one, not running and nothing queued.
    [[nodiscard]] virtual bool IsSdiRunning() const = 0;
    [[nodiscard]] virtual double GetSdiRate() const = 0;
    [[nodiscard]] virtual std::uint32_t GetSdiQueuedFrames() const = 0;
    [[nodiscard]] virtual std::uint32_t GetSdiMaxQueuedFrames() const = 0;
};
