#pragma once

#include <cstdint>

#include "core/Point.h"

class CKvPaintScope;

/// The drawing that the pages of the Clip and Audio tabs share. Main thread only.
namespace ClipPageDrawing {

/// How a label sits at its point: left or right of it, centred vertically on it.
enum class EAnchor : std::int32_t { TopLeft, TopRight, MiddleRight };

/// Clears to the panel background and draws the two separator rows across the top.
void PaintBackground(CKvPaintScope& scope, std::int32_t width, std::int32_t height, std::uint32_t background);
/// A label in the interface font at size 10, white; a "$$$/" literal is translated first.
void PaintLabel(CKvPaintScope& scope, const char* text, const CKvPoint& point, EAnchor anchor);

}  // namespace ClipPageDrawing
