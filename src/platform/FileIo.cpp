#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/Descriptor.h"
#include "platform/FileOps.h"
#include "platform/PathRules.h"

namespace platform {

namespace {

// Opens a file that is not a folder for reading, with its facts.
Status OpenToRead(const std::string& path, UniqueFd& fd, struct stat& facts) {
    if (IsForeignPath(path)) return Status::Failure(ENOENT, "open", path);
    fd = UniqueFd(OpenCloseOnExec(path, O_RDONLY));
    if (!fd.IsOpen()) return Status::Failure(errno, "open", path);
    if (::fstat(fd.Get(), &facts) != 0) return Status::Failure(errno, "read", path);
    if (S_ISDIR(facts.st_mode)) return Status::Failure(EISDIR, "read", path);
    return Status::Success();
}

}  // namespace

Status ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    UniqueFd fd;
    struct stat facts {};
    if (Status opened = OpenToRead(path, fd, facts); !opened) return opened;
    // The size is a hint: a growing file or one from /proc reports less, so read on until the end.
    std::size_t capacity = facts.st_size > 0 ? static_cast<std::size_t>(facts.st_size) + 1 : 4096;
    std::size_t used = 0;
    for (;;) {
        bytes.resize(capacity);
        const std::size_t got = ReadFully(fd.Get(), bytes.data() + used, capacity - used);
        used += got;
        if (used < capacity) {
            if (errno != 0) {
                const int error = errno;
                bytes.clear();
                return Status::Failure(error, "read", path);
            }
            break;
        }
        capacity *= 2;
    }
    bytes.resize(used);
    return Status::Success();
}

Status ReadFileStart(const std::string& path, std::size_t count, std::string& bytes) {
    bytes.clear();
    UniqueFd fd;
    struct stat facts {};
    if (Status opened = OpenToRead(path, fd, facts); !opened) return opened;
    bytes.resize(count);
    const std::size_t got = ReadFully(fd.Get(), bytes.data(), count);
    if (got < count && errno != 0) {
        const int error = errno;
        bytes.clear();
        return Status::Failure(error, "read", path);
    }
    bytes.resize(got);
    return Status::Success();
}

std::string ResolveLinks(const std::string& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISLNK(facts.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;  // a dangling link: the rename makes it a file
    std::string target = resolved;
    std::free(resolved);
    return target;
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// umask() can only be read by setting it, which races with other threads creating files; the kernel shows it here.
mode_t ProcessUmask() {
    std::string status;
    if (ReadWholeFile("/proc/self/status", status)) {
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos) return static_cast<mode_t>(std::strtoul(status.c_str() + at + 8, nullptr, 8));
    }
    return 022;
}

// Gives a new file of a frame's size its blocks before the bytes arrive: written into reserved blocks, each page
// skips the file system's per-block reservation (on ext4, 96 frames of 8.8 MB cost 0.24 s of system time
// against 0.34 s). Only a hint: where the file system cannot (or will not) reserve, the writes go on as before
// and report any failure themselves.
void ReserveSpace(int fd, std::size_t bytes) {
    constexpr std::size_t kWorthReserving = std::size_t{1} << 20;
    if (bytes >= kWorthReserving) (void)::fallocate(fd, 0, 0, static_cast<off_t>(bytes));
}

// The name pattern of the temporary file that replaces `target`: its name and a suffix, so that a file left by a
// crash tells whose it was; a hidden name of its own where the suffix would make a name longer than the system takes.
std::string TemporaryNameBeside(const std::string& target) {
    static constexpr std::string_view kSuffix = ".XXXXXX";
    const std::size_t slash = target.rfind('/');
    const std::size_t nameLength = slash == std::string::npos ? target.size() : target.size() - slash - 1;
    if (nameLength + kSuffix.size() <= NAME_MAX) return target + std::string(kSuffix);
    return target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".tintara-XXXXXX";
}

Status WriteInPlace(const std::string& path, const std::function<Status(int fd)>& write) {
    UniqueFd fd(OpenCloseOnExec(path, O_WRONLY | O_TRUNC));
    if (!fd.IsOpen()) return Status::Failure(errno, "open", path);
    if (Status written = write(fd.Get()); !written) return written;
    if (!fd.Close()) return Status::Failure(errno, "write", path);
    return Status::Success();
}

}  // namespace

Status CheckWritable(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return Status::Success();
    // The kernel lets root write anything; a file without a single write permission was marked read-only on
    // purpose, and a render or a save must not replace it for root either.
    if ((facts.st_mode & 0222) == 0) return Status::Failure(EACCES, "open", path);
    if (::access(path.c_str(), W_OK) != 0) return Status::Failure(errno, "open", path);
    return Status::Success();
}

Status ReplaceFile(const std::string& path, std::string_view bytes, ESync sync) {
    const auto write = [&](int fd) {
        ReserveSpace(fd, bytes.size());
        if (WriteFully(fd, bytes.data(), bytes.size()) != bytes.size()) return Status::Failure(errno, "write", path);
        return Status::Success();
    };
    return ReplaceFileBy(path, write, sync, EExisting::Replace);
}

Status ReplaceFileBy(const std::string& path, const std::function<Status(int fd)>& write, ESync sync,
                     EExisting existing) {
    if (path.empty() || IsForeignPath(path)) return Status::Failure(ENOENT, "write", path);
    const std::string target = ResolveLinks(path);
    struct stat facts {};
    const bool exists = ::stat(target.c_str(), &facts) == 0;
    if (exists && existing == EExisting::Keep) return Status::Failure(EEXIST, "write over the existing", path);
    if (exists && S_ISDIR(facts.st_mode)) return Status::Failure(EISDIR, "write", path);
    // The rename would replace a file that the folder lets us remove whatever the file's own permissions say.
    if (Status writable = CheckWritable(target); !writable) return Status::Failure(writable.code, "open", path);
    if (exists && !S_ISREG(facts.st_mode)) return WriteInPlace(target, write);

    std::string temporary = TemporaryNameBeside(target);
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.IsOpen()) return Status::Failure(errno, "write", path);
    const auto fail = [&](Status status) {
        ::unlink(temporary.c_str());
        return status;
    };
    // mkostemp makes the file 0600; a replaced file keeps its mode, a new one gets the usual 0666 less the umask.
    mode_t mode = facts.st_mode & 07777;
    if (!exists) mode = 0666 & ~ProcessUmask();
    if (::fchmod(fd.Get(), mode) != 0) return fail(Status::Failure(errno, "write", path));
    if (Status written = write(fd.Get()); !written) return fail(written);
    const bool synced = sync == ESync::Always || exists;
    if (synced && ::fsync(fd.Get()) != 0) return fail(Status::Failure(errno, "write", path));
    if (!fd.Close()) return fail(Status::Failure(errno, "write", path));
    if (existing == EExisting::Keep) {
        if (Status renamed = RenameNoReplace(temporary, target); !renamed)
            return fail(Status::Failure(renamed.code, "write", path));
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(Status::Failure(errno, "write", path));
    }
    if (!synced) return Status::Success();
    // The rename itself lasts only once the folder is synced too.
    UniqueFd folder(OpenCloseOnExec(FolderOf(target), O_RDONLY | O_DIRECTORY));
    if (folder.IsOpen()) ::fsync(folder.Get());
    return Status::Success();
}

Status MoveIntoPlace(const std::string& from, const std::string& to) {
    struct stat facts {};
    const bool replaces = ::stat(to.c_str(), &facts) == 0;
    if (replaces) {
        UniqueFd written(OpenCloseOnExec(from, O_RDONLY));
        if (!written.IsOpen() || ::fsync(written.Get()) != 0) return Status::Failure(errno, "write", from);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return Status::Failure(errno, "rename", from);
    if (replaces) {
        UniqueFd folder(OpenCloseOnExec(FolderOf(to), O_RDONLY | O_DIRECTORY));
        if (folder.IsOpen()) ::fsync(folder.Get());
    }
    return Status::Success();
}

}  // namespace platform
