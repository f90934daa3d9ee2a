// The setup of the timeline editor: attaching to a player, the views of the composition's timelines, adding,
// closing and emptying them, and rebuilding the views when the player installs another composition (undo does).

#include <algorithm>
#include <optional>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "core/Dictionary.h"
#include "core/Error.h"
#include "core/settings/SettingsInterface.h"
#include "grading/KeyframedGrading.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/MediaPathInfo.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/GradingPrecache.h"
#include "panels/timeline/InOutHandle.h"
#include "panels/timeline/TimeRuler.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/Track.h"
#include "ui/widgets/Button.h"

namespace {

/// Every grading clip of the timeline takes the name.
void NameGradingClips(CKvTimeline& timeline, const CKvString& name) {
    for (std::int32_t t = 0; t < timeline.GetTrackCount(); ++t) {
        CKvTrack& track = *timeline.GetTrack(t);
        if (track.GetKind() != EKvClipKind::Grading) continue;
        for (std::int32_t c = 0; c < track.GetClipCount(); ++c)
            static_cast<CKvGradingClip&>(*track.GetClip(c)).GetKeyframedGrading().SetName(name);
    }
}

}  // namespace

std::unique_ptr<CKvTimelineView> CKvTimelineEditor::MakeView(CKvTimeline& timeline) {
    auto view = std::make_unique<CKvTimelineView>(*this, timeline);
    view->UpdateGeometry();
    return view;
}

void CKvTimelineEditor::AddFreshTimeline() {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    CKvPlaybackEditLock edit(*m_engine);
    composition->AddTimeline(std::make_unique<CKvTimeline>(GetFrameRate()));
}

CKvTimelineEditor::SSelectionPlace CKvTimelineEditor::RememberSelection() const {
    SSelectionPlace place;
    for (std::size_t v = 0; v < m_views.size(); ++v) {
        if (m_views[v].get() == m_currentView) place.view = std::int32_t(v);
        const auto& tracks = m_views[v]->GetTrackViews();
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            if (tracks[t].get() == m_currentTrack) {
                place.trackView = std::int32_t(v);
                place.track = std::int32_t(t);
            }
            const auto& clips = tracks[t]->GetClipViews();
            for (std::size_t c = 0; c < clips.size(); ++c) {
                if (clips[c].get() != m_selectedClip) continue;
                place.clipView = std::int32_t(v);
                place.clipTrack = std::int32_t(t);
                place.clip = std::int32_t(c);
            }
        }
    }
    return place;
}

void CKvTimelineEditor::ForgetViews() {
    // The views point into the composition that is about to go: stop their workers before anything is freed.
    m_place = RememberSelection();
    m_keptThumbnails.clear();
    for (const auto& view : m_views) m_keptThumbnails.push_back(view->GetThumbnails().Release());
    m_selectedClip = nullptr;
    m_currentTrack = nullptr;
    m_currentView = nullptr;
    m_views.clear();
    PlaceViewMarker();
}

void CKvTimelineEditor::RebuildViews() {
    const COwnListEdit own(*this);
    if (!m_views.empty()) ForgetViews();
    const SSelectionPlace place = m_place;
    m_place = SSelectionPlace{};
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    std::vector<std::vector<CKvThumbnailStrip::SKeptSlot>> kept = std::move(m_keptThumbnails);
    m_keptThumbnails.clear();
    for (std::int32_t i = 0; i < composition->GetTimelineCount(); ++i) {
        m_views.push_back(MakeView(*composition->GetTimeline(i)));
        if (std::size_t(i) < kept.size()) m_views.back()->GetThumbnails().Adopt(std::move(kept[std::size_t(i)]));
    }
    auto viewAt = [this](std::int32_t index) -> CKvTimelineView* {
        return index >= 0 && index < std::int32_t(m_views.size()) ? m_views[std::size_t(index)].get() : nullptr;
    };
    auto trackAt = [&](std::int32_t view, std::int32_t index) -> CKvTrackView* {
        CKvTimelineView* owner = viewAt(view);
        if (owner == nullptr || index < 0 || index >= std::int32_t(owner->GetTrackViews().size())) return nullptr;
        return owner->GetTrackViews()[std::size_t(index)].get();
    };
    m_currentView = viewAt(place.view) != nullptr ? viewAt(place.view) : viewAt(0);
    CKvClipView* clip = nullptr;
    if (CKvTrackView* track = trackAt(place.clipView, place.clipTrack)) {
        if (place.clip >= 0 && place.clip < std::int32_t(track->GetClipViews().size()))
            clip = track->GetClipViews()[std::size_t(place.clip)].get();
    }
    m_currentTrack = trackAt(place.trackView, place.track);
    if (clip != nullptr) {
        SelectClip(&clip->GetTrackView().GetTimelineView(), clip);
    } else if (m_host != nullptr && m_currentView != nullptr) {
        m_host->ClearClip(&m_currentView->GetTimeline());
    }
    const std::int32_t followed = m_followed;
    FillViewList(false);
    m_root.Invalidate();
    m_root.RunUpdatePass();
    const std::int32_t mode = GetViewMode();
    if ((mode >= std::int32_t(EKvTimelineViewMode::Master) ? mode - 3 : -1) != followed) {
        // Another composition, with a view of its own: follow it, at the span it keeps for following.
        if (mode >= std::int32_t(EKvTimelineViewMode::Master) && composition->GetPlayheadViewZoom() > 0)
            m_span = composition->GetPlayheadViewZoom();
        ApplyViewList();
    } else {
        // The same view (an undo): the time axis stays as the user left it, the views laid out along it again.
        ZoomToFit(true);
        UpdateTimeAxis();
    }
    CentreOnPlayhead(true);
}

template <class Load>
auto CKvTimelineEditor::WithPrecache(Load load) {
    struct SRun {
        CKvTimelineEditor& editor;
        ~SRun() { editor.m_precache->Run(editor.GetComposition()); }
    } run{*this};
    m_precache->BeginCollecting();
    return load();
}

void CKvTimelineEditor::SetPlaybackEngine(CKvPlaybackEngine* engine) {
    m_precache->Stop();
    WithPrecache([&] { AttachEngine(engine); });
}

void CKvTimelineEditor::AttachEngine(CKvPlaybackEngine* engine) {
    const COwnListEdit own(*this);
    EndGestureEdit();
    if (m_selectedClip != nullptr) SelectClip(nullptr, nullptr);
    ForgetViews();
    m_place = SSelectionPlace{};
    m_keptThumbnails.clear();
    if (m_engine != nullptr && m_engine->GetPlaybackListener() == this) m_engine->SetPlaybackListener(nullptr);
    if (m_ruler != nullptr) m_ruler->SetCacheSource(nullptr);
    m_engine = engine;
    if (m_engine == nullptr) return;
    m_engine->SetPlaybackListener(this);
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    if (composition->GetTimelineCount() == 0) AddFreshTimeline();
    for (std::int32_t i = 0; i < composition->GetTimelineCount(); ++i)
        m_views.push_back(MakeView(*composition->GetTimeline(i)));
    m_currentView = m_views.empty() ? nullptr : m_views.front().get();
    ZoomToFit(true);
    FillViewList(true);
    for (const auto& view : m_views) {
        if (m_currentTrack != nullptr) break;
        for (const auto& track : view->GetTrackViews()) {
            if (track->GetViewKind() == EKvTrackViewKind::Audio) continue;
            SetCurrentTrackView(track.get());
            break;
        }
    }
    if (m_views.size() > 1 || (m_views.size() == 1 && m_views.front()->HasClips())) {
        UpdateTimeAxis();
    } else if (!m_views.empty()) {
        ZoomToFit(false);
        {
            CKvPlaybackEditLock edit(*m_engine);
            composition->SetInOutPoints(INT_MAX, INT_MAX);
        }
        m_engine->Seek(m_views.front()->GetTimeline().GetOrigin());
        m_engine->GetFrameCache().InvalidateEdited(CKvString());
        SetViewMode(std::int32_t(EKvTimelineViewMode::All));
        SelectClip(m_views.front().get(), nullptr);
    }
    m_root.Invalidate();
    m_root.RunUpdatePass();
    CentreOnPlayhead(true);
    if (m_ruler != nullptr) {
        m_ruler->SetCacheSource(&m_engine->GetFrameCache());
        m_ruler->Invalidate();
    }
}

bool CKvTimelineEditor::OpenTimelineView(const CKvString& path, const CKvGrading* look, bool gradingsOnly,
                                         const CKvString& lookName) {
    return WithPrecache([&] { return OpenFileView(path, look, gradingsOnly, lookName); });
}

bool CKvTimelineEditor::OpenFileView(const CKvString& path, const CKvGrading* look, bool gradingsOnly,
                                     const CKvString& lookName) {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return false;
    const COwnListEdit own(*this);
    CKvTimelineView* empty = m_views.size() == 1 && !m_views.front()->HasClips() ? m_views.front().get() : nullptr;
    std::unique_ptr<CKvError> report;
    bool opened = false;
    {
        // An edit list opens as a timeline of its own as a composition does; either is one undo step.
        const bool edl = CKvMediaPathInfo(path).GetKind() == EMediaKind::Edl;
        CKvPlaybackEditLock edit(*m_engine,
                                 Tr(edl ? "$$$/Timeline/UndoEntries/TimelineFromEDL=New timeline from EDL file"
                                        : "$$$/Timeline/UndoEntries/TimelineFromKVCP=New timeline from KVCP file"),
                                 true);
        const std::int32_t before = composition->GetTimelineCount();
        opened = edl ? composition->OpenEDL(path, false, report, look, gradingsOnly)
                     : composition->OpenFile(path, false, report);
        // The look's copies carry its name, as a look dropped on a grading track names its clip.
        if (opened && edl && look != nullptr && !lookName.IsEmpty()) {
            for (std::int32_t i = before; i < composition->GetTimelineCount(); ++i)
                NameGradingClips(*composition->GetTimeline(i), lookName);
        }
    }
    for (std::int32_t i = std::int32_t(m_views.size()); i < composition->GetTimelineCount(); ++i)
        m_views.push_back(MakeView(*composition->GetTimeline(i)));
    if (empty != nullptr && m_views.size() > 1) {
        CloseTimelineView(empty);
    } else {
        ZoomToFit(true);
        CentreOnPlayhead(false);
    }
    m_root.Invalidate();
    FitAll();
    if (report && m_report) m_report(report->GetMessage());
    return opened;
}

void CKvTimelineEditor::AddTimeline(std::int32_t width, std::int32_t height, bool withAudio, const CKvString& name) {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    const COwnListEdit own(*this);
    CKvTimeline* created = nullptr;
    {
        CKvPlaybackEditLock edit(*m_engine);
        created = composition->CreateTimeline(width, height, withAudio, 0, CKvString());
        if (created != nullptr && !name.IsEmpty()) created->SetTitle(name);
    }
    if (created == nullptr) return;
    m_views.push_back(MakeView(*created));
    m_root.Invalidate();
    ZoomToFit(true);
    CentreOnPlayhead(false);
}

void CKvTimelineEditor::RefitView(CKvTimelineView& view) {
    ZoomToFit(true);
    view.UpdateGeometry();
}

void CKvTimelineEditor::NewEmptyTimeline() {
    const COwnListEdit own(*this);
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    // The file keeps the timeline: one step, as every change of the setup is.
    CKvPlaybackEditLock step(*m_engine, Tr("$$$/Timeline/UndoEntries/AddEmptyTimeline=Add an empty timeline"));
    AddFreshTimeline();
    m_views.push_back(MakeView(*composition->GetTimeline(composition->GetTimelineCount() - 1)));
    CKvTimelineView& view = *m_views.back();
    SelectClip(&view, nullptr);
    view.MakeFirstPlayheadCurrent();
    view.Relayout();
    m_currentTrack = nullptr;
    m_root.Invalidate();
    ZoomToFit(true);
    CentreOnPlayhead(false);
}

void CKvTimelineEditor::CloseTimelineView(CKvTimelineView* view) {
    const COwnListEdit own(*this);
    const auto it = std::find_if(m_views.begin(), m_views.end(), [view](const auto& v) { return v.get() == view; });
    if (it == m_views.end() || m_engine == nullptr) return;
    if (m_currentTrack != nullptr && &m_currentTrack->GetTimelineView() == view) m_currentTrack = nullptr;
    if (m_selectedClip != nullptr && &m_selectedClip->GetTrackView().GetTimelineView() == view)
        SelectClip(nullptr, nullptr);
    if (m_currentView == view) m_currentView = nullptr;
    std::unique_ptr<CKvTimelineView> closed = std::move(*it);
    const auto index = it - m_views.begin();
    m_views.erase(it);
    if (index > 0) m_currentView = m_views[std::size_t(index - 1)].get();
    CKvTimeline* timeline = &closed->GetTimeline();
    closed->ClearThumbnails();
    closed.reset();
    CKvComposition* composition = GetComposition();
    {
        CKvPlaybackEditLock edit(*m_engine);
        composition->RemoveTimeline(timeline);
    }
    if (m_views.empty()) {
        const double rate = m_settings.GetDouble(CKvString("Playback.DefaultFps"), 24.0);
        m_settings.Set(CKvString("Playback.BaseFps"), rate);
        m_engine->SetFrameRate(rate);
        AddFreshTimeline();
        m_views.push_back(MakeView(*composition->GetTimeline(0)));
        m_views.back()->Relayout();
    }
    if (m_currentView == nullptr) {
        m_currentView = m_views.front().get();
        if (m_host != nullptr) m_host->ClearClip(&m_currentView->GetTimeline());
    }
    m_root.Invalidate();
    ZoomToFit(true);
    CentreOnPlayhead(false);
}

void CKvTimelineEditor::EmptySetup() {
    const COwnListEdit own(*this);
    if (m_views.empty() || m_engine == nullptr) return;
    if (m_views.size() == 1 && !m_views.front()->HasClips()) return;
    // The timelines removed and the empty one that takes their place, one step.
    CKvPlaybackEditLock step(*m_engine, Tr("$$$/Timeline/UndoEntries/RemoveAllTimelines=Remove all timelines"));
    SelectClip(nullptr, nullptr);
    CKvComposition* composition = GetComposition();
    for (const auto& view : m_views) view->ClearThumbnails();
    m_currentTrack = nullptr;
    m_currentView = nullptr;
    m_views.clear();
    {
        CKvPlaybackEditLock edit(*m_engine);
        while (composition->GetTimelineCount() > 0) composition->RemoveTimeline(composition->GetTimeline(0));
    }
    const double rate = m_settings.GetDouble(CKvString("Playback.DefaultFps"), 24.0);
    m_settings.Set(CKvString("Playback.BaseFps"), rate);
    m_engine->SetFrameRate(rate);
    AddFreshTimeline();
    m_views.push_back(MakeView(*composition->GetTimeline(0)));
    m_currentView = m_views.front().get();
    m_views.back()->Relayout();
    m_root.Invalidate();
    ZoomToFit(true);
    CentreOnPlayhead(false);
}

void CKvTimelineEditor::RemoveFromSetup(const CKvString& name) {
    CKvTimelineView* view = FindViewByName(name);
    CKvComposition* composition = GetComposition();
    if (view == nullptr || composition == nullptr) return;
    CKvPlaybackEditLock step(*m_engine, Tr("$$$/Timeline/UndoEntries/DeleteTimeline=Delete timeline"));
    m_engine->GetScreenLayout().RemovePlayheads(composition->IndicesOfPlayheads(view->GetTimeline()));
    CloseTimelineView(view);
}

void CKvTimelineEditor::DeleteMasterTimeline() {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr || composition->GetCurrentPlayhead() == nullptr) return;
    CKvTimelineView* view = GetCurrentTimelineView();
    if (view == nullptr) return;
    CKvPlaybackEditLock edit(*m_engine, CKvDictionary::Instance().Translate(
                                            CKvString("$$$/Timeline/UndoEntries/DeleteMaster=Delete master timeline")));
    CloseTimelineView(view);
}

void CKvTimelineEditor::SetAllTimelinesLocked(bool on) {
    // One undo step for them all; the views' own edits nest inside it.
    const bool changes = std::any_of(m_views.begin(), m_views.end(),
                                     [on](const auto& view) { return view->GetTimeline().IsLocked() != on; });
    if (!changes) return;
    std::optional<CKvPlaybackEditLock> edit;
    if (m_engine != nullptr)
        edit.emplace(*m_engine, Tr(on ? "$$$/Timeline/UndoEntries/LockAllTimelines=Lock all timelines"
                                      : "$$$/Timeline/UndoEntries/UnlockAllTimelines=Unlock all timelines"));
    for (const auto& view : m_views) view->SetLocked(on);
}

CKvTimelineView* CKvTimelineEditor::FindViewByName(const CKvString& name) const {
    for (const auto& view : m_views) {
        if (view->GetTimeline().GetTitle().EqualsNoCase(name.GetText())) return view.get();
    }
    return nullptr;
}

CKvTimelineView* CKvTimelineEditor::GetCurrentTimelineView() const {
    const CKvComposition* composition = GetComposition();
    const CKvPlayhead* current = composition != nullptr ? composition->GetCurrentPlayhead() : nullptr;
    if (current == nullptr) return nullptr;
    for (const auto& view : m_views) {
        if (&view->GetTimeline() == current->GetTimeline()) return view.get();
    }
    return nullptr;
}

CKvTimeline* CKvTimelineEditor::GetCurrentTimeline() const {
    if (m_selectedClip != nullptr) return &m_selectedClip->GetTrackView().GetTimelineView().GetTimeline();
    if (m_currentView != nullptr) return &m_currentView->GetTimeline();
    const CKvComposition* composition = GetComposition();
    return composition != nullptr && composition->GetTimelineCount() > 0 ? composition->GetTimeline(0) : nullptr;
}

CKvString CKvTimelineEditor::GetCurrentTimelineName() const {
    const CKvComposition* composition = GetComposition();
    const CKvPlayhead* current = composition != nullptr ? composition->GetCurrentPlayhead() : nullptr;
    return current != nullptr && current->GetTimeline() != nullptr ? current->GetTimeline()->GetTitle() : CKvString();
}

void CKvTimelineEditor::ShowTimelineByName(const CKvString& name) {
    if (CKvTimelineView* view = FindViewByName(name)) view->MakeFirstPlayheadCurrent();
}

void CKvTimelineEditor::SetPlayheadPosition(const CKvString& name, std::int32_t frame) {
    if (CKvTimelineView* view = FindViewByName(name)) view->SetFirstPlayheadFrame(frame);
}

void CKvTimelineEditor::SetPlayheadPlaying(const CKvString& name, bool playing) {
    if (CKvTimelineView* view = FindViewByName(name)) view->SetFirstPlayheadFollows(playing);
}

void CKvTimelineEditor::RefreshSelectedClip() {
    if (m_selectedClip == nullptr) return;
    m_selectedClip->Invalidate();
    m_selectedClip->GetTrackView().CKvWindow::Invalidate();
    m_selectedClip->GetTrackView().CKvTimelineElement::Invalidate();
}

void CKvTimelineEditor::ShiftPlayheads(CKvTimelineView& view, std::int32_t frames) {
    if (m_engine == nullptr || frames == 0) return;
    view.GetTimeline().UpdateRange();
    if (!view.GetHeads().empty()) view.MoveFirstPlayheadBy(frames);
}

void CKvTimelineEditor::ProjectPathChanged() {
    if (m_engine == nullptr) return;
    {
        CKvPlaybackEditLock edit(
            *m_engine,
            CKvDictionary::Instance().Translate(CKvString("$$$/Timeline/UndoEntries/PathChange=Project path changed")),
            true);
        for (const auto& view : m_views) view->ReloadTimeline();
    }
    m_engine->SetDirty();
}
