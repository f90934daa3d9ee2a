#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/String.h"
#include "media/assets/ReelTable.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvCheckButton;
class CKvDropDown;
class CKvProgressDialog;
class CKvReelReplaceJob;
class CKvSceneChangeWindow;
class CKvEditBox;
class CKvEventQueue;
class CKvPlaybackEngine;
class CKvScrollBar;
class CKvThumbnail;
class CKvTimeline;

/// The reels of the current timeline, one 250-pixel column per entry of its reel table side by side, scrolled
/// sideways: each column shows the reel's name, a thumbnail that the mouse scrubs, its time base, its offset and
/// the frame ranges that the timeline's clips use, the reels under the current playhead highlighted. The column
/// under the pointer offers a time-base drop-down, an offset box (each change one undo step), a button that
/// rebuilds its reel from the source and one that opens its scene changes; the header rebuilds every reel, loads
/// reels from the desktop and sets the table's default time base and its fallback. A rebuild, a load and a drop
/// on a column are jobs: they scan on the browser's kept worker behind a progress box with an abort button and
/// change the reels on the main thread, as one undo step; a new movie whose frame rate is not the player's is
/// warned about after the job.
///
/// A page shorter than its columns scrolls them up and down with a bar along its right edge, the header staying
/// where it is; a page that shows them whole has no such bar.
///
/// It follows the player by itself: while shown, a timer looks at the composition's current playhead (the timeline
/// and the clips under it), so undo, new timelines and playback need no call from outside.
///
/// Threads: the table's listener calls may come from any thread and only post a message; a kept worker fetches the
/// visible columns' thumbnails from the player's frame cache and posts a message when one is in. Everything else,
/// painting included, is the main thread's.
class CKvReelBrowser : public CKvWindow, private IKvReelTableListener {
public:
    static constexpr std::int32_t kColumnWidth = 250;
    static constexpr std::int32_t kListTop = 24;
    static constexpr std::int32_t kFollowTimer = 0;

    /// `engine` may be null and is not owned; it must outlive the browser or be replaced first.
    CKvReelBrowser(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine);
    ~CKvReelBrowser() override;

    void SetPlaybackEngine(CKvPlaybackEngine* engine);
    /// What the desktop shows: the paths of the sequences and movies of its current view, in display order, read
    /// on the main thread when asked. Without it the browser offers no loading from the desktop.
    using KvDesktopItems = std::function<std::vector<CKvString>()>;
    void SetDesktopItems(KvDesktopItems items);
    /// Shows the reels of `timeline` (null: none) and marks those its clips use at the player's position.
    void SetTimeline(CKvTimeline* timeline);
    /// Looks at the player's current playhead again; the timer calls it.
    void Follow();

    bool OnEvent(CKvEvent& event) override;
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    /// A sequence or movie from the desktop dropped on a column takes that reel's place in every clip that shows
    /// it, keeping its ids and settings: one undo step.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    /// A window that turns modal ends a scrub as its release would.
    void CancelDrag() override;

    // For the tests and the owner.
    [[nodiscard]] CKvTimeline* GetTimeline() const { return m_timeline; }
    [[nodiscard]] CKvReelTable* GetReelTable() const { return m_table; }
    [[nodiscard]] std::int32_t GetScrollPosition() const { return m_scrollPosition; }
    /// How far the columns stand scrolled up, and the bar that scrolls them (shown only on a page too short).
    [[nodiscard]] std::int32_t GetColumnsLift() const { return m_lift; }
    [[nodiscard]] CKvScrollBar& GetColumnsScrollBar() const { return *m_liftScroll; }
    /// Where the column drawn at `x` puts its thumbnail, as scrolled now; what follows it is laid out below it.
    [[nodiscard]] CKvRect ThumbnailRect(std::int32_t x) const;
    [[nodiscard]] std::int32_t GetCurrentColumn() const { return m_currentColumn; }
    /// The thumbnail a column shows, or null.
    [[nodiscard]] CKvThumbnail* GetColumnThumbnail(std::int32_t column);
    /// The column under a point of the list area, or -1.
    [[nodiscard]] std::int32_t ColumnAt(const CKvPoint& point) const;
    [[nodiscard]] CKvDropDown& GetDefaultTimeBase() const { return *m_default; }
    [[nodiscard]] CKvDropDown& GetRowTimeBase() const { return *m_rowBase; }
    [[nodiscard]] CKvEditBox& GetOffsetBox() const { return *m_offset; }
    /// The text of a time base (0, 1, 2, 3 default, 4).
    [[nodiscard]] static CKvString TimeBaseText(std::int32_t base);
    /// The labels of the table's default time base and of its fallback, drawn left of their drop-downs.
    [[nodiscard]] static CKvString DefaultLabel();
    [[nodiscard]] static CKvString FallbackLabel();
    /// The offset as the column shows it: "+12", "-12", "0".
    [[nodiscard]] static CKvString OffsetText(std::int32_t offset);
    /// The range text of a use: plain frames, or time codes at `rate` for the time bases 2 and 4.
    [[nodiscard]] static CKvString RangeText(std::int32_t first, std::int32_t last, std::int32_t base, double rate);

    /// Edits of the current column's reel, each one undo step of the player.
    void SetReelOffset(std::int32_t column, std::int32_t offset);
    void SetReelTimeBase(std::int32_t column, std::int32_t base);
    void SetDefaultTimeBase(std::int32_t base);
    /// The time base the table falls back on where a reel lacks its default one.
    void SetFallbackTimeBase(std::int32_t base);
    /// The jobs; each does nothing while another runs, and returns whether it started.
    /// Finds each reel's material among the desktop's items by its path, reel id and reel name (with the
    /// don't-replace box only for the reels known by name alone) and puts it in place.
    bool StartLoadFromDesktop();
    /// Puts the source at `path` in place of the column's reel.
    bool StartReplace(std::int32_t column, const CKvString& path);
    /// Scans the column's reel (-1: every reel) from its source again.
    bool StartRebuild(std::int32_t column);
    [[nodiscard]] bool IsJobRunning() const { return m_job != nullptr; }
    /// The reels that the last job replaced.
    [[nodiscard]] std::uint32_t GetLastJobCount() const { return m_lastJobCount; }
    /// The running job's progress box, or null.
    [[nodiscard]] CKvProgressDialog* GetProgressDialog() const { return m_progress; }
    [[nodiscard]] CKvCheckButton& GetDoNotReplaceBox() const { return *m_doNotReplace; }
    [[nodiscard]] CKvButton& GetRebuildAllButton() const { return *m_rebuildAll; }
    [[nodiscard]] CKvButton& GetFromDesktopButton() const { return *m_fromDesktop; }
    [[nodiscard]] CKvButton& GetSceneChangeButton() const { return *m_sceneButton; }

    /// The window that the scene-change button opens for the column's reel (not owned; null: no button).
    void SetSceneChangeWindow(CKvSceneChangeWindow* window);

private:
    class CThumbnailWorker;
    class CJobWorker;

    void OnTableNotify(const CKvReelTable& table, std::int64_t entry) override;
    void OnTableDetached(const CKvReelTable& table) override;

    void Layout();
    void UpdateScrollBar();
    void UpdateColumnsScrollBar();
    // The width the columns have: the page's, less the bar that scrolls them up and down when it shows.
    [[nodiscard]] std::int32_t ListWidth() const;
    [[nodiscard]] std::int32_t ListBottom() const;
    void TrackMouse(const CKvPoint& point);
    void PlaceRowControls();
    void HideRowControls();
    void MarkCurrentClips();
    void OnOffsetConfirmed();
    void FillRowTimeBases(const CKvAsset& asset);
    [[nodiscard]] CKvThumbnail* ThumbnailOf(const CKvTimelineReel& reel);
    void PaintColumn(CKvPaintScope& scope, std::size_t index, std::int32_t x);
    void PaintHeader(CKvPaintScope& scope);
    void SendVisibleRange();
    bool StartJob(std::unique_ptr<CKvReelReplaceJob> job);
    void FinishJob();

    CKvPlaybackEngine* m_engine;
    CKvEventQueue* m_queue = nullptr;  // the host's, which outlives every window
    CKvTimeline* m_timeline = nullptr;
    CKvReelTable* m_table = nullptr;
    // The table shown before and its scroll position, restored when it comes back.
    const CKvReelTable* m_previousTable = nullptr;
    std::int32_t m_previousScroll = 0;
    std::int32_t m_scrollPosition = 0;
    std::int32_t m_currentColumn = -1;
    std::int32_t m_dropColumn = -1;
    bool m_rowControlsPlaced = false;
    CKvThumbnail* m_scrubbed = nullptr;
    bool m_stepScrubbing = false;  // the right button's scrub: a frame a move
    CKvPoint m_lastPointer;
    // The clips under the playhead, by reel and clip.
    std::vector<std::pair<const CKvTimelineReel*, std::uint64_t>> m_currentClips;
    CKvString m_title;
    // How far the time bases and the columns stand lower when the header's controls need two rows (0: one row).
    std::int32_t m_headerDrop = 0;
    // How far the columns are scrolled up on a page shorter than they are (0: as laid out).
    std::int32_t m_lift = 0;

    // The thumbnails by reel name; the worker reads the visible ones.
    mutable std::mutex m_thumbnailMutex;
    std::map<CKvString, std::shared_ptr<CKvThumbnail>> m_thumbnails;
    std::vector<std::shared_ptr<CKvThumbnail>> m_visibleThumbnails;  // by m_thumbnailMutex
    std::unique_ptr<CThumbnailWorker> m_worker;

    // The job under way: the job, the table it was made for and its progress box (the root's). The worker is
    // kept for the browser's life and runs one job's scan per trigger.
    std::unique_ptr<CKvReelReplaceJob> m_job;
    const CKvReelTable* m_jobTable = nullptr;
    std::atomic<bool> m_jobStop{false};
    CKvProgressDialog* m_progress = nullptr;
    std::uint32_t m_lastJobCount = 0;
    std::unique_ptr<CJobWorker> m_jobWorker;
    CKvSceneChangeWindow* m_sceneWindow = nullptr;

    // Children, in the window's own container.
    CKvButton* m_rebuildAll = nullptr;
    CKvButton* m_refresh = nullptr;
    CKvButton* m_sceneButton = nullptr;
    CKvButton* m_fromDesktop = nullptr;
    CKvCheckButton* m_doNotReplace = nullptr;
    KvDesktopItems m_desktopItems;
    CKvDropDown* m_default = nullptr;
    CKvDropDown* m_fallback = nullptr;
    CKvDropDown* m_rowBase = nullptr;
    CKvEditBox* m_offset = nullptr;
    CKvScrollBar* m_scroll = nullptr;
    CKvScrollBar* m_liftScroll = nullptr;
};
