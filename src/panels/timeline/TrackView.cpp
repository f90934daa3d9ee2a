#include "panels/timeline/TrackView.h"

#include <algorithm>
#include <cstdlib>

#include "core/Dictionary.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/DissolveToggle.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackDragButton.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/menus/PopupMenu.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"

namespace {

constexpr std::uint32_t kHeaderSurface = 0xff202020u;
constexpr std::uint32_t kHeaderFill = 0xff191919u;
constexpr std::uint32_t kLabelColour = 0x30ffffffu;
// The eye of each stereo menu item, and the indicator's letter of each eye.
constexpr std::int32_t kEyeOfItem[3] = {2, 0, 1};
constexpr char kEyeLetters[] = "LRS";

const char* LabelOf(EKvTrackViewKind kind) {
    switch (kind) {
        case EKvTrackViewKind::Shots:
            return "$$$/Timeline/Track/Labels/Shots=Shots";
        case EKvTrackViewKind::Dissolves:
            return "$$$/Timeline/Track/Labels/Dissolves=Dissolves";
        case EKvTrackViewKind::Gradings:
            return "$$$/Timeline/Track/Labels/Gradings=Gradings";
        case EKvTrackViewKind::Masks:
            return "$$$/Timeline/Track/Labels/Masks=Masks";
        case EKvTrackViewKind::PanScan:
            return "$$$/Timeline/Track/Labels/PanAndScan=Pan & Scan";
        case EKvTrackViewKind::Audio:
            return "$$$/Timeline/Track/Labels/Audio=Audio";
        case EKvTrackViewKind::GroupMarker:
            break;
    }
    return nullptr;
}

bool IsGroupMarker(const CKvTrack& track) {
    return track.GetKind() == EKvClipKind::GroupBegin || track.GetKind() == EKvClipKind::GroupEnd;
}

}  // namespace

// --- The header panel ---

CKvTrackHeaderPanel::CKvTrackHeaderPanel(CKvWindowContainer* parent, bool visible)
    : CKvWindow(parent, {0, 0, kWidth, CKvTrackView::kRowHeight}, {.visible = visible, .noSurface = false},
                CKvString()) {}

void CKvTrackHeaderPanel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kHeaderSurface);
    scope.FillRect(paintRect, kHeaderFill, false);
}

// --- Construction ---

CKvTrackView::CKvTrackView(CKvTimelineView& view, CKvTrack& track)
    : CKvWindow(&view.GetChildren(), CKvRect{0, 0, view.Width(), kRowHeight}, {.visible = true, .noSurface = false},
                CKvString()),
      CKvTimelineElement(&view.GetElement()),
      m_view(view),
      m_track(&track) {
    AddTypeId<CKvTrackView>();
    InheritBackground();
    SetBackground(0);
    SetNoRaise(true);
    MakeHeader();
}

CKvTrackView::~CKvTrackView() {
    // A drag of the track ends with it: the machinery must not finish it on a payload that is gone.
    if (CKvEventQueue* queue = GetQueue(); queue != nullptr && queue->GetDragPayload() == &m_payload)
        queue->SetDragPayload(nullptr, {});
    // The clip views and the strip let go of their objects before the header goes.
    m_clipViews.clear();
    m_strip.reset();
}

void CKvTrackView::MakeHeader() {
    m_header = std::make_unique<CKvTrackHeaderPanel>(&GetChildren(), !IsGroupMarker(*m_track));
    CKvWindowContainer* panel = &m_header->GetChildren();
    m_dragButton = std::make_unique<CKvTrackDragButton>(m_payload, panel, CKvRect{-1, 0, 17, kRowHeight});
    const auto button = [&](const CKvRect& rect, const char* icon, bool toggle) {
        auto made = std::make_unique<CKvButton>(
            panel, rect, CKvButtonOptions{.iconName = CKvString(icon), .toggle = toggle, .commandTarget = this});
        made->SetJoinEnabled(false);
        made->SetJoined(true, true);
        return made;
    };
    m_lockButton = button({17, 0, 35, kRowHeight}, "Padlock", true);
    m_lockButton->SetToolTip(Tr("$$$/Timeline/Buttons/LockTrack/Tooltip=Lock track"));
    m_lockButton->SetChecked(m_track->IsLocked(), false);
    m_visibleButton = button({35, 0, 53, kRowHeight}, "LayerVisible", true);
    m_visibleButton->SetToolTip(Tr("$$$/Timeline/Buttons/Visible/Tooltip=Show / hide track"));
    const bool sound = m_track->GetKind() == EKvClipKind::Sound;
    if (sound)
        m_visibleButton->SetEnabled(false);
    else
        m_visibleButton->SetChecked(m_track->IsVisible(), false);
    m_speakerButton = button({53, 0, 71, kRowHeight}, "LoudspeakerSmall", true);
    m_speakerButton->SetToolTip(Tr("$$$/Timeline/VideoTrack/Buttons/Speaker/Tooltip=Enable / disable audio"));
    if (sound || m_track->GetKind() == EKvClipKind::Shot)
        m_speakerButton->SetChecked(m_track->IsAudible(), false);
    else
        m_speakerButton->SetEnabled(false);
    m_stereoIndicator = button({71, 0, 89, kRowHeight}, "", false);
    UpdateStereoIndicator();
}

std::unique_ptr<CKvTrackView> CKvTrackView::DuplicateInto(CKvTimelineView& view, bool moving) const {
    // A new track of the same kind, with a new track's flags unless it takes this one's place, and a copy of
    // every clip.
    auto track = std::make_unique<CKvTrack>(m_track->GetKind());
    for (std::int32_t i = 0; i < m_track->GetClipCount(); ++i) {
        const CKvClip& clip = *m_track->GetClip(i);
        track->InsertClip(clip.GetPosition(), clip.Clone(false));
    }
    if (moving) {
        track->SetVisible(m_track->IsVisible());
        track->SetAudible(m_track->IsAudible());
        track->SetStereoEye(m_track->GetStereoEye());
        track->SetLocked(m_track->IsLocked());
        track->SetCollapsed(m_track->IsCollapsed());
        track->SetDefaultOperator(m_track->GetDefaultOperator());
        track->SetDefaultEnvelope(m_track->GetDefaultEnvelope());
    }
    auto copy = Create(view, *track);
    copy->m_ownedTrack = std::move(track);
    copy->RebuildClipViews();
    if (copy->GetViewKind() == EKvTrackViewKind::GroupMarker) copy->CKvTimelineElement::Invalidate();
    return copy;
}

std::unique_ptr<CKvTrack> CKvTrackView::TakeTrack() {
    return std::move(m_ownedTrack);
}

CKvTimelineEditor& CKvTrackView::GetEditor() const {
    return m_view.GetEditor();
}

bool CKvTrackView::IsLocked() const {
    return m_track->IsLocked() || m_view.GetTimeline().IsLocked();
}
bool CKvTrackView::IsTimelineLocked() const {
    return m_view.GetTimeline().IsLocked();
}
bool CKvTrackView::IsTrackLocked() const {
    return m_track->IsLocked();
}

void CKvTrackView::PlaceVisibleClipViews() {
    // Only the clips on screen are placed and shown; those that leave it are hidden. A long timeline then costs
    // what it shows, not what it holds.
    const CKvTimelineEditor& editor = GetEditor();
    const std::int64_t firstFrame = std::int64_t(editor.XToFrame(0)) - 1;
    const std::int64_t lastFrame = std::int64_t(editor.XToFrame(Width())) + 1;
    const auto count = std::int32_t(m_clipViews.size());
    // Clips keep their start order, and so, without overlaps, their end order: the first one that ends on screen.
    const auto begin = std::partition_point(m_clipViews.begin(), m_clipViews.end(), [&](const auto& clipView) {
        return clipView->GetClip()->GetEnd() < firstFrame;
    });
    const auto end = std::partition_point(begin, m_clipViews.end(), [&](const auto& clipView) {
        return clipView->GetClip()->GetPosition() <= lastFrame;
    });
    const std::int32_t shownBegin = std::int32_t(begin - m_clipViews.begin());
    const std::int32_t shownEnd = std::int32_t(end - m_clipViews.begin());
    if (m_shownCount != count) {
        // The list changed: every view is judged again.
        m_shownBegin = 0;
        m_shownEnd = count;
        m_shownCount = count;
    }
    for (std::int32_t i = std::min(m_shownBegin, count); i < std::min(m_shownEnd, count); ++i) {
        if (i >= shownBegin && i < shownEnd) continue;
        // Off screen a view holds no pixels, and a render passes it by.
        CKvClipView& clipView = *m_clipViews[std::size_t(i)];
        clipView.SetVisible(false);
        clipView.GiveBackSurface();
    }
    for (std::int32_t i = shownBegin; i < shownEnd; ++i) {
        CKvClipView& clipView = *m_clipViews[std::size_t(i)];
        // Zoomed out further than a pixel a clip, a view that starts in the pixel where the next one starts lies
        // wholly under it: only the last of them is drawn, so that a whole long timeline costs what its width
        // holds. A selected clip still shows.
        if (i + 1 < shownEnd && !clipView.IsSelected() &&
            editor.FrameToX(m_clipViews[std::size_t(i) + 1]->GetClip()->GetPosition()) ==
                editor.FrameToX(clipView.GetClip()->GetPosition())) {
            if (clipView.IsVisible()) {
                clipView.SetVisible(false);
                clipView.GiveBackSurface();
            }
            continue;
        }
        clipView.UpdateGeometry();
        if (!clipView.IsVisible() && clipView.IsShownInTrack()) clipView.SetVisible(true);
    }
    m_shownBegin = shownBegin;
    m_shownEnd = shownEnd;
}

void CKvTrackView::OnKeyframesAppeared() {
    CKvTimelineElement::Invalidate();
}

void CKvTrackView::OnKeyframesMoved() {
    m_view.GetTimeline().RefreshPlayheads();
    if (CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine()) engine->NotifyPositionChanged(false);
}

// --- Clip views ---

void CKvTrackView::RebuildClipViews() {
    // The selection may be one of the views that go: it moves to the new view of its clip (compared by address
    // only, the clip may have gone), or goes with it.
    CKvTimelineEditor& editor = GetEditor();
    const bool selectedHere = IndexOf(editor.GetSelectedClipView()) >= 0;
    const CKvClip* selected = selectedHere ? editor.GetSelectedClipView()->GetClip() : nullptr;
    m_clipViews.clear();
    const std::int32_t count = GetViewKind() == EKvTrackViewKind::GroupMarker ? 0
                               : GetViewKind() == EKvTrackViewKind::PanScan   ? std::min(1, m_track->GetClipCount())
                                                                              : m_track->GetClipCount();
    m_clipViews.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) m_clipViews.push_back(CKvClipView::Create(*this, *m_track->GetClip(i)));
    if (selectedHere) {
        CKvClipView* replacement = nullptr;
        for (const auto& view : m_clipViews)
            if (view->GetClip() == selected) replacement = view.get();
        editor.ReplaceSelectedClipView(replacement);
    }
    if (GetViewKind() == EKvTrackViewKind::GroupMarker) return;
    if (m_strip) m_strip->SetKeyframed(nullptr);
    UpdateAbutting();
    CKvTimelineElement::Invalidate();
}

std::int32_t CKvTrackView::IndexOf(const CKvClipView* clipView) const {
    for (std::size_t i = 0; i < m_clipViews.size(); ++i)
        if (m_clipViews[i].get() == clipView) return static_cast<std::int32_t>(i);
    return -1;
}

void CKvTrackView::InsertSorted(std::unique_ptr<CKvClipView> clipView) {
    const std::int32_t position = clipView->GetClip()->GetPosition();
    const auto at = std::find_if(m_clipViews.begin(), m_clipViews.end(),
                                 [&](const auto& other) { return other->GetClip()->GetPosition() > position; });
    m_clipViews.insert(at, std::move(clipView));
}

void CKvTrackView::InsertClipView(std::int32_t frame, std::unique_ptr<CKvClipView> clipView, CKvClipView* next) {
    if (!clipView || GetViewKind() == EKvTrackViewKind::GroupMarker) return;
    CKvClip* clip = clipView->GetClip();
    if (m_track->IndexOf(clip) < 0) {
        // The view of a new clip owns its clip until the track takes it.
        std::unique_ptr<CKvClip> owned = clipView->ReleaseClip();
        if (owned) {
            CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
            if (engine) engine->BeginEdit(CKvString(), false);
            m_track->InsertClip(frame, std::move(owned), next ? next->GetClip() : nullptr);
            if (engine) engine->EndEdit();
        }
    }
    if (GetViewKind() == EKvTrackViewKind::PanScan) {
        m_clipViews.push_back(std::move(clipView));
        if (m_strip) m_strip->SetKeyframed(m_clipViews.front()->GetKeyframed());
    } else {
        InsertSorted(std::move(clipView));
    }
    CKvTimelineElement::Invalidate();
    UpdateAbutting();
    Relayout();
    GetEditor().ReportClipEdit(*clip, *m_track, m_view.GetTimeline(), EKvClipEdit::Added);
}

void CKvTrackView::MoveClipView(std::int32_t frame, CKvClipView& clipView) {
    if (GetViewKind() == EKvTrackViewKind::GroupMarker || GetViewKind() == EKvTrackViewKind::PanScan) return;
    const std::int32_t index = IndexOf(&clipView);
    if (index < 0) return;
    std::unique_ptr<CKvClipView> taken = std::move(m_clipViews[static_cast<std::size_t>(index)]);
    m_clipViews.erase(m_clipViews.begin() + index);
    {
        CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
        if (engine) engine->BeginEdit(CKvString(), false);
        m_track->MoveClip(frame, taken->GetClip());
        if (engine) engine->EndEdit();
    }
    CKvClip& clip = *taken->GetClip();
    InsertSorted(std::move(taken));
    UpdateAbutting();
    Relayout();
    GetEditor().ReportClipEdit(clip, *m_track, m_view.GetTimeline(), EKvClipEdit::Moved);
}

void CKvTrackView::RemoveClipView(CKvClipView& clipView) {
    if (GetViewKind() == EKvTrackViewKind::GroupMarker || GetViewKind() == EKvTrackViewKind::PanScan) return;
    CKvClip* clip = clipView.GetClip();
    if (m_strip && m_strip->GetKeyframed() == clipView.GetKeyframed()) m_strip->SetKeyframed(nullptr);
    if (GetEditor().GetSelectedClipView() == &clipView) GetEditor().SelectClip(&m_view, nullptr);
    const std::int32_t index = IndexOf(&clipView);
    std::unique_ptr<CKvClipView> taken;
    if (index >= 0) {
        taken = std::move(m_clipViews[static_cast<std::size_t>(index)]);
        m_clipViews.erase(m_clipViews.begin() + index);
    }
    taken.reset();  // before its clip goes
    std::unique_ptr<CKvClip> removed;
    {
        CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
        if (engine) engine->BeginEdit(CKvString(), false);
        removed = m_track->RemoveClip(clip);
        if (engine) engine->EndEdit();
    }
    CKvTimelineElement::Invalidate();
    UpdateAbutting();
    GetEditor().ZoomToFit(true);
    if (removed) GetEditor().ReportClipEdit(*removed, *m_track, m_view.GetTimeline(), EKvClipEdit::Removed);
}

// --- Layout ---

void CKvTrackView::Layout() {
    LayoutBase();
}

void CKvTrackView::LayoutBase() {
    const CKvRect& rect = GetRect();
    if (GetViewKind() == EKvTrackViewKind::GroupMarker) {
        if (Height() != kMarkerHeight) {
            SetGeometry({rect.left, rect.top, rect.right, rect.top + kMarkerHeight}, true);
            m_view.GetElement().Invalidate();
        }
        return;
    }
    const bool strip = GetViewKind() != EKvTrackViewKind::PanScan && m_strip && m_strip->IsVisible();
    const std::int32_t h = strip ? kRowWithStripHeight : kRowHeight;
    if (h != Height()) {
        SetGeometry({rect.left, rect.top, rect.right, rect.top + h}, true);
        m_header->SetGeometry({0, 0, m_header->Width(), h}, true);
        for (CKvWindow* control :
             std::initializer_list<CKvWindow*>{m_visibleButton.get(), m_speakerButton.get(), m_lockButton.get(),
                                               m_dragButton.get(), m_stereoIndicator.get()})
            control->Move({control->GetRect().left, h}, 0, 4);
        m_view.GetElement().Invalidate();
    }
    for (const auto& clipView : m_clipViews) {
        const CKvRect& clip = clipView->GetRect();
        if (clip.bottom != h) clipView->Move({clip.left, h}, 0, 4);
    }
    if (GetViewKind() == EKvTrackViewKind::Dissolves) PlaceDissolveToggles();
    LayoutLabel();
    m_header->BringToFront();
}

void CKvTrackView::LayoutLabel() {
    const CKvPoint anchor{98, Height() - 8};
    if (m_label) {
        m_label->Move(anchor, 0, 2);
        m_label->SetVisible(true);
        return;
    }
    const char* text = LabelOf(GetViewKind());
    if (!text) return;
    m_label =
        std::make_unique<CKvLabel>(&GetChildren(), anchor, 0, 2, true, Tr(text), 10.0f, CKvString(), nullptr, 255);
    m_label->SetTextColour(kLabelColour);
    m_label->SendToBack();
    m_label->SetNoRaise(true);
}

void CKvTrackView::PlaceDissolveToggles() {
    // From the time axis, not from the clip views' rects: a view off screen keeps the rect it had when it left,
    // and its toggle would stay behind there, drawn over the clips in view and editing a dissolve out of sight.
    const std::int32_t h = Height();
    const std::int32_t width = Width();
    for (std::size_t i = 0; i < m_clipViews.size(); ++i) {
        const std::int32_t left = std::max(m_clipViews[i]->PlacedEdges().second, 0);
        std::int32_t right = i + 1 < m_clipViews.size() ? m_clipViews[i + 1]->PlacedEdges().first : width;
        // A gap wholly off screen gets no room, so that its toggle is hidden rather than kept beyond the edge.
        if (left >= width || right <= 0) right = left;
        m_clipViews[i]->PlaceToggle({left, 0, right, h});
    }
    if (m_dissolveToggle) {
        const std::int32_t right = m_clipViews.empty() ? width : m_clipViews.front()->PlacedEdges().first;
        m_dissolveToggle->SetGeometry({0, 0, std::max(right, 0), h}, true);
        m_dissolveToggle->SendToBack();
    }
}

void CKvTrackView::Relayout() {
    SetGeometry({0, GetRect().top, m_view.GetTrackAreaRight(), GetRect().bottom}, true);
    PlaceVisibleClipViews();
    if (GetViewKind() == EKvTrackViewKind::Dissolves) PlaceDissolveToggles();
    // Clips that came on screen were last judged when they were off it: an edit since may have moved a neighbour.
    UpdateAbutting();
    UpdateKeyframeStrip();
}

CKvClipView* CKvTrackView::CurrentClipViewHere() const {
    CKvClipView* current = GetEditor().GetSelectedClipView();
    if (!current || &current->GetTrackView() != this) return nullptr;
    return current;
}

void CKvTrackView::UpdateKeyframeStrip() {
    if (!m_strip || !m_strip->IsVisible()) return;
    const CKvClipView* current = CurrentClipViewHere();
    if (!current) return;
    const CKvTimelineEditor& editor = GetEditor();
    const CKvClip& clip = *current->GetClip();
    m_strip->SetRange(editor.GetFirstVisibleFrame() - clip.GetPosition(), editor.GetFrameRate() * editor.GetSpan(), 0,
                      clip.GetDuration());
    m_strip->SetGeometry({CKvTrackHeaderPanel::kWidth, 0, Width(), 15}, true);
}

void CKvTrackView::MakeKeyframeStrip() {
    m_strip = std::make_unique<CKvKeyframeStrip>(&GetChildren(), *this, CKvRect{});
    m_strip->SetVisible(false);
}

void CKvTrackView::ShowStrip(IKvKeyframed* keyframed, bool show) {
    if (!m_strip) return;
    if (m_strip->GetKeyframed() != keyframed) m_strip->SetKeyframed(keyframed);
    m_strip->SetVisible(show && keyframed);
}

void CKvTrackView::LetGoOfKeyframed(const IKvKeyframed* keyframed) {
    if (!m_strip || keyframed == nullptr || m_strip->GetKeyframed() != keyframed) return;
    m_strip->SetKeyframed(nullptr);
    CKvTimelineElement::Invalidate();
}

void CKvTrackView::UpdateAbutting() {
    const std::size_t count = m_clipViews.size();
    // Only the clips on screen show it; those that come on screen are judged by the relayout that shows them.
    const std::size_t first = m_shownCount == std::int32_t(count) ? std::size_t(std::max(m_shownBegin, 0)) : 0;
    const std::size_t end = m_shownCount == std::int32_t(count) ? std::min(std::size_t(m_shownEnd), count) : count;
    for (std::size_t i = first; i < end; ++i) {
        const CKvClip& clip = *m_clipViews[i]->GetClip();
        const bool previous = i > 0 && m_clipViews[i - 1]->IsShownInTrack() &&
                              m_clipViews[i - 1]->GetClip()->GetEnd() == clip.GetPosition();
        const bool next = i + 1 < count && m_clipViews[i + 1]->IsShownInTrack() &&
                          m_clipViews[i + 1]->GetClip()->GetPosition() == clip.GetEnd();
        m_clipViews[i]->SetAbutting(previous, next);
    }
}

// --- Where clips lie ---

CKvClipView* CKvTrackView::GetClipViewAt(std::int32_t frame) const {
    // Start order: the search skips the clips that end before the frame, so that the playhead's every step does
    // not walk a long track from its start.
    auto it = std::partition_point(m_clipViews.begin(), m_clipViews.end(),
                                   [frame](const auto& clipView) { return clipView->GetClip()->GetEnd() <= frame; });
    for (; it != m_clipViews.end(); ++it) {
        const CKvClip* clip = (*it)->GetClip();
        if (clip->GetPosition() > frame) break;
        if (frame < clip->GetEnd()) return it->get();
    }
    return nullptr;
}

CKvClipView* CKvTrackView::GetClipViewForFrame(std::int32_t frame) const {
    if (GetViewKind() == EKvTrackViewKind::PanScan) return m_clipViews.empty() ? nullptr : m_clipViews.front().get();
    return GetClipViewAt(frame);
}

CKvClipView* CKvTrackView::GetClipViewForRange(std::int32_t start, std::int32_t length) const {
    if (GetViewKind() == EKvTrackViewKind::PanScan) return m_clipViews.empty() ? nullptr : m_clipViews.front().get();
    const CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    const bool playheadInside = engine && m_view.HasPlayhead(engine->GetCurrentPlayhead());
    const std::int32_t current = engine ? engine->GetCurrentFrame() : 0;
    CKvClipView* best = nullptr;
    std::int64_t bestOverlap = 0;
    for (const auto& clipView : m_clipViews) {
        const CKvClip* clip = clipView->GetClip();
        const std::int64_t overlap = std::min<std::int64_t>(std::int64_t{start} + length, clip->GetEnd()) -
                                     std::max<std::int64_t>(start, clip->GetPosition());
        if (overlap <= 0) continue;
        if (playheadInside && clip->GetPosition() <= current && current < clip->GetEnd()) return clipView.get();
        if (overlap > bestOverlap) bestOverlap = overlap, best = clipView.get();
    }
    return best;
}

CKvClipView* CKvTrackView::GetClipViewBefore(std::int32_t frame) const {
    if (GetViewKind() == EKvTrackViewKind::PanScan) return m_clipViews.empty() ? nullptr : m_clipViews.front().get();
    const auto after = std::partition_point(m_clipViews.begin(), m_clipViews.end(), [frame](const auto& clipView) {
        return clipView->GetClip()->GetPosition() <= frame;
    });
    return after == m_clipViews.begin() ? nullptr : std::prev(after)->get();
}

CKvClipView* CKvTrackView::GetNeighbourClipView(const CKvClipView* clipView, bool forward, std::int32_t count) const {
    const std::int32_t i = IndexOf(clipView);
    if (i < 0) return nullptr;
    const std::int64_t index = std::int64_t{i} + (forward ? count : -std::int64_t{count});
    if (index < 0 || index >= static_cast<std::int64_t>(m_clipViews.size())) return nullptr;
    return m_clipViews[static_cast<std::size_t>(index)].get();
}

bool CKvTrackView::GetClipRangeAtX(std::int32_t x, std::int32_t& start, std::int32_t& length) const {
    for (const auto& clipView : m_clipViews) {
        if (clipView->IsVisible() && x >= clipView->GetRect().left && x < clipView->GetRect().right) {
            start = clipView->GetClip()->GetPosition();
            length = clipView->GetClip()->GetDuration();
            return true;
        }
    }
    return false;
}

// --- Selection and navigation ---

bool CKvTrackView::SelectPreviousClip(const CKvClipView* clipView) {
    CKvClipView* previous = GetNeighbourClipView(clipView, false);
    if (previous == nullptr) return false;
    GetEditor().SelectClip(&m_view, previous);
    if (CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine()) engine->Seek(previous->GetClip()->GetPosition());
    return true;
}

bool CKvTrackView::SelectNextClip(const CKvClipView* clipView) {
    CKvClipView* next = GetNeighbourClipView(clipView, true);
    if (next == nullptr) return false;
    GetEditor().SelectClip(&m_view, next);
    if (CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine()) engine->Seek(next->GetClip()->GetPosition());
    return true;
}

CKvClipView* CKvTrackView::SelectClipAt(std::int32_t frame) {
    CKvClipView* clipView = GetClipViewAt(frame);
    if (clipView != nullptr && GetEditor().GetSelectedClipView() != clipView) GetEditor().SelectClip(&m_view, clipView);
    return clipView;
}

// --- Group moves ---

void CKvTrackView::PinBefore(std::int32_t frame) {
    for (const auto& clipView : m_clipViews) {
        if (clipView->GetClip()->GetPosition() >= frame) break;
        clipView->SetPinned(true);
    }
}

void CKvTrackView::PinOutsideRun(const CKvClipView& clipView) {
    const std::int32_t index = IndexOf(&clipView);
    if (index < 0) return;
    // Outwards from the view, the clips stay free while each touches the next; from the first gap on, pinned.
    bool gap = false;
    for (std::int32_t i = index - 1; i >= 0; --i) {
        const CKvClip& clip = *m_clipViews[static_cast<std::size_t>(i)]->GetClip();
        gap = gap || clip.GetEnd() != m_clipViews[static_cast<std::size_t>(i + 1)]->GetClip()->GetPosition();
        if (gap) m_clipViews[static_cast<std::size_t>(i)]->SetPinned(true);
    }
    gap = false;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < m_clipViews.size(); ++i) {
        const CKvClip& clip = *m_clipViews[i]->GetClip();
        gap = gap || m_clipViews[i - 1]->GetClip()->GetEnd() != clip.GetPosition();
        if (gap) m_clipViews[i]->SetPinned(true);
    }
}

void CKvTrackView::UnpinAll() {
    for (const auto& clipView : m_clipViews) clipView->SetPinned(false);
}

std::int32_t CKvTrackView::AllowedShift(std::int32_t delta) const {
    if (delta < 0) {
        std::int32_t limit = INT_MIN + 1;
        for (std::size_t i = 0; i + 1 < m_clipViews.size(); ++i) {
            if (!m_clipViews[i]->IsPinned() || m_clipViews[i + 1]->IsPinned()) continue;
            limit = std::max(limit, m_clipViews[i]->GetClip()->GetEnd() - m_clipViews[i + 1]->GetClip()->GetPosition());
        }
        return limit;
    }
    std::int32_t limit = INT_MAX;
    for (std::size_t i = 0; i < m_clipViews.size(); ++i) {
        if (!m_clipViews[i]->IsPinned()) continue;
        if (limit <= 0) return 0;
        if (i > 0 && !m_clipViews[i - 1]->IsPinned())
            limit = std::min(limit, m_clipViews[i]->GetClip()->GetPosition() - m_clipViews[i - 1]->GetClip()->GetEnd());
    }
    return limit;
}

void CKvTrackView::MoveUnpinned(std::int32_t delta, bool force) {
    if (IsLocked() && !force) return;
    if (!force) delta = delta < 0 ? std::max(delta, AllowedShift(delta)) : std::min(delta, AllowedShift(delta));
    if (delta != 0) {
        const auto move = [&](CKvClipView& view) {
            const bool pinned = view.IsPinned();
            if (pinned && !force) return;
            view.SetPinned(false);
            const std::int64_t to = std::int64_t{view.GetClip()->GetPosition()} + delta;
            view.SetStartTime(static_cast<std::int32_t>(std::clamp<std::int64_t>(to, INT_MIN / 2, INT_MAX / 2)));
            view.SetPinned(pinned);
        };
        // Against the move, so that no clip is pushed onto one that has not moved yet.
        const std::vector<CKvClipView*> views = [&] {
            std::vector<CKvClipView*> list;
            for (const auto& view : m_clipViews) list.push_back(view.get());
            return list;
        }();
        if (delta < 0)
            for (CKvClipView* view : views) move(*view);
        else
            for (auto it = views.rbegin(); it != views.rend(); ++it) move(**it);
        UpdateAbutting();
    }
    Relayout();
    if (IKvTimelineEditorHost* host = GetEditor().GetHost()) host->RefreshClipEditors();
}

// --- Snapping and marks ---

std::int32_t CKvTrackView::SnapToClipEdges(std::int32_t start, std::int32_t length, std::int32_t tolerance,
                                           const CKvClipView* excluded, bool& endSnapped) const {
    endSnapped = false;
    // A clip dragged over its own track follows the pointer; the edges of another track attract it.
    if (excluded != nullptr && IndexOf(excluded) >= 0) return start;
    std::int64_t best = tolerance;
    std::int32_t result = start;
    const std::int64_t end = std::int64_t{start} + length;
    const auto offer = [&](std::int64_t distance, std::int64_t frame, bool atEnd) {
        if (distance >= best) return;  // ties keep the earlier candidate
        best = distance;
        result = static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX));
        endSnapped = atEnd;
    };
    for (const auto& clipView : m_clipViews) {
        const std::int64_t position = clipView->GetClip()->GetPosition();
        const std::int64_t clipEnd = clipView->GetClip()->GetEnd();
        // The start's candidates first, so that the start wins over the end at equal distance; an end that
        // snaps gives the start that puts it there.
        offer(std::llabs(position - start), position, false);
        offer(std::llabs(clipEnd - start), clipEnd, false);
        if (length <= 0) continue;
        offer(std::llabs(clipEnd - end), clipEnd - length, true);
        offer(std::llabs(position - end), position - length, true);
    }
    return result;
}

void CKvTrackView::MarkEdges(std::int32_t frameA, std::int32_t frameB, bool pointerOver, const CKvClipView* excluded) {
    // The marks are brighter on the track under the pointer: a pointer that comes or goes repaints them.
    const bool overChanged = m_pointerOver != pointerOver;
    m_pointerOver = pointerOver;
    for (const auto& clipView : m_clipViews) {
        const CKvClip& clip = *clipView->GetClip();
        const bool none = clipView.get() == excluded;
        clipView->SetEdgeMarks(!none && (clip.GetPosition() == frameA || clip.GetPosition() == frameB),
                               !none && (clip.GetEnd() == frameA || clip.GetEnd() == frameB));
        if (overChanged && clipView->IsEdgeMarked()) clipView->Invalidate();
    }
}

void CKvTrackView::HideDropIndicator() {
    m_dropIndicator.reset();
}

// --- Header ---

void CKvTrackView::UpdateStereoIndicator() {
    const bool shows = m_track->GetKind() != EKvClipKind::Sound && m_view.GetTimeline().IsStereo();
    if (shows) {
        const std::int32_t eye = std::clamp(m_track->GetStereoEye(), 0, 2);
        m_stereoIndicator->SetText(CKvString(std::string(1, kEyeLetters[eye]).c_str()));
        m_stereoIndicator->SetEnabled(!IsLocked());
    } else {
        m_stereoIndicator->SetText(CKvString());
        m_stereoIndicator->SetEnabled(false);
    }
    // An empty eye button reads as a stray box: it shows only while it has an eye to show.
    m_stereoIndicator->SetVisible(shows);
}

void CKvTrackView::UpdateStates() {
    const bool locked = IsLocked();
    m_dragButton->SetDisabled(locked);
    m_dragButton->Invalidate();
    const bool stereoText = !m_stereoIndicator->GetText().IsEmpty();
    m_stereoIndicator->SetEnabled(stereoText && !locked);
    if (GetViewKind() == EKvTrackViewKind::GroupMarker) {
        if (m_view.GetTimeline().IsLocked())
            SetToolTip(Tr("$$$/Timeline/Track/Tooltip/TimelineLocked=Timeline is locked"));
        else if (m_track->IsLocked())
            SetToolTip(Tr("$$$/Timeline/Track/Tooltip/TrackLocked=Track is locked"));
        else
            SetToolTip(CKvString("Drag & drop, hold Ctrl to copy\nDrop outside editor to delete"));
    } else if (!locked) {
        m_dragButton->SetToolTip(
            Tr("$$$/Timeline/Track/Hotspot/Tooltip/DragDrop=Drag & drop, hold Ctrl to copy\nDrop outside editor to "
               "delete"));
        m_stereoIndicator->SetToolTip(
            stereoText ? Tr("$$$/Timeline/Track/StereoHotspot/Tooltip/ClickToAssign=Click to assign this "
                            "track to one or both eyes")
                       : CKvString());
    } else if (m_view.GetTimeline().IsLocked()) {
        m_dragButton->SetToolTip(Tr("$$$/Timeline/Track/Hotspot/Tooltip/TimelineLocked=Timeline is locked"));
        m_stereoIndicator->SetToolTip(Tr("$$$/Timeline/Track/StereoHotspot/Tooltip/TimelineLocked=Timeline is locked"));
    } else {
        m_dragButton->SetToolTip(Tr("$$$/Timeline/Track/Hotspot/Tooltip/TrackLocked=Track is locked"));
        m_stereoIndicator->SetToolTip(Tr("$$$/Timeline/Track/StereoHotspot/Tooltip/TrackLocked=Track is locked"));
    }
    for (const auto& clipView : m_clipViews) clipView->Invalidate();
}

void CKvTrackView::SetTrackVisible(bool on) {
    if (on == m_track->IsVisible()) return;
    CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    const CKvString name = on ? Tr("$$$/Timeline/UndoEntries/EnableTrack=Enable track")
                              : Tr("$$$/Timeline/UndoEntries/DisableTrack=Disable track");
    if (engine) engine->BeginEdit(name, true);
    m_track->SetVisible(on);
    UpdateStates();
    if (engine) engine->EndEdit();
}

void CKvTrackView::SetTrackAudible(bool on) {
    if (on == m_track->IsAudible()) return;
    CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    const CKvString name = on ? Tr("$$$/Timeline/UndoEntries/EnableAudioTrack=Enable audio track")
                              : Tr("$$$/Timeline/UndoEntries/DisableAudioTrack=Disable audio track");
    if (engine) engine->BeginEdit(name, true);
    m_track->SetAudible(on);
    UpdateStates();
    if (engine) engine->EndEdit();
}

void CKvTrackView::SetTrackLocked(bool on) {
    if (on == m_track->IsLocked()) return;
    // An undo step of its own: the lock is saved with the track, and outside the history an undo of an earlier
    // step would give the track back the lock it had then.
    CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    if (engine)
        engine->BeginEdit(on ? Tr("$$$/Timeline/UndoEntries/LockTrack=Lock track")
                             : Tr("$$$/Timeline/UndoEntries/UnlockTrack=Unlock track"),
                          false);
    m_track->SetLocked(on);
    if (IKvTimelineEditorHost* host = GetEditor().GetHost()) host->RefreshClipEditors();
    UpdateStereoIndicator();
    UpdateStates();
    if (engine) engine->EndEdit();
}

void CKvTrackView::OnHeaderClick(const CKvButton* source) {
    if (source == m_visibleButton.get()) {
        SetTrackVisible(m_visibleButton->IsChecked());
    } else if (source == m_speakerButton.get()) {
        SetTrackAudible(m_speakerButton->IsChecked());
    } else if (source == m_lockButton.get()) {
        SetTrackLocked(m_lockButton->IsChecked());
    } else if (source == m_stereoIndicator.get()) {
        OpenStereoMenu();
    }
}

void CKvTrackView::OpenStereoMenu() {
    m_stereoMenu = std::make_unique<CKvPopupMenu>(&GetChildren(), false, this);
    for (const char* item : {"$$$/Timeline/StereoIndicator/PopUpMenu/Stereo=Stereo (both eyes)",
                             "$$$/Timeline/StereoIndicator/PopUpMenu/LeftEye=Left eye only",
                             "$$$/Timeline/StereoIndicator/PopUpMenu/RightEye=Right eye only"})
        m_stereoMenu->InsertItem(Tr(item), nullptr, UINT32_MAX, false);
    const CKvRect& indicator = m_stereoIndicator->GetRect();
    m_stereoMenu->PopupAt({indicator.right, indicator.top});
}

void CKvTrackView::ChooseEye(std::int32_t index) {
    if (index < 0 || index > 2) return;
    const std::int32_t eye = kEyeOfItem[index];
    if (eye == m_track->GetStereoEye()) return;
    // An undo step of its own, as the lock's: the eye is saved with the track, and outside the history an undo of
    // an earlier step would give the track back the eye it had then.
    CKvPlaybackEngine* engine = GetEditor().GetPlaybackEngine();
    if (engine) engine->BeginEdit(Tr("$$$/Timeline/UndoEntries/TrackEye=Assign track to eyes"), false);
    m_track->SetStereoEye(eye);
    m_track->NotifyChanged();
    m_stereoIndicator->SetText(CKvString(std::string(1, kEyeLetters[eye]).c_str()));
    m_stereoMenu.reset();
    if (engine) engine->EndEdit();
}

bool CKvTrackView::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Mouse: {
            const auto& mouse = static_cast<const CKvMouseEvent&>(event);
            switch (mouse.kind) {
                case EMouseKind::LeaveAncestor:
                    HideDropIndicator();
                    return true;
                case EMouseKind::LeftPress:
                    GetEditor().SelectClip(&m_view, nullptr);
                    return true;
                case EMouseKind::MiddlePress:
                case EMouseKind::Wheel:
                    return false;
                default:
                    return true;
            }
        }
        case EEventType::Button: {
            const auto& click = static_cast<const CKvButtonEvent&>(event);
            if (click.kind == EButtonEventKind::Click) OnHeaderClick(click.source);
            return true;
        }
        case EEventType::MenuSelect: {
            const auto& choice = static_cast<const CKvMenuSelectEvent&>(event);
            if (choice.menu == m_stereoMenu.get()) ChooseEye(choice.index);
            return true;
        }
        default:
            return false;
    }
}
