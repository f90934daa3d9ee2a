#pragma once

#include "core/String.h"

/// True for a later part of a split R3D recording ("clip_002.R3D") whose previous part exists: a recording
/// contributes only its first part.
[[nodiscard]] bool IsR3DContinuationFile(const CKvString& path);

/// True for our own metadata files beside the material (".reel", ".meta", ".reelinfo"), which no reel holds.
[[nodiscard]] bool IsReelMetadataFile(const CKvString& sequencePath);
