#include "core/FileCopy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/FileSystem.h"
#include "core/Path.h"

bool CopyFileIntoPlace(const CKvString& source, const CKvString& target, std::uint32_t blockSize, bool verify,
                       CKvString& message) {
    const CKvString temporary = GetFolder(target) + "." + GetFileName(target) + ".tintara-copy";
    (void)DeleteFile(temporary);
    errno = 0;
    if (!CopyFileVerified(source, temporary, false, blockSize, verify) ||
        std::rename(temporary.GetText(), target.GetText()) != 0) {
        message = "Cannot copy " + source + " to " + target + ": " +
                  CKvString(errno != 0 ? std::strerror(errno) : "the copy does not match its source");
        (void)DeleteFile(temporary);
        return false;
    }
    return true;
}
