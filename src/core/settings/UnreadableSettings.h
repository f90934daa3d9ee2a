#pragma once

#include "core/String.h"

class IKvSettings;

/// For a `Load` of `store` from `path` that failed. A file that is there but does not read (a hand edit gone
/// wrong) would be replaced by the defaults at the next save: it moves aside to "<path>.unreadable", and the
/// store, which may hold what was read before the fault, is emptied. Gives the line for the log; empty when no
/// file is at `path` (a first run), and the store is then left as it is.
[[nodiscard]] CKvString KvKeepUnreadableSettings(IKvSettings& store, const CKvString& path);
