// Sequences handed to the timeline window as they are, without a place under the pointer: the desktop's
// activated item and its Add All, and files dropped onto the main window.

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/DropContent.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Track.h"

namespace {

/// The sequences that can be read, in their order; why the others cannot is said once for all of them, before
/// any edit opens, so that a drop of nothing readable records no step.
std::vector<CKvString> ReadableSequences(const CKvTimelineEditor& editor, const std::vector<CKvString>& sequences) {
    std::vector<CKvString> readable;
    CKvString reasons;
    for (const CKvString& path : sequences) {
        CKvString reason;
        if (KvCanReadSequence(path, reason)) {
            readable.push_back(path);
        } else {
            if (!reasons.IsEmpty()) reasons += "\n";
            reasons += reason;
        }
    }
    if (!reasons.IsEmpty()) editor.Report(reasons);
    return readable;
}

/// A new shot track in front of the timeline's tracks, with its view at the front of the view's rows; null when
/// the timeline's track list cannot grow. Inside an edit.
CKvTrackView* AddFirstShotTrack(CKvTimelineView& view) {
    CKvTimeline& timeline = view.GetTimeline();
    auto created = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    CKvTrack* track = created.get();
    if (timeline.GetTrackCount() > 0) {
        if (timeline.InsertTrackBefore(std::move(created), timeline.GetTrack(0))) return nullptr;
    } else if (timeline.AddTrack(std::move(created)) < 0) {
        return nullptr;
    }
    std::unique_ptr<CKvTrackView> trackView = CKvTrackView::Create(view, *track);
    CKvTrackView* row = trackView.get();
    view.InsertTrackView(std::move(trackView), 0);
    view.GetElement().Invalidate();
    return row;
}

}  // namespace

bool CKvTimelineEditor::InsertSequencesAfterSelected(const std::vector<CKvString>& sequences) {
    if (m_engine == nullptr || GetComposition() == nullptr || sequences.empty()) return false;
    CKvClipView* after = nullptr;
    CKvTrackView* target = nullptr;
    CKvTimelineView* view = nullptr;
    if (m_selectedClip != nullptr && m_selectedClip->GetViewKind() == EKvTrackViewKind::Shots) {
        after = m_selectedClip;
        target = &after->GetTrackView();
    } else if (m_currentTrack != nullptr && m_currentTrack->GetViewKind() == EKvTrackViewKind::Shots) {
        target = m_currentTrack;
    } else {
        // A sound clip or another kind is current: the first shot track of the timeline the player shows.
        view = GetCurrentTimelineView();
        if (view == nullptr) return false;
        for (const auto& row : view->GetTrackViews()) {
            if (row->GetViewKind() == EKvTrackViewKind::Shots) {
                target = row.get();
                break;
            }
        }
    }
    const bool timelineLocked = (target != nullptr ? target->GetTimelineView() : *view).GetTimeline().IsLocked();
    if (timelineLocked || (target != nullptr && target->IsLocked())) {
        Report(Tr(timelineLocked ? "$$$/Timeline/Tooltips/TimelineLocked=Timeline is locked"
                                 : "$$$/Timeline/Tooltips/TrackLocked=Track is locked"));
        return false;
    }
    const std::vector<CKvString> readable = ReadableSequences(*this, sequences);
    if (readable.empty()) return false;
    std::int32_t inserted = 0;
    {
        CKvPlaybackEditLock edit(
            *m_engine, Tr("$$$/Timeline/UndoEntries/InsertAfterSelected=Insert sequence(s) after selected clip"), true);
        if (target == nullptr && (target = AddFirstShotTrack(*view)) == nullptr) return false;
        if (after == nullptr) SetCurrentTrackView(target);
        inserted = target->InsertSequences(readable, after);
    }
    target->GetTimelineView().Relayout();
    ZoomToFit(true);
    return inserted > 0;
}

bool CKvTimelineEditor::NewTimelineFromFolder(const std::vector<CKvString>& sequences) {
    CKvComposition* composition = GetComposition();
    if (m_engine == nullptr || composition == nullptr || sequences.empty()) return false;
    const std::vector<CKvString> readable = ReadableSequences(*this, sequences);
    if (readable.empty()) return false;
    const COwnListEdit own(*this);
    CKvTimelineView* empty = m_views.size() == 1 && !m_views.front()->HasClips() ? m_views.front().get() : nullptr;
    CKvTimelineView* made = nullptr;
    {
        CKvPlaybackEditLock edit(*m_engine, Tr("$$$/Timeline/UndoEntries/TimelineFromFolder=New timeline from folder"),
                                 true);
        composition->AddTimeline(std::make_unique<CKvTimeline>(GetFrameRate()));
        m_views.push_back(MakeView(*composition->GetTimeline(composition->GetTimelineCount() - 1)));
        made = m_views.back().get();
        CKvTrackView* row = AddFirstShotTrack(*made);
        if (row != nullptr) SetCurrentTrackView(row);
        if (row == nullptr || row->InsertSequences(readable, nullptr) == 0) {
            // Nothing to show: the new timeline goes again within the same step.
            CloseTimelineView(made);
            return false;
        }
    }
    ShowNewView(*made, empty);
    FitAll();
    return true;
}
