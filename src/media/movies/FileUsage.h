#pragma once

#include "core/String.h"

/// Process-wide counts of the users of movie files: a clip view counts the movie it shows from its creation to
/// its destruction, and the frame cache never closes the loader of a path in use. Paths compare exactly, as file
/// names do here: `A.mov` and `a.mov` are two files. Safe from any thread.
class CKvFileUsage {
public:
    /// The path's count plus one; a new path enters with 1.
    static void Increment(const CKvString& path);
    /// The path's count minus one; it leaves at 0. A path not counted is left alone.
    static void Decrement(const CKvString& path);
    [[nodiscard]] static bool IsInUse(const CKvString& path);
};
