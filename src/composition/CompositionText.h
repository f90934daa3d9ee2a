#pragma once

#include <memory>

#include "core/Error.h"
#include "core/String.h"

/// A frame rate as the composition's messages show it: 3 decimals, trailing zeros and point removed, and the
/// localised "drop frame" after a blank for a drop-frame rate.
[[nodiscard]] CKvString KvRateText(double rate, bool dropFrame);
/// Reads the whole file as it is; false with "Unable to open composition file" on the path when it cannot.
[[nodiscard]] bool KvReadWholeFile(const CKvString& path, CKvString& text, std::unique_ptr<CKvError>& report);
