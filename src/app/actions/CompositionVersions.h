#pragma once

#include <cstdint>
#include <string>

#include "core/String.h"

/// The number of the next version of the composition file `base` + ".kvcp": one more than the largest n of the
/// files `base` + "_v" + n + ".kvcp" beside it (names compared without regard to case, n a plain decimal
/// number), 1 when there are none. `base` is the path without its extension.
[[nodiscard]] std::uint32_t NextCompositionVersion(const std::string& base);

/// Before a composition file is overwritten: copies the file at `path` (ending in ".kvcp") to its next numbered
/// version beside it, so that the earlier save is kept. True when the copy is made or there is no file to keep;
/// false with the reason when the copy fails, and then the file must not be overwritten.
[[nodiscard]] bool KeepCompositionVersion(const CKvString& path, CKvString& error);
