#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"
#include "platform/Listing.h"
#include "platform/Mounts.h"

/// Enumerates the entries of one folder that match a list of wildcard patterns, one at a time, in sorted order.
/// The folder "//" lists the network places instead: the mounted network file systems, as folder entries whose
/// paths are their mount points. Each scan asks the file system again; nothing is kept between objects.
///
///     CKvFileFinder finder(folder + "*.dpx;*.cin", false);
///     while (finder.Next()) if (!finder.IsDotEntry()) Use(finder.GetPath());
class CKvFileFinder {
public:
    /// path is a folder, '/', and a pattern list separated by ';' or ',' ('*' and '?', case-insensitive, "*.*"
    /// also matching names without a dot). Without includeHidden, dot-named entries are skipped, except the "."
    /// and ".." entries that every folder yields first. Nothing is read yet.
    CKvFileFinder(const CKvString& path, bool includeHidden);

    /// Moves to the next matching entry; false at the end or when the folder cannot be listed.
    [[nodiscard]] bool Next();

    [[nodiscard]] CKvString GetName() const;
    [[nodiscard]] CKvString GetPath() const;
    /// Folders and links to folders; network entries always.
    [[nodiscard]] bool IsFolder() const;
    /// The entry is a symbolic link (IsFolder tells what it points to).
    [[nodiscard]] bool IsSymbolicLink() const;
    [[nodiscard]] bool IsDotEntry() const;
    [[nodiscard]] bool IsNetworkEntry() const { return m_network; }
    /// Network places are shares here; no server is ever listed.
    [[nodiscard]] bool IsServer() const { return false; }

    /// Size and times (seconds since 1970 UTC) of the current entry, asked once per entry; 0 and -1 for a
    /// network entry or one that cannot be queried.
    [[nodiscard]] std::uint64_t GetSize();
    [[nodiscard]] std::int64_t GetCreationTime();
    [[nodiscard]] std::int64_t GetModificationTime();

private:
    void FetchFacts();
    [[nodiscard]] bool Accepts(const platform::FolderEntry& entry) const;

    CKvString m_pattern;
    CKvString m_folder;  // with a trailing '/'
    bool m_includeHidden;
    bool m_started = false;
    bool m_network = false;
    std::vector<platform::FolderEntry> m_entries;
    std::vector<platform::NetworkMount> m_mounts;
    std::size_t m_index = 0;  // of the current entry + 1; 0 before the first
    bool m_factsFetched = false;
    platform::PathFacts m_facts;
};
