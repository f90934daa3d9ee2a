#pragma once

#include <memory>
#include <vector>

#include "formats/ImageFileFormat.h"

/// Appends the formats read through outside libraries, in registry order: OpenEXR, TIFF, PNG, JPEG, GIF. All
/// have signatures, so they go before the formats whose files have none.
void AddLibraryFormats(std::vector<std::unique_ptr<CKvImageFileFormat>>& formats);
