#include "platform/Listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/PathRules.h"

namespace platform {

namespace {

EEntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return EEntryKind::File;
    if (S_ISDIR(mode)) return EEntryKind::Folder;
    return EEntryKind::Other;
}

void FillFacts(const struct statx& info, PathFacts& facts) {
    facts.kind = KindOf(info.stx_mode);
    facts.size = info.stx_size;
    facts.modificationTime = info.stx_mtime.tv_sec;
    facts.creationTime = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
    facts.device = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
    facts.inode = info.stx_ino;
}

constexpr unsigned kFactsMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_INO;

// Calls `visit(fd, entry)` for each entry of `folder` but "." and "..", `fd` being the folder's descriptor.
template <typename Visit>
Status ForEachEntry(const std::string& folder, Visit visit) {
    if (IsForeignPath(folder)) return Status::Failure(ENOENT, "list", folder);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::Failure(errno, "list", folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return Status::Failure(error, "list", folder);
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return Status::Failure(errno, "list", folder);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(fd, *entry);
    }
    return Status::Success();
}

// Whether the entry is a link, asking the file system when the listing does not say.
bool IsLink(int fd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
    struct stat own {};
    return ::fstatat(fd, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
}

}  // namespace

Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    const Status status = ForEachEntry(folder, [&](int fd, const dirent& entry) {
        FolderEntry item;
        item.name = entry.d_name;
        item.symbolicLink = IsLink(fd, entry);
        if (entry.d_type == DT_REG) {
            item.kind = EEntryKind::File;
        } else if (entry.d_type == DT_DIR) {
            item.kind = EEntryKind::Folder;
        } else {
            // Links and file systems that do not report the type: ask, following the link.
            struct stat facts {};
            if (::fstatat(fd, entry.d_name, &facts, 0) == 0) item.kind = KindOf(facts.st_mode);
        }
        entries.push_back(std::move(item));
    });
    if (!status) return status;
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return Status::Success();
}

Status ListFolderWithFacts(const std::string& folder, std::vector<FolderEntryFacts>& entries) {
    entries.clear();
    const Status status = ForEachEntry(folder, [&](int fd, const dirent& entry) {
        FolderEntryFacts item;
        item.name = entry.d_name;
        item.symbolicLink = IsLink(fd, entry);
        struct statx info {};
        if (::statx(fd, entry.d_name, 0, kFactsMask, &info) == 0) FillFacts(info, item.facts);
        item.facts.symbolicLink = item.symbolicLink;
        entries.push_back(std::move(item));
    });
    if (!status) return status;
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntryFacts& a, const FolderEntryFacts& b) { return a.name < b.name; });
    return Status::Success();
}

Status QueryPath(const std::string& path, PathFacts& facts) {
    facts = PathFacts{};
    if (path.empty() || IsForeignPath(path)) return Status::Failure(ENOENT, "query", path);
    struct statx own {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &own) != 0)
        return Status::Failure(errno, "query", path);
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, kFactsMask, &info) != 0) {
        facts.symbolicLink = S_ISLNK(own.stx_mode);  // a dangling link: there is a name, but nothing behind it
        return Status::Failure(errno, "query", path);
    }
    FillFacts(info, facts);
    facts.symbolicLink = S_ISLNK(own.stx_mode);
    return Status::Success();
}

Status QueryDescriptor(int fd, const std::string& nameForMessages, PathFacts& facts) {
    facts = PathFacts{};
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, kFactsMask, &info) != 0) return Status::Failure(errno, "query", nameForMessages);
    FillFacts(info, facts);
    return Status::Success();
}

}  // namespace platform
