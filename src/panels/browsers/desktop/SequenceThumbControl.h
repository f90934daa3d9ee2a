#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/String.h"
#include "core/Thread.h"
#include "media/reels/MediaPathInfo.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/desktop/SequenceSelectEvent.h"
#include "ui/core/Window.h"

class CKvButton;
class CKvFont;
class CKvMouseEvent;
class CKvRasterImage;
class CKvPopupMenu;
class IKvSequenceListOwner;
class CKvFrameCache;
class CKvFrameSequencer;
class CKvLabel;
class CKvMenuSet;
class CKvReel;
class CKvScrollBar;
class CKvSequenceThumbControl;
class CKvSlider;
class IKvFrameCache;
class IKvSettings;

/// One tile or row of the thumbnail list: a thumbnail of a reel (not owned) with its display name.
class CKvSequenceThumbItem : public CKvThumbnail {
public:
    /// `settings` decide a movie's frames: with its kind's pictures off it has one frame (no scrub bar, no probe).
    /// Pictures are drawn regardless; the list's show-thumbnails toggle decides that.
    CKvSequenceThumbItem(CKvReel* reel, CKvSequenceThumbControl& control, const CKvThumbnail::SSettings& settings);
    ~CKvSequenceThumbItem() override;

    /// The name the list shows: the file's name for a one-file reel, the pattern with its frame range
    /// ("shot.<1001 - 1100>.dpx") for a sequence, "/folder" for a folder reel (" (+subtree)" for a subtree).
    [[nodiscard]] const CKvString& GetDisplayName() const { return m_displayName; }
    /// The file name of the reel's path (its pattern for a sequence), which the list sorts by.
    [[nodiscard]] const CKvString& GetFileName() const { return m_fileName; }
    /// The text of a list column: 0 the name, 1 the time-code or frame range, 2 the resolution, 3 the date.
    [[nodiscard]] CKvString GetColumnText(std::int32_t key) const;
    /// Marks the picture for fetching again and wakes the list's thumbnail thread.
    void Invalidate() override;
    /// The file the picture was fetched from; set by the thumbnail thread.
    void SetPictureFile(const CKvString& path);
    /// Whether the current frame now names another file than the one the picture came from: the reel's time codes
    /// were read again since, and they order its files otherwise.
    [[nodiscard]] bool ShowsOtherFile() const;
    /// The tile's label picture for these texts and width, made again only when one of them changed; null when
    /// there is no memory for it. Main thread.
    [[nodiscard]] const CKvRasterImage* GetLabel(CKvFont& font, const CKvString& resolution, std::int32_t maxWidth,
                                                 std::uint32_t textColour);

private:
    CKvSequenceThumbControl& m_control;
    CKvString m_displayName;
    CKvString m_fileName;
    mutable std::mutex m_pictureFileMutex;
    CKvString m_pictureFile;  // by m_pictureFileMutex
    struct SLabel {
        std::unique_ptr<CKvRasterImage> image;
        CKvString resolution;
        std::int32_t maxWidth = -1;
        std::uint32_t colour = 0;
    } m_label;  // drawn on the main thread only
};

/// The label of a tile as a picture of its own: the name on the first line and, when not empty, the resolution
/// centred on the second, both at size 10 over the grid's colour; as wide as the wider line but at most
/// `maxWidth`. A name cut at that width fades into the grid over the picture's last 9 pixel columns.
[[nodiscard]] std::unique_ptr<CKvRasterImage> RenderTileLabel(CKvFont& font, const CKvString& name,
                                                              const CKvString& resolution, std::int32_t maxWidth,
                                                              std::uint32_t textColour);

/// The height of the label below a tile's picture: 32 with the resolution line, 16 for the name alone, 0 for a
/// tile too small for one.
[[nodiscard]] std::int32_t TileLabelHeight(const CKvRect& cell, EMediaKind kind, bool hasPicture);

/// The display name of a reel as the thumbnail list shows it.
[[nodiscard]] CKvString SequenceDisplayName(CKvReel& reel);

/// Construction options of the thumbnail list. The desktop view passes itself as owner and event target, a
/// toolbar, its settings section and a plus button that inserts; the file dialog passes no owner, no toolbar,
/// one column and no plus button.
struct SSequenceThumbOptions {
    IKvSequenceListOwner* owner = nullptr;  // the desktop view holding the list, or null
    CKvEventTarget* eventTarget = nullptr;  // receives `CKvSequenceSelectEvent`
    IKvFrameCache* frameCache = nullptr;    // null: a private cache
    /// The cache serves thumbnail lists alone (the desktop's thumbnail cache; a private one always does): each
    /// screen of requests starts a round of its own, so that the screen scrolled away from yields the loaders to
    /// the one shown. A shared cache's rounds are its player's.
    bool cacheRounds = false;
    IKvSettings* settings = nullptr;  // section for the list's own keys; null: nothing is kept
    bool toolbar = true;
    bool readSettings = true;
    bool singleColumn = false;
    bool plusButton = false;
    bool plusPlays = false;  // the plus button plays in the separate player instead of inserting
    bool focusable = true;
    /// The menu file of the right-click menu; empty: "DesktopRightClickMenu.xml" of the resource folder.
    CKvString menuFile;
};

/// Sort keys of the thumbnail list, which are also its column keys.
enum class ESequenceSortKey : std::int32_t { FileName = 0, TimeCodeRange = 1, Resolution = 2, Modified = 3 };

/// The sequences, movies and files of a folder as thumbnail tiles or as a list with columns, with a toolbar
/// (refresh, size, show thumbnails, mode, sort key and direction). Pictures come from the frame cache on the
/// list's own thread ("SeqThumbCtl"), visible items first; painting only draws what the thread delivered and
/// never waits for a frame.
///
/// Threads: the main thread builds, lays out, paints, handles events and replaces items; the thumbnail thread
/// reads the displayed items under the list's mutex and updates their pictures. Items are deleted only while the
/// thread is stopped.
class CKvSequenceThumbControl : public CKvWindow {
public:
    CKvSequenceThumbControl(CKvWindowContainer* parent, const CKvRect& rect, const SSequenceThumbOptions& options);
    ~CKvSequenceThumbControl() override;

    // The items.
    /// Replaces every item by the reels of a finished sequencer (null: empties the list), in its sorted order,
    /// then shows those that match `wildcard`. The reels stay the sequencer's: keep it until the next call.
    void SetSequences(CKvFrameSequencer* sequencer, const CKvString& wildcard);
    /// The same from reels the caller keeps alive until the next call.
    void SetReels(const std::vector<CKvReel*>& reels, const CKvString& wildcard);
    /// Shows the items whose names match the wildcard list, without a new scan.
    void ApplyFilter(const CKvString& wildcard);
    void Clear();
    void Sort();
    [[nodiscard]] std::size_t GetItemCount() const;
    [[nodiscard]] std::size_t GetDisplayedCount() const;
    /// The displayed item at index, or null.
    [[nodiscard]] CKvSequenceThumbItem* GetDisplayedItem(std::size_t index) const;
    [[nodiscard]] std::int32_t GetSelectedIndex() const;
    [[nodiscard]] CKvSequenceThumbItem* GetHoveredItem() const;

    // The thumbnail thread.
    /// Wakes the thread for items that changed; ignored while items are being replaced.
    void RequestThumbnails();
    /// Stops the running pass and starts a new one half a second after the last call.
    void RestartThumbnails();
    /// Asks the thread to stop without waiting (the view is being hidden).
    void RequestStopThumbnails();
    /// The next full paint starts the thread.
    void SetRestartOnPaint() { m_restartOnPaint = true; }
    void SetDragEnabled(bool enabled) { m_dragEnabled = enabled; }
    /// Another section for the list's keys (the view was renumbered); nothing is written to the old one.
    void SetSettings(IKvSettings* settings) { m_options.settings = settings; }

    // Settings and modes.
    [[nodiscard]] bool IsListMode() const { return m_listMode; }
    void SetListMode(bool listMode);
    [[nodiscard]] ESequenceSortKey GetSortColumn() const { return m_sortColumn; }
    void SetSortColumn(ESequenceSortKey key);
    [[nodiscard]] bool IsDescending() const { return m_descending; }
    void SetDescending(bool descending);
    [[nodiscard]] ESequenceSortKey GetEffectiveSortKey() const;
    /// The cell size in pixels of the current mode.
    [[nodiscard]] std::int32_t GetCellWidth() const;
    [[nodiscard]] std::int32_t GetRows() const { return m_rows; }
    [[nodiscard]] std::int32_t GetColumns() const { return m_columns; }
    [[nodiscard]] std::int32_t GetFirstVisible() const { return m_firstVisible; }
    [[nodiscard]] const CKvRect& GetListArea() const { return m_listArea; }
    /// The right-click menu; its rows are filled from the menu file's definition when it opens.
    [[nodiscard]] CKvPopupMenu& GetMenu() const { return *m_menu; }
    /// The menu definition of the right-click menu, and the labels that name a single file.
    static constexpr const char* kMenuName = "DesktopRightClickMenu";
    static constexpr const char* kFileWordingMenuName = "DesktopRightClickMenu.FileWording";
    /// The cell rectangle of displayed item `index` as the last paint placed it; empty when not visible.
    [[nodiscard]] CKvRect GetCellRect(std::size_t index) const;

    // The window's operations.
    bool OnEvent(CKvEvent& event) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    [[nodiscard]] bool AcceptsFocus() override { return m_options.focusable; }
    void OnFocusIn() override;
    void OnFocusOut() override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void OnTimer(std::int32_t id) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    void Invalidate() override;

    /// Timers: 0 restarts the thumbnail thread after calm, 1 looks at what the thread delivered; it runs only
    /// while a pass is under way.
    static constexpr std::int32_t kRestartTimer = 0;
    static constexpr std::int32_t kDeliveryTimer = 1;
    static constexpr double kDeliveryPeriod = 0.05;  // seconds
    /// How long the thread waits for one frame before it passes on to the next item.
    static constexpr std::chrono::milliseconds kFrameWait{1500};

private:
    friend class CKvSequenceThumbItem;
    class CThumbnailThread;

    void Layout();
    void RunThumbnailPass();
    void SortLocked();
    /// The thumbnail thread's sort: the order changes under the mutex, the repaint comes from the main thread.
    void SortFromThread();
    [[nodiscard]] bool Matches(const CKvSequenceThumbItem& item, const CKvString& wildcard) const;
    void StopThumbnails();
    void StartThumbnails();
    /// Arms the delivery timer unless it runs; on the main thread, after the thread was started or triggered.
    void WatchDeliveries();
    void ReadSettings();
    void WriteSettings();
    // Events.
    bool OnMouse(CKvMouseEvent& event);
    bool OnButton(CKvEvent& event);
    void FlipDirection();
    void UpdateHover(const CKvPoint& point);
    void SetHovered(CKvSequenceThumbItem* item);
    void Select(CKvSequenceThumbItem* item, bool notify);
    void PostSelect(CKvSequenceThumbItem& item, ESequenceSelect value);
    void ShowRightClickMenu(const CKvPoint& point);
    void RunMenuCommand(const CKvString& command);
    void ReadMenuFile();
    void PaintItem(CKvPaintScope& scope, CKvSequenceThumbItem& item, const CKvRect& cell, bool selected, bool hovered);

    SSequenceThumbOptions m_options;
    std::unique_ptr<CKvFrameCache> m_ownCache;
    IKvFrameCache* m_cache = nullptr;

    mutable std::recursive_mutex m_mutex;  // the item lists, hover, selection, first visible
    std::vector<std::unique_ptr<CKvSequenceThumbItem>> m_allItems;
    std::vector<CKvSequenceThumbItem*> m_displayed;
    CKvString m_wildcard{"*.*"};
    CKvSequenceThumbItem* m_hovered = nullptr;
    CKvSequenceThumbItem* m_scrubItem = nullptr;
    CKvSequenceThumbItem* m_menuItem = nullptr;  // the item the right-click menu opened over
    std::int32_t m_selected = 0;
    std::int32_t m_firstVisible = 0;
    std::int32_t m_rows = 0;
    std::int32_t m_columns = 0;
    double m_aspect = 2.0;
    std::int32_t m_listSize = 128;
    std::int32_t m_thumbsSize = 128;
    CKvRect m_listArea;
    std::vector<CKvRect> m_headerRects;
    CKvPoint m_lastPointer;
    bool m_stepScrubbing = false;
    bool m_dragEnabled = true;
    bool m_dragArmed = false;
    // The thumbnail thread reads the mode, and sorts too, once the pictures have told each item's resolution.
    std::atomic<bool> m_listMode{false};
    std::atomic<bool> m_descending{false};
    std::atomic<ESequenceSortKey> m_sortColumn{ESequenceSortKey::FileName};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_columnDataReady{false};
    std::atomic<bool> m_thumbnailsDone{false};
    std::atomic<bool> m_fullRepaint{true};
    std::atomic<bool> m_stopThumbnails{false};
    std::atomic<bool> m_delivered{false};  // the thread has pictures that are not drawn yet
    std::atomic<bool> m_pending{false};    // frames that did not arrive within the wait: a later pass asks again
    bool m_restartOnPaint = false;
    bool m_showThumbnails = true;

    // Children (owned by the window's container).
    CKvScrollBar* m_scrollBar = nullptr;
    CKvButton* m_refresh = nullptr;
    CKvSlider* m_slider = nullptr;
    CKvButton* m_showThumbnailsToggle = nullptr;
    CKvLabel* m_displayLabel = nullptr;
    CKvButton* m_thumbnailsToggle = nullptr;
    CKvButton* m_listToggle = nullptr;
    CKvLabel* m_sortedByLabel = nullptr;
    CKvButton* m_sortButtons[4] = {};
    CKvButton* m_directionButton = nullptr;
    CKvButton* m_plusButton = nullptr;
    std::unique_ptr<CKvMenuSet> m_menuSet;  // the rows of the right-click menu, as the menu file gives them
    CKvPopupMenu* m_menu = nullptr;
    std::vector<CKvString> m_menuCommands;

    std::unique_ptr<CThumbnailThread> m_thread;
};
