// The one selection of the timeline window (current view, current track, selected clip), the keyboard's
// navigation between keyframes, clips and tracks, and the composition's in and out points.

#include <algorithm>
#include <cmath>
#include <set>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/MemoryManager.h"
#include "core/settings/SettingsInterface.h"
#include "grading/FloatingWindow.h"
#include "grading/Keyframed.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/PanScan.h"
#include "media/cache/FrameCache.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/InOutHandle.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "playback/PlaybackEngine.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"

namespace {

/// Clip views whose selection changes what their track draws beside the clip (keyframes, look marks).
bool DrawsSelection(const CKvClipView& clipView) {
    switch (clipView.GetViewKind()) {
        case EKvTrackViewKind::Shots:
        case EKvTrackViewKind::Gradings:
        case EKvTrackViewKind::Masks:
        case EKvTrackViewKind::PanScan:
            return true;
        default:
            return false;
    }
}

std::int32_t RoundFrame(double time) {
    const double rounded = std::floor(time + 0.5);
    return rounded >= double(INT32_MAX) ? INT32_MAX : rounded <= double(INT32_MIN) ? INT32_MIN : std::int32_t(rounded);
}

std::int32_t ClampFrame(std::int64_t frame) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX));
}

}  // namespace

void CKvTimelineEditor::SelectClip(CKvTimelineView* view, CKvClipView* clipView) {
    if (m_selectedClip != clipView) CommitPreview();
    if (CKvClipView* previous = m_selectedClip) {
        previous->SetSelected(false);
        if (DrawsSelection(*previous)) {
            m_selectedClip = nullptr;
            previous->GetTrackView().CKvTimelineElement::Invalidate();
        }
    }
    if (view == nullptr) view = clipView != nullptr ? &clipView->GetTrackView().GetTimelineView() : m_currentView;
    m_selectedClip = clipView;
    m_currentView = view;
    PlaceViewMarker();
    if (clipView != nullptr) {
        clipView->SetSelected(true);
        m_currentTrack = &clipView->GetTrackView();
        if (m_host != nullptr) {
            m_host->SetClip(m_currentTrack->GetTimelineView().GetTimeline(), *clipView->GetClip());
            m_host->RefreshStereoPage();
        }
        const bool panScan = clipView->GetViewKind() == EKvTrackViewKind::PanScan;
        if (DrawsSelection(*clipView)) m_currentTrack->CKvTimelineElement::Invalidate();
        if (!panScan && GetViewMode() == std::int32_t(EKvTimelineViewMode::Selected)) FitSelected();
        if (!panScan) {
            m_selectedStart = clipView->GetClip()->GetPosition();
            m_selectedLength = clipView->GetClip()->GetDuration();
        }
    } else {
        if (m_host != nullptr) m_host->ClearClip(m_currentView != nullptr ? &m_currentView->GetTimeline() : nullptr);
        m_selectedLength = 0;
    }
    if (m_currentView != nullptr) m_currentView->GetElement().Invalidate();
    // The Setup page's tools follow the selected clip.
    if (m_host != nullptr) m_host->RefreshSetupPage();
}

void CKvTimelineEditor::ReplaceSelectedClipView(CKvClipView* replacement) {
    m_selectedClip = replacement;
    if (replacement == nullptr) {
        SelectClip(m_currentView, nullptr);
        return;
    }
    replacement->SetSelected(true);
    replacement->GetTrackView().CKvTimelineElement::Invalidate();
}

void CKvTimelineEditor::SetCurrentTrackView(CKvTrackView* trackView) {
    if (trackView != nullptr) SelectClip(&trackView->GetTimelineView(), nullptr);
    m_currentTrack = trackView;
}

void CKvTimelineEditor::EnsureCurrentTrackView() {
    if (m_currentTrack != nullptr) return;
    CKvTimelineView* view = GetCurrentTimelineView();
    if (view != nullptr && !view->GetTrackViews().empty()) m_currentTrack = view->GetTrackViews().front().get();
}

void CKvTimelineEditor::SyncToPlayhead(bool force) {
    if (m_selectedClip != nullptr && !force) return;
    EnsureCurrentTrackView();
    CentreOnPlayhead(true);
    if (m_selectedClip == nullptr && m_currentTrack != nullptr && !m_currentTrack->GetClipViews().empty())
        SelectClip(nullptr, m_currentTrack->GetClipViews().front().get());
}

bool CKvTimelineEditor::IsCurrentClipLocked() const {
    return m_selectedClip == nullptr || m_selectedClip->GetTrackView().IsLocked();
}

IKvKeyframed* CKvTimelineEditor::GetKeyframedObject() const {
    if (m_selectedClip == nullptr) return nullptr;
    CKvClip* clip = m_selectedClip->GetClip();
    const EKvGradingTab tab = m_host != nullptr ? m_host->GetCurrentTab() : EKvGradingTab::Timeline;
    switch (clip->GetKind()) {
        case EKvClipKind::Shot: {
            auto& shot = static_cast<CKvShotClip&>(*clip);
            if (tab == EKvGradingTab::Mask) return shot.GetMask();
            if (tab == EKvGradingTab::Stereo) {
                switch (m_host->GetStereoEditMode()) {
                    case 2:
                        return &shot.GetCorrection();
                    case 3:
                        return &shot.GetAdjustment();
                    case 4:
                        return &shot.GetFloatingWindow();
                    default:
                        return nullptr;
                }
            }
            return &shot.GetKeyframedGrading();
        }
        case EKvClipKind::Grading: {
            auto& grading = static_cast<CKvGradingClip&>(*clip);
            if (tab == EKvGradingTab::Mask) return grading.GetMask();
            return &grading.GetKeyframedGrading();
        }
        case EKvClipKind::Mask:
            return static_cast<CKvMaskClip&>(*clip).GetMask();
        case EKvClipKind::PanScan:
            return &static_cast<CKvPanScanClip&>(*clip).GetPanScan();
        default:
            return nullptr;
    }
}

bool CKvTimelineEditor::GotoPreviousKeyframe(bool stopOnKeyframe) {
    const IKvKeyframed* keyframed = GetKeyframedObject();
    if (m_engine == nullptr || keyframed == nullptr) return false;
    const CKvClip* clip = m_selectedClip->GetClip();
    const std::int64_t p = std::int64_t(m_engine->GetPosition()) - clip->GetPosition();
    int kind = 0;
    double time = keyframed->FirstKeyframeTime(&kind);
    std::int32_t rounded = RoundFrame(time);
    if (rounded >= p) return false;
    std::int32_t k = rounded;
    bool onP = false;
    // Keyframe times only grow: a list that stops growing has ended.
    for (;;) {
        const double next = keyframed->NextKeyframeTime(time, &kind);
        if (!(next > time)) break;
        time = next;
        rounded = RoundFrame(time);
        if (rounded >= p) {
            onP = rounded == p;
            break;
        }
        k = rounded;
    }
    if (onP && stopOnKeyframe) return true;
    const bool panScan = clip->GetKind() == EKvClipKind::PanScan;
    std::int64_t target = k;
    if (!panScan) target = std::clamp<std::int64_t>(k, 0, std::max(clip->GetDuration() - 1, 0)) + clip->GetPosition();
    if (target == m_engine->GetPosition()) return false;
    m_engine->Seek(ClampFrame(target));
    return true;
}

bool CKvTimelineEditor::GotoNextKeyframe() {
    const IKvKeyframed* keyframed = GetKeyframedObject();
    if (m_engine == nullptr || keyframed == nullptr) return false;
    const CKvClip* clip = m_selectedClip->GetClip();
    const std::int64_t p = std::int64_t(m_engine->GetPosition()) - clip->GetPosition();
    int kind = 0;
    const std::int32_t k = RoundFrame(keyframed->NextKeyframeTime(double(p), &kind));
    if (k <= p) return false;
    if (clip->GetKind() != EKvClipKind::PanScan && k >= clip->GetDuration()) return false;
    m_engine->Seek(ClampFrame(std::int64_t(clip->GetPosition()) + k));
    return true;
}

bool CKvTimelineEditor::GotoLastKeyframe() {
    const IKvKeyframed* keyframed = GetKeyframedObject();
    if (m_engine == nullptr || keyframed == nullptr) return false;
    const CKvClip* clip = m_selectedClip->GetClip();
    const bool panScan = clip->GetKind() == EKvClipKind::PanScan;
    double time = double(std::int64_t(m_engine->GetPosition()) - clip->GetPosition());
    std::int32_t last = RoundFrame(time);
    int kind = 0;
    for (;;) {
        const double next = keyframed->NextKeyframeTime(time, &kind);
        const std::int32_t rounded = RoundFrame(next);
        if (rounded <= last) break;
        if (!panScan && rounded >= clip->GetDuration()) break;
        time = next;
        last = rounded;
    }
    const std::int32_t target = ClampFrame(std::int64_t(clip->GetPosition()) + last);
    if (target == m_engine->GetPosition()) return false;
    m_engine->Seek(target);
    return true;
}

void CKvTimelineEditor::PreviousKeyframeOrClip() {
    SyncToPlayhead(false);
    if (m_currentTrack == nullptr || m_selectedClip == nullptr || m_engine == nullptr) return;
    CommitPreview();
    if (GotoPreviousKeyframe(false)) {
        if (m_selectedClip->GetViewKind() == EKvTrackViewKind::PanScan) m_selectedLength = 0;
        return;
    }
    const CKvClip* clip = m_selectedClip->GetClip();
    if (clip->GetPosition() < m_engine->GetPosition()) {
        m_engine->Seek(clip->GetPosition());
    } else if (m_selectedClip->GetTrackView().SelectPreviousClip(m_selectedClip)) {
        GotoLastKeyframe();
    }
}

void CKvTimelineEditor::NextKeyframeOrClip() {
    SyncToPlayhead(false);
    if (m_currentTrack == nullptr || m_selectedClip == nullptr || m_engine == nullptr) return;
    CommitPreview();
    if (GotoNextKeyframe()) {
        if (m_selectedClip->GetViewKind() == EKvTrackViewKind::PanScan) m_selectedLength = 0;
        return;
    }
    const CKvClip* clip = m_selectedClip->GetClip();
    if (m_engine->GetPosition() >= clip->GetPosition()) {
        m_selectedClip->GetTrackView().SelectNextClip(m_selectedClip);
    } else {
        m_engine->Seek(clip->GetPosition());
    }
}

void CKvTimelineEditor::NavigateVertically(bool up) {
    SyncToPlayhead(false);
    if (m_currentTrack == nullptr) return;
    CKvTimelineView& view = m_currentTrack->GetTimelineView();
    const auto& tracks = view.GetTrackViews();
    const std::int32_t index = view.IndexOfTrackView(m_currentTrack);
    if (index < 0) return;
    const std::int32_t step = up ? 1 : -1;
    if (m_selectedClip == nullptr) {
        const std::int32_t next = index + step;
        if (next < 0 || next >= std::int32_t(tracks.size())) return;
        CKvTrackView* previous = m_currentTrack;
        m_currentTrack = tracks[std::size_t(next)].get();
        previous->CKvWindow::Invalidate();
        m_currentTrack->CKvWindow::Invalidate();
        return;
    }
    CommitPreview();
    std::int32_t start = m_selectedClip->GetClip()->GetPosition();
    std::int32_t length = m_selectedClip->GetClip()->GetDuration();
    if (m_selectedClip->GetViewKind() == EKvTrackViewKind::PanScan) {
        start = m_selectedLength != 0 ? m_selectedStart : (m_engine != nullptr ? m_engine->GetPosition() : 0);
        length = m_selectedLength != 0 ? m_selectedLength : 1;
    }
    for (std::int32_t i = index + step; i >= 0 && i < std::int32_t(tracks.size()); i += step) {
        const CKvTrackView& track = *tracks[std::size_t(i)];
        if (track.GetViewKind() == EKvTrackViewKind::Audio) continue;
        if (CKvClipView* found = track.GetClipViewForRange(start, length)) {
            SelectClip(&view, found);
            return;
        }
    }
}

void CKvTimelineEditor::NavigateUp() {
    NavigateVertically(true);
}

void CKvTimelineEditor::NavigateDown() {
    NavigateVertically(false);
}

void CKvTimelineEditor::ClipSetInOut(bool next) {
    SyncToPlayhead(false);
    if (m_currentTrack == nullptr || m_selectedClip == nullptr || m_engine == nullptr) return;
    CKvTrackView& track = m_selectedClip->GetTrackView();
    const bool moved = next ? track.SelectNextClip(m_selectedClip) : track.SelectPreviousClip(m_selectedClip);
    if (!moved) return;
    CommitPreview();
    InOutToClip();
    m_engine->SeekToInPoint();
}

void CKvTimelineEditor::PreviousClipSetInOut() {
    ClipSetInOut(false);
}

void CKvTimelineEditor::NextClipSetInOut() {
    ClipSetInOut(true);
}

void CKvTimelineEditor::ShowTransitionToCurrentClip() {
    if (m_selectedClip == nullptr || m_engine == nullptr) return;
    CommitPreview();
    if (!GotoPreviousKeyframe(true)) {
        const CKvClip* clip = m_selectedClip->GetClip();
        if (clip->GetPosition() < m_engine->GetPosition()) {
            m_engine->Seek(clip->GetPosition());
        } else if (m_selectedClip->GetTrackView().SelectPreviousClip(m_selectedClip)) {
            GotoLastKeyframe();
        }
    }
    const CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    const std::int32_t frames = m_settings.GetInt(CKvString("TimeLine.ShotTransitionFrames"), 12);
    std::int64_t frame = std::int64_t(m_engine->GetPosition()) - frames;
    frame = std::max<std::int64_t>(frame, composition->GetEffectiveInPoint());
    frame = std::min<std::int64_t>(frame, std::int64_t(composition->GetEffectiveOutPoint()) - 1);
    m_engine->Seek(ClampFrame(frame));
}

void CKvTimelineEditor::GotoClipFrame() {
    if (m_selectedClip != nullptr && m_engine != nullptr) m_engine->Seek(m_selectedClip->GetClip()->GetPosition());
}

void CKvTimelineEditor::RedrawInOut() {
    if (m_inBar != nullptr) m_inBar->Update();
    if (m_outBar != nullptr) m_outBar->Update();
}

CKvString CKvTimelineEditor::PointStep(const char* name, std::int32_t gesture) {
    // A handle's drag posts a point for every frame it passes; the first change of the drag records its step.
    if (gesture != 0 && gesture == m_pointGesture) return CKvString();
    m_pointGesture = gesture;
    return Tr(name);
}

void CKvTimelineEditor::ToggleInPoint(std::int32_t frame, std::int32_t gesture) {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    {
        CKvPlaybackEditLock edit(*m_engine, PointStep(kInPointStep, gesture));
        composition->SetInPoint(frame == composition->GetEffectiveInPoint() ? INT_MAX : frame);
    }
    RedrawInOut();
    if (GetViewMode() == std::int32_t(EKvTimelineViewMode::InOut)) FitInOut();
}

void CKvTimelineEditor::ToggleOutPoint(std::int32_t frame, std::int32_t gesture) {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr || frame == INT_MAX) return;
    {
        CKvPlaybackEditLock edit(*m_engine, PointStep(kOutPointStep, gesture));
        const std::int32_t after = frame + 1;
        composition->SetOutPoint(after == composition->GetEffectiveOutPoint() ? INT_MAX : after);
    }
    RedrawInOut();
    if (GetViewMode() == std::int32_t(EKvTimelineViewMode::InOut)) FitInOut();
}

void CKvTimelineEditor::ClearInOut() {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    {
        CKvPlaybackEditLock edit(*m_engine, PointStep(kResetInOutStep, 0));
        composition->SetInOutPoints(INT_MAX, INT_MAX);
    }
    RedrawInOut();
}

void CKvTimelineEditor::InOutToClip() {
    CKvComposition* composition = GetComposition();
    if (m_selectedClip == nullptr || composition == nullptr) return;
    const CKvClip* clip = m_selectedClip->GetClip();
    const std::int64_t in =
        std::int64_t(clip->GetPosition()) - m_settings.GetInt(CKvString("Timeline.InOutToClipAddLeft"), 0);
    const std::int64_t out =
        std::int64_t(clip->GetEnd()) + m_settings.GetInt(CKvString("Timeline.InOutToClipAddRight"), 0);
    {
        CKvPlaybackEditLock edit(*m_engine, PointStep(kInOutStep, 0));
        if (composition->GetEffectiveInPoint() == in && composition->GetEffectiveOutPoint() == out)
            composition->SetInOutPoints(INT_MAX, INT_MAX);
        else
            composition->SetInOutPoints(ClampFrame(in), ClampFrame(out));
    }
    RedrawInOut();
}

void CKvTimelineEditor::InOutToCacheArea() {
    CKvComposition* composition = GetComposition();
    if (composition == nullptr) return;
    // The area starts at the playhead: the in point moves there first when it is elsewhere. Measured before the
    // edit, which holds the position mutex that the frame cache's readers take; set in one step.
    const std::int32_t position = m_engine->GetPosition();
    const CKvMemoryManager& memory = CKvMemoryManager::Instance();
    auto* cache = dynamic_cast<CKvFrameCache*>(&m_engine->GetFrameCache());
    const std::int64_t budget =
        CacheBudget(memory.GetLimit(), memory.GetCached(), cache != nullptr ? cache->GetMemoryInUse() : 0);
    std::int64_t frame = position;
    const std::int64_t end = composition->GetRangeEnd();
    std::int64_t used = 0;
    std::set<CKvString> counted;
    while (frame < end && used <= budget) {
        ++frame;
        for (const auto& view : m_views) {
            for (const auto& track : view->GetTrackViews()) {
                if (track->GetViewKind() == EKvTrackViewKind::Shots)
                    used += track->EstimateCacheBytesAt(ClampFrame(frame), counted);
            }
        }
    }
    {
        CKvPlaybackEditLock edit(*m_engine, PointStep(kInOutStep, 0));
        if (composition->GetEffectiveInPoint() != position) composition->SetInPoint(position);
        composition->SetOutPoint(ClampFrame(frame));
    }
    RedrawInOut();
    if (GetViewMode() == std::int32_t(EKvTimelineViewMode::InOut)) FitInOut();
}

std::int64_t CKvTimelineEditor::CacheBudget(std::uint64_t limit, std::uint64_t cached, std::uint64_t inUse) {
    // Signed and saturated: a cache already over the limit leaves no room rather than an enormous budget.
    const auto clamp = [](std::uint64_t bytes) { return std::int64_t(std::min<std::uint64_t>(bytes, INT64_MAX / 4)); };
    return clamp(limit) - clamp(cached) - clamp(inUse);
}

void CKvTimelineEditor::OnEditorChanged() {
    if (m_selectedClip == nullptr) return;
    const EKvTrackViewKind kind = m_selectedClip->GetViewKind();
    if (kind == EKvTrackViewKind::Shots || kind == EKvTrackViewKind::Gradings)
        m_selectedClip->GetTrackView().CKvTimelineElement::Invalidate();
}
