#pragma once

#include "core/Rect.h"
#include "grading/OverlayDrawing.h"

class CKvMask;

/// The mask being edited as the viewer outlines it over `target` (window pixels), its reference size mapped onto
/// the target (mask units are the source's pixels when it has none, `sourceWidth` x `sourceHeight`): every
/// contour's outline at the mask's current time, the active one in white and the others in grey, and the active
/// contour's points as squares (larger when selected), green, or red where `markUnkeyed` is set and the point has no
/// key at the mask's time.
[[nodiscard]] CKvOverlayDrawing BuildMaskOverlay(const CKvMask& mask, const CKvRect& target, double sourceWidth,
                                                 double sourceHeight, bool markUnkeyed);
