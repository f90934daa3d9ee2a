#pragma once

#include "core/Rect.h"

class CKvComposition;
class CKvDisplayBlitter;
class CKvPlaybackEngine;

/// Carries the player's view (mirror, zoom and pan) into the display each tick, and fits the picture of each
/// composition that is shown into the picture area once it has been drawn: shrunk to fit, never enlarged. The
/// fit follows the picture area while the zoom is the fitted one; a zoom of the user's own stays. Main thread
/// only.
class CKvViewFitting {
public:
    /// Reads what the display last drew, fits a new picture, and hands the view to the display. True when the
    /// picture must be drawn again.
    [[nodiscard]] bool Apply(CKvPlaybackEngine& engine, CKvDisplayBlitter& display);

    /// Whether the picture of `composition` has been fitted (borrowed, compared only).
    [[nodiscard]] bool HasFitted(const CKvComposition* composition) const { return composition == m_fitted; }

    /// The union of the views' picture rectangles as last drawn; empty before anything was.
    [[nodiscard]] const CKvRect& GetPictureBounds() const { return m_bounds; }

    /// `zoom` scaled so that `bounds`, drawn at it, fit `area`; `zoom` itself when either is empty. With
    /// `enlarge` false the result is at most 1.
    [[nodiscard]] static double ZoomToFit(double zoom, const CKvRect& bounds, const CKvRect& area, bool enlarge);

private:
    const CKvComposition* m_fitted = nullptr;  ///< borrowed for comparison only
    double m_fittedZoom = 0;
    CKvRect m_fittedArea;
    CKvRect m_bounds;
};
