#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/SharedObject.h"
#include "core/String.h"
#include "imaging/FrameBuffer.h"
#include "panels/browsers/presets/PresetItem.h"
#include "panels/browsers/presets/PresetSourcePayload.h"
#include "panels/browsers/tabs/SavedTabBar.h"
#include "ui/core/Window.h"
#include "ui/widgets/TreeControl.h"

class CKvButton;
class CKvDesktopTree;
class CKvEditBox;
class CKvGrading;
class CKvMask;
class CKvPresetBrowser;
class CKvScrollBar;

/// What the preset browsers ask of the program around them: the timeline editor's previews and the look
/// export live above the browsers, and the application answers for them. Main thread only; every operation does
/// nothing by default.
class IKvPresetBrowserHost {
public:
    virtual ~IKvPresetBrowserHost() = default;
    /// A proposed preset name expanded as a metadata template against the frame the viewer shows.
    [[nodiscard]] virtual CKvString ExpandPresetName(const CKvString& name) { return name; }
    /// Shows the look on the current clip; null ends the preview.
    virtual void PreviewLook(CKvGrading* grading, CKvMask* mask) {
        (void)grading;
        (void)mask;
    }
    /// Shows the mask on the current clip; null ends the preview.
    virtual void PreviewMask(CKvMask* mask) { (void)mask; }
    /// The picture the viewer shows now, fitted into `width` x `height`, for a preset saved without a picture
    /// of its own; null when there is none.
    [[nodiscard]] virtual std::unique_ptr<CKvFrameBuffer> RenderThumbnail(std::int32_t width, std::int32_t height) {
        (void)width;
        (void)height;
        return nullptr;
    }
    /// Whether a look can be exported now (the export needs the timeline editor's current picture).
    [[nodiscard]] virtual bool CanExportLook() const { return false; }
    /// Opens the look export for `look`.
    virtual void ExportLook(CKvLookPreset& look) { (void)look; }
    /// Opens the edit list at `path` as a timeline whose events take copies of the look's grading, named after it
    /// (with `gradingsOnly`, its grading clips alone); false when there is no timeline window to open it in, or it
    /// does not read.
    virtual bool OpenEditListWithLook(const CKvString& path, const CKvLookPreset& look, bool gradingsOnly) {
        (void)path;
        (void)look;
        (void)gradingsOnly;
        return false;
    }
};

/// The tab bar of a preset browser: each tab is a folder, kept in the user settings under the browser's name.
/// The current tab carries two buttons: Refresh reads its folder again, the tree button opens the folder tree
/// in which another folder is chosen for the tab. A new tab opens the tree at once.
class CKvPresetTabBar final : public CKvSavedTabBar {
public:
    CKvPresetTabBar(CKvWindowContainer* parent, const CKvRect& rect, CKvPresetBrowser& browser, const CKvString& name,
                    const CKvString& defaultFolder, std::uint32_t presetTypeId);

    void OpenTabPath(const CKvString& path) override;
    /// Any tab may go while another is left.
    [[nodiscard]] bool CanRemoveTab() override { return GetTabCount() > 1; }
    void OnTabAdded() override;
    [[nodiscard]] std::int32_t GetCurrentTabExtraWidth() override { return 60; }
    bool OnEvent(CKvEvent& event) override;
    /// Places the two buttons on the current tab.
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] CKvButton& GetTreeButton() const { return *m_treeButton; }
    [[nodiscard]] CKvButton& GetRefreshButton() const { return *m_refreshButton; }

private:
    CKvPresetBrowser& m_browser;  // owns the bar
    CKvButton* m_treeButton = nullptr;
    CKvButton* m_refreshButton = nullptr;
};

/// A folder of preset files shown as thumbnails, eight a page with an editable name under each, a page scroll
/// bar and a tab bar whose tabs are folders. Selecting a preset previews it; clicking the selected one applies
/// it again. Presets are reordered and moved by drag and drop, renamed in their name box and deleted after a
/// confirmation; the order of a folder is kept in its ".tintara" file, written when the browser leaves the
/// folder, hides, goes, or the autosave asks. The looks and masks browsers add their files and drops. Main thread
/// only.
class CKvPresetBrowser : public CKvWindow, private IKvTreeControlListener {
public:
    static constexpr std::int32_t kCells = 8;
    static constexpr std::int32_t kTabBarHeight = 21;

    struct SOptions {
        CKvString name;           ///< "GradingBrowser" or "MaskBrowser": the settings key of the tabs
        CKvString pattern;        ///< "*.look" or "*.mask"
        CKvString extension;      ///< ".look" or ".mask"
        CKvString defaultFolder;  ///< the first tab while no tabs are saved
        std::uint32_t presetTypeId = 0;
        std::int32_t dropLeft = 7;  ///< drops are taken right of this x
    };

    CKvPresetBrowser(CKvWindowContainer* parent, const CKvRect& rect, const SOptions& options,
                     IKvPresetBrowserHost* host);
    ~CKvPresetBrowser() override;
    CKvPresetBrowser(const CKvPresetBrowser&) = delete;
    CKvPresetBrowser& operator=(const CKvPresetBrowser&) = delete;

    // The folder and its order.
    /// Makes `folder` the loaded folder and reads its presets in the order of its order file; the folder that is
    /// left gets its order written first. Nothing while the browser is hidden. True when presets were found
    /// (and when nothing had to be done).
    bool LoadFolder(const CKvString& folder);
    /// Forgets the loaded folder, so that the next load reads it again.
    void ForgetFolder() { m_folder = CKvString(); }
    /// Writes the loaded folder's order file, or deletes it when the folder has no presets; nothing in a
    /// read-only folder.
    void SaveCustomOrder();
    [[nodiscard]] const CKvString& GetLoadedFolder() const { return m_folder; }
    [[nodiscard]] CKvString GetCurrentTabFolder() const;
    [[nodiscard]] virtual bool IsReadOnly() const { return m_readOnly; }

    // The list.
    [[nodiscard]] std::int32_t GetItemCount() const { return static_cast<std::int32_t>(m_items.size()); }
    [[nodiscard]] CKvPresetItem* GetItem(std::int32_t index) const;
    [[nodiscard]] std::int32_t FindItem(const CKvPresetItem* item) const;
    void InsertItem(std::int32_t position, CKvRef<CKvPresetItem> item);
    /// `to` is a gap: 0 before the first item, the item count after the last.
    void MoveItem(std::int32_t from, std::int32_t to);
    /// Deletes the item's files and drops it; false, the item kept, when its preset file cannot be deleted.
    bool RemoveItem(std::int32_t index);
    /// Renames a preset to the cleaned `text`; false, the box showing the old name, when the file cannot move.
    bool RenameItem(std::int32_t index, const CKvString& text);
    /// The page of `index` shows.
    void ShowPageOf(std::int32_t index);

    // Selection and paging.
    [[nodiscard]] std::int32_t GetSelectedIndex() const { return m_selected; }
    [[nodiscard]] std::int32_t GetCurrentPage() const { return m_page; }
    [[nodiscard]] std::int32_t GetPageCount() const { return std::max(1, (GetItemCount() + kCells - 1) / kCells); }
    void SelectItem(std::int32_t index);
    void Deselect();
    /// Applies the selected preset again; with nothing selected, selects the first of the page.
    void ApplyCurrent();
    void PreviousItem();
    void NextItem();
    void PreviousTab();
    void NextTab();
    /// The page scroll bar's tooltip text.
    [[nodiscard]] CKvString GetPageText() const;

    [[nodiscard]] CKvPresetTabBar& GetTabBar() const { return *m_tabs; }
    [[nodiscard]] CKvEditBox& GetNameBox(std::int32_t cell) const {
        return *m_nameBoxes[static_cast<std::size_t>(cell)];
    }
    [[nodiscard]] CKvScrollBar& GetPageBar() const { return *m_pageBar; }
    [[nodiscard]] CKvButton& GetDeleteButton() const { return *m_deleteButton; }
    /// The picture area of a cell after the last paint; empty for a cell without item.
    [[nodiscard]] const CKvRect& GetPictureRect(std::int32_t cell) const {
        return m_pictureRects[static_cast<std::size_t>(cell)];
    }
    [[nodiscard]] const CKvRect& GetCellRect(std::int32_t cell) const {
        return m_cellRects[static_cast<std::size_t>(cell)];
    }
    /// The cell rectangles as the geometry gives them, before any paint.
    [[nodiscard]] CKvRect CellRect(std::int32_t cell) const;
    [[nodiscard]] IKvPresetBrowserHost* GetHost() const { return m_host; }
    void SetHost(IKvPresetBrowserHost* host) { m_host = host; }

    // The window.
    bool OnEvent(CKvEvent& event) override;
    void OnSizeChanged(std::int32_t newHeight) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnScrollBarChanged(CKvWindow* scrollBar) override;
    void OnVisibilityChanged(bool visible, bool firstTime) override;
    [[nodiscard]] bool AcceptsFocus() override { return true; }
    void OnFocusIn() override { Invalidate(); }
    void OnFocusOut() override { Invalidate(); }
    [[nodiscard]] std::int32_t QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) override;
    bool Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
              std::uint32_t modifiers) override;

    /// The current tab's folder changed or was chosen: loads it and marks a read-only tab.
    void OnTabFolderChanged();
    /// Reads the current tab's folder again.
    void ReloadFolder();
    /// Opens or closes the folder tree under the current tab.
    void ToggleFolderTree();
    [[nodiscard]] bool IsFolderTreeOpen() const;
    /// The folder tree, made on first use; null before.
    [[nodiscard]] CKvDesktopTree* GetFolderTree() const { return m_tree; }
    /// A folder chosen in the tree becomes the current tab's folder, and the tree closes.
    void ChooseFolder(const CKvString& path);

protected:
    // What the looks and masks browsers add.
    virtual void OnItemSelected(CKvPresetItem* item) { (void)item; }
    /// Writes the pending preset under `name` into the current folder and loads it; null on failure.
    [[nodiscard]] virtual CKvRef<CKvPresetItem> CreateItem(const CKvString& name) = 0;
    /// Reads one preset file; null when it does not read.
    [[nodiscard]] virtual CKvRef<CKvPresetItem> LoadItem(const CKvString& path) = 0;
    /// Saves a copy of `item` (a preset of the browser's own kind) under `name` at the insertion index.
    virtual void CopyPreset(CKvPresetItem& item, const CKvString& name) = 0;
    /// The titles and texts of the move failure messages.
    struct SMoveMessages {
        const char* readOnlyTitle;
        const char* readOnlyText;
        const char* errorTitle;
        const char* errorText;
    };
    [[nodiscard]] virtual SMoveMessages GetMoveMessages() const = 0;
    /// Whether a clip's grade on offer may be dropped here.
    [[nodiscard]] virtual bool AcceptsSource(const CKvPresetSourcePayload& source) const = 0;
    /// The hovered cell changed (-1: none); the looks browser places its Export button.
    virtual void OnHoverChanged(std::int32_t cell) { (void)cell; }
    /// The common steps of saving a new preset: the proposed name expanded and cleaned, the insertion place
    /// taken, `CreateItem` and the insertion.
    void InsertNewPreset(const CKvString& proposedName);
    /// A free file name in the current folder: `name` + extension, else with "_2", "_3"... before it.
    [[nodiscard]] CKvString FreePresetPath(const CKvString& name) const;
    /// Shows an OK message box.
    void ShowMessage(const char* title, const char* text);

    [[nodiscard]] const SOptions& GetOptions() const { return m_options; }
    [[nodiscard]] std::int32_t GetHoveredIndex() const { return m_hovered; }
    [[nodiscard]] std::int32_t GetInsertionIndex() const { return m_insertion; }
    void SetInsertionIndex(std::int32_t index) { m_insertion = index; }
    /// The button rectangle of a cell after the last paint.
    [[nodiscard]] const CKvRect& GetButtonRect(std::int32_t cell) const {
        return m_buttonRects[static_cast<std::size_t>(cell)];
    }
    [[nodiscard]] std::int32_t GetTop() const { return kTabBarHeight; }

private:
    void OnCurrentNodeChanged(CKvTreeControl* tree) override;
    /// Colours the current tab and names it read-only in its tooltip when its folder cannot be written.
    void MarkCurrentTab();
    void Layout();
    void SetPage(std::int32_t page);
    void PaintCells(CKvPaintScope& scope);
    void UpdatePageBar();
    bool HandleKey(const CKvEvent& event);
    bool HandleMouse(const CKvEvent& event);
    void UpdateHover(const CKvPoint& point);
    void AskToDelete(std::int32_t index, const char* literal);
    /// The gap a drop at `x` goes to, in list positions.
    [[nodiscard]] std::int32_t DropPosition(std::int32_t x) const;
    void ShowMarker(std::int32_t x);
    void RemoveMarker();
    [[nodiscard]] std::int32_t CellAt(const CKvPoint& point, bool pictureOnly) const;
    void StartDrag(std::int32_t index, const CKvPoint& point);
    bool DropOwnPreset(CKvPresetItem& item, const CKvPoint& position, bool copy);

    const SOptions m_options;
    IKvPresetBrowserHost* m_host;  // not owned; may be null
    std::vector<CKvRef<CKvPresetItem>> m_items;
    CKvString m_folder;
    bool m_readOnly = false;
    std::int32_t m_selected = -1;
    std::int32_t m_page = 0;
    std::int32_t m_hovered = -1;
    std::int32_t m_pendingDelete = -1;
    std::int32_t m_pressed = -1;
    std::int32_t m_insertion = -1;
    bool m_relayout = true;
    CKvRef<CKvPresetItem> m_dragged;  // the reference the drag holds, until the next drag or the browser goes

    CKvPresetTabBar* m_tabs = nullptr;
    CKvScrollBar* m_pageBar = nullptr;
    std::array<CKvEditBox*, kCells> m_nameBoxes{};
    CKvButton* m_deleteButton = nullptr;
    CKvWindow* m_marker = nullptr;
    CKvDesktopTree* m_tree = nullptr;  // the root container's; made on first use
    bool m_treeOpening = false;
    std::array<CKvRect, kCells> m_cellRects{};
    std::array<CKvRect, kCells> m_pictureRects{};
    std::array<CKvRect, kCells> m_buttonRects{};
};
