// What the timeline view does for its track views, its playheads and the editor: neighbouring clips, group moves,
// edge marks, the track list, playheads, following dissolves and duplicating the whole timeline.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/PlayheadHead.h"
#include "panels/timeline/ThumbnailStrip.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackGroupBrackets.h"
#include "panels/timeline/TrackView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"

bool CKvTimelineView::GetNeighbourClipRange(const CKvTrackView& trackView, bool following, const CKvPoint& point,
                                            std::int32_t& start, std::int32_t& length) const {
    const std::int32_t index = IndexOfTrackView(&trackView);
    if (index < 0) return false;
    const std::int32_t neighbour = index + (following ? 1 : -1);
    if (neighbour < 0 || neighbour >= std::int32_t(m_tracks.size())) return false;
    return m_tracks[std::size_t(neighbour)]->GetClipRangeAtX(point.x, start, length);
}

void CKvTimelineView::HideDropIndicators(const CKvTrackView* except) {
    delete m_dropMarker;
    m_dropMarker = nullptr;
    for (const auto& track : m_tracks) {
        if (track.get() != except) track->HideDropIndicator();
    }
}

void CKvTimelineView::PinBefore(const CKvTrackView* trackView, std::int32_t frame) {
    bool reached = trackView == nullptr;
    for (const auto& track : m_tracks) {
        if (track.get() == trackView) reached = true;
        track->PinBefore(reached ? frame : INT_MAX);
    }
}

void CKvTimelineView::UnpinAll() {
    for (const auto& track : m_tracks) track->UnpinAll();
}

void CKvTimelineView::MoveUnpinned(std::int32_t delta, bool force) {
    if (delta == 0) return;
    if (!force) {
        for (const auto& track : m_tracks) {
            const std::int32_t allowed = track->AllowedShift(delta);
            if (delta > 0) delta = std::min(delta, std::max(allowed, 0));
            if (delta < 0) delta = std::max(delta, std::min(allowed, 0));
            if (delta == 0) return;
        }
    }
    for (const auto& track : m_tracks) {
        if (!force && track->IsLocked()) continue;
        track->MoveUnpinned(delta, force);
    }
}

bool CKvTimelineView::ShowEdgeMarks(const CKvPoint& point, std::int32_t start, std::int32_t end,
                                    const CKvClipView* excluded) {
    CKvPoint local = point;
    local.x -= GetRect().left;
    local.y -= GetRect().top;
    bool over = false;
    for (const auto& track : m_tracks) {
        const bool here = RectContains(track->GetRect(), local);
        over = over || here;
        track->MarkEdges(start, end, here, excluded);
    }
    return over;
}

void CKvTimelineView::RemoveTrackView(CKvTrackView& trackView) {
    const std::int32_t index = IndexOfTrackView(&trackView);
    if (index < 0) {
        m_element.Invalidate();
        return;
    }
    // A preview on this timeline may show a clip of the track: it ends before the track goes.
    if (m_editor.IsPreviewOn(*m_timeline)) m_editor.CancelPreview(0);
    if (m_editor.GetSelectedClipView() != nullptr && &m_editor.GetSelectedClipView()->GetTrackView() == &trackView)
        m_editor.SelectClip(this, nullptr);
    if (m_editor.GetCurrentTrackView() == &trackView) m_editor.SetCurrentTrackView(nullptr);
    std::unique_ptr<CKvTrackView> removed = std::move(m_tracks[std::size_t(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    const CKvTrack* track = &removed->GetTrack();
    removed.reset();
    if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine()) {
        CKvPlaybackEditLock edit(*engine);
        (void)m_timeline->RemoveTrack(track);
    }
    m_brackets->Update();
    m_element.Invalidate();
    RefitAfterRemoval();
}

void CKvTimelineView::RefitAfterRemoval() {
    // The time axis follows what is left; when nothing is left to fit (one view, and no row or one empty row),
    // it starts again on the first view's timeline, as a new empty timeline does.
    const auto& views = m_editor.GetTimelineViews();
    if (views.empty()) return;
    const auto& rows = views.front()->GetTrackViews();
    const bool nothing =
        views.size() == 1 && (rows.empty() || (rows.size() == 1 && rows.front()->GetClipViews().empty()));
    m_editor.ZoomToFit(true);
    if (nothing) m_editor.CentreOnPlayhead(false);
}

void CKvTimelineView::InsertTrackView(std::unique_ptr<CKvTrackView> trackView, std::int32_t index) {
    index = std::clamp(index, 0, std::int32_t(m_tracks.size()));
    trackView->CKvTimelineElement::SetParentElement(&m_element);
    m_tracks.insert(m_tracks.begin() + index, std::move(trackView));
    m_brackets->Update();
    m_element.Invalidate();
}

void CKvTimelineView::RefreshClipViews() {
    for (const auto& track : m_tracks) {
        for (const auto& clipView : track->GetClipViews()) clipView->Invalidate();
    }
}

std::unique_ptr<CKvTimelineView> CKvTimelineView::Duplicate() {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    CKvComposition* composition = m_editor.GetComposition();
    if (engine == nullptr || composition == nullptr) return nullptr;
    const CKvTimelineEditor::COwnListEdit own(m_editor);
    CKvPlaybackEditLock edit(*engine);
    // The copy keeps everything the timeline carries besides its tracks: origin, calibration, switches, colour
    // tables and properties, not only its name and comment.
    std::unique_ptr<CKvTimeline> copy = CKvTimeline::CopyConstruct(*m_timeline, false, true, 0);
    CKvTimeline& timeline = *copy;
    composition->AddTimeline(std::move(copy));
    return std::make_unique<CKvTimelineView>(m_editor, timeline);
}

CKvFrameCacheEntry* CKvTimelineView::GetThumbnailFrame(CKvTrackView* trackView, CKvClipView* clipView,
                                                       std::int32_t width, std::int32_t height) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    if (engine == nullptr || m_tracks.empty()) return nullptr;
    IKvFrameCache& cache = engine->GetFrameCache();
    const std::int32_t frame = engine->GetPosition();
    const std::int32_t given = IndexOfTrackView(trackView);
    const std::int32_t top = given >= 0 ? given : std::int32_t(m_tracks.size()) - 1;
    const CKvClip* clip = clipView != nullptr ? clipView->GetClip() : nullptr;
    const bool inside = clip == nullptr || (clip->GetPosition() <= frame && frame < clip->GetEnd());
    // The main thread waits here: about a second in all, then it goes on without the picture (an edit that holds
    // the cache would otherwise hang the program).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (std::int32_t i = top; inside && i >= 0; --i) {
        CKvTrackView& track = *m_tracks[std::size_t(i)];
        if (track.GetViewKind() != EKvTrackViewKind::Shots) continue;
        CKvClipView* at = track.GetClipViewAt(frame);
        auto* shot = at != nullptr ? dynamic_cast<CKvShotClip*>(at->GetClip()) : nullptr;
        if (shot == nullptr) continue;
        const CKvString key = KvSourceFrameKey(*shot, frame, width, height);
        if (key.IsEmpty()) continue;
        for (;;) {
            bool noPicture = false;
            CKvString error;
            if (CKvFrameCacheEntry* entry = cache.Lock(key, frame, noPicture, error, nullptr)) {
                if (entry->GetFrame() != nullptr) return entry;
                (void)cache.Unlock(key);
                break;
            }
            if (noPicture || !error.IsEmpty()) break;
            if (std::chrono::steady_clock::now() >= deadline) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (given < 0 || clipView == nullptr) return nullptr;
    for (std::int32_t i = given; i >= 0; --i) {
        CKvTrackView& track = *m_tracks[std::size_t(i)];
        if (track.GetViewKind() != EKvTrackViewKind::Shots) continue;
        if (CKvFrameCacheEntry* entry = track.GetSourceFrame(*clipView)) return entry;
    }
    return nullptr;
}

void CKvTimelineView::ClearThumbnails() {
    m_thumbnails->Clear();
}

void CKvTimelineView::RefreshThumbnails() {
    if (m_thumbnails->ForgetChanged()) Invalidate();
}

void CKvTimelineView::UpdateHeads(bool force) {
    for (const auto& head : m_heads) head->Update(force);
}

void CKvTimelineView::UpdatePlayheadPosition(bool redraw) {
    for (const auto& head : m_heads) {
        head->Update(false);
        if (redraw) head->Invalidate();
    }
}

void CKvTimelineView::MakeFirstPlayheadCurrent() {
    CKvComposition* composition = m_editor.GetComposition();
    if (m_heads.empty() || composition == nullptr) return;
    {
        CKvMutexLock lock(&m_editor.GetPlaybackEngine()->GetPositionMutex());
        composition->SetCurrentPlayhead(&m_heads.front()->GetPlayhead());
    }
    m_editor.CentreOnPlayhead(false);
}

void CKvTimelineView::SetFirstPlayheadFrame(std::int32_t frame) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    if (m_heads.empty() || engine == nullptr) return;
    const CKvPlayheadHead& head = *m_heads.front();
    const std::int64_t target = std::int64_t(frame) - head.GetPlayhead().GetOffset();
    const std::int64_t delta = target - engine->GetPosition();
    if (delta != 0 && delta >= INT32_MIN && delta <= INT32_MAX) m_heads.front()->MoveBy(std::int32_t(delta));
}

void CKvTimelineView::SetFirstPlayheadFollows(bool follows) {
    if (!m_heads.empty()) m_heads.front()->SetFollowsEngine(follows);
}

void CKvTimelineView::MoveFirstPlayheadBy(std::int32_t frames) {
    if (!m_heads.empty()) m_heads.front()->MoveBy(frames);
}

std::int32_t CKvTimelineView::FindPlayheadAtOrAfter(std::int32_t frame) const {
    for (const auto& head : m_heads) {
        const std::int64_t at = head->GetFrame();
        if (at >= frame) return static_cast<std::int32_t>(std::min<std::int64_t>(at, INT32_MAX));
    }
    return INT_MIN + 1;
}

bool CKvTimelineView::HasPlayhead(const CKvPlayhead* playhead) const {
    return std::any_of(m_heads.begin(), m_heads.end(),
                       [playhead](const auto& head) { return &head->GetPlayhead() == playhead; });
}

void CKvTimelineView::AddPlayhead(std::int32_t frame, bool follows) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    CKvComposition* composition = m_editor.GetComposition();
    if (engine == nullptr || composition == nullptr) return;
    auto created = std::make_unique<CKvPlayhead>();
    CKvPlayhead& playhead = *created;
    playhead.SetPlayer(engine);
    playhead.SetOffset(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(frame) - engine->GetPosition(), INT32_MIN, INT32_MAX)));
    playhead.Invalidate();
    playhead.SetFollowsPlayer(follows);
    {
        CKvPlaybackEditLock edit(*engine);
        m_timeline->AddPlayhead(std::move(created));
        composition->AddPlayhead(&playhead);
        if (composition->GetCurrentPlayhead() == nullptr) composition->SetCurrentPlayhead(&playhead);
    }
    m_heads.push_back(std::make_unique<CKvPlayheadHead>(*this, playhead));
}

void CKvTimelineView::RemovePlayhead(CKvPlayheadHead& head) {
    CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine();
    CKvComposition* composition = m_editor.GetComposition();
    if (engine == nullptr || composition == nullptr || composition->GetPlayheadCount() < 2) return;
    const auto it = std::find_if(m_heads.begin(), m_heads.end(), [&head](const auto& h) { return h.get() == &head; });
    if (it == m_heads.end()) return;
    CKvPlayhead* playhead = &head.GetPlayhead();
    std::unique_ptr<CKvPlayheadHead> removed = std::move(*it);
    m_heads.erase(it);
    removed.reset();
    CKvPlaybackEditLock edit(*engine);
    composition->DeletePlayhead(playhead);
    (void)m_timeline->RemovePlayhead(playhead);
}

namespace {

/// The level of an operator clip's blend at a frame: the second word of its term ("*fade 0.25").
double OperatorLevel(const CKvClip& clip, std::int32_t frame) {
    const auto* op = dynamic_cast<const CKvOperatorClip*>(&clip);
    if (op == nullptr) return 0.0;
    const std::string term = op->BuildCompositionString(frame).GetText();
    const std::size_t blank = term.find(' ');
    return blank == std::string::npos ? 0.0 : std::atof(term.c_str() + blank + 1);
}

}  // namespace

CKvTrackView* CKvTimelineView::FindFollowTrack(CKvTrackView* trackView, std::int32_t frame) const {
    if (trackView == nullptr) return nullptr;
    const EKvTrackViewKind kind = trackView->GetViewKind();
    if (kind != EKvTrackViewKind::Shots && kind != EKvTrackViewKind::Gradings) return trackView;
    const std::int32_t index = IndexOfTrackView(trackView);
    if (index < 0) return trackView;
    const bool here = trackView->GetClipViewAt(frame) != nullptr;
    for (const std::int32_t step : {1, -1}) {
        std::int32_t i = index + step;
        auto at = [this](std::int32_t n) -> CKvTrackView* {
            return n >= 0 && n < std::int32_t(m_tracks.size()) ? m_tracks[std::size_t(n)].get() : nullptr;
        };
        while (at(i) != nullptr && at(i)->GetViewKind() == EKvTrackViewKind::Masks) i += step;
        CKvTrackView* operatorTrack = at(i);
        if (operatorTrack == nullptr || operatorTrack->GetViewKind() != EKvTrackViewKind::Dissolves) continue;
        i += step;
        while (at(i) != nullptr && (at(i)->GetViewKind() == EKvTrackViewKind::Masks ||
                                    at(i)->GetViewKind() == EKvTrackViewKind::GroupMarker))
            i += step;
        CKvTrackView* other = at(i);
        if (other == nullptr || other->GetViewKind() != kind || other->GetClipViewAt(frame) == nullptr) continue;
        CKvClipView* operatorClip = operatorTrack->GetClipViewBefore(frame);
        if (operatorClip == nullptr && !operatorTrack->GetClipViews().empty())
            operatorClip = operatorTrack->GetClipViews().front().get();
        if (operatorClip == nullptr) continue;
        if (!here) return other;
        const double level = OperatorLevel(*operatorClip->GetClip(), frame);
        if (step > 0 && level > 0.5) return other;
        if (step < 0 && level <= 0.5) return other;
        return trackView;
    }
    return trackView;
}
