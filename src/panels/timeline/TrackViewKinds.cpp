#include "panels/timeline/TrackViewKinds.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/DissolveToggle.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackDragButton.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/Button.h"

namespace {

// The first frame-source term of a composition string: terms that begin with '*' are operations.
CKvString FirstSourceKey(CKvString composition) {
    CKvString term;
    while (composition.NextToken(CKvString("|"), term))
        if (!term.IsEmpty() && term.View()[0] != '*') return term;
    return CKvString();
}

CKvString SourceTermsAt(const CKvShotClip& shot, std::int32_t frame) {
    CKvString composition;
    const_cast<CKvShotClip&>(shot).BuildCompositionString(composition, frame, CKvString(),
                                                          CKvShotClip::EMode::SourceOnly, false, nullptr);
    return composition;
}

// Whether a strip has keyframes worth a row: more than one, or one away from the clip's start.
bool WorthShowing(const CKvKeyframeStrip& strip) {
    const auto& markers = strip.GetMarkers();
    return markers.size() > 1 || (markers.size() == 1 && std::fabs(markers.front().time) > 1e-9);
}

}  // namespace

std::unique_ptr<CKvTrackView> CKvTrackView::Create(CKvTimelineView& view, CKvTrack& track) {
    switch (track.GetKind()) {
        case EKvClipKind::Shot:
            return std::make_unique<CKvShotTrackView>(view, track);
        case EKvClipKind::Operator:
            return std::make_unique<CKvDissolveTrackView>(view, track);
        case EKvClipKind::Grading:
            return std::make_unique<CKvGradingTrackView>(view, track);
        case EKvClipKind::Mask:
            return std::make_unique<CKvMaskTrackView>(view, track);
        case EKvClipKind::GroupBegin:
        case EKvClipKind::GroupEnd:
            return std::make_unique<CKvGroupMarkerTrackView>(view, track);
        case EKvClipKind::PanScan:
            return std::make_unique<CKvPanScanTrackView>(view, track);
        case EKvClipKind::Sound:
            return std::make_unique<CKvAudioTrackView>(view, track);
    }
    return std::make_unique<CKvAudioTrackView>(view, track);
}

// --- Shots ---

CKvShotTrackView::CKvShotTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvShotTrackView>();
    MakeKeyframeStrip();
    UpdateStates();
}

void CKvShotTrackView::Layout() {
    IKvKeyframed* keyframed = nullptr;
    CKvClipView* current = CurrentClipViewHere();
    if (auto* clip = current ? dynamic_cast<CKvShotClip*>(current->GetClip()) : nullptr) {
        CKvShotClip& shot = *clip;
        const IKvTimelineEditorHost* host = GetEditor().GetHost();
        switch (host ? host->GetCurrentTab() : EKvGradingTab::Timeline) {
            case EKvGradingTab::Mask:
                keyframed = shot.GetMask();
                break;
            case EKvGradingTab::Stereo: {
                const std::int32_t page = host->GetStereoEditMode();
                if (page == 2) keyframed = &shot.GetCorrection();
                if (page == 3) keyframed = &shot.GetAdjustment();
                if (page == 4) keyframed = &shot.GetFloatingWindow();
                break;
            }
            case EKvGradingTab::Clip:
                // The format options are the grade's input: their page keys the grading, the others nothing.
                if (host->GetClipPage() == kClipFormatPage) keyframed = &shot.GetKeyframedGrading();
                break;
            case EKvGradingTab::Annotations:
                break;
            default:
                keyframed = &shot.GetKeyframedGrading();
                break;
        }
    }
    ShowStrip(keyframed, false);
    if (keyframed) m_strip->SetVisible(WorthShowing(*m_strip));
    UpdateKeyframeStrip();
    LayoutBase();
}

CKvFrameCacheEntry* CKvShotTrackView::GetSourceFrame(CKvClipView& clipView) {
    CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    if (!engine) return nullptr;
    IKvFrameCache& cache = engine->GetFrameCache();
    const CKvClip& under = *clipView.GetClip();
    // The wait is bounded: this runs on the main thread, and a held cache (an edit is open) loads nothing.
    const auto deadline = std::chrono::steady_clock::now() + kSourceFrameWait;
    for (const auto& view : m_clipViews) {
        const CKvClip& clip = *view->GetClip();
        if (!(clip.GetPosition() < under.GetEnd() && under.GetPosition() < clip.GetEnd())) continue;
        const std::int32_t g = std::max(clip.GetPosition(), under.GetPosition());
        const std::int32_t p = GetTimelineView().FindPlayheadAtOrAfter(g);
        const std::int32_t frame = p < g ? g : (p < clip.GetEnd() ? p : g);
        const auto* shot = dynamic_cast<const CKvShotClip*>(&clip);
        if (!shot) continue;
        const CKvString key = FirstSourceKey(SourceTermsAt(*shot, frame));
        if (key.IsEmpty()) continue;
        for (;;) {
            const std::uint64_t seen = cache.GetLoadCount();
            bool noPicture = false;
            CKvString error;
            if (CKvFrameCacheEntry* entry = cache.Lock(key, frame, noPicture, error, nullptr)) {
                if (entry->GetFrame() != nullptr) return entry;
                // Loaded without a picture (the file did not decode): the next shot under the clip may have one.
                (void)cache.Unlock(key);
                break;
            }
            if (!cache.IsRunning()) return nullptr;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return nullptr;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            cache.WaitForLoad(seen, std::min(left, std::chrono::milliseconds(100)));
        }
    }
    return nullptr;
}

std::int64_t CKvTrackView::EstimateCacheBytesAt(std::int32_t frame, std::set<CKvString>& counted) const {
    if (GetViewKind() != EKvTrackViewKind::Shots) return 0;
    const CKvClipView* view = GetClipViewForFrame(frame);
    CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    const auto* shot = view ? dynamic_cast<const CKvShotClip*>(view->GetClip()) : nullptr;
    if (!shot || !engine) return 0;
    IKvFrameCache& cache = engine->GetFrameCache();
    const auto* frameCache = dynamic_cast<const CKvFrameCache*>(&cache);
    CKvString terms = SourceTermsAt(*shot, frame);
    CKvString key;
    std::int64_t bytes = 0;
    while (terms.NextToken(CKvString("|"), key)) {
        if (key.IsEmpty() || key.View()[0] == '*' || !counted.insert(key).second) continue;
        if (CKvFrameCacheEntry* entry = cache.LockIfReady(key)) {
            bytes += static_cast<std::int64_t>(entry->GetBufferBytes());
            (void)cache.Unlock(key);
        } else if (frameCache) {
            bytes += frameCache->AverageFrameBytes();
        }
    }
    return bytes;
}

// --- Dissolves ---

CKvDissolveTrackView::CKvDissolveTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvDissolveTrackView>();
    m_dissolveToggle = std::make_unique<CKvDissolveToggle>(*this, track);
    UpdateStates();
    m_dissolveToggle->Invalidate();
}

CKvDissolveTrackView::~CKvDissolveTrackView() {
    m_dissolveToggle.reset();
}

void CKvDissolveTrackView::UpdateStates() {
    CKvTrackView::UpdateStates();
    if (m_dissolveToggle) m_dissolveToggle->Invalidate();
}

// --- Gradings and masks ---

CKvGradingTrackView::CKvGradingTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvGradingTrackView>();
    MakeKeyframeStrip();
    UpdateStates();
}

void CKvGradingTrackView::Layout() {
    IKvKeyframed* keyframed = nullptr;
    CKvClipView* current = CurrentClipViewHere();
    if (auto* grading = current ? dynamic_cast<CKvGradingClip*>(current->GetClip()) : nullptr) {
        CKvGradingClip& clip = *grading;
        const IKvTimelineEditorHost* host = GetEditor().GetHost();
        const bool maskTab = host && host->GetCurrentTab() == EKvGradingTab::Mask;
        keyframed = maskTab ? static_cast<IKvKeyframed*>(clip.GetMask()) : &clip.GetKeyframedGrading();
    }
    ShowStrip(keyframed, true);
    UpdateKeyframeStrip();
    LayoutBase();
}

CKvMaskTrackView::CKvMaskTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvMaskTrackView>();
    MakeKeyframeStrip();
    UpdateStates();
}

void CKvMaskTrackView::Layout() {
    IKvKeyframed* keyframed = nullptr;
    CKvClipView* current = CurrentClipViewHere();
    if (auto* mask = current ? dynamic_cast<CKvMaskClip*>(current->GetClip()) : nullptr) keyframed = mask->GetMask();
    ShowStrip(keyframed, true);
    UpdateKeyframeStrip();
    LayoutBase();
}

// --- Group markers ---

CKvGroupMarkerTrackView::CKvGroupMarkerTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvGroupMarkerTrackView>();
    GetLockButton().SetVisible(false);
    GetVisibleButton().SetVisible(false);
    GetSpeakerButton().SetVisible(false);
    UpdateStates();
}

void CKvGroupMarkerTrackView::ReleaseCapture() {
    m_pressed = false;
    CKvTrackView::ReleaseCapture();
}

bool CKvGroupMarkerTrackView::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return CKvTrackView::OnEvent(event);
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind == EMouseKind::LeftPress) {
        GetEditor().SelectClip(nullptr, nullptr);
        SetCapture(true);
        m_pressed = true;
        return true;
    }
    if (!m_pressed) return CKvTrackView::OnEvent(event);
    if (mouse.kind != EMouseKind::Move && mouse.kind != EMouseKind::LeftRelease) return true;
    ReleaseCapture();
    if (mouse.kind == EMouseKind::Move && !IsLocked()) {
        if (CKvEventQueue* queue = GetQueue()) {
            queue->SetDragPayload(&GetPayload(), {0, 0});
            queue->SetDragFlag(false);
        }
    }
    return true;
}

// --- Pan and scan ---

CKvPanScanTrackView::CKvPanScanTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvPanScanTrackView>();
    MakeKeyframeStrip();
    m_strip->SetVisible(true);
    UpdateStates();
}

void CKvPanScanTrackView::Layout() {
    CKvClipView* first = m_clipViews.empty() ? nullptr : m_clipViews.front().get();
    if (m_strip->GetKeyframed() != (first ? first->GetKeyframed() : nullptr))
        m_strip->SetKeyframed(first ? first->GetKeyframed() : nullptr);
    m_strip->SetVisible(true);
    m_strip->SetMouseTransparent(!first || GetEditor().GetSelectedClipView() != first);
    Relayout();
    LayoutBase();
}

void CKvPanScanTrackView::Relayout() {
    SetGeometry({0, GetRect().top, GetTimelineView().GetTrackAreaRight(), GetRect().bottom}, true);
    UpdateKeyframeStrip();
}

void CKvPanScanTrackView::UpdateKeyframeStrip() {
    if (!m_strip->IsVisible() || m_clipViews.empty()) return;
    const CKvTimelineEditor& editor = GetEditor();
    const CKvClipView& first = *m_clipViews.front();
    const double offset = editor.GetFirstVisibleFrame() - first.GetClip()->GetPosition();
    const double span = editor.GetFrameRate() * editor.GetSpan();
    // The whole width is editable only while the pan and scan is the current clip.
    if (editor.GetSelectedClipView() == &first)
        m_strip->SetRange(offset, span, offset, span);
    else
        m_strip->SetRange(offset, span, 0, 0);
    m_strip->SetGeometry({CKvTrackHeaderPanel::kWidth, 2, Width(), 17}, true);
}

bool CKvPanScanTrackView::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return CKvTrackView::OnEvent(event);
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    switch (mouse.kind) {
        case EMouseKind::LeaveAncestor:
            HideDropIndicator();
            return true;
        case EMouseKind::LeftPress:
            if (!m_clipViews.empty()) GetEditor().SelectClip(&GetTimelineView(), m_clipViews.front().get());
            return true;
        case EMouseKind::MiddlePress:
        case EMouseKind::Wheel:
            return false;
        default:
            return true;
    }
}

// --- Sound ---

CKvAudioTrackView::CKvAudioTrackView(CKvTimelineView& view, CKvTrack& track) : CKvTrackView(view, track) {
    AddTypeId<CKvAudioTrackView>();
    UpdateStates();
}
