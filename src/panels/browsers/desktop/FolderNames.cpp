#include "panels/browsers/desktop/FolderNames.h"

#include "core/FileFinder.h"
#include "core/Path.h"
#include "platform/Mounts.h"

std::vector<FolderName> ListSubfolders(const CKvString& folder) {
    std::vector<FolderName> folders;
    if (folder.IsEmpty()) return folders;
    CKvString pattern = folder;
    if (pattern != "//") {
        if (!pattern.EndsWith(CKvString("/"))) pattern.Append("/");
        pattern.Append("*.*");
    }
    CKvFileFinder finder(pattern, false);
    while (finder.Next()) {
        if (finder.IsDotEntry() || !finder.IsFolder()) continue;
        folders.push_back({finder.GetName(), finder.GetPath()});
    }
    return folders;
}

std::vector<FolderName> ListDrives() {
    std::vector<FolderName> drives{{CKvString("/"), CKvString("/")}};
    for (const platform::Mount& mount : platform::ListMounts()) {
        if (mount.mountPoint == "/") continue;
        // "/mnt/nas on 'filer'" for a share, "/media/disk Data" for a labelled disk.
        CKvString name(mount.mountPoint);
        if (mount.network) {
            name += CKvString(" on '") + CKvString(platform::NetworkServer(mount.source)) + "'";
        } else if (!mount.label.empty() && CKvString(mount.label) != GetFolderName(CKvString(mount.mountPoint) + "/")) {
            name += CKvString(" ") + CKvString(mount.label);
        }
        drives.push_back({name, CKvString(mount.mountPoint)});
    }
    return drives;
}

CKvString ShortenedPath(const CKvString& path, int levels) {
    CKvString above = path;
    for (int i = 0; i < levels && !above.IsEmpty(); ++i) above = GetParentFolder(above);
    // The folder above is where the path begins: only that part goes, never a later folder of the same name.
    if (above.IsEmpty() || above == "/" || !path.StartsWith(above)) return path;
    return CKvString("../") + path.Mid(above.GetLength());
}

CKvString FolderDisplayName(const CKvString& path) {
    return ShortenedPath(path, 3);
}
