#pragma once

#include <string>

#include "platform/Status.h"

namespace platform {

/// Creates one folder (mode 0777 less the umask); its parent must exist.
Status MakeFolder(const std::string& folder);
/// Removes a file or a symbolic link (never what the link points to). Folders are refused.
Status RemoveFile(const std::string& path);
/// Removes a folder. With recursive, its contents go first; symbolic links inside are removed as links and never
/// followed, and a folder that is itself a link is refused, so nothing outside the folder is ever touched.
Status RemoveFolder(const std::string& folder, bool recursive);
/// True when both paths name the same existing file (the same device and inode: hard links and symbolic links
/// to one file count as the same).
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);
/// Copies a regular file with its permissions and modification time. With failIfExists an existing target is
/// refused; a target that is the source itself is always refused, since truncating it would destroy the source.
/// The copy replaces the target only once it is whole: a failed copy leaves no partial file, and an existing
/// target as it was. A target that is a link gets its file replaced, as `ReplaceFile` does.
Status CopyRegularFile(const std::string& source, const std::string& target, bool failIfExists);
/// Renames a file or a folder, never replacing what bears the new name: an existing target fails with EEXIST and
/// both stay as they were. Where the file system cannot rename without replacing, a file is linked under the new
/// name and unlinked under the old one (the link refuses an existing name); a folder is then refused (ENOTSUP)
/// rather than risk a silent replacement. Across file systems the rename fails with EXDEV.
Status RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
