#include "panels/browsers/desktop/DesktopTree.h"

#include <algorithm>
#include <vector>

#include "core/Dictionary.h"
#include "core/Path.h"
#include "core/settings/SettingsInterface.h"
#include "core/settings/SettingsSection.h"
#include "panels/browsers/desktop/BreadcrumbMenu.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "ui/widgets/TreeNode.h"

namespace {

constexpr const char* kCurrentPathKey = "CurrentPath";

CKvString DesktopLabel() {
    return Tr("$$$/Desktop/TreeControl/Entries/Desktop=Desktop");
}
CKvString HomeLabel() {
    return Tr("$$$/Desktop/TreeControl/Entries/Home=Home");
}
CKvString NetworkLabel() {
    return Tr("$$$/Desktop/TreeControl/Entries/Network=Network");
}

/// Whether `path` is `label` or lies below it ("Home", "Home/x").
bool UnderLabel(const CKvString& path, const CKvString& label) {
    return path == label || path.StartsWith(label + "/");
}

CKvString DisplayForm(CKvString path) {
    AbbreviateDesktopPath(path);
    AbbreviateHomePath(path);
    return path;
}

CKvDesktopFolderEntry* EntryOf(const CKvTreeNode* node) {
    return node ? dynamic_cast<CKvDesktopFolderEntry*>(node->GetItem()) : nullptr;
}

}  // namespace

CKvDesktopFolderEntry::CKvDesktopFolderEntry(const CKvString& name, const CKvString& path)
    : m_name(name), m_path(path) {
    AddTypeId<CKvDesktopFolderEntry>();
}

// The list of recent folders.

CKvRecentPathList::CKvRecentPathList(std::int32_t capacity, IKvSettings* store, const CKvString& section)
    : m_capacity(capacity), m_store(store), m_section(section) {
    if (!m_store) return;
    CKvSettingsSection view(*m_store, m_section);
    for (std::int32_t i = 0; i < m_capacity; ++i) {
        const CKvString entry = view.GetString(CKvString("pos") + CKvString::FromInt(i), CKvString());
        if (entry.IsEmpty()) break;
        m_entries.push_back(entry);
    }
}

CKvRecentPathList::~CKvRecentPathList() {
    if (!m_store) return;
    CKvSettingsSection view(*m_store, m_section);
    std::int32_t i = 0;
    for (const CKvString& entry : m_entries) view.Set(CKvString("pos") + CKvString::FromInt(i++), entry);
}

void CKvRecentPathList::Add(const CKvString& path) {
    if (path.IsEmpty()) return;
    const auto found = std::find(m_entries.begin(), m_entries.end(), path);
    if (found != m_entries.end()) {
        m_entries.splice(m_entries.begin(), m_entries, found);
        return;
    }
    m_entries.push_front(path);
    while (static_cast<std::int32_t>(m_entries.size()) > m_capacity) m_entries.pop_back();
}

CKvString CKvRecentPathList::GetAt(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) return CKvString();
    return *std::next(m_entries.begin(), index);
}

// The tree.

CKvDesktopTree::CKvDesktopTree(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool acceptsFocus,
                               IKvSettings* store, const CKvString& initialPath, bool useStoredPath)
    : CKvTreeControl(parent, rect, visible, acceptsFocus, false),
      m_store(store),
      m_recent(std::make_unique<CKvRecentPathList>(kRecentCapacity, store, CKvString("MRU"))) {
    const CKvString start =
        useStoredPath && m_store ? m_store->GetString(CKvString(kCurrentPathKey), initialPath) : initialPath;
    BuildRootEntries(start, true);
}

CKvDesktopTree::~CKvDesktopTree() {
    m_recent.reset();  // saves the recent folders
    if (m_store) m_store->Set(CKvString(kCurrentPathKey), m_currentPath);
}

CKvTreeNode* CKvDesktopTree::AddFolder(const CKvString& name, const CKvString& path, CKvTreeNode* parent) {
    return AddNode(name, std::make_unique<CKvDesktopFolderEntry>(name, path), parent, false);
}

void CKvDesktopTree::BuildRootEntries(const CKvString& path, bool select) {
    m_desktopNode = AddFolder(DesktopLabel(), WithTrailingSlash(GetSpecialFolder(ESpecialFolder::Desktop)), nullptr);
    AddDrives(m_desktopNode);
    if (m_desktopNode) m_desktopNode->SetExpanded(true, true);  // lists the desktop's folders after the drives
    AddFolder(HomeLabel(), WithTrailingSlash(GetSpecialFolder(ESpecialFolder::Home)), nullptr);
    AddFolder(NetworkLabel(), CKvString("//"), nullptr);
    m_recentNode =
        AddNode(Tr("$$$/Desktop/TreeControl/Entries/Recently=Recently Used Folders"), nullptr, nullptr, false);
    RefreshRecentEntries();
    if (select) {
        CKvString start = path;
        SelectPath(start, true);
    }
}

void CKvDesktopTree::AddDrives(CKvTreeNode* desktop) {
    if (!desktop) return;
    for (const FolderName& drive : ListDrives()) AddFolder(drive.name, WithTrailingSlash(drive.path), desktop);
    Invalidate();
}

void CKvDesktopTree::OnExpanding(CKvTreeNode* node) {
    CKvDesktopFolderEntry* entry = EntryOf(node);
    if (!entry || entry->IsEnumerated()) return;
    entry->SetEnumerated();
    std::vector<FolderName> folders = ListSubfolders(entry->GetPath());
    std::stable_sort(folders.begin(), folders.end(),
                     [](const FolderName& a, const FolderName& b) { return CompareFolderNames(a.name, b.name) < 0; });
    for (const FolderName& folder : folders) AddFolder(folder.name, WithTrailingSlash(folder.path), node);
}

bool CKvDesktopTree::SelectPath(CKvString& path, bool notify) {
    path.NormalizePath();
    CKvString shown = DisplayForm(path);
    path = shown;
    CKvTreeNode* from = GetRoot();
    CKvString rest = shown;
    if (shown.StartsWith(CKvString("//")) || shown == NetworkLabel() || shown.StartsWith(NetworkLabel() + "/")) {
        rest = NetworkLabel() + "/" + (shown.StartsWith(CKvString("//")) ? shown.Mid(2) : CKvString());
    } else if (!UnderLabel(shown, DesktopLabel()) && !UnderLabel(shown, HomeLabel())) {
        // A folder of the file system: below the drive (the root or a mount) whose folder holds it, the deepest.
        CKvTreeNode* drive = nullptr;
        std::int32_t longest = -1;
        if (m_desktopNode) {
            for (CKvTreeNode* child : GetChildren(m_desktopNode)) {
                const CKvDesktopFolderEntry* entry = EntryOf(child);
                if (!entry) continue;
                const CKvString& folder = entry->GetPath();
                if (WithTrailingSlash(shown).StartsWith(folder) && folder.GetLength() > longest) {
                    drive = child;
                    longest = folder.GetLength();
                }
            }
        }
        if (drive) {
            from = drive;
            rest = shown.Mid(longest);
        }
    }
    CKvTreeNode* found = nullptr;
    const bool whole = from->FindPath(rest, '/', true, found, true);
    SetCurrentNode(found, notify);
    if (!whole) path = rest;
    return whole;
}

void CKvDesktopTree::OnCurrentNodeChanged(CKvTreeNode* node) {
    if (!node) {
        m_currentPath = CKvString();
        return;
    }
    m_currentPath = node->GetText();
    const CKvDesktopFolderEntry* entry = EntryOf(node);
    if (!entry || m_jumping) return;
    if (node->GetParentNode() == m_recentNode) {
        // A recent folder is shown at its own place in the tree.
        m_jumping = true;
        CKvString path = entry->GetPath();
        SetCurrentNode(nullptr, false);
        m_jumping = false;
        SelectPath(path, true);
        return;
    }
    if (IsNetworkRoot(entry->GetPath())) {
        m_currentPath = CKvString("//");
        return;
    }
    m_currentPath = DisplayForm(entry->GetPath());
    m_recent->Add(m_currentPath);
    RefreshRecentEntries();
}

void CKvDesktopTree::RefreshRecentEntries() {
    if (!m_recentNode) return;
    const CKvPoint scroll = GetScrollOffset();
    const bool expanded = m_recentNode->IsExpanded() || !m_recentNode->HasChildren();
    // The current row may be one of these: it is forgotten with them, without a notice.
    if (GetCurrentNode() && GetCurrentNode()->GetParentNode() == m_recentNode) SetCurrentNode(nullptr, false);
    m_recentNode->DeleteChildren();
    for (const CKvString& entry : m_recent->GetEntries()) AddFolder(entry, entry, m_recentNode);
    m_recentNode->SetExpanded(expanded, true);
    ScrollTo(scroll);
}

void CKvDesktopTree::SetCurrentPath(const CKvString& path) {
    m_jumping = true;
    Clear();
    m_jumping = false;
    m_desktopNode = nullptr;
    m_recentNode = nullptr;
    BuildRootEntries(path, true);
}

void CKvDesktopTree::Refresh() {
    SetCurrentPath(CKvString(m_currentPath));
}

void CKvDesktopTree::SetSettings(IKvSettings* store) {
    m_store = store;
    m_recent->SetStore(store);  // the old store may go
    if (m_store) m_store->Set(CKvString(kCurrentPathKey), m_currentPath);
}

CKvString CKvDesktopTree::GetCurrentFolder() const {
    CKvString folder = m_currentPath;
    ExpandDesktopLabel(folder);
    ExpandHomeLabel(folder);
    return IsNetworkRoot(folder) ? folder : WithTrailingSlash(folder);
}
