#include "panels/browsers/desktop/BreadcrumbMenu.h"

#include <algorithm>
#include <vector>

#include "core/Dictionary.h"
#include "core/FileFinder.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "ui/core/UIHost.h"
#include "ui/menus/HistoryList.h"

namespace {

bool SamePath(const CKvString& a, const CKvString& b) {
    return !a.IsEmpty() && !b.IsEmpty() && a.Compare(b, EStringCompare::Path) == 0;
}

}  // namespace

std::int32_t CompareFolderNames(const CKvString& a, const CKvString& b) {
    const int result = a.Compare(b, EStringCompare::NoCase, true);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

CKvString WithTrailingSlash(CKvString path) {
    if (path.IsEmpty()) return path;
    while (path.GetLength() > 1 && path.EndsWith(CKvString("/"))) path.Truncate(path.GetLength() - 1);
    if (!path.EndsWith(CKvString("/"))) path.Append("/");
    return path;
}

bool IsNetworkRoot(const CKvString& path) {
    return path == "//";
}

bool PathExists(const CKvString& path) {
    if (path.IsEmpty()) return false;
    return IsNetworkRoot(path) || FolderExists(path);
}

bool IsModifiableFolder(const CKvString& path) {
    if (path.IsEmpty() || path.StartsWith(CKvString("//"))) return false;
    const CKvString folder = WithTrailingSlash(path);
    if (folder == "/" || !folder.StartsWith(CKvString("/"))) return false;
    for (const ESpecialFolder special : {ESpecialFolder::Desktop, ESpecialFolder::Home}) {
        if (SamePath(folder, GetSpecialFolder(special))) return false;
    }
    // A network place is a mount point: renaming or deleting it would act on the mount, not on a folder.
    for (const platform::NetworkMount& mount : platform::ListNetworkMounts()) {
        if (SamePath(folder, CKvString(mount.mountPoint))) return false;
    }
    return true;
}

CKvString ClipboardFolder() {
    if (!HasUIHost()) return CKvString();
    CKvString text = GetUIHost().GetClipboardText();
    text.Trim(CKvString("\n\t \r"));
    if (text.IsEmpty() || text == "." || text == ".." || !FolderExists(text)) return CKvString();
    return WithTrailingSlash(text);
}

bool ClipboardHoldsFolder() {
    return !ClipboardFolder().IsEmpty();
}

CKvBreadcrumbMenu::CKvBreadcrumbMenu(CKvBreadcrumbControl* bar)
    : CKvPopupMenu(&bar->GetChildren(), false, bar), m_bar(bar) {
    SetName(CKvString("PopUpMenu"));
    SetNotifyOpenClose(true);
}

void CKvBreadcrumbMenu::Begin(EBreadcrumbMenuMode mode) {
    Clear();
    m_paths.clear();
    m_mode = mode;
    SetGeometry({0, 0, 1, 1}, true);
}

void CKvBreadcrumbMenu::AddFolder(const CKvString& label, const CKvString& path, bool disabled) {
    m_paths.push_back(path);
    InsertItem(label, &m_paths.back(), kAppend, disabled);
}

bool CKvBreadcrumbMenu::Open(const CKvPoint& point) {
    if (GetItemCount() == 0) return false;
    Move(point);
    SetGeometry({point.x, point.y, point.x + 1, point.y + 1}, true);
    Arrange();
    SetVisible(true);
    return true;
}

bool CKvBreadcrumbMenu::AddSubfolders(const CKvString& folder) {
    std::vector<FolderName> names = ListSubfolders(folder);
    std::sort(names.begin(), names.end(),
              [](const FolderName& a, const FolderName& b) { return CompareFolderNames(a.name, b.name) < 0; });
    for (const FolderName& entry : names) AddFolder(entry.name, WithTrailingSlash(entry.path));
    return !names.empty();
}

bool CKvBreadcrumbMenu::OpenSubfolders(const CKvString& path, const CKvPoint& point) {
    Begin(EBreadcrumbMenuMode::Folders);
    if (path.IsEmpty()) return false;
    if (IsNetworkRoot(path)) {
        // The network places keep the mount table's order.
        for (const FolderName& entry : ListSubfolders(path)) AddFolder(entry.name, WithTrailingSlash(entry.path));
    } else {
        AddSubfolders(path);
    }
    return Open(point);
}

bool CKvBreadcrumbMenu::OpenRoot(const CKvPoint& point) {
    Begin(EBreadcrumbMenuMode::Folders);
    for (const FolderName& drive : ListDrives()) AddFolder(drive.name, WithTrailingSlash(drive.path));
    InsertSeparator(kAppend);
    AddFolder(Tr("$$$/Desktop/TreeControl/Entries/Network=Network"), CKvString("//"));
    InsertSeparator(kAppend);
    AddSubfolders(WithTrailingSlash(GetSpecialFolder(ESpecialFolder::Desktop)));
    return Open(point);
}

bool CKvBreadcrumbMenu::OpenHistory(const CKvHistoryList& history, const CKvPoint& point) {
    Begin(EBreadcrumbMenuMode::History);
    // Rows from the oldest: the bar takes a chosen row's index as the entry's place in the history.
    const std::int32_t current = history.GetCurrentIndex();
    std::int32_t index = 0;
    for (const CKvString& entry : history.GetEntries()) {
        CKvString name = GetFolderName(WithTrailingSlash(entry));
        if (name.IsEmpty()) name = entry;
        AddFolder(name, entry);
        if (index == current) SetItemColorAt(index, kMarkColour);
        ++index;
    }
    return Open(point);
}

bool CKvBreadcrumbMenu::OpenTypedPaths(const std::vector<CKvString>& paths, const CKvPoint& point) {
    Begin(EBreadcrumbMenuMode::Folders);
    for (const CKvString& path : paths) {
        if (path.IsEmpty()) return false;
        AddFolder(path, path);
    }
    return Open(point);
}

bool CKvBreadcrumbMenu::OpenFolderActions(const CKvString& path, const CKvPoint& point) {
    Begin(EBreadcrumbMenuMode::Actions);
    if (IsNetworkRoot(path)) return true;
    const bool modifiable = IsModifiableFolder(path);
    const bool clipboard = ClipboardHoldsFolder();
    InsertItem(Tr("$$$/BreadcrumbControl/MenuEntries/NewFolder=New SubFolder"), nullptr, kAppend, false);
    InsertSeparator(kAppend);
    InsertItem(Tr("$$$/BreadcrumbControl/MenuEntries/RenameFolder=Rename Folder"), nullptr, kAppend, !modifiable);
    InsertItem(Tr("$$$/BreadcrumbControl/MenuEntries/DeleteFolder=Delete Folder"), nullptr, kAppend, !modifiable);
    InsertItem(Tr("$$$/BreadcrumbControl/MenuEntries/PasteFolder=Paste Folder"), nullptr, kAppend, !clipboard);
    InsertItem(Tr("$$$/BreadcrumbControl/MenuEntries/MoveFolder=Move Folder"), nullptr, kAppend, !clipboard);
    InsertSeparator(kAppend);
    InsertItem(Tr("$$$/BreadcrumbControl/MenuEntries/CopyPath=Copy Path"), nullptr, kAppend, false);
    return Open(point);
}
