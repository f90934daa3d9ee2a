// Drag and drop onto a track view: clips moved or copied along and between tracks, material from the desktop and
// the set-up icons of the track's kind; the placement rules both the hover and the drop follow; and the end of a
// drag of the whole track.

#include <algorithm>
#include <climits>

#include "core/Dictionary.h"
#include "grading/Grading.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/DropContent.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackDragButton.h"
#include "panels/timeline/TrackView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"

namespace {

std::int32_t Clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

/// The rows of a track view that take drops: the clips' row, less three pixels above and below, which belong to
/// the timeline view (a drop there makes a new track). A keyframe strip lies above the clips.
bool InDropBand(const CKvTrackView& track, std::int32_t y) {
    const std::int32_t top = track.Height() - CKvTrackView::kRowHeight;
    return y >= top + 3 && y <= top + 15;
}

}  // namespace

// --- Placement ---

bool CKvTrackView::FitClipView(const CKvClipView* clipView, std::int32_t& frame, CKvClipView*& next, bool copy) const {
    const std::int64_t duration = clipView != nullptr ? clipView->GetClip()->GetDuration() : 0;
    // An element not built yet is placed as the view a drop builds for it will be, so that the hover shows
    // where the drop puts it.
    const bool ours = clipView == nullptr || &clipView->GetTrackView() == this;
    // The room a clip needs: its duration, or any room at all for an element not built yet.
    const std::int64_t needed = clipView != nullptr ? duration : 1;
    const auto skipped = [&](const CKvClipView* view) { return view == clipView && !copy; };
    std::int32_t previous = -1;
    std::int32_t nextIndex = -1;
    bool resolved = false;
    for (std::size_t i = 0; i < m_clipViews.size();) {
        CKvClipView* view = m_clipViews[i].get();
        if (skipped(view)) {
            ++i;
            continue;
        }
        const CKvClip& clip = *view->GetClip();
        if (clip.GetPosition() >= frame) {
            nextIndex = std::int32_t(i);
            break;
        }
        if (!resolved && frame < clip.GetEnd()) {
            // Only the first clip under the frame is resolved: its first part puts the new clip before it, its
            // last part after it, its middle (of three parts) at its start, pushing it on.
            resolved = true;
            const std::int64_t parts = view->IsPinned() || ours ? 2 : 3;
            const std::int64_t q =
                (std::int64_t(frame) - clip.GetPosition()) * parts / std::max<std::int64_t>(clip.GetDuration(), 1);
            if (q >= parts - 1) {
                frame = clip.GetEnd();
                previous = std::int32_t(i);
                ++i;
                continue;
            }
            frame = q == 0 && clipView != nullptr && !ours ? Clamp32(std::int64_t(clip.GetPosition()) - duration)
                                                           : clip.GetPosition();
            previous = -1;
            i = 0;
            continue;
        }
        previous = std::int32_t(i);
        ++i;
    }
    next = nextIndex >= 0 ? m_clipViews[std::size_t(nextIndex)].get() : nullptr;
    if (previous < 0 || nextIndex < 0) return true;
    const auto step = [&](std::int32_t index, std::int32_t direction) {
        for (index += direction; index >= 0 && index < std::int32_t(m_clipViews.size()); index += direction) {
            if (!skipped(m_clipViews[std::size_t(index)].get())) return index;
        }
        return -1;
    };
    const auto at = [&](std::int32_t index) -> const CKvClipView& { return *m_clipViews[std::size_t(index)]; };
    std::int64_t right = std::int64_t(at(nextIndex).GetClip()->GetPosition()) - at(previous).GetClip()->GetEnd();
    if (right >= needed) return true;
    // The unpinned clips after the gap can be pushed on into the gaps after them, up to a pinned clip.
    for (std::int32_t index = nextIndex; !at(index).IsPinned();) {
        const std::int32_t after = step(index, 1);
        if (after < 0) return true;
        right += std::int64_t(at(after).GetClip()->GetPosition()) - at(index).GetClip()->GetEnd();
        index = after;
    }
    if (right >= needed) return true;
    // And those before it back into the gaps before them.
    std::int64_t left = 0;
    for (std::int32_t index = previous; !at(index).IsPinned();) {
        const std::int32_t before = step(index, -1);
        if (before < 0) return true;
        left += std::int64_t(at(index).GetClip()->GetPosition()) - at(before).GetClip()->GetEnd();
        index = before;
    }
    return left + right >= needed;
}

bool CKvTrackView::ClampToFreeRange(std::int32_t& start, std::int32_t& length) const {
    std::int64_t a = start;
    std::int64_t b = std::int64_t(start) + length;
    for (const auto& view : m_clipViews) {
        const CKvClip& clip = *view->GetClip();
        if (a < clip.GetPosition()) {
            b = std::min<std::int64_t>(b, clip.GetPosition());
            break;
        }
        if (a < clip.GetEnd()) a = clip.GetEnd();
    }
    if (a >= b) return false;
    start = Clamp32(a);
    length = Clamp32(b - a);
    return true;
}

void CKvTrackView::ShowDropIndicator(const CKvRect& rect) {
    if (m_dropIndicator) {
        m_dropIndicator->SetGeometry(rect, true);
    } else {
        m_dropIndicator = std::make_unique<CKvDropIndicator>(&GetChildren(), rect);
    }
    m_dropIndicator->BringToFront();
    m_view.HideDropIndicators(this);
    GetEditor().HideDropIndicator();
}

// --- Hover and drop ---

namespace {

/// The payload as this track view sees it: a clip of its own kind, or material its kind takes; `clipView` and
/// `material` stay empty for what it refuses.
SKvDrop ReadPayload(const CKvTrackView& track, const CKvDragPayload* payload, std::uint32_t modifiers) {
    SKvDrop drop = KvReadDrop(payload, modifiers);
    const EKvTrackViewKind kind = track.GetViewKind();
    drop.timelineView = nullptr;
    drop.trackView = nullptr;
    if (drop.clipView != nullptr && (drop.clipView->GetSection() != track.GetSection() ||
                                     drop.clipView->GetViewKind() != kind || kind == EKvTrackViewKind::PanScan))
        drop.clipView = nullptr;
    const EKvDropMaterial material = drop.material;
    const bool fits = (material == EKvDropMaterial::Pictures && kind == EKvTrackViewKind::Shots) ||
                      (material == EKvDropMaterial::Solid && kind == EKvTrackViewKind::Shots) ||
                      (material == EKvDropMaterial::Sound && kind == EKvTrackViewKind::Audio) ||
                      (material == EKvDropMaterial::Grading &&
                       (kind == EKvTrackViewKind::Gradings || kind == EKvTrackViewKind::Shots)) ||
                      (material == EKvDropMaterial::Mask && kind == EKvTrackViewKind::Masks) ||
                      (material == EKvDropMaterial::Dissolve && kind == EKvTrackViewKind::Dissolves);
    if (!fits) drop.material = EKvDropMaterial::None;
    return drop;
}

/// Elements that take the default length at the pointer (gradings, masks, dissolves), against media and solid
/// colours, which are a point until they are built.
bool IsElement(EKvDropMaterial material) {
    return material == EKvDropMaterial::Grading || material == EKvDropMaterial::Mask ||
           material == EKvDropMaterial::Dissolve;
}

}  // namespace

std::int32_t CKvTrackView::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                     std::uint32_t modifiers) {
    CKvPoint local = point;
    MapPointToLocal(local);
    if (!InDropBand(*this, local.y)) {
        HideDropIndicator();
        return EDropKind::None;
    }
    const SKvDrop drop = ReadPayload(*this, payload, modifiers);
    if (drop.clipView == nullptr && drop.material == EKvDropMaterial::None) {
        HideDropIndicator();
        return EDropKind::None;
    }
    CKvTimelineEditor& editor = GetEditor();
    if (IsLocked()) {
        // Taken, so that nothing beneath makes a track or a timeline of it, and a dragged clip is not deleted;
        // the drop changes nothing and says why.
        HideDropIndicator();
        m_view.HideDropIndicators(nullptr);
        editor.HideDropIndicator();
        return EDropKind::Accept;
    }
    const std::int32_t top = Height() - kRowHeight;
    if (drop.material == EKvDropMaterial::Grading && GetViewKind() == EKvTrackViewKind::Shots) {
        // A grading for the whole track: a bar along the row's top.
        editor.ClearEdgeMarks();
        ShowDropIndicator({0, top, Width(), top + 4});
        return EDropKind::Accept;
    }
    CKvPoint editorPoint = point;
    editor.MapPointToLocal(editorPoint);
    const std::int32_t frame = editor.XToFrame(local.x + dragOffset.x);
    bool endSnapped = false;
    std::int32_t start = 0;
    std::int32_t length = 0;
    const CKvClipView* fitted = nullptr;
    if (drop.clipView != nullptr) {
        length = drop.clipView->GetClip()->GetDuration();
        fitted = drop.clipView;
    } else if (IsElement(drop.material)) {
        length = editor.GetDefaultClipLength();
    }
    start = editor.SnapFrame(frame, length, editorPoint, true, drop.clipView, drop.noSnap, endSnapped);
    CKvClipView* next = nullptr;
    if (!FitClipView(fitted, start, next, drop.copy)) {
        HideDropIndicator();
        return EDropKind::Refuse;
    }
    const std::int64_t end = std::int64_t(start) + length;
    editor.ShowEdgeMarks(editorPoint, start, Clamp32(end), drop.clipView);
    const std::int32_t x = editor.FrameToX(start);
    if (length > 0) {
        ShowDropIndicator({x, top + 4, std::max(editor.FrameToX(Clamp32(end)), x + 3), Height() - 4});
    } else {
        // A point in time: the bar spans the whole row, so that the dragged picture under the pointer leaves
        // it in sight.
        ShowDropIndicator({x - 1, top, x + 2, Height()});
    }
    return drop.clipView != nullptr && drop.copy ? EDropKind::Copy : EDropKind::Accept;
}

bool CKvTrackView::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                        std::uint32_t modifiers) {
    HideDropIndicator();
    CKvTimelineEditor& editor = GetEditor();
    editor.ClearEdgeMarks();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    if (engine == nullptr) return false;
    CKvPoint local = point;
    MapPointToLocal(local);
    const SKvDrop drop = ReadPayload(*this, payload, modifiers);
    if (drop.clipView == nullptr && drop.material == EKvDropMaterial::None) return false;
    if (IsLocked()) {
        editor.Report(Tr(m_view.GetTimeline().IsLocked() ? "$$$/Timeline/Tooltips/TimelineLocked=Timeline is locked"
                                                         : "$$$/Timeline/Tooltips/TrackLocked=Track is locked"));
        return true;
    }
    // What cannot be read is refused before the edit opens, so that it records no step.
    CKvString reason;
    if (!KvCanBuildDroppedClip(payload, reason)) {
        if (!reason.IsEmpty()) editor.Report(reason);
        return false;
    }
    CKvPoint editorPoint = point;
    editor.MapPointToLocal(editorPoint);
    std::int32_t frame = editor.XToFrame(local.x + dragOffset.x);
    CKvClipView* dragged = drop.clipView;
    const bool moveHere = dragged != nullptr && !drop.copy && &dragged->GetTrackView() == this;
    if (moveHere) {
        // A clip put back where it was changes nothing and records nothing.
        bool endSnapped = false;
        std::int32_t start = editor.SnapFrame(frame, dragged->GetClip()->GetDuration(), editorPoint, true, dragged,
                                              drop.noSnap, endSnapped);
        CKvClipView* next = nullptr;
        if (!FitClipView(dragged, start, next, false)) return false;
        if (start == dragged->GetClip()->GetPosition()) return true;
    }
    CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/TrackDragDropEdit=Track editing (drag & drop)"),
                             true);
    if (drop.material == EKvDropMaterial::Grading && GetViewKind() == EKvTrackViewKind::Shots) {
        // A new grading, or the look, for every shot, on a grading track right above this one.
        return m_view.CreateGradingTrack(*this, *KvDroppedGrading(payload), KvDroppedPresetName(payload)) != nullptr;
    }
    std::unique_ptr<CKvClipView> built;
    bool fitted = false;
    if (dragged == nullptr) {
        std::int32_t length = editor.GetDefaultClipLength();
        if (IsElement(drop.material)) {
            // A grading takes the range of the clip under the pointer on the track below, a mask that of the track
            // above or below, a dissolve the overlap of the clips above and below: cut to the free room here.
            std::int32_t s0 = 0, l0 = 0, s1 = 0, l1 = 0;
            const CKvPoint inView{local.x + GetRect().left, local.y + GetRect().top};
            if (drop.material == EKvDropMaterial::Grading) {
                if (m_view.GetNeighbourClipRange(*this, false, inView, s0, l0)) {
                    frame = s0, length = l0;
                    fitted = ClampToFreeRange(frame, length);
                }
            } else if (drop.material == EKvDropMaterial::Mask) {
                if (m_view.GetNeighbourClipRange(*this, true, inView, s0, l0) ||
                    m_view.GetNeighbourClipRange(*this, false, inView, s0, l0)) {
                    frame = s0, length = l0;
                    fitted = ClampToFreeRange(frame, length);
                }
            } else {
                const bool below = m_view.GetNeighbourClipRange(*this, false, inView, s0, l0);
                if (below) length = l0;
                if (below && m_view.GetNeighbourClipRange(*this, true, inView, s1, l1)) {
                    const std::int64_t a = std::max(s0, s1);
                    const std::int64_t b = std::min(std::int64_t(s0) + l0, std::int64_t(s1) + l1);
                    if (a < b) {
                        frame = Clamp32(a), length = Clamp32(b - a);
                        fitted = ClampToFreeRange(frame, length);
                    }
                }
            }
        }
        SKvDroppedClip clip = KvBuildDroppedClip(editor, m_view.GetTimeline(), payload, length);
        built = CKvClipView::CreateOwning(*this, std::move(clip.clip));
        if (!built) {
            if (!clip.reason.IsEmpty()) editor.Report(clip.reason);
            return false;
        }
    }
    CKvClipView* placed = dragged != nullptr ? dragged : built.get();
    CKvClipView* next = nullptr;
    if (!fitted) {
        bool endSnapped = false;
        // Media and solid colours snap by their start, as the hover showed them: their length is not known then.
        const bool point = dragged == nullptr && !IsElement(drop.material);
        const std::int32_t length = point ? 0 : placed->GetClip()->GetDuration();
        frame = editor.SnapFrame(frame, length, editorPoint, true, dragged, drop.noSnap, endSnapped);
        if (!FitClipView(placed, frame, next, drop.copy)) return false;  // what was built goes with `built`
    }
    if (built) {
        InsertClipView(frame, std::move(built), next);
    } else if (moveHere) {
        MoveClipView(frame, *dragged);
    } else {
        std::unique_ptr<CKvClipView> copy = dragged->CloneForTrack(*this, false);
        if (!copy) return false;
        CKvClipView& inserted = *copy;
        if (!drop.copy) dragged->MarkForRemoval();
        InsertClipView(frame, std::move(copy), next);
        editor.SelectClip(&m_view, &inserted);
    }
    CKvTimelineElement::Invalidate();
    Relayout();
    // The clip pages show the current clip's place and length, which a drop may have changed. Only here, and not
    // on every relayout: scrolling and zooming relay the tracks out too, many times a second while playing.
    if (IKvTimelineEditorHost* host = editor.GetHost()) host->RefreshClipEditors();
    editor.ZoomToFit(true);
    return true;
}

// --- Sequences handed over from the desktop ---

std::int32_t CKvTrackView::InsertSequences(const std::vector<CKvString>& sequences, CKvClipView* after) {
    CKvTimelineEditor& editor = GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    if (engine == nullptr || GetViewKind() != EKvTrackViewKind::Shots) return 0;
    CKvClipView* successor = nullptr;
    if (after != nullptr) {
        const std::int32_t index = IndexOf(after);
        if (index < 0) return 0;
        if (std::size_t(index) + 1 < m_clipViews.size()) successor = m_clipViews[std::size_t(index) + 1].get();
    }
    CKvPlaybackEditLock edit(*engine,
                             after != nullptr
                                 ? Tr("$$$/Timeline/UndoEntries/InserAfterClip=Insert sequence(s) after selected clip")
                                 : Tr("$$$/Timeline/UndoEntries/InsertIntoTimeline=Insert sequence(s) into timeline"),
                             true);
    CKvClipView* last = nullptr;
    std::int32_t inserted = 0;
    for (const CKvString& path : sequences) {
        SKvDroppedClip shot = KvBuildSequenceShot(editor, m_view.GetTimeline(), path);
        std::unique_ptr<CKvClipView> view = CKvClipView::CreateOwning(*this, std::move(shot.clip));
        if (!view) {
            if (!shot.reason.IsEmpty()) editor.Report(shot.reason);
            continue;  // a sequence that gives no reel is left out
        }
        last = view.get();
        if (successor != nullptr) {
            // Before the clip that followed: it and the unpinned clips after it move on, so that several sequences
            // land in their order between the two.
            InsertClipView(successor->GetClip()->GetPosition(), std::move(view), successor);
        } else {
            const std::int32_t end =
                m_clipViews.empty() ? m_view.GetTimeline().GetOrigin() : m_clipViews.back()->GetClip()->GetEnd();
            InsertClipView(end, std::move(view), nullptr);
        }
        ++inserted;
    }
    CKvTimelineElement::Invalidate();
    Relayout();
    if (IKvTimelineEditorHost* host = editor.GetHost()) host->RefreshClipEditors();
    if (last != nullptr) editor.SelectClip(&m_view, last);
    return inserted;
}

// --- The end of a drag of the whole track ---

void CKvTrackView::CPayload::OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    m_view.OnDragFinished(target, dropKind, modifiers);
}

void CKvTrackView::OnDragFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    (void)target;
    const bool control = (modifiers & EDropModifier::Control) != 0;
    const bool accepted = dropKind > EDropKind::Refuse;
    const bool moved = m_movedAway;
    m_movedAway = false;
    if (m_view.GetTimeline().IsLocked() || (!moved && (accepted || control))) return;
    CKvTimelineEditor& editor = GetEditor();
    CKvTimelineView& view = m_view;
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    if (engine == nullptr) return;
    // A drop that nobody took deletes the track as a step of its own; a move's step is the target's.
    const CKvString name = accepted || control ? CKvString() : Tr("$$$/Timeline/UndoEntries/DeleteTrack=Delete track");
    CKvPlaybackEditLock edit(*engine, name, true);
    view.RemoveTrackView(*this);  // this view is gone afterwards
    const auto& rows = view.GetTrackViews();
    const bool empty = rows.empty() || (rows.size() == 1 && rows.front()->GetClipViews().empty());
    if (empty && editor.GetTimelineViews().size() > 1) {
        editor.CloseTimelineView(&view);
    } else {
        view.Relayout();
    }
}
