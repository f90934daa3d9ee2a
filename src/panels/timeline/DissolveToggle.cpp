#include "panels/timeline/DissolveToggle.h"

#include "core/Dictionary.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kEnvelopeWidth = 16;

std::int32_t WidthOf(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetWidth()) : 0;
}
std::int32_t HeightOf(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetHeight()) : 0;
}

}  // namespace

CKvString KvDissolveOperatorTitle(std::int32_t op) {
    return op == 1 ? Tr("$$$/Timeline/Clip/Dissolve/Tooltip/BlendForeground=Blend Foreground")
                   : Tr("$$$/Timeline/Clip/Dissolve/Tooltip/Fade=Fade");
}

CKvDissolveToggle::CKvDissolveToggle(CKvTrackView& trackView, CKvOperatorClip& clip)
    : CKvWindow(&trackView.GetChildren(), {}, {.visible = true, .noSurface = false}, CKvString()),
      m_trackView(trackView),
      m_clip(&clip),
      m_track(nullptr) {
    InheritBackground();
    SetNoRaise(true);
}

CKvDissolveToggle::CKvDissolveToggle(CKvTrackView& trackView, CKvTrack& track)
    : CKvWindow(&trackView.GetChildren(), {}, {.visible = true, .noSurface = false}, CKvString()),
      m_trackView(trackView),
      m_clip(nullptr),
      m_track(&track) {
    InheritBackground();
    SetNoRaise(true);
}

CKvDissolveToggle::~CKvDissolveToggle() = default;

std::int32_t CKvDissolveToggle::GetOperator() const {
    return m_clip ? m_clip->GetOperatorAfter() : m_track->GetDefaultOperator();
}

std::int32_t CKvDissolveToggle::GetEnvelope() const {
    return m_clip ? m_clip->GetEnvelopeAfter() : m_track->GetDefaultEnvelope();
}

const CKvRasterImage* CKvDissolveToggle::OperatorIcon() const {
    return WidgetImage(GetOperator() == 1 ? "EffectsBlendForeground" : "EffectsBlend");
}

const CKvRasterImage* CKvDissolveToggle::EnvelopeIcon() const {
    return WidgetImage(GetEnvelope() == 1 ? "EffectsDown" : "EffectsUp");
}

void CKvDissolveToggle::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    const CKvRasterImage* icon = OperatorIcon();
    const std::int32_t width = WidthOf(icon) + kEnvelopeWidth;
    const std::int32_t height = HeightOf(icon);
    if (newRect.Width() < width) {
        if (IsVisible()) {
            m_hiddenForRoom = true;
            SetVisible(false);
        }
        return;
    }
    const std::int32_t left = newRect.left + (newRect.Width() - width) / 2;
    const std::int32_t top = newRect.top + (newRect.Height() - height) / 2;
    newRect = {left, top, left + width, top + height};
    // A toggle hidden for want of room comes back once there is room again.
    if (m_hiddenForRoom) {
        m_hiddenForRoom = false;
        SetVisible(true);
    }
}

void CKvDissolveToggle::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    if (const CKvRasterImage* icon = OperatorIcon())
        scope.DrawImageAt(*icon, {paintRect.left, paintRect.top}, 256, true);
    if (const CKvRasterImage* icon = EnvelopeIcon())
        scope.DrawImageAt(*icon, {paintRect.right - WidthOf(icon), paintRect.top}, 256, true);
}

CKvString CKvDissolveToggle::GetToolTip(const CKvPoint& point) const {
    if (m_trackView.GetTimelineView().GetTimeline().IsLocked())
        return Tr("$$$/Timeline/Tooltips/TimelineLocked=Timeline is locked");
    if (m_trackView.GetTrack().IsLocked()) return Tr("$$$/Timeline/Tooltips/TrackLocked=Track is locked");
    CKvPoint local = point;
    MapPointToLocal(local);
    if (local.x < Width() - kEnvelopeWidth) {
        CKvString text;
        if (m_clip)
            text = KvDissolveOperatorTitle(GetOperator());
        else
            text = CKvString(GetOperator() == 1 ? "Blend Foreground" : "Fade");
        text += Tr("$$$/Timeline/Tooltips/ClickToToggle=\nClick to toggle");
        return text;
    }
    return GetEnvelope() == 1 ? Tr("$$$/Timeline/Tooltips/BottomClickToToggle=Bottom\nClick to toggle")
                              : Tr("$$$/Timeline/Tooltips/TopClickToToggle=Top\nClick to toggle");
}

bool CKvDissolveToggle::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    if (m_trackView.GetTrack().IsLocked() || m_trackView.GetTimelineView().GetTimeline().IsLocked()) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind != EMouseKind::LeftPress) return true;
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    Toggle(local.x >= Width() - kEnvelopeWidth);
    return true;
}

void CKvDissolveToggle::Toggle(bool envelope) {
    CKvPlaybackEngine* engine = m_trackView.GetEditor().GetPlaybackEngine();
    if (!engine) return;
    // Opening the edit records the undo step, before the change.
    CKvPlaybackEditLock edit(
        *engine, Tr("$$$/Timeline/UndoEntries/ToggleInterClipDissolve=Toggle inter-clip dissolve envelope"), true);
    const std::int32_t value = ~(envelope ? GetEnvelope() : GetOperator()) & 1;
    if (m_clip) {
        if (envelope)
            m_clip->SetEnvelopeAfter(value);
        else
            m_clip->SetOperatorAfter(value);
        m_clip->NotifyTrack();
    } else {
        if (envelope)
            m_track->SetDefaultEnvelope(value);
        else
            m_track->SetDefaultOperator(value);
        m_track->NotifyChanged();
    }
    Invalidate();
}
