#pragma once

#include <cstdint>
#include <deque>

#include "core/Point.h"
#include "core/String.h"
#include "ui/menus/PopupMenu.h"

class CKvBreadcrumbControl;
class CKvHistoryList;

/// How the path bar reads a choice from its menu.
enum class EBreadcrumbMenuMode : std::int32_t {
    Folders = 0,  ///< subfolders, the root menu, typed paths: the row's path is where to go
    History = 1,  ///< the row's index is the history entry's, counted from the oldest
    Actions = 2,  ///< the folder actions, by label
};

/// The one popup menu of the path bar. Every row of a folder menu carries the folder's full path (with a
/// trailing '/') as its target; the menu keeps those texts until it is filled again. Main thread only.
class CKvBreadcrumbMenu final : public CKvPopupMenu {
public:
    explicit CKvBreadcrumbMenu(CKvBreadcrumbControl* bar);

    /// The sorted subfolders of a folder; nothing opens for an empty path or a folder without subfolders.
    bool OpenSubfolders(const CKvString& path, const CKvPoint& point);
    /// The drives (the root and the mounts), the network places and the desktop's subfolders.
    bool OpenRoot(const CKvPoint& point);
    /// One row per entry from the oldest; the current entry's row in the highlight colour.
    bool OpenHistory(const CKvHistoryList& history, const CKvPoint& point);
    /// The typed paths, oldest first; filling stops at the first empty one.
    bool OpenTypedPaths(const std::vector<CKvString>& paths, const CKvPoint& point);
    /// New subfolder, rename, delete, paste, move and copy path, each enabled as the folder allows.
    bool OpenFolderActions(const CKvString& path, const CKvPoint& point);

    [[nodiscard]] EBreadcrumbMenuMode GetMode() const { return m_mode; }

    /// The row colour of the current history entry and of the level already shown (0xAABBGGRR).
    static constexpr std::uint32_t kMarkColour = 0xFF00FFFFu;

private:
    void Begin(EBreadcrumbMenuMode mode);
    void AddFolder(const CKvString& label, const CKvString& path, bool disabled = false);
    bool Open(const CKvPoint& point);
    /// Appends the folders of `folder`, sorted by `CompareFolderNames`; true when it found any.
    bool AddSubfolders(const CKvString& folder);

    CKvBreadcrumbControl* m_bar;  // owns this menu
    EBreadcrumbMenuMode m_mode = EBreadcrumbMenuMode::Folders;
    std::deque<CKvString> m_paths;  // the rows' targets
};

// The path checks of the bar and its menus. Paths are folders with or without their trailing '/'.

/// Case-insensitive, digit runs by value: "Shot 2" before "shot 10".
[[nodiscard]] std::int32_t CompareFolderNames(const CKvString& a, const CKvString& b);
/// Whether the folder may be renamed or deleted: a folder below the root that is neither the desktop nor the
/// home folder, and not a network place (a mount point) or the network root.
[[nodiscard]] bool IsModifiableFolder(const CKvString& path);
/// Whether the path is the network places' root ("//").
[[nodiscard]] bool IsNetworkRoot(const CKvString& path);
/// The network root, or an existing folder.
[[nodiscard]] bool PathExists(const CKvString& path);
/// Whether the clipboard names an existing folder (not "." or "..").
[[nodiscard]] bool ClipboardHoldsFolder();
/// The text of the clipboard as a folder path with a trailing '/', or empty.
[[nodiscard]] CKvString ClipboardFolder();
/// The folder with exactly one trailing '/' (the empty path stays empty).
[[nodiscard]] CKvString WithTrailingSlash(CKvString path);
