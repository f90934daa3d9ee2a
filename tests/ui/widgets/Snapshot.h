#pragma once

#include <string>
#include <vector>

#include "core/Rect.h"

class CKvWindow;

/// Composes the surfaces of the windows (a window without one as its background fill), at their display positions, over
/// a mid grey into a PNG of `area` named `name` in the folder of $TINTARA_UI_SHOTS, so that a person can look at what a
/// control draws. Nothing when the variable is not set. False when the file could not be written.
bool SaveSnapshot(const std::string& name, const CKvRect& area, const std::vector<const CKvWindow*>& windows);

/// Appends the window and, in stacking order, every shown window inside it, as `SaveSnapshot` wants them.
void CollectShownWindows(const CKvWindow& window, std::vector<const CKvWindow*>& windows);
