#pragma once

#include <QImage>

#include "Manifest.h"

/// Renders the entry's SVG at its own size into premultiplied ARGB32 pixels (blue, green, red, alpha in memory on
/// this little-endian machine), antialiased over transparent black. Throws std::runtime_error naming the drawing when
/// it does not parse, its size is not the one the manifest gives, or it leaves every pixel clear.
[[nodiscard]] QImage RenderDrawing(const SKvArtEntry& entry);
