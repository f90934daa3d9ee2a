#pragma once

#include <utility>
#include <vector>

#include "core/String.h"

/// The lines of a preset list (the render sizes, the pixel aspects): a name, a tab and a value, the name standing
/// for the value when there is none; blank lines are skipped. `read` tells whether the file could be read at all.
[[nodiscard]] std::vector<std::pair<CKvString, CKvString>> ReadPresetLines(const CKvString& path, bool& read);

/// The files of each folder in turn whose extension is `extension` in any case ("A.KEPF" too), sorted by name
/// within their folder; a folder that cannot be listed adds none.
[[nodiscard]] std::vector<CKvString> ListPresetFiles(const std::vector<CKvString>& folders, const char* extension);
