#pragma once

#include <vector>

#include "core/String.h"

/// A folder as the browsers list it: the name shown and the full path.
struct FolderName {
    CKvString name;
    CKvString path;
};

/// The subfolders of a folder in the listing's order (sorted by their bytes), without hidden ones and without
/// "." and ".."; links to folders count as folders. "//" lists the network places: the nfs and cifs mounts.
/// Empty when the folder cannot be listed.
[[nodiscard]] std::vector<FolderName> ListSubfolders(const CKvString& folder);
/// What the desktop offers as drives: the root, then the mounted file systems.
[[nodiscard]] std::vector<FolderName> ListDrives();
/// A deep path shortened for a title: the folder `levels` above it becomes "../" ("/grades/show/reel1/" with 2
/// levels is "../show/reel1/"). A path that lies fewer levels below the root is shown whole.
[[nodiscard]] CKvString ShortenedPath(const CKvString& path, int levels);
/// A folder as a dialog names it: "../" and its last three folder names when it lies deeper ("/a/b/c/d/" shows
/// "../b/c/d/"), else the whole path.
[[nodiscard]] CKvString FolderDisplayName(const CKvString& path);
