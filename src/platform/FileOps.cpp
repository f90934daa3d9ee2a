#include "platform/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/FileIo.h"
#include "platform/PathRules.h"

namespace platform {

Status MakeFolder(const std::string& folder) {
    if (folder.empty() || IsForeignPath(folder)) return Status::Failure(ENOENT, "create the folder", folder);
    if (::mkdir(folder.c_str(), 0777) != 0) return Status::Failure(errno, "create the folder", folder);
    return Status::Success();
}

Status RemoveFile(const std::string& path) {
    if (path.empty() || IsForeignPath(path)) return Status::Failure(ENOENT, "delete", path);
    if (::unlink(path.c_str()) != 0) return Status::Failure(errno, "delete", path);
    return Status::Success();
}

namespace {

// Empties the folder open as fd. Entries are opened relative to their folder's descriptor with O_NOFOLLOW, so a
// link that is swapped in during the walk cannot lead outside the tree.
int EmptyFolderAt(int fd) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) return errno;  // Linux says EISDIR, POSIX allows EPERM
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) return errno;
        if (const int error = EmptyFolderAt(child); error != 0) return error;
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) return errno;
    }
    return 0;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

Status RemoveFolder(const std::string& folder, bool recursive) {
    if (folder.empty() || IsForeignPath(folder)) return Status::Failure(ENOENT, "remove the folder", folder);
    // "link/" would make the system follow the link; the folder's own name must be looked at without it.
    const std::string path = WithoutTrailingSlashes(folder);
    if (recursive) {
        const int fd = OpenCloseOnExec(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) return Status::Failure(errno == ELOOP ? ENOTDIR : errno, "remove the folder", folder);
        if (const int error = EmptyFolderAt(fd); error != 0) return Status::Failure(error, "remove the folder", folder);
    }
    if (::rmdir(path.c_str()) != 0) return Status::Failure(errno, "remove the folder", folder);
    return Status::Success();
}

bool IsSameFile(const std::string& a, const std::string& b) {
    if (IsForeignPath(a) || IsForeignPath(b)) return false;
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

Status CopyRegularFile(const std::string& source, const std::string& target, bool failIfExists) {
    if (source.empty() || IsForeignPath(source)) return Status::Failure(ENOENT, "copy", source);
    if (target.empty() || IsForeignPath(target)) return Status::Failure(ENOENT, "copy to", target);
    UniqueFd in(OpenCloseOnExec(source, O_RDONLY));
    if (!in.IsOpen()) return Status::Failure(errno, "copy", source);
    struct stat facts {};
    if (::fstat(in.Get(), &facts) != 0) return Status::Failure(errno, "copy", source);
    if (!S_ISREG(facts.st_mode)) return Status::Failure(S_ISDIR(facts.st_mode) ? EISDIR : EINVAL, "copy", source);
    if (IsSameFile(source, target)) return Status::Failure(EEXIST, "copy onto itself", target);
    // The copy is written beside the target and renamed into place once whole, so that a failure part-way (a
    // full disk, a source that cannot be read to its end) leaves no partial file under the target's name and an
    // older target as it was.
    const auto copy = [&](int out) {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const std::size_t got = ReadFully(in.Get(), buffer.data(), buffer.size());
            if (got < buffer.size() && errno != 0) return Status::Failure(errno, "copy", source);
            if (WriteFully(out, buffer.data(), got) != got) return Status::Failure(errno, "copy to", target);
            if (got < buffer.size()) break;
        }
        ::fchmod(out, facts.st_mode & 07777);
        const timespec times[2] = {facts.st_atim, facts.st_mtim};
        ::futimens(out, times);
        return Status::Success();
    };
    return ReplaceFileBy(target, copy, ESync::WhenReplacing, failIfExists ? EExisting::Keep : EExisting::Replace);
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || IsForeignPath(from)) return Status::Failure(ENOENT, "rename", from);
    if (to.empty() || IsForeignPath(to)) return Status::Failure(ENOENT, "rename to", to);
    // glibc 2.28 has renameat2, but the system call keeps older C libraries building too.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Status::Success();
    const int error = errno;
    if (error == EEXIST) return Status::Failure(EEXIST, "rename onto the existing", to);
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return Status::Failure(error, "rename", from);
    // The file system does not know the flag. A hard link fails on an existing name, so link and unlink keep the
    // promise for files; a folder cannot be linked and is refused.
    struct stat facts {};
    if (::lstat(from.c_str(), &facts) != 0) return Status::Failure(errno, "rename", from);
    if (S_ISDIR(facts.st_mode)) return Status::Failure(ENOTSUP, "rename without replacing", from);
    if (::link(from.c_str(), to.c_str()) != 0) return Status::Failure(errno, "rename to", to);
    if (::unlink(from.c_str()) != 0) {
        const int unlinkError = errno;
        ::unlink(to.c_str());
        return Status::Failure(unlinkError, "rename", from);
    }
    return Status::Success();
}

}  // namespace platform
