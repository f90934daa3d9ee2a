// Drag and drop onto a timeline view, between and around its tracks: each drop makes one new track where the
// marker showed it, of the stacking band of what was dropped; a playhead head moves its playhead or adds one.

#include <algorithm>
#include <climits>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/DropContent.h"
#include "panels/timeline/ElementIcons.h"
#include "panels/timeline/PlayheadHead.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackDragButton.h"
#include "panels/timeline/TrackGroupBrackets.h"
#include "panels/timeline/TrackView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"

namespace {

constexpr std::int32_t kNoTracksMarkerY = 25;
constexpr std::int32_t kMarkerHeight = 3;

CKvPlayheadHead* DraggedHead(const CKvDragPayload* payload) {
    if (payload == nullptr || !payload->IsKindOf<CKvPlayheadHead::CPayload>()) return nullptr;
    return &static_cast<const CKvPlayheadHead::CPayload*>(payload)->GetHead();
}

/// What a drop between the tracks makes of the payload: the stacking band of its new track; `accepted` is false
/// for what the view refuses.
struct SDropBetweenTracks : SKvDrop {
    bool accepted = false;
    EKvTrackSection section = EKvTrackSection::Picture;
};

SDropBetweenTracks ReadPayload(const CKvDragPayload* payload, std::uint32_t modifiers) {
    SDropBetweenTracks drop;
    static_cast<SKvDrop&>(drop) = KvReadDrop(payload, modifiers);
    if (drop.trackView != nullptr) {
        drop.section = drop.trackView->GetSection();
        drop.accepted = true;
    } else if (drop.clipView != nullptr) {
        // A pan and scan clip stands for the whole timeline's framing: it does not leave its track.
        drop.section = drop.clipView->GetSection();
        drop.accepted = drop.clipView->GetViewKind() != EKvTrackViewKind::PanScan;
    } else if (drop.timelineView == nullptr) {
        drop.section = KvSectionOf(drop.material);
        drop.accepted = drop.material != EKvDropMaterial::None && drop.material != EKvDropMaterial::File;
    }
    return drop;
}

/// The frame a dragged playhead head's line would stand on: its anchor at the pointer, snapped unless Alt.
std::int32_t HeadFrame(const CKvTimelineView& view, const CKvPoint& point, const CKvPoint& dragOffset,
                       std::uint32_t modifiers) {
    CKvTimelineEditor& editor = view.GetEditor();
    CKvPoint local = point;
    view.MapPointToLocal(local);
    CKvPoint editorPoint = point;
    editor.MapPointToLocal(editorPoint);
    bool endSnapped = false;
    return editor.SnapFrame(editor.XToFrame(local.x + dragOffset.x + CKvPlayheadHead::kAnchor), 0, editorPoint, true,
                            nullptr, (modifiers & EDropModifier::Alt) != 0, endSnapped);
}

}  // namespace

CKvTimelineView::SInsertion CKvTimelineView::FindInsertion(std::int32_t section, std::int32_t y,
                                                           const CKvTrackView* skipped) const {
    SInsertion insertion;
    for (const auto& track : m_tracks) {
        if (track.get() == skipped) continue;
        const std::int32_t band = std::int32_t(track->GetSection());
        const CKvRect& rect = track->GetRect();
        if (band > section || (band == section && y >= (rect.top + rect.bottom) / 2)) {
            insertion.above = track.get();
            break;
        }
        insertion.below = track.get();
    }
    return insertion;
}

void CKvTimelineView::ShowDropMarker(const CKvRect& rect) {
    if (m_dropMarker != nullptr) {
        m_dropMarker->SetGeometry(rect, true);
    } else {
        m_dropMarker = new CKvDropIndicator(&GetChildren(), rect);
    }
    m_dropMarker->BringToFront();
    for (const auto& track : m_tracks) track->HideDropIndicator();
    m_editor.HideDropIndicator();
}

std::int32_t CKvTimelineView::QueryHeadDrop(const CKvDragPayload& payload, const CKvPoint& point,
                                            const CKvPoint& dragOffset, std::uint32_t modifiers) {
    (void)payload;
    CKvPoint editorPoint = point;
    m_editor.MapPointToLocal(editorPoint);
    const std::int32_t frame = HeadFrame(*this, point, dragOffset, modifiers);
    const std::int32_t x = m_editor.FrameToX(frame);
    ShowDropMarker({x - 1, kNoTracksMarkerY, x + 2, Height() - (ShowsThumbnails() ? 41 : 19)});
    m_editor.ShowEdgeMarks(editorPoint, frame, frame, nullptr);
    return (modifiers & EDropModifier::Control) != 0 ? EDropKind::Copy : EDropKind::Accept;
}

std::int32_t CKvTimelineView::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                        std::uint32_t modifiers) {
    // Heads are taken even on a locked timeline: they move no clip.
    if (DraggedHead(payload) != nullptr) return QueryHeadDrop(*payload, point, dragOffset, modifiers);
    const SDropBetweenTracks drop = ReadPayload(payload, modifiers);
    if (!drop.accepted) {
        HideDropIndicators(nullptr);
        return EDropKind::None;
    }
    if (m_timeline->IsLocked()) {
        // Taken, so that the window does not make a timeline of it and a dragged clip is not deleted; the drop
        // changes nothing and says why.
        HideDropIndicators(nullptr);
        m_editor.HideDropIndicator();
        return EDropKind::Accept;
    }
    m_editor.ClearEdgeMarks();
    CKvPoint local = point;
    MapPointToLocal(local);
    const SInsertion insertion =
        FindInsertion(std::int32_t(drop.section), local.y, drop.copy ? nullptr : drop.trackView);
    std::int32_t y = kNoTracksMarkerY;
    if (insertion.below != nullptr) {
        y = insertion.below->GetRect().top - 1;
    } else if (insertion.above != nullptr) {
        y = insertion.above->GetRect().bottom - 2;
    }
    ShowDropMarker({0, y, GetTrackAreaRight(), y + kMarkerHeight});
    return drop.copy ? EDropKind::Copy : EDropKind::Accept;
}

bool CKvTimelineView::DropHead(CKvPlayheadHead& head, const CKvPoint& point, const CKvPoint& dragOffset,
                               std::uint32_t modifiers) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    CKvComposition* composition = m_editor.GetComposition();
    if (engine == nullptr || composition == nullptr) return false;
    const std::int32_t frame = HeadFrame(*this, point, dragOffset, modifiers);
    const bool copy = (modifiers & EDropModifier::Control) != 0;
    CKvPlaybackEditLock edit(
        *engine, Tr("$$$/Timeline/UndoEntries/TimelineDragDropEditing=Timeline editing (drag & drop)"), true);
    const std::int64_t current = engine->GetPosition();
    if (HasPlayhead(&head.GetPlayhead()) && !copy) {
        CKvPlayhead& playhead = head.GetPlayhead();
        if (composition->GetCurrentPlayhead() == &playhead) {
            // The master moves every playhead with it.
            const std::int64_t delta = std::int64_t(frame) - (current + playhead.GetOffset());
            composition->ShiftPlayheads(
                static_cast<std::int32_t>(std::clamp<std::int64_t>(delta, INT32_MIN / 2, INT32_MAX / 2)));
        } else {
            playhead.SetOffset(
                static_cast<std::int32_t>(std::clamp<std::int64_t>(frame - current, INT32_MIN, INT32_MAX)));
            playhead.Invalidate();
        }
        head.Update(true);
    } else {
        AddPlayhead(frame, head.GetPlayhead().FollowsPlayer());
        if (!copy) head.SetRemoveAfterMove(true);
    }
    engine->SetDirty();
    return true;
}

CKvTrackView& CKvTimelineView::InsertNewTrack(std::unique_ptr<CKvTrack> track, std::unique_ptr<CKvTrackView> view,
                                              const SInsertion& insertion) {
    CKvTrackView& inserted = *view;
    std::int32_t index = std::int32_t(m_tracks.size());
    if (insertion.below != nullptr) {
        track = m_timeline->InsertTrackAfter(std::move(track), &insertion.below->GetTrack());
        index = IndexOfTrackView(insertion.below) + 1;
    } else if (insertion.above != nullptr) {
        track = m_timeline->InsertTrackBefore(std::move(track), &insertion.above->GetTrack());
        index = IndexOfTrackView(insertion.above);
    } else if (inserted.GetSection() == EKvTrackSection::Picture && m_timeline->GetTrackCount() > 0) {
        track = m_timeline->InsertTrackBefore(std::move(track), m_timeline->GetTrack(0));
        index = 0;
    } else {
        m_timeline->AddTrack(std::move(track));
        track.reset();
    }
    if (track) m_timeline->AddTrack(std::move(track));  // a neighbour not on the timeline: at the top
    InsertTrackView(std::move(view), index);
    return inserted;
}

bool CKvTimelineView::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                           std::uint32_t modifiers) {
    HideDropIndicators(nullptr);
    m_editor.ClearEdgeMarks();
    if (CKvPlayheadHead* head = DraggedHead(payload)) return DropHead(*head, point, dragOffset, modifiers);
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    const SDropBetweenTracks drop = ReadPayload(payload, modifiers);
    if (!drop.accepted || engine == nullptr) return false;
    if (m_timeline->IsLocked()) {
        m_editor.Report(Tr("$$$/Timeline/Tooltips/TimelineLocked=Timeline is locked"));
        return true;
    }
    CKvString reason;
    if (!KvCanBuildDroppedClip(payload, reason)) {
        m_editor.Report(reason);
        return false;
    }
    CKvPoint local = point;
    MapPointToLocal(local);
    CKvPoint editorPoint = point;
    m_editor.MapPointToLocal(editorPoint);
    bool endSnapped = false;
    std::int32_t frame = m_editor.SnapFrame(m_editor.XToFrame(local.x + dragOffset.x), 0, editorPoint, true, nullptr,
                                            (modifiers & EDropModifier::Alt) != 0, endSnapped);
    if (m_tracks.empty()) frame = m_timeline->GetOrigin();
    const SInsertion insertion =
        FindInsertion(std::int32_t(drop.section), local.y, drop.copy ? nullptr : drop.trackView);
    if (drop.trackView != nullptr && !drop.copy && &drop.trackView->GetTimelineView() == this) {
        // A track put back between the same neighbours changes nothing and records nothing.
        const std::int32_t index = IndexOfTrackView(drop.trackView);
        const auto at = [&](std::int32_t i) {
            return i >= 0 && i < std::int32_t(m_tracks.size()) ? m_tracks[std::size_t(i)].get() : nullptr;
        };
        if (insertion.below == at(index - 1) && insertion.above == at(index + 1)) return true;
    }

    CKvPlaybackEditLock edit(
        *engine, Tr("$$$/Timeline/UndoEntries/TimelineDragDropEditing=Timeline editing (drag & drop)"), true);
    CKvTrackView* made = nullptr;
    CKvClipView* selected = nullptr;
    if (drop.trackView != nullptr) {
        // A copy of the whole track, its clips with it; a move takes the dragged one away at the drag's end.
        std::unique_ptr<CKvTrackView> copy = drop.trackView->DuplicateInto(*this, !drop.copy);
        std::unique_ptr<CKvTrack> track = copy->TakeTrack();
        made = &InsertNewTrack(std::move(track), std::move(copy), insertion);
        if (!drop.copy && !drop.trackView->GetTimelineView().GetTimeline().IsLocked())
            drop.trackView->SetMovedAway(true);
    } else if (drop.material == EKvDropMaterial::TrackGroup) {
        std::unique_ptr<CKvTrack> track = static_cast<CKvTrackGroupDragItem*>(payload)->TakeTrack();
        if (!track) return false;
        std::unique_ptr<CKvTrackView> view = CKvTrackView::Create(*this, *track);
        made = &InsertNewTrack(std::move(track), std::move(view), insertion);
    } else {
        const EKvClipKind kind =
            drop.clipView != nullptr ? KvTrackKindOf(drop.clipView->GetViewKind()) : KvTrackKindOf(drop.material);
        std::unique_ptr<CKvClipView> clipView;
        std::int32_t position = frame;
        auto track = std::make_unique<CKvTrack>(kind);
        std::unique_ptr<CKvTrackView> view = CKvTrackView::Create(*this, *track);
        CKvTrackView& trackView = *view;
        made = &InsertNewTrack(std::move(track), std::move(view), insertion);
        if (drop.clipView != nullptr) {
            // The clip keeps its own place in time.
            clipView = drop.clipView->CloneForTrack(trackView, false);
            position = drop.clipView->GetClip()->GetPosition();
        } else {
            std::int32_t length = m_editor.GetDefaultClipLength();
            std::int32_t start = 0;
            std::int32_t span = 0;
            const auto under = [&](const CKvTrackView* neighbour) {
                return neighbour != nullptr && neighbour->GetClipRangeAtX(local.x, start, span);
            };
            switch (drop.material) {
                case EKvDropMaterial::Grading:
                    if (under(insertion.below)) position = start, length = span;
                    break;
                case EKvDropMaterial::Mask:
                    if (under(insertion.above) || under(insertion.below)) position = start, length = span;
                    break;
                case EKvDropMaterial::Sound:
                    if (under(insertion.below)) position = start;
                    break;
                case EKvDropMaterial::Dissolve: {
                    std::int32_t s0 = 0, l0 = 0;
                    if (under(insertion.above)) {
                        s0 = start, l0 = span;
                        if (under(insertion.below)) {
                            const std::int64_t a = std::max(s0, start);
                            const std::int64_t b = std::min(std::int64_t(s0) + l0, std::int64_t(start) + span);
                            if (a < b) position = std::int32_t(a), length = std::int32_t(b - a);
                        }
                    }
                    break;
                }
                default:
                    break;
            }
            SKvDroppedClip built = KvBuildDroppedClip(m_editor, *m_timeline, payload, length);
            if (!built.clip) {
                // Nothing to show on the new row: it goes again within the same step.
                RemoveTrackView(*made);
                if (!built.reason.IsEmpty()) m_editor.Report(built.reason);
                return false;
            }
            clipView = CKvClipView::CreateOwning(trackView, std::move(built.clip));
        }
        if (!clipView) {
            RemoveTrackView(*made);
            return false;
        }
        CKvClipView& inserted = *clipView;
        trackView.InsertClipView(position, std::move(clipView), nullptr);
        if (drop.clipView != nullptr && !drop.copy) {
            drop.clipView->MarkForRemoval();
            selected = &inserted;
        }
    }
    if (made->GetViewKind() != EKvTrackViewKind::GroupMarker && m_editor.GetCurrentTrackView() == nullptr) {
        for (const auto& track : m_tracks) {
            if (track->GetViewKind() == EKvTrackViewKind::GroupMarker) continue;
            m_editor.SetCurrentTrackView(track.get());
            break;
        }
    }
    if (selected != nullptr) m_editor.SelectClip(this, selected);
    m_element.Invalidate();
    made->CKvTimelineElement::Invalidate();
    made->Layout();
    made->Relayout();
    m_editor.ZoomToFit(true);
    return true;
}
