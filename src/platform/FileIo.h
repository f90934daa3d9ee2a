#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Status.h"

namespace platform {

/// Reads the whole file into bytes (replacing what bytes held).
Status ReadWholeFile(const std::string& path, std::string& bytes);
/// Reads the first `count` bytes of the file into bytes, or all of it when it is shorter.
Status ReadFileStart(const std::string& path, std::size_t count, std::string& bytes);

/// Success when `path` is absent, not a regular file, or a file that this process may write; otherwise the
/// failure to open it for writing. A file without any write permission counts as read-only even for root.
Status CheckWritable(const std::string& path);

/// The real file behind `path` when it is a symbolic link, so that a rename replaces the file and not the link;
/// `path` itself otherwise, and for a link that leads nowhere.
[[nodiscard]] std::string ResolveLinks(const std::string& path);

/// When `ReplaceFile` waits for the disk.
enum class ESync {
    Always,  ///< the bytes and the rename are on the disk before it returns
    /// Only where a file is replaced, whose old bytes a power cut must not cost. A new file is renamed into place
    /// when its bytes are written, and the system writes it back: a render's frames go at the pace of the
    /// render, not of the disk, and a cut can lose only frames that were not there before.
    WhenReplacing,
};

/// Replaces the file's contents with bytes so that a failure at any point leaves the old file as it was: the bytes
/// go to a temporary file beside it, every write is checked, the temporary file is synced (as `sync` says) and
/// then renamed over the old one. A symbolic link is followed, so the link stays and its target gets the new
/// bytes; a new file takes the old one's permissions. A target that is not a regular file (a device, a pipe) is
/// written in place. A read-only target (`CheckWritable`) is refused and stays as it was.
Status ReplaceFile(const std::string& path, std::string_view bytes, ESync sync = ESync::Always);

/// What `ReplaceFileBy` does when the file exists.
enum class EExisting {
    Replace,
    Keep,  ///< fail with EEXIST and leave it as it is, also when it appears while the new bytes are written
};

/// `ReplaceFile` with the bytes written by `write` into the descriptor that it is given: a temporary file beside
/// the target, or the target itself where that is not a regular file. A failure that `write` returns comes back
/// as it is, and the old file stays as it was.
Status ReplaceFileBy(const std::string& path, const std::function<Status(int fd)>& write, ESync sync,
                     EExisting existing);

/// Renames a finished file `from` onto `to`, beside it on the same file system. When `to` exists, `from` is synced
/// first and the folder after, so that a cut of power cannot leave the earlier file gone and the new one unwritten.
Status MoveIntoPlace(const std::string& from, const std::string& to);

}  // namespace platform
