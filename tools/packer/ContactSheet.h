#pragma once

#include <filesystem>
#include <vector>

#include "Manifest.h"

/// Draws every picture of the manifest on the panel grey of the widget set, each at its own size and, when small,
/// enlarged without smoothing beside it so that every pixel can be judged, with its name and size below, and saves
/// the sheet as a PNG. Throws std::runtime_error when a drawing fails or the sheet cannot be saved.
void WriteContactSheet(const std::vector<SKvArtEntry>& entries, const std::filesystem::path& path);
