#include "core/FileFinder.h"

#include "core/Path.h"

CKvFileFinder::CKvFileFinder(const CKvString& path, bool includeHidden) : m_includeHidden(includeHidden) {
    CKvString normal(path);
    normal.NormalizePath();
    m_folder = GetFolder(normal);
    m_pattern = GetFileName(normal);
    if (m_folder.IsEmpty() && normal.Compare(m_pattern, EStringCompare::Path) != 0) m_pattern = CKvString();
    // NormalizePath keeps "//" as it is; GetFolder of it is the network root.
    if (normal == "//") m_folder = "//";
}

bool CKvFileFinder::Accepts(const platform::FolderEntry& entry) const {
    if (!CKvString(entry.name).MatchesWildcards(m_pattern)) return false;
    const bool dotEntry = entry.name == "." || entry.name == "..";
    return m_includeHidden || dotEntry || entry.name[0] != '.';
}

bool CKvFileFinder::Next() {
    m_factsFetched = false;
    if (!m_started) {
        m_started = true;
        if (m_folder == "//") {
            m_network = true;
            m_mounts = platform::ListNetworkMounts();
        } else if (!platform::ListFolder(m_folder.Str(), m_entries)) {
            return false;
        } else {
            // Every folder yields its dot entries first, so that a folder with nothing in it still shows.
            platform::FolderEntry self{".", platform::EEntryKind::Folder, false};
            platform::FolderEntry parent{"..", platform::EEntryKind::Folder, false};
            m_entries.insert(m_entries.begin(), {self, parent});
        }
    }
    if (m_network) {
        if (m_index >= m_mounts.size()) return false;
        ++m_index;
        return true;
    }
    while (m_index < m_entries.size()) {
        if (Accepts(m_entries[m_index++])) return true;
    }
    return false;
}

CKvString CKvFileFinder::GetName() const {
    if (m_index == 0) return CKvString();
    if (m_network) {
        const platform::NetworkMount& mount = m_mounts[m_index - 1];
        // The share's own name: "media" of "filer:/export/media" or of "//nas/media".
        CKvString source(mount.source);
        const int colon = source.FindChar(':');
        if (colon >= 0 && !source.StartsWith("//")) source = source.Mid(colon + 1);
        CKvString name = GetFolderName(source);
        return name.IsEmpty() ? GetFolderName(CKvString(mount.mountPoint)) : name;
    }
    return CKvString(m_entries[m_index - 1].name);
}

CKvString CKvFileFinder::GetPath() const {
    if (m_index == 0) return CKvString();
    if (m_network) return CKvString(m_mounts[m_index - 1].mountPoint);
    if (IsDotEntry()) return MakePath(CKvString(), m_folder, GetName(), CKvString());
    // The name as the folder holds it: a name may hold a backslash here ("..\x" is one file), which normalising
    // would read as a separator and so name another file, even one outside the folder.
    CKvString path(m_folder);
    path += CKvString(m_entries[m_index - 1].name);
    return path;
}

bool CKvFileFinder::IsFolder() const {
    if (m_index == 0) return false;
    return m_network || m_entries[m_index - 1].kind == platform::EEntryKind::Folder;
}

bool CKvFileFinder::IsSymbolicLink() const {
    return m_index != 0 && !m_network && m_entries[m_index - 1].symbolicLink;
}

bool CKvFileFinder::IsDotEntry() const {
    if (m_index == 0 || m_network) return false;
    const std::string& name = m_entries[m_index - 1].name;
    return name == "." || name == "..";
}

void CKvFileFinder::FetchFacts() {
    if (m_factsFetched) return;
    m_factsFetched = true;
    m_facts = platform::PathFacts{};
    if (m_index == 0 || m_network) return;
    if (!platform::QueryPath(GetPath().Str(), m_facts)) m_facts = platform::PathFacts{};
}

std::uint64_t CKvFileFinder::GetSize() {
    FetchFacts();
    return m_facts.size;
}

std::int64_t CKvFileFinder::GetCreationTime() {
    FetchFacts();
    return m_facts.creationTime;
}

std::int64_t CKvFileFinder::GetModificationTime() {
    FetchFacts();
    return m_facts.modificationTime;
}
