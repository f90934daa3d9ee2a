#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "panels/browsers/desktop/DirectoryScanJob.h"
#include "panels/browsers/desktop/SequenceListOwner.h"
#include "ui/core/Window.h"
#include "ui/widgets/TreeControl.h"

class CKvBreadcrumbControl;
class CKvButton;
class CKvDesktopPage;
class CKvDesktopTree;
class CKvDropDown;
class CKvEditBox;
class CKvFileFilterControl;
class CKvFrameSequencer;
class CKvLabel;
class CKvProgressBar;
class CKvSequenceThumbControl;
class CKvSettingsSection;
class CKvSplitterDivider;
class IKvFrameCache;
class IKvSettings;

/// What a view mode scans and how the frame sequencer groups it.
struct SViewMode {
    std::int32_t depth;       // of the scan: 0 the folder, -1 every level
    bool splitAtGaps;         // a numbered sequence with gaps becomes its gap-free parts
    bool reelPerFolder;       // the stills of each first-level subfolder make one reel
    bool folderTakesSubtree;  // ... of the subfolder's whole subtree
};
/// The six view modes in their drop-down order; a stored mode above 5 reads as 5.
[[nodiscard]] const SViewMode& ViewModeOf(std::uint32_t mode);

/// One desktop view: the folder tree, right of a divider the path bar, the view mode, the wildcard and the file
/// filter, the thumbnail list of the folder's sequences and movies, a status line, a progress bar and the Add
/// All and new-timeline buttons. It scans its folder in the background in two stages (the folder scan, then the
/// frame sequencer), driven by three half-second timers, and hands material to the timeline only by command
/// messages: "Desktop.SelectedFile" for an activated item, "Desktop.AddAllToTimeline", "Timeline.AddEmpty".
///
/// Main thread only; the scan, the sequencer and the list's thumbnail thread are started, asked to stop and polled
/// from here, and nothing here waits for a folder.
class CKvSequenceBrowser : public CKvWindow, public IKvSequenceListOwner, public IKvTreeControlListener {
public:
    static constexpr std::int32_t kRescanTimer = 1;
    static constexpr std::int32_t kScanTimer = 2;
    static constexpr std::int32_t kSequencerTimer = 3;
    /// Seconds between the ticks that debounce a rescan: it starts two of them after the last request, so that
    /// clicking or keying through folders starts no scan for each.
    static constexpr double kTimerPeriod = 0.1;
    /// Seconds between the looks at the running scan and grouping: a folder's first screen waits for them.
    static constexpr double kPollPeriod = 0.025;

    /// Why the folder is scanned again. A folder the user enters (the tree, the path bar, a folder shown, the view
    /// appearing) starts its scan at once unless requests come in a burst; anything else that changes what the
    /// scan finds (view mode, wildcard, refresh) waits out the debounce.
    enum class ERescan { Changed, Entered };

    /// `viewName` "SequenceBrowser" for a desktop view, "RenderResult" for the render-result view; its settings
    /// live in the section viewName + index of `store`. `page` (may be null) is told the folder for its tab and
    /// keeps the sequence clipboard.
    CKvSequenceBrowser(IKvSettings& store, const CKvString& viewName, IKvFrameCache* frameCache,
                       CKvWindowContainer* parent, const CKvRect& rect, CKvDesktopPage* page, std::int32_t index,
                       bool visibleNow, bool useSettings);
    ~CKvSequenceBrowser() override;

    /// Asks for a rescan of the folder, one second after the last request at the earliest.
    void RequestRescan(ERescan why = ERescan::Changed);
    void RefreshTreeAndRescan() override;
    /// Goes to the folder (a display path such as "Desktop/..." or a plain one) and rescans; false when the tree
    /// cannot show it.
    bool ShowFolder(const CKvString& folder);
    void SetThumbnailsRefreshPending() { m_thumbnailsRefreshPending = true; }

    [[nodiscard]] std::int32_t GetIndex() const { return m_index; }
    /// Renumbers the view; its settings move to the section of the new index.
    void SetIndex(std::int32_t index);
    [[nodiscard]] const CKvString& GetViewName() const { return m_viewName; }
    [[nodiscard]] CKvString GetSectionName() const;
    [[nodiscard]] bool IsRenderResultView() const;
    [[nodiscard]] std::uint32_t GetViewMode() const;
    void SetViewMode(std::uint32_t mode);
    [[nodiscard]] const CKvString& GetWildcard() const { return m_currentWildcard; }
    /// A new wildcard: narrowing one in modes 0 to 3 filters the items shown, anything else rescans.
    void SetWildcard(const CKvString& wildcard);
    [[nodiscard]] const CKvString& GetStatusText() const { return m_statusText; }
    [[nodiscard]] bool IsScanPending() const;
    /// Whether the scan or the grouping is running on its worker.
    [[nodiscard]] bool IsScanWorking() const;

    [[nodiscard]] CKvSequenceThumbControl& GetList() const { return *m_list; }
    [[nodiscard]] CKvBreadcrumbControl& GetPathBar() const { return *m_pathBar; }
    [[nodiscard]] CKvDesktopTree& GetTree() const { return *m_tree; }
    [[nodiscard]] const CKvDirectoryScanJob& GetScanJob() const { return m_scan; }
    [[nodiscard]] CKvButton& GetAddAllButton() const { return *m_addAll; }
    [[nodiscard]] CKvFileFilterControl& GetFileFilter() const { return *m_filter; }
    [[nodiscard]] CKvEditBox& GetWildcardBox() const { return *m_wildcardBox; }

    // The list's owner.
    [[nodiscard]] CKvString GetCurrentFolder() const override;
    void MarkRefreshWhenShown() override { m_treeRefreshPending = true; }
    bool ForwardKey(CKvEvent& event) override;
    [[nodiscard]] CKvReel* GetClipboardReel() override;
    bool SetClipboardReel(CKvReel& reel) override;
    void ClearClipboardReel() override;

    // The tree's listener.
    void OnCurrentNodeChanged(CKvTreeControl* tree) override;

    // The window's operations.
    bool OnEvent(CKvEvent& event) override;
    void OnTimer(std::int32_t id) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) override;
    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override;
    /// A drag from the timeline is taken, and its drop does nothing: the timeline would remove a dragged clip or
    /// track that nobody takes. Everything else is refused.
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

private:
    void BuildChildren(bool useSettings);
    void Layout();
    void SetStatus(const CKvString& text);
    void OnRescanTick();
    void OnScanTick();
    void OnSequencerTick();
    void ApplyWildcard();
    void OnPathChanged(const CKvString& path, bool refresh);
    void CreateFolder(const CKvString& name);
    [[nodiscard]] CKvString ScanRoot() const;

    IKvSettings& m_store;
    const CKvString m_viewName;
    IKvFrameCache* m_frameCache;
    CKvDesktopPage* m_page;
    std::int32_t m_index;
    std::unique_ptr<CKvSettingsSection> m_section;

    CKvDirectoryScanJob m_scan;
    std::unique_ptr<CKvFrameSequencer> m_sequencer;
    std::vector<const CKvReelSequence*> m_sequencerEntries;  // what the sequencer reads; the scan owns them

    bool m_rescanWhenShown = false;
    bool m_thumbnailsRefreshPending = false;
    bool m_treeRefreshPending = false;
    bool m_armed = true;
    bool m_syncingTree = false;
    CKvString m_scanWildcard;
    CKvString m_currentWildcard;
    CKvString m_statusText;

    // Children, in the window's own container.
    CKvDesktopTree* m_tree = nullptr;
    CKvBreadcrumbControl* m_pathBar = nullptr;
    CKvDropDown* m_mode = nullptr;
    CKvEditBox* m_wildcardBox = nullptr;
    CKvFileFilterControl* m_filter = nullptr;
    CKvLabel* m_status = nullptr;
    CKvProgressBar* m_progress = nullptr;
    CKvSplitterDivider* m_divider = nullptr;
    CKvButton* m_addAll = nullptr;
    CKvButton* m_newMono = nullptr;
    CKvButton* m_newStereo = nullptr;
    CKvSequenceThumbControl* m_list = nullptr;
};
