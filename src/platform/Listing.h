#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Status.h"

namespace platform {

enum class EEntryKind { File, Folder, Other };

/// One entry of a folder. The kind is that of what a symbolic link points to (a dangling link is Other).
struct FolderEntry {
    std::string name;
    EEntryKind kind = EEntryKind::Other;
    bool symbolicLink = false;
};

/// The entries of a folder without "." and "..", sorted by the bytes of their names.
Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

/// What stat tells of a path. Times are seconds since 1970 UTC, -1 when unknown.
struct PathFacts {
    EEntryKind kind = EEntryKind::Other;
    bool symbolicLink = false;
    std::uint64_t size = 0;
    std::int64_t creationTime = -1;  // birth time where the file system keeps one, else the last status change
    std::int64_t modificationTime = -1;
    std::uint64_t device = 0;  // with the inode, the file's identity: what a walk has visited
    std::uint64_t inode = 0;
};

/// One entry of a folder with the facts of what it names (a link followed; a dangling link is Other with no
/// facts).
struct FolderEntryFacts {
    std::string name;
    bool symbolicLink = false;
    PathFacts facts;
};

/// The entries of a folder with their facts, without "." and "..", sorted by the bytes of their names: one
/// listing and one status query per entry, relative to the open folder.
Status ListFolderWithFacts(const std::string& folder, std::vector<FolderEntryFacts>& entries);

/// Facts of path, following symbolic links (symbolicLink tells whether path itself is one).
Status QueryPath(const std::string& path, PathFacts& facts);
/// The same for an open descriptor.
Status QueryDescriptor(int fd, const std::string& nameForMessages, PathFacts& facts);

}  // namespace platform
