#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/Rect.h"
#include "core/String.h"
#include "raster/RasterImage.h"

class CKvReel;
class CKvReelSequence;
class IKvFrameCache;

/// The small picture of one source: a reel (a movie, a numbered sequence, a still) or, for sources without
/// pictures, a text. It fetches the picture of its current frame from the frame cache at the size it is drawn
/// and keeps the scrub state. Drawing is its owner's: a panel reads the picture through `GetDrawingCopy` and
/// lays the scrub bar out with `LayoutScrubBar`.
///
/// Threads: `Update` runs on a worker (the thumbnail list's) and never on the thread that paints; it holds the
/// mutex only to read the wanted size and to swap the new picture in, so a slow load never blocks drawing. The
/// frame, the frame count and the flags are the owner's thread's.
class CKvThumbnail {
public:
    /// What the user settings say about pictures of each kind of source.
    struct SSettings {
        bool showThumbnails = true;          // Desktop.ShowThumbnails
        bool showSequenceThumbnails = true;  // Desktop.ShowSequenceThumbnails
        bool showVideoThumbnails = true;     // Desktop.ShowVideoThumbnails
        bool showKhssThumbnails = true;      // Desktop.ShowKHSSThumbnails
        /// Reads the four keys from the user settings, storing the defaults where they are absent.
        [[nodiscard]] static SSettings FromUserSettings();
    };

    /// Scrub-bar labels: the frame index, the frame number of a numbered sequence, a scanned or a relative time
    /// code.
    enum class ELabelMode : std::int32_t { Index = 0, FrameNumber = 1, ScannedTimeCode = 2, RelativeTimeCode = 4 };

    /// How `Update` ended.
    enum class EUpdate {
        Updated,    // a new picture is in
        Unchanged,  // nothing to do: disabled, or the picture fits
        Pending,    // the frame did not arrive within the wait, or a stop was asked for: try again later
        Failed,     // unusable cache, too small, a load error or no memory; the old picture stays
    };

    /// A thumbnail of a reel; `settings` null shows every kind. `movieFrameCount` 0 means unknown (probed by the
    /// first `Update`).
    CKvThumbnail(CKvReel* reel, bool ownsReel, const SSettings* settings, std::uint32_t movieFrameCount);
    /// A text thumbnail on a background colour (0xAARRGGBB).
    CKvThumbnail(const CKvString& text, std::uint32_t background);
    /// A copy; the reel is `reel` (not owned) when given, else an owned full copy of the other's reel.
    CKvThumbnail(const CKvThumbnail& other, CKvReel* reel);
    virtual ~CKvThumbnail();
    CKvThumbnail& operator=(const CKvThumbnail&) = delete;

    [[nodiscard]] CKvReel* GetReel() const { return m_reel; }
    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Frames.
    /// The frame count; 1 while a movie's count is not known yet (the worker's `Update` probes it).
    [[nodiscard]] std::uint32_t GetFrameCount() const;
    [[nodiscard]] std::uint32_t GetCurrentFrame() const { return m_currentFrame.load(std::memory_order_relaxed); }
    void NextFrame();
    void PreviousFrame();
    /// Clamps to the last frame; invalidates when the frame changes.
    void SetFrame(std::uint32_t index);
    /// Picks the frame under x (window coordinates) on the last scrub bar, rounded to nearest; nothing outside
    /// the bar or before a bar was laid out. A bar of one pixel selects the first frame.
    void ScrubTo(std::int32_t x);
    /// The file of the current frame (an empty path without a reel).
    [[nodiscard]] const CKvReelSequence* GetCurrentFrameFile() const;
    [[nodiscard]] CKvString GetCurrentFrameFilePath() const;
    /// The key of the current frame at the wanted size; empty while that is below 10 pixels. A list asks the cache
    /// for the keys of every visible item at once, so that its loaders decode them side by side.
    [[nodiscard]] CKvString GetWantedFrameKey() const;
    /// The frame-cache key of the current frame fetched to fit `width` × `height` at half resolution.
    [[nodiscard]] CKvString GetFrameKey(std::int32_t width, std::int32_t height) const;

    // The picture.
    /// Marks the picture for fetching again.
    virtual void Invalidate() { m_dirty.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool IsDirty() const { return m_dirty.load(std::memory_order_relaxed); }
    /// Fetches the picture at the wanted size (`width`, `height` replace it unless `keepSize` and it is set).
    /// Waits for the frame at most `wait`, polling `stop` (may be null) between waits: a hung file system or a
    /// stopped list gives `Pending`, and the thumbnail stays dirty.
    [[nodiscard]] EUpdate Update(bool keepSize, IKvFrameCache& cache, std::int32_t width, std::int32_t height,
                                 std::chrono::milliseconds wait, const std::atomic<bool>* stop);
    /// A private copy of the picture as of the last change, renewed only when it changed; null without picture.
    /// The copy stays valid until the next call or `ReleaseDrawingCopy`, on the drawing thread.
    [[nodiscard]] const CKvRasterImage* GetDrawingCopy();
    void ReleaseDrawingCopy();
    [[nodiscard]] bool HasPicture() const;
    [[nodiscard]] std::int32_t GetChangeCount() const;
    /// Source frame size, 0 until the first picture arrived.
    [[nodiscard]] std::int32_t GetSourceWidth() const;
    [[nodiscard]] std::int32_t GetSourceHeight() const;

    // Geometry the owner draws with.
    /// Stores where the thumbnail is drawn; its size becomes the wanted size.
    void SetRect(const CKvRect& rect);
    [[nodiscard]] CKvRect GetRect() const;
    void SetWantedSize(std::int32_t width, std::int32_t height);
    /// The scrub bar in `rect`: its full width from the top, min(height / 4, 20) high, when the reel has more than
    /// one frame, the rectangle is more than 50 high and pictures are enabled; else empty. Stored for `ScrubTo`.
    CKvRect LayoutScrubBar(const CKvRect& rect);
    [[nodiscard]] const CKvRect& GetScrubBar() const { return m_scrubBar; }
    void ClearScrubBar();
    /// The left edge of the 3-pixel marker on the bar.
    [[nodiscard]] std::int32_t GetMarkerLeft() const;
    /// The label text of the current frame by the label mode.
    [[nodiscard]] CKvString GetFrameLabel() const;
    void SetLabelMode(ELabelMode mode) { m_labelMode = mode; }
    [[nodiscard]] ELabelMode GetLabelMode() const { return m_labelMode; }
    void SetMirror(bool flip, bool flop) { m_flip = flip, m_flop = flop; }
    [[nodiscard]] bool GetFlip() const { return m_flip; }
    [[nodiscard]] bool GetFlop() const { return m_flop; }
    /// Fits a picture of `width` × `height` into `rect` uniformly, centred. A zero side gives an empty rectangle.
    [[nodiscard]] static CKvRect FitInto(std::int32_t width, std::int32_t height, const CKvRect& rect);

    /// Set by a list when the item must be drawn again.
    std::atomic<bool> repaintPending{true};

private:
    [[nodiscard]] std::uint32_t FileCount() const;
    [[nodiscard]] bool ProbeMovieFrameCount();
    [[nodiscard]] EUpdate FetchPicture(IKvFrameCache& cache, std::int32_t width, std::int32_t height,
                                       std::chrono::milliseconds wait, const std::atomic<bool>* stop,
                                       std::unique_ptr<CKvRasterImage>& picture, std::int32_t& sourceWidth,
                                       std::int32_t& sourceHeight);
    [[nodiscard]] std::unique_ptr<CKvRasterImage> RenderText(std::int32_t width, std::int32_t height) const;

    CKvReel* m_reel = nullptr;
    bool m_ownsReel = false;
    CKvString m_text;
    std::uint32_t m_background = 0;
    bool m_enabled = true;
    std::atomic<bool> m_dirty{true};
    std::atomic<std::uint32_t> m_currentFrame{0};
    std::atomic<std::int64_t> m_frameCount{-1};  // -1: a movie's count not probed yet
    ELabelMode m_labelMode = ELabelMode::ScannedTimeCode;
    bool m_flip = false;
    bool m_flop = false;
    CKvRect m_scrubBar;  // empty while no bar is shown

    struct Guarded {  // by m_mutex
        CKvRect rect;
        std::int32_t wantedWidth = 0;
        std::int32_t wantedHeight = 0;
        std::int32_t sourceWidth = 0;
        std::int32_t sourceHeight = 0;
        std::unique_ptr<CKvRasterImage> picture;
        std::int32_t changeCount = 0;
    };
    mutable std::mutex m_mutex;
    Guarded m_guarded;

    // The drawing thread's.
    std::int32_t m_copyGeneration = -1;
    std::unique_ptr<CKvRasterImage> m_drawingCopy;
};
