// The operations of a timeline view on the tracks it shows: a grading track over a video track, the split through
// stacked clips, a reel or a sound file replaced in every clip, reloading, and the reconform of one timeline against
// another through the view's menu.

#include <memory>

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/PlayheadHead.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/clips/Track.h"
#include "ui/menus/PopupMenu.h"

CKvTrackView* CKvTimelineView::CreateGradingTrack(CKvTrackView& video, const CKvGrading& grading,
                                                  const CKvString& name) {
    const std::int32_t index = IndexOfTrackView(&video);
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    if (index < 0 || engine == nullptr) return nullptr;
    CKvTrackView* made = nullptr;
    {
        CKvPlaybackEditLock edit(
            *engine, Tr("$$$/Timeline/UndoEntries/CreateGradingTrack=Create grading track for video"), true);
        auto track = std::make_unique<CKvTrack>(EKvClipKind::Grading);
        for (const auto& clipView : video.GetClipViews()) {
            const CKvClip& clip = *clipView->GetClip();
            auto keyframed = MakeRef<CKvKeyframedGrading>(MakeRef<CKvGrading>(grading));
            if (!name.IsEmpty()) keyframed->SetName(name);
            track->InsertClip(clip.GetPosition(),
                              std::make_unique<CKvGradingClip>(clip.GetPosition(), clip.GetDuration(), keyframed,
                                                               MakeRef<CKvMask>()));
        }
        CKvTrack* added = track.get();
        if (m_timeline->InsertTrackAfter(std::move(track), &video.GetTrack())) return nullptr;
        std::unique_ptr<CKvTrackView> view = CKvTrackView::Create(*this, *added);
        view->RebuildClipViews();
        made = view.get();
        InsertTrackView(std::move(view), index + 1);
        if (m_editor.GetCurrentTrackView() == nullptr) {
            for (const auto& trackView : m_tracks) {
                if (trackView->GetViewKind() == EKvTrackViewKind::GroupMarker) continue;
                m_editor.SetCurrentTrackView(trackView.get());
                break;
            }
        }
    }
    m_element.Invalidate();
    made->Layout();
    m_editor.ZoomToFit(true);
    return made;
}

void CKvTimelineView::ReplaceReel(const CKvTimelineReel& old, CKvTimelineReel& reel, CKvTimelineReel* right,
                                  bool perEye) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    if (engine == nullptr) return;
    // The replaced reel may go with the last clip that lets it go: the references are taken first.
    const CKvRef<CKvTimelineReel> left = CKvRef<CKvTimelineReel>::Retain(&reel);
    const CKvRef<CKvTimelineReel> rightEye = CKvRef<CKvTimelineReel>::Retain(right);
    CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/LoadReplaceReel=Load / replace reel"), true);
    // The new reel takes the place of the old one under its identity, as a reel replaced in the reel browser does.
    reel.SetGuid(old.GetGuid());
    for (const auto& track : m_tracks) {
        for (const auto& view : track->GetClipViews()) {
            auto* shot = dynamic_cast<CKvShotClip*>(view->GetClip());
            if (shot == nullptr) continue;
            const bool main = shot->GetReel() == &old;
            const bool second = shot->GetRightReel() == &old;
            if (!main && !second) continue;
            if (perEye) {
                if (main) shot->SetReel(left, false);
                if (second) shot->SetReel(left, true);
            } else {
                shot->SetReel(left, false);
                shot->SetReel(rightEye, true);
            }
            shot->NotifyTrack();
            view->Invalidate();
        }
    }
}

void CKvTimelineView::ReplaceSoundSource(const IKvSoundFile& old, IKvSoundFile& source) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    if (engine == nullptr) return;
    const CKvRef<IKvSoundFile> kept = CKvRef<IKvSoundFile>::Retain(&source);
    CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/LoadReplaceAudioReel=Load / replace audio reel"),
                             true);
    // The new file takes the place of the old one under its identity: what is kept for the old source finds it.
    source.SetGuid(old.GetGuid());
    for (const auto& track : m_tracks) {
        for (const auto& view : track->GetClipViews()) {
            auto* sound = dynamic_cast<CKvSoundClip*>(view->GetClip());
            if (sound == nullptr || &sound->GetSource() != &old) continue;
            sound->SetSource(kept);
            sound->NotifyTrack();
            view->Invalidate();
        }
    }
}

bool CKvTimelineView::SplitStack(CKvClipView& clipView, std::int32_t frame) {
    const CKvClip& clip = *clipView.GetClip();
    if (std::int64_t{frame} <= clip.GetPosition() ||
        std::int64_t{frame} >= std::int64_t{clip.GetPosition()} + clip.GetDuration() - 1)
        return false;
    const std::int32_t index = IndexOfTrackView(&clipView.GetTrackView());
    if (index < 0) return false;
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    // The splits of the stack are one step: each split's own bracket nests in this one.
    std::unique_ptr<CKvPlaybackEditLock> edit;
    if (engine != nullptr)
        edit =
            std::make_unique<CKvPlaybackEditLock>(*engine, Tr("$$$/Timeline/UndoEntries/SplitClip=Split clip"), true);
    if (!clipView.SplitAt(frame)) return false;
    // Up through the clips stacked over it, never out of the group that holds its track.
    std::int32_t open = 0;
    for (std::size_t i = std::size_t(index) + 1; i < m_tracks.size(); ++i) {
        CKvTrackView& above = *m_tracks[i];
        const EKvClipKind kind = above.GetTrack().GetKind();
        if (kind == EKvClipKind::GroupBegin) {
            ++open;
            continue;
        }
        if (kind == EKvClipKind::GroupEnd) {
            if (open == 0) break;
            --open;
            continue;
        }
        CKvClipView* stacked = above.GetClipViewAt(frame);
        if (stacked == nullptr) break;
        (void)stacked->SplitAt(frame);
    }
    edit.reset();
    UpdateHeads(true);
    return true;
}

void CKvTimelineView::ReloadTimeline() {
    if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine()) {
        CKvPlaybackEditLock edit(*engine, CKvString(), true);
        m_timeline->Reload();
    } else {
        m_timeline->Reload();
    }
    for (const auto& track : m_tracks) track->RebuildClipViews();
    m_element.Invalidate();
}

void CKvTimelineView::RefreshAll() {
    for (const auto& head : m_heads) head->Invalidate();
    for (const auto& track : m_tracks) track->RebuildClipViews();
    if (IKvTimelineEditorHost* host = m_editor.GetHost()) host->RefreshSetupPage();
    m_element.Invalidate();
}

void CKvTimelineView::OpenReconformMenu(const CKvPoint& local) {
    m_reconformMenu = std::make_unique<CKvPopupMenu>(&GetChildren(), false, this);
    (void)m_reconformMenu->InsertItem(Tr("$$$/Timeline/ReconformMenu/Copy=Copy for Reconform"), nullptr, UINT32_MAX,
                                      false);
    const CKvTimelineView* source = m_editor.GetReconformSource();
    (void)m_reconformMenu->InsertItem(Tr("$$$/Timeline/ReconformMenu/Paste=Paste for Reconform"), nullptr, UINT32_MAX,
                                      source == nullptr || source == this);
    m_reconformMenu->PopupAt(local);
}

void CKvTimelineView::ChooseReconformItem(std::int32_t index) {
    if (index == 0) {
        m_editor.SetReconformSource(this);
    } else if (index == 1) {
        (void)PasteForReconform();
    }
}

bool CKvTimelineView::PasteForReconform() {
    CKvTimelineView* source = m_editor.GetReconformSource();
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    CKvComposition* composition = m_editor.GetComposition();
    if (source == nullptr || source == this || engine == nullptr || composition == nullptr) return false;
    std::unique_ptr<CKvTimeline> made = CKvTimeline::Flatten(*m_timeline, source->GetTimeline());
    if (!made || made->GetTrackCount() == 0) return false;
    const CKvTimelineEditor::COwnListEdit own(m_editor);
    CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/TimelineReconform=Timeline reconform"), true);
    // Nothing may point into the timeline that goes: the preview, the selection, the views and their heads.
    m_editor.CancelPreview(0);
    const bool current = m_editor.GetCurrentTimeline() == m_timeline;
    if (current) {
        m_editor.SelectClip(this, nullptr);
        m_editor.SetCurrentTrackView(nullptr);
    }
    CKvTimeline* old = m_timeline;
    CKvTimeline& fresh = *made;
    composition->InsertTimelineAt(std::move(made), std::max(0, composition->IndexOfTimeline(old)));
    SetTimeline(fresh);
    composition->RemoveTimeline(old);
    if (current && !m_tracks.empty()) m_editor.SetCurrentTrackView(m_tracks.front().get());
    return true;
}
