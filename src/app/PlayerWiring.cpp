#include "app/PlayerWiring.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/actions/ActionSet.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"

namespace {

/// The union of the rectangles of the views that show one of `sources` with a real picture; empty otherwise.
CKvRect DrawnBounds(const CKvDisplayBlitter& display, const std::vector<IKvCompositionSource*>& sources) {
    CKvRect bounds = CKvRect::Empty();
    for (std::uint32_t v = 0; v < display.GetViewCount(); ++v) {
        const CKvDisplayBlitter::View& view = display.GetView(v);
        if (view.viewRect.IsEmpty() || display.IsPlaceholder(view.image)) continue;
        if (std::find(sources.begin(), sources.end(), view.source) == sources.end()) continue;
        bounds.Unite(view.viewRect);
    }
    return bounds.IsEmpty() ? CKvRect{} : bounds;
}

}  // namespace

double CKvViewFitting::ZoomToFit(double zoom, const CKvRect& bounds, const CKvRect& area, bool enlarge) {
    if (bounds.IsEmpty() || area.IsEmpty()) return zoom;
    const double fitted =
        zoom * std::min(double(area.Height()) / bounds.Height(), double(area.Width()) / bounds.Width());
    return enlarge ? fitted : std::min(fitted, 1.0);
}

bool CKvViewFitting::Apply(CKvPlaybackEngine& engine, CKvDisplayBlitter& display) {
    std::vector<IKvCompositionSource*> sources;
    engine.CollectSources(sources);
    m_bounds = DrawnBounds(display, sources);

    const CKvComposition* composition = engine.GetComposition();
    const CKvRect area = display.GetPictureRect();
    const bool followArea =
        composition == m_fitted && std::abs(engine.GetViewZoom() - m_fittedZoom) <= 1e-9 && area != m_fittedArea;
    if ((composition != m_fitted || followArea) && !m_bounds.IsEmpty()) {
        // Fitted to the unzoomed size, so that a refit after a resize may grow back up to one to one.
        const double zoom = ZoomToFit(engine.GetViewZoom(), m_bounds, area, false);
        engine.SetViewZoom(zoom, 0);
        m_fitted = composition;
        m_fittedZoom = zoom;
        m_fittedArea = area;
    }

    std::int32_t panX = 0, panY = 0;
    UnpackViewPan(engine.GetViewPan(), panX, panY);
    const bool dirtyBefore = display.IsPictureDirty();
    display.SetViewTransform(engine.IsMirroredHorizontally(), engine.IsMirroredVertically(), engine.GetViewZoom(),
                             engine.GetViewZoom(), panX, panY, false);
    return !dirtyBefore && display.IsPictureDirty();
}
