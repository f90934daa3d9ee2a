#include "core/FileCopy.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/Crc32.h"
#include "core/FileSystem.h"
#include "core/Path.h"

namespace {

// "." + the target's name + ".tintara-copy"; where that is longer than a name may be, the name is cut and its
// checksum keeps two long names that begin alike apart.
CKvString TemporaryName(const CKvString& name) {
    static constexpr int kSuffixBytes = 13;  // ".tintara-copy"
    if (1 + name.GetLength() + kSuffixBytes <= NAME_MAX) return "." + name + ".tintara-copy";
    CKvCrc32 crc;
    crc.Update(name.GetText(), static_cast<std::uint32_t>(name.GetLength()));
    CKvString checksum;
    checksum.Format("~%08x", crc.GetValue());
    return "." + name.Left(NAME_MAX - 1 - checksum.GetLength() - kSuffixBytes) + checksum + ".tintara-copy";
}

}  // namespace

bool CopyFileIntoPlace(const CKvString& source, const CKvString& target, std::uint32_t blockSize, bool verify,
                       CKvString& message) {
    const CKvString temporary = GetFolder(target) + TemporaryName(GetFileName(target));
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
