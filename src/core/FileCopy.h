#pragma once

#include <cstdint>

#include "core/String.h"

/// CopyFileVerified into a hidden temporary file beside the target ("." + its name + ".tintara-copy", the name cut
/// where that would be too long a name), renamed into place only once it is whole (and, with verify, read back
/// equal): a failed copy leaves an earlier target as it was, and a scan of the folder never lists a copy under way.
/// False with the reason in `message`.
[[nodiscard]] bool CopyFileIntoPlace(const CKvString& source, const CKvString& target, std::uint32_t blockSize,
                                     bool verify, CKvString& message);
