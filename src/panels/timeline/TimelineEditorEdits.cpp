// The edits that the actions and the clip properties ask of the selected clip.

#include <algorithm>
#include <climits>

#include "core/Dictionary.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/ClipViewKinds.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "timeline/clips/ShotClip.h"

void CKvTimelineEditor::SplitCurrentClip() {
    if (IsCurrentClipLocked() || m_engine == nullptr) return;
    // The selected clip alone: the clips stacked over it are split by SplitCurrentClipAndAbove.
    CKvTimelineView& view = m_selectedClip->GetTrackView().GetTimelineView();
    if (m_selectedClip->SplitAt(m_engine->GetPosition())) view.UpdateHeads(true);
}

void CKvTimelineEditor::SplitCurrentClipAndAbove() {
    if (IsCurrentClipLocked() || m_engine == nullptr) return;
    CKvTimelineView& view = m_selectedClip->GetTrackView().GetTimelineView();
    (void)view.SplitStack(*m_selectedClip, m_engine->GetPosition());
}

void CKvTimelineEditor::SetClipInPointAtPlayhead() {
    if (IsCurrentClipLocked() || m_engine == nullptr) return;
    if (!m_selectedClip->GetTrackView().GetTimelineView().HasPlayhead(m_engine->GetCurrentPlayhead())) return;
    m_selectedClip->SetInPoint(m_engine->GetPosition());
}

void CKvTimelineEditor::SetClipOutPointAtPlayhead() {
    if (IsCurrentClipLocked() || m_engine == nullptr) return;
    if (!m_selectedClip->GetTrackView().GetTimelineView().HasPlayhead(m_engine->GetCurrentPlayhead())) return;
    m_selectedClip->SetOutPoint(m_engine->GetPosition());
}

void CKvTimelineEditor::OffsetCurrentClip(std::int32_t frames) {
    if (IsCurrentClipLocked() || frames == 0) return;
    CKvClipView& clipView = *m_selectedClip;
    const std::int64_t target = std::int64_t{clipView.GetClip()->GetPosition()} + frames;
    if (m_engine != nullptr) m_engine->BeginEdit(Tr("$$$/Timeline/UndoEntries/ClipOffset=Offset selected clip"), true);
    // Within the free room before or after the clip on its track.
    clipView.GetClip()->MoveTo(static_cast<std::int32_t>(std::clamp<std::int64_t>(target, INT32_MIN, INT32_MAX)));
    clipView.GetTrackView().Relayout();
    if (m_engine != nullptr) m_engine->EndEdit();
}

void CKvTimelineEditor::ReverseCurrentClip() {
    if (IsCurrentClipLocked()) return;
    auto* shot = dynamic_cast<CKvShotClip*>(m_selectedClip->GetClip());
    if (shot == nullptr) return;
    if (m_engine != nullptr)
        m_engine->BeginEdit(Tr("$$$/Timeline/UndoEntries/ReverseClip=Reverse selected clip"), true);
    shot->Reverse();
    shot->NotifyTrack();
    m_selectedClip->Invalidate();
    if (m_engine != nullptr) m_engine->EndEdit();
}

void CKvTimelineEditor::EditTimeWarp(std::int32_t sourceFrames, std::int32_t durationFrames) {
    if (IsCurrentClipLocked() || sourceFrames < 1 || durationFrames < 1) return;
    auto* shot = dynamic_cast<CKvShotClip*>(m_selectedClip->GetClip());
    if (shot == nullptr) return;
    if (m_engine != nullptr)
        m_engine->BeginEdit(Tr("$$$/Timeline/UndoEntries/EditTimeWarp=Edit time warp parameters"), true);
    shot->SetSourceLength(sourceFrames, durationFrames);
    shot->Refresh();
    m_selectedClip->GetTrackView().Relayout();
    if (m_engine != nullptr) m_engine->EndEdit();
    // A clip made longer or shorter changes what there is to show.
    m_selectedClip->Invalidate();
    ZoomToFit(true);
}

void CKvTimelineEditor::MirrorCurrentClip(bool vertical) {
    if (m_selectedClip == nullptr) return;
    auto* shot = dynamic_cast<CKvShotClip*>(m_selectedClip->GetClip());
    if (shot == nullptr) return;
    const CKvString name = Tr("$$$/Timeline/UndoEntries/MirrorClip=Mirror selected clip ") +
                           Tr(vertical ? "$$$/Timeline/UndoEntries/Vertically=vertically"
                                       : "$$$/Timeline/UndoEntries/Horizontally=horizontally");
    if (m_engine != nullptr) m_engine->BeginEdit(name, true);
    if (vertical)
        shot->SetMirrorV(!shot->GetMirrorV());
    else
        shot->SetMirrorH(!shot->GetMirrorH());
    shot->Refresh();
    shot->NotifyTrack();
    if (m_engine != nullptr) m_engine->EndEdit();
}

namespace {

CKvDissolveClipView* SelectedDissolve(CKvClipView* selected, bool locked) {
    if (locked || !selected->IsKindOf<CKvDissolveClipView>()) return nullptr;
    return static_cast<CKvDissolveClipView*>(selected);
}

}  // namespace

void CKvTimelineEditor::ToggleDissolveOperator() {
    if (CKvDissolveClipView* dissolve = SelectedDissolve(m_selectedClip, IsCurrentClipLocked()))
        dissolve->ToggleOperator();
}

void CKvTimelineEditor::ToggleDissolveDirection() {
    if (CKvDissolveClipView* dissolve = SelectedDissolve(m_selectedClip, IsCurrentClipLocked()))
        dissolve->CycleEnvelope();
}
