#pragma once

#include <memory>

class CKvFrameCache;

/// The frame cache of the desktop's thumbnails, apart from the player's: a folder of pictures decodes on up to
/// twelve loaders side by side (all processors but two, at least two), and what the desktop loads never pushes
/// frames of the timeline out of the player's cache.
[[nodiscard]] std::unique_ptr<CKvFrameCache> MakeThumbnailCache();
