// Drag and drop onto the timeline window between or beside its views: each drop makes a new timeline with a view
// of its own where the marker showed it; a timeline view dragged within the window changes places.

#include <algorithm>

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/DropContent.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackDragButton.h"
#include "panels/timeline/TrackView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"

namespace {

constexpr std::int32_t kMarkerHeight = 3;

/// What a drop beside the views makes of the payload; `accepted` is false for what the window refuses.
struct SDropBesideViews : SKvDrop {
    bool accepted = false;
};

SDropBesideViews ReadPayload(const CKvDragPayload* payload, std::uint32_t modifiers) {
    SDropBesideViews drop;
    static_cast<SKvDrop&>(drop) = KvReadDrop(payload, modifiers);
    if (drop.timelineView != nullptr) {
        drop.accepted = true;
    } else if (drop.trackView != nullptr) {
        // A sound track alone makes no picture.
        drop.accepted = drop.trackView->GetViewKind() != EKvTrackViewKind::Audio;
    } else if (drop.clipView != nullptr) {
        // Only a shot stands alone on a timeline of its own.
        drop.accepted = drop.clipView->GetViewKind() == EKvTrackViewKind::Shots;
    } else {
        drop.accepted = drop.material != EKvDropMaterial::None && drop.material != EKvDropMaterial::TrackGroup;
    }
    return drop;
}

/// The view a payload comes from, which a drop must leave standing until the drag has ended.
const CKvTimelineView* SourceView(const SDropBesideViews& drop) {
    if (drop.timelineView != nullptr) return drop.timelineView;
    if (drop.trackView != nullptr) return &drop.trackView->GetTimelineView();
    if (drop.clipView != nullptr) return &drop.clipView->GetTrackView().GetTimelineView();
    return nullptr;
}

}  // namespace

CKvTimelineEditor::SDropPlace CKvTimelineEditor::FindDropPlace(std::int32_t y, const CKvTimelineView* skipped) const {
    SDropPlace place;
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        const CKvTimelineView& view = *m_views[i];
        if (&view == skipped) continue;
        const std::int32_t middle = (view.GetRect().top + view.GetRect().bottom) / 2;
        if (middle <= y) {
            place.above = std::int32_t(i);
            break;
        }
        place.below = std::int32_t(i);
    }
    return place;
}

std::int32_t CKvTimelineEditor::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                          std::uint32_t modifiers) {
    (void)dragOffset;
    const SDropBesideViews drop = ReadPayload(payload, modifiers);
    if (!drop.accepted || m_engine == nullptr) {
        // Asked last of the windows under the pointer, and about an empty payload when a drag is cancelled: the
        // edges that a clip below marked as meeting it are no longer met.
        HideDropIndicator();
        ClearEdgeMarks();
        return EDropKind::None;
    }
    ClearEdgeMarks();
    CKvPoint local = point;
    MapPointToLocal(local);
    const SDropPlace place = FindDropPlace(local.y, drop.copy ? nullptr : drop.timelineView);
    std::int32_t y = kFixedLayoutSize;
    if (place.below >= 0) {
        y = m_views[std::size_t(place.below)]->GetRect().top - 1;
    } else if (place.above >= 0) {
        y = m_views[std::size_t(place.above)]->GetRect().bottom - 2;
    }
    const CKvRect rect{0, y, Width(), y + kMarkerHeight};
    if (m_dropMarker != nullptr) {
        m_dropMarker->SetGeometry(rect, true);
    } else {
        m_dropMarker = new CKvDropIndicator(&GetChildren(), rect);
    }
    m_dropMarker->BringToFront();
    for (const auto& view : m_views) view->HideDropIndicators(nullptr);
    return drop.copy ? EDropKind::Copy : EDropKind::Accept;
}

CKvTimelineView& CKvTimelineEditor::NewTimelineForDrop(const SDropPlace& place) {
    CKvComposition& composition = *GetComposition();
    auto created = std::make_unique<CKvTimeline>(GetFrameRate());
    CKvTimeline& timeline = *created;
    // Beside a timeline with clips the new one starts where that one does.
    const std::int32_t neighbour = place.below >= 0 ? place.below : place.above;
    if (neighbour >= 0 && m_views[std::size_t(neighbour)]->HasClips())
        // The new timeline holds no clip yet: any origin is taken.
        (void)timeline.SetOrigin(m_views[std::size_t(neighbour)]->GetTimeline().GetOrigin());
    std::int32_t index = std::int32_t(m_views.size());
    if (place.below >= 0) {
        index = place.below + 1;
    } else if (place.above >= 0) {
        index = place.above;
    }
    composition.InsertTimelineAt(std::move(created), index);
    m_views.insert(m_views.begin() + index, MakeView(timeline));
    return *m_views[std::size_t(index)];
}

bool CKvTimelineEditor::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                             std::uint32_t modifiers) {
    (void)dragOffset;
    HideDropIndicator();
    ClearEdgeMarks();
    const SDropBesideViews drop = ReadPayload(payload, modifiers);
    CKvComposition* composition = GetComposition();
    if (!drop.accepted || composition == nullptr) return false;
    if (drop.material == EKvDropMaterial::File) return OpenTimelineView(KvDropPath(payload));
    CKvString reason;
    if (!KvCanBuildDroppedClip(payload, reason)) {
        Report(reason);
        return false;
    }
    CKvPoint local = point;
    MapPointToLocal(local);
    const bool reorder = drop.timelineView != nullptr && !drop.copy;
    const SDropPlace place = FindDropPlace(local.y, reorder ? drop.timelineView : nullptr);
    if (reorder) {
        // A view put back between the same neighbours changes nothing and records nothing.
        const auto at = std::find_if(m_views.begin(), m_views.end(),
                                     [&](const auto& view) { return view.get() == drop.timelineView; });
        const std::int32_t index = std::int32_t(at - m_views.begin());
        if (at == m_views.end()) return false;
        if ((place.below < 0 || place.below == index - 1) && (place.above < 0 || place.above == index + 1)) return true;
    }
    const COwnListEdit own(*this);
    // The one empty timeline of a fresh setup gives its place to what is dropped, unless the drag comes from it.
    CKvTimelineView* empty = m_views.size() == 1 && !m_views.front()->HasClips() ? m_views.front().get() : nullptr;
    if (empty == SourceView(drop)) empty = nullptr;
    CKvClipView* selected = nullptr;
    CKvTimelineView* made = nullptr;
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/Timeline/UndoEntries/TimelineEdit=Timeline editing (drag & drop)"),
                                 true);
        if (reorder) {
            // The view changes places; its timeline moves in the composition with it.
            const auto at = std::find_if(m_views.begin(), m_views.end(),
                                         [&](const auto& view) { return view.get() == drop.timelineView; });
            if (at == m_views.end()) return false;
            const CKvTimelineView* below = place.below >= 0 ? m_views[std::size_t(place.below)].get() : nullptr;
            const CKvTimelineView* above = place.above >= 0 ? m_views[std::size_t(place.above)].get() : nullptr;
            std::unique_ptr<CKvTimelineView> moved = std::move(*at);
            m_views.erase(at);
            const auto indexOf = [&](const CKvTimelineView* view) {
                return std::int32_t(
                    std::find_if(m_views.begin(), m_views.end(), [&](const auto& v) { return v.get() == view; }) -
                    m_views.begin());
            };
            std::int32_t index = std::int32_t(m_views.size());
            if (below != nullptr) {
                index = indexOf(below) + 1;
            } else if (above != nullptr) {
                index = indexOf(above);
            }
            composition->MoveTimeline(&moved->GetTimeline(), index);
            made = moved.get();
            m_views.insert(m_views.begin() + index, std::move(moved));
            empty = nullptr;
        } else if (drop.timelineView != nullptr) {
            // A copy of the whole timeline.
            std::unique_ptr<CKvTimelineView> copy = drop.timelineView->Duplicate();
            if (!copy) return false;
            std::int32_t index = std::int32_t(m_views.size());
            if (place.below >= 0) {
                index = place.below + 1;
            } else if (place.above >= 0) {
                index = place.above;
            }
            composition->MoveTimeline(&copy->GetTimeline(), index);
            copy->UpdateGeometry();
            made = copy.get();
            m_views.insert(m_views.begin() + index, std::move(copy));
        } else {
            CKvTimelineView& view = NewTimelineForDrop(place);
            made = &view;
            CKvTimeline& timeline = view.GetTimeline();
            if (drop.trackView != nullptr) {
                std::unique_ptr<CKvTrackView> copy = drop.trackView->DuplicateInto(view, !drop.copy);
                std::unique_ptr<CKvTrack> track = copy->TakeTrack();
                timeline.AddTrack(std::move(track));
                view.InsertTrackView(std::move(copy), 0);
                if (!drop.copy && !drop.trackView->GetTimelineView().GetTimeline().IsLocked())
                    drop.trackView->SetMovedAway(true);
            } else {
                const EKvClipKind kind = drop.clipView != nullptr ? EKvClipKind::Shot : KvTrackKindOf(drop.material);
                auto created = std::make_unique<CKvTrack>(kind);
                CKvTrack& track = *created;
                timeline.AddTrack(std::move(created));
                std::unique_ptr<CKvTrackView> trackView = CKvTrackView::Create(view, track);
                CKvTrackView& row = *trackView;
                view.InsertTrackView(std::move(trackView), 0);
                std::unique_ptr<CKvClipView> clipView;
                std::int32_t position = timeline.GetOrigin();
                if (drop.clipView != nullptr) {
                    // The clip keeps its own place in time.
                    clipView = drop.clipView->CloneForTrack(row, false);
                    position = drop.clipView->GetClip()->GetPosition();
                } else {
                    SKvDroppedClip built = KvBuildDroppedClip(*this, timeline, payload, GetDefaultClipLength());
                    if (!built.reason.IsEmpty()) Report(built.reason);
                    clipView = CKvClipView::CreateOwning(row, std::move(built.clip));
                }
                if (!clipView) {
                    // Nothing to show: the new timeline goes again within the same step.
                    CloseTimelineView(&view);
                    return false;
                }
                CKvClipView& inserted = *clipView;
                row.InsertClipView(position, std::move(clipView), nullptr);
                if (drop.clipView != nullptr && !drop.copy) {
                    drop.clipView->MarkForRemoval();
                    selected = &inserted;
                }
            }
        }
        if (selected != nullptr) SelectClip(made, selected);
    }
    ShowNewView(*made, empty);
    return true;
}

void CKvTimelineEditor::ShowNewView(CKvTimelineView& made, CKvTimelineView* empty) {
    m_root.Invalidate();
    made.GetElement().Invalidate();
    made.Relayout();
    if (empty != nullptr) {
        CloseTimelineView(empty);
    } else {
        ZoomToFit(true);
        CentreOnPlayhead(false);
    }
}
