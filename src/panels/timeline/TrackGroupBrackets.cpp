#include "panels/timeline/TrackGroupBrackets.h"

#include <algorithm>
#include <vector>

#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "raster/RasterImage.h"
#include "timeline/clips/Track.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

bool IsBegin(const CKvTrackView& track) {
    return track.GetTrack().GetKind() == EKvClipKind::GroupBegin;
}

}  // namespace

CKvTrackGroupBrackets::CKvTrackGroupBrackets(CKvTimelineView& view)
    : CKvWindow(&view.GetChildren(), CKvRect{0, 0, 0, 0}, CKvWindowFlags{false, false}, CKvString()), m_view(view) {
    SetMouseTransparent(true);
}

void CKvTrackGroupBrackets::Update() {
    const auto& tracks = m_view.GetTrackViews();
    if (tracks.empty()) {
        m_depth = 0;
        SetVisible(false);
        return;
    }
    std::vector<CKvTrackView*> open;  // begin markers without their end yet, innermost last
    std::int32_t deepest = 0;
    for (const auto& owned : tracks) {
        CKvTrackView& track = *owned;
        if (track.GetViewKind() != EKvTrackViewKind::GroupMarker) continue;
        std::int32_t c = deepest < 2 ? 1 : deepest;
        if (IsBegin(track)) {
            if (!open.empty() && open.back()->GetGroupDepth() == 1) {
                // A group opened inside another: the open ones move one step outwards.
                std::int32_t given = 0;
                std::int32_t k = 1;
                for (auto it = open.rbegin(); it != open.rend() && (*it)->GetGroupDepth() == k; ++it, ++k) {
                    (*it)->SetGroupDepth(k + 1);
                    given = k + 1;
                }
                c = std::max(deepest, given);
            }
            track.SetGroupDepth(1);
            track.SetGroupColour(kMatchedColour);
            open.push_back(&track);
            deepest = c;
        } else if (!open.empty()) {
            track.SetGroupDepth(open.back()->GetGroupDepth());
            track.SetGroupColour(kMatchedColour);
            open.pop_back();
        } else {
            track.SetGroupDepth(1);
            track.SetGroupColour(kUnmatchedColour);
            deepest = c;
        }
    }
    for (CKvTrackView* begin : open) begin->SetGroupColour(kUnmatchedColour);
    m_depth = deepest;
    if (m_depth > 0) {
        const CKvRect rect = GetRect();
        SetGeometry(CKvRect{rect.right - 8 * m_depth - 4, rect.top, rect.right, rect.bottom}, true);
        SetVisible(true);
    } else {
        SetVisible(false);
    }
}

void CKvTrackGroupBrackets::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    std::vector<const CKvTrackView*> open;
    for (const auto& owned : m_view.GetTrackViews()) {
        const CKvTrackView& track = *owned;
        if (track.GetViewKind() != EKvTrackViewKind::GroupMarker) continue;
        const std::int32_t d = track.GetGroupDepth();
        const std::uint32_t colour = track.GetGroupColour();
        const std::int32_t top = paintRect.top + track.GetRect().top;
        const std::int32_t bottom = paintRect.top + track.GetRect().bottom;
        const std::int32_t h = 8 * d - 6;
        scope.BlendFillRect(CKvRect{paintRect.left, top, paintRect.left + h, bottom}, colour, false);
        const bool matched = colour == kMatchedColour;
        const char* image = IsBegin(track) ? (matched ? "TrackGroupStart" : "TrackGroupStartNoMatch")
                                           : (matched ? "TrackGroupEnd" : "TrackGroupEndNoMatch");
        if (const CKvRasterImage* picture = WidgetImage(image))
            scope.DrawImageAt(*picture, CKvPoint{paintRect.left + h, top - 2}, 256, true);
        if (IsBegin(track)) {
            open.push_back(&track);
        } else if (!open.empty()) {
            const std::int32_t beginTop = paintRect.top + open.back()->GetRect().top;
            scope.BlendFillRect(CKvRect{paintRect.left + h + 2, bottom + 2, paintRect.left + 8 * d, beginTop - 2},
                                colour, false);
            open.pop_back();
        }
    }
}
