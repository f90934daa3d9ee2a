#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "core/String.h"
#include "ui/widgets/TreeControl.h"
#include "ui/widgets/TreeItem.h"

class IKvSettings;

/// The item of every folder row of the desktop tree: the name shown and the folder's path. A row shows an
/// expander until its folder was listed once.
class CKvDesktopFolderEntry final : public CKvSimpleTreeItem {
public:
    CKvDesktopFolderEntry(const CKvString& name, const CKvString& path);

    [[nodiscard]] bool MayHaveChildren() override { return !m_enumerated; }
    [[nodiscard]] bool IsEnumerated() const { return m_enumerated; }
    void SetEnumerated() { m_enumerated = true; }
    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    [[nodiscard]] const CKvString& GetPath() const { return m_path; }

private:
    bool m_enumerated = false;
    CKvString m_name;
    CKvString m_path;
};

/// The folders visited last, most recent first, kept in a settings section as "pos0", "pos1"… Loaded when made,
/// saved when destroyed (with a store). Paths compare as files do here: letter case counts.
class CKvRecentPathList {
public:
    CKvRecentPathList(std::int32_t capacity, IKvSettings* store, const CKvString& section);
    ~CKvRecentPathList();
    CKvRecentPathList(const CKvRecentPathList&) = delete;
    CKvRecentPathList& operator=(const CKvRecentPathList&) = delete;

    /// Puts the path first; one already listed moves there, and the oldest goes when the list is full.
    void Add(const CKvString& path);
    /// The entry, or the empty string past the end.
    [[nodiscard]] CKvString GetAt(std::int32_t index) const;
    [[nodiscard]] std::int32_t GetCount() const { return static_cast<std::int32_t>(m_entries.size()); }
    [[nodiscard]] const std::list<CKvString>& GetEntries() const { return m_entries; }
    /// Keeps the entries in another store from now on (null: nowhere).
    void SetStore(IKvSettings* store) { m_store = store; }

private:
    std::list<CKvString> m_entries;
    std::int32_t m_capacity;
    IKvSettings* m_store;  // not owned
    CKvString m_section;
};

/// The folder tree of the desktop, the file dialogs and the preset browsers: Desktop with the drives (the root
/// and the mounts) and the desktop's folders under it, Home, Network (the network places), and the recently used
/// folders. Folders are listed the first time their row opens. The tree remembers the folder shown under
/// "CurrentPath" and the last 20 folders visited under "MRU". Paths are shown and kept in their display form
/// ("Desktop/…", "Home/…"). Main thread only.
class CKvDesktopTree final : public CKvTreeControl {
public:
    static constexpr std::int32_t kRecentCapacity = 20;

    /// `store` may be null (nothing is kept). With `useStoredPath` the tree opens at the stored "CurrentPath",
    /// else at `initialPath`.
    CKvDesktopTree(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool acceptsFocus, IKvSettings* store,
                   const CKvString& initialPath, bool useStoredPath);
    ~CKvDesktopTree() override;

    void OnExpanding(CKvTreeNode* node) override;
    void OnCurrentNodeChanged(CKvTreeNode* node) override;

    /// Selects the folder's row, opening the rows on the way. Takes a path in either form and normalises it in
    /// place; when it is not found whole, the deepest row reached is selected, `path` keeps the unmatched rest
    /// (its first component that was not found and what follows) and the result is false.
    bool SelectPath(CKvString& path, bool notify);
    /// Throws every row away and starts again at the path; folders are listed again on demand.
    void SetCurrentPath(const CKvString& path);
    /// Reads the folders again, keeping the folder shown.
    void Refresh();
    void RefreshRecentEntries();
    /// Uses another store for "CurrentPath" and writes the current path into it at once.
    void SetSettings(IKvSettings* store);

    /// The display path of the folder shown; empty with no row current.
    [[nodiscard]] const CKvString& GetCurrentPath() const { return m_currentPath; }
    /// The same as a folder of the file system, the display labels expanded.
    [[nodiscard]] CKvString GetCurrentFolder() const;
    [[nodiscard]] const CKvRecentPathList& GetRecentFolders() const { return *m_recent; }
    [[nodiscard]] CKvTreeNode* GetRecentNode() const { return m_recentNode; }

private:
    void BuildRootEntries(const CKvString& path, bool select);
    void AddDrives(CKvTreeNode* desktop);
    CKvTreeNode* AddFolder(const CKvString& name, const CKvString& path, CKvTreeNode* parent);

    CKvString m_currentPath;
    IKvSettings* m_store;  // not owned; may be null
    std::unique_ptr<CKvRecentPathList> m_recent;
    CKvTreeNode* m_desktopNode = nullptr;
    CKvTreeNode* m_recentNode = nullptr;
    bool m_jumping = false;  // a row of the recent folders hands over to the folder's own row
};
