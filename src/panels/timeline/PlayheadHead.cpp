#include "panels/timeline/PlayheadHead.h"

#include <algorithm>
#include <string>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "panels/browsers/desktop/TimelineDragMark.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kLineColour = 0xff2d1ebfu;
constexpr std::uint32_t kBarColour = 0xffa9a9a9u;
constexpr std::uint32_t kMasterColour = 0xff1d98f8u;
constexpr std::uint32_t kChannelText = 0xff666666u;
constexpr std::uint32_t kTimeText = 0xff404040u;
constexpr std::uint32_t kSeparator = 0x80000000u;
constexpr std::int32_t kBarHeight = 14;

std::int32_t ClampFrame(std::int64_t frame) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX));
}

/// The one-pixel line of a playhead across its view's tracks.
class CPlayheadLine final : public CKvWindow {
public:
    explicit CPlayheadLine(CKvWindowContainer* parent)
        : CKvWindow(parent, CKvRect{0, 0, 1, 1}, CKvWindowFlags{}, CKvString()) {
        SetBackground(kLineColour);
        SetMouseTransparent(true);
        SetNoRaise(true);
        BringToFront();
    }
};

}  // namespace

CKvPlayheadHead::CPayload::CPayload(CKvPlayheadHead& head) : m_head(head) {
    AddTypeId<CPayload>();
    AddTypeId<CKvTimelineDragMark>();
}

void CKvPlayheadHead::CPayload::OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    (void)target;
    (void)modifiers;
    CKvPlayheadHead& head = m_head;
    if (!head.m_removeAfterMove && dropKind >= EDropKind::Accept) return;
    const CKvComposition* composition = head.m_view.GetEditor().GetComposition();
    const bool master = composition != nullptr && composition->GetCurrentPlayhead() == &head.m_playhead;
    if (master || head.m_view.GetTimeline().GetPlayheadCount() < 2) return;
    // The head goes with its playhead: nothing of it may be touched after this.
    head.m_view.RemovePlayhead(head);
}

CKvPlayheadHead::CKvPlayheadHead(CKvTimelineView& view, CKvPlayhead& playhead)
    : CKvWindow(&view.GetChildren(), CKvRect{0, 0, kOtherWidth, 36}, CKvWindowFlags{}, CKvString()),
      m_view(view),
      m_playhead(playhead) {
    AddTypeId<CKvPlayheadHead>();
    SetBackground(0);
    m_line = new CPlayheadLine(&view.GetChildren());
    // A head made for a rebuilt view (after an undo) must not move the selection to the clip under the playhead.
    m_lastPosition = EngineFrame();
    Update(false);
}

CKvPlayheadHead::~CKvPlayheadHead() {
    // A drag of the head ends with it: the machinery must not finish it on a payload that is gone.
    if (CKvEventQueue* queue = GetQueue(); queue != nullptr && queue->GetDragPayload() == &m_payload)
        queue->SetDragPayload(nullptr, {});
    EndGesture();
    m_timeEditor.reset();
    delete m_line;
}

std::int32_t CKvPlayheadHead::EngineFrame() const {
    const CKvPlaybackEngine* engine = m_view.GetEditor().GetPlaybackEngine();
    return engine != nullptr ? engine->GetPosition() : 0;
}

std::int64_t CKvPlayheadHead::GetFrame() const {
    return std::int64_t(EngineFrame()) + m_playhead.GetOffset();
}

void CKvPlayheadHead::Update(bool force) {
    CKvTimelineEditor& editor = m_view.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    const CKvComposition* composition = editor.GetComposition();
    bool changed = force;
    const std::int32_t channel = composition != nullptr ? composition->IndexOfPlayhead(&m_playhead) : -1;
    const bool master = composition != nullptr && composition->GetCurrentPlayhead() == &m_playhead;
    const bool follows = m_playhead.FollowsPlayer();
    if (channel != m_channel || master != m_isMaster || follows != m_follows) changed = true;
    m_channel = channel;
    m_isMaster = master;
    m_follows = follows;
    const std::int32_t position = EngineFrame();
    if (editor.IsMasterAutoselect() && master) {
        editor.EnsureCurrentTrackView();
        CKvTrackView* track = editor.GetCurrentTrackView();
        if ((position != m_lastPosition || force) && track != nullptr && &track->GetTimelineView() == &m_view) {
            if (editor.FollowsDissolves()) {
                // Two dissolves can hand the playhead back and forth: one step per track at most, never a cycle.
                for (std::size_t steps = 0; steps < m_view.GetTrackViews().size(); ++steps) {
                    CKvTrackView* next = m_view.FindFollowTrack(track, position);
                    if (next == track || next == nullptr) break;
                    track = next;
                }
            }
            CKvClipView* clip = track->GetClipViewAt(position);
            if (clip != nullptr && clip != editor.GetSelectedClipView()) editor.SelectClip(&m_view, clip);
        }
    }
    m_lastPosition = position;
    const std::int32_t displayed = engine != nullptr ? engine->GetDisplayedFrame() : 0;
    m_baseX = editor.FrameToX(displayed, follows);
    const std::int32_t x = editor.FrameToX(ClampFrame(std::int64_t(displayed) + m_playhead.GetOffset()), follows);
    m_time = CKvTimeCode::FromFrames(std::int64_t(displayed) + m_playhead.GetOffset(), editor.GetFrameRate(),
                                     editor.IsDropFrame());
    if (!m_time.Equals(m_shownTime)) {
        m_shownTime = m_time;
        m_timeX = x;
        changed = true;
    }
    const std::int32_t hidden = m_view.ShowsThumbnails() ? 0 : 22;
    const std::int32_t height = m_view.Height();
    const CKvRect rect{x - kAnchor, height + hidden - 41, x + 54 + (master ? 0 : 17), height - 2};
    if (!(rect == GetRect())) {
        SetGeometry(rect, true);
        changed = true;
    }
    if (!changed) return;
    Invalidate();
}

void CKvPlayheadHead::MoveBy(std::int32_t delta) {
    CKvTimelineEditor& editor = m_view.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    CKvComposition* composition = editor.GetComposition();
    if (engine == nullptr || composition == nullptr || delta == 0) return;
    if (composition->GetCurrentPlayhead() == &m_playhead) {
        {
            CKvPlaybackEditLock edit(*engine);
            composition->ShiftPlayheads(delta);
        }
        editor.CentreOnPlayhead(false);
    } else {
        {
            CKvMutexLock lock(&engine->GetPositionMutex());
            m_playhead.SetOffset(ClampFrame(std::int64_t(m_playhead.GetOffset()) + delta));
            m_playhead.Invalidate();
        }
        Update(false);
    }
}

void CKvPlayheadHead::SetFollowsEngine(bool follows) {
    if (follows == m_playhead.FollowsPlayer()) return;
    m_playhead.SetFollowsPlayer(follows);
    Update(false);
}

void CKvPlayheadHead::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvRect& r = paintRect;
    const std::int32_t left = GetRect().left;
    const std::int32_t hidden = m_view.ShowsThumbnails() ? 0 : 22;
    m_line->SetGeometry(CKvRect{left + kAnchor, 22, left + kAnchor + 1, m_view.Height() - 40 + hidden}, true);
    m_line->SetVisible(left >= 42);
    m_line->BringToFront();
    scope.Clear(0);
    const std::int32_t barTop = r.bottom - kBarHeight;
    scope.DrawVLine({r.left + kAnchor, r.top}, barTop - r.top, kLineColour, false);
    scope.FillRect(CKvRect{r.left, barTop, r.right, r.bottom}, kBarColour, false);
    CKvFont& font = WidgetText::Font();
    m_channelBox = CKvRect{0, barTop - r.top, 15, r.Height()};
    if (m_isMaster) scope.FillRect(CKvRect{r.left, barTop, r.left + 15, r.bottom}, kMasterColour, false);
    const CKvString channel = CKvString::FromInt(m_channel + 1);
    const CKvTextSize channelSize = font.MeasureText(channel.GetText(), 14.0f);
    scope.DrawText(channel.GetText(),
                   {r.left + 1 + (15 - std::int32_t(channelSize.width)) / 2,
                    barTop + 1 + (kBarHeight - std::int32_t(channelSize.height)) / 2},
                   font, 14.0f, kChannelText);
    scope.BlendVLine({r.left + 15, barTop}, kBarHeight, kSeparator, false);
    m_timeBox = CKvRect{15, barTop - r.top, 85, r.Height()};
    const CKvString time =
        m_view.GetEditor().IsShowTimeInFrames() ? CKvString::FromInt64(GetFrame()) : m_shownTime.Format(0);
    const CKvTextSize timeSize = font.MeasureText(time.GetText(), 10.0f);
    scope.DrawText(time.GetText(),
                   {r.left + 15 + (70 - std::int32_t(timeSize.width)) / 2,
                    barTop + (kBarHeight - std::int32_t(timeSize.height)) / 2},
                   font, 10.0f, kTimeText);
    scope.BlendVLine({r.left + 85, barTop}, kBarHeight, kSeparator, false);
    m_dragBox = CKvRect{86, barTop - r.top, 102, r.Height()};
    if (const CKvRasterImage* image = WidgetImage("ClipDragDrop"))
        scope.DrawImageAt(*image, {r.left + 86, barTop}, 128, true);
    if (m_isMaster) {
        m_playBox = CKvRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        return;
    }
    scope.BlendVLine({r.left + 102, barTop}, kBarHeight, kSeparator, false);
    m_playBox = CKvRect{104, barTop - r.top, 120, r.Height()};
    if (const CKvRasterImage* image = WidgetImage(m_follows ? "PlayHeadPlay" : "PlayHeadStop"))
        scope.DrawImageAt(*image, {r.left + 103, barTop}, 128, true);
}

CKvString CKvPlayheadHead::GetToolTip(const CKvPoint& point) const {
    CKvPoint local = point;
    MapPointToLocal(local);
    if (RectContains(m_channelBox, local))
        return m_isMaster ? Tr("$$$/Timeline/Playheads/Tooltips/MasterPlayheadChannel=Channel\n(Master playhead)")
                          : Tr("$$$/Timeline/Playheads/Tooltips/PlayheadChannel=Channel\nClick to make this playhead "
                               "master\nShift-click to align playhead with master playhead");
    if (RectContains(m_dragBox, local))
        return Tr(
            "$$$/Timeline/Playheads/Tooltips/DragDrop=Drag & drop, hold Ctrl to create new "
            "playhead\nDrop outside editor to remove playhead");
    if (RectContains(m_timeBox, local))
        return Tr(
            "$$$/Timeline/Playheads/Tooltips/DragToMove=Drag to move all playheads\nHold shift to "
            "move only this playhead\nHold Alt to disable snap\nDouble-click to edit");
    if (RectContains(m_playBox, local))
        return Tr("$$$/Timeline/Playheads/Tooltips/ClickToStartStop=Click to start/stop playhead");
    return CKvString();
}

void CKvPlayheadHead::ResumePlayState() {
    const std::int32_t state = m_savedPlayState;
    m_savedPlayState = -1;
    if (state == std::int32_t(EPlaybackState::PlayingForward)) m_view.GetEditor().PostCommand("Playback.Forward");
    if (state == std::int32_t(EPlaybackState::PlayingBackward)) m_view.GetEditor().PostCommand("Playback.Backward");
}

void CKvPlayheadHead::EndGesture() {
    if (m_drag == EDrag::Moving) {
        m_drag = EDrag::None;
        m_view.GetEditor().ClearEdgeMarks();
        ReleaseCapture();
        ResumePlayState();
    }
    m_drag = EDrag::None;
}

bool CKvPlayheadHead::OnEvent(CKvEvent& event) {
    if (event.IsKindOf<CKvValueChangedEvent>()) {
        const auto& edit = static_cast<const CKvValueChangedEvent&>(event);
        if (m_timeEditor == nullptr || edit.source != m_timeEditor.get()) return false;
        // The field reports a confirmed answer as returned, a cancelled one as escaped.
        OnTimeTyped(m_timeEditor->GetText(), (edit.returned || edit.committed) && !edit.escaped);
        return true;
    }
    if (!event.IsKindOf<CKvMouseEvent>()) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    CKvTimelineEditor& editor = m_view.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    CKvComposition* composition = editor.GetComposition();
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            if (RectContains(m_playBox, local)) {
                SetFollowsEngine(!m_playhead.FollowsPlayer());
                Invalidate();
                return true;
            }
            if (RectContains(m_timeBox, local)) {
                m_drag = EDrag::Moving;
                m_pressX = local.x;
                m_savedPlayState = engine != nullptr ? std::int32_t(engine->GetState()) : -1;
                editor.PostCommand("Playback.Pause");
            } else if (RectContains(m_dragBox, local)) {
                m_drag = EDrag::DragAndDrop;
            } else if (RectContains(m_channelBox, local) && composition != nullptr && engine != nullptr) {
                if (mouse.shift) {
                    CKvMutexLock lock(&engine->GetPositionMutex());
                    m_playhead.SetOffset(0);
                    m_playhead.Invalidate();
                } else {
                    {
                        CKvMutexLock lock(&engine->GetPositionMutex());
                        composition->SetCurrentPlayhead(&m_playhead);
                    }
                    editor.CentreOnPlayhead(false);
                }
            } else {
                return true;
            }
            SetCapture(true);
            return true;
        case EMouseKind::Move:
            if (m_drag == EDrag::DragAndDrop) {
                m_drag = EDrag::None;
                ReleaseCapture();
                if (GetQueue() != nullptr) GetQueue()->SetDragPayload(&m_payload, CKvPoint{-local.x, -local.y});
            } else if (m_drag == EDrag::Moving && engine != nullptr) {
                const std::int32_t x = GetRect().left + local.x;
                const std::int32_t pressX = GetRect().left + m_pressX;
                const std::int64_t t = editor.XToFrame(x);
                const std::int64_t v = editor.XToFrame(pressX);
                const std::int32_t before = GetRect().left;
                bool endSnapped = false;
                const CKvPoint point{mouse.x, mouse.y};
                if (mouse.shift || !m_playhead.FollowsPlayer()) {
                    const std::int64_t current = GetFrame();
                    const std::int32_t wanted =
                        editor.SnapFrame(ClampFrame(t + current - v), 0, point, true, nullptr, mouse.alt, endSnapped);
                    editor.ShowEdgeMarks(point, wanted, wanted, nullptr);
                    MoveBy(ClampFrame(std::int64_t(wanted) - current));
                    engine->SetDirty();
                } else {
                    const std::int32_t wanted = editor.SnapFrame(ClampFrame(t + engine->GetPosition() - v), 0, point,
                                                                 true, nullptr, mouse.alt, endSnapped);
                    editor.ShowEdgeMarks(point, wanted, wanted, nullptr);
                    engine->Seek(wanted);
                    Update(false);
                }
                m_pressX += GetRect().left - before;
            }
            return true;
        case EMouseKind::LeftRelease:
            if (m_drag == EDrag::Moving) {
                EndGesture();
            } else {
                m_drag = EDrag::None;
                ReleaseCapture();
            }
            return true;
        case EMouseKind::LeftDoubleClick:
            if (RectContains(m_timeBox, local)) {
                m_savedPlayState = engine != nullptr ? std::int32_t(engine->GetState()) : -1;
                editor.PostCommand("Playback.Pause");
                m_timeEditor = std::make_unique<CKvTimecodeEdit>(&GetChildren(), m_timeBox, false, CKvString(), true);
                m_timeEditor->SetFps(editor.GetFrameRate(), editor.IsDropFrame());
                m_timeEditor->SetText(m_shownTime.Format(0), false);
                if (GetQueue() != nullptr) GetQueue()->SetFocus(m_timeEditor.get());
            }
            return true;
        case EMouseKind::Wheel:
            return false;
        default:
            return true;
    }
}

void CKvPlayheadHead::OnTimeTyped(const CKvString& text, bool confirmed) {
    CKvTimelineEditor& editor = m_view.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    CKvComposition* composition = editor.GetComposition();
    if (confirmed && engine != nullptr && composition != nullptr) {
        std::int64_t value = GetFrame();
        std::int64_t number = 0;
        const std::string typed = text.GetText();
        // A frame number is digits alone, with an optional sign: "00:00:01:00" is a time code, not frame 0.
        const bool digits =
            !typed.empty() && typed.find_first_not_of("0123456789", typed[0] == '-' ? 1 : 0) == std::string::npos;
        if (digits && text.ToInt64(number)) {
            value = number;
        } else {
            // At the rate and drop-frame mode the time is shown in: the editor's.
            const CKvTimeCode code = CKvTimeCode::FromText(text, editor.GetFrameRate(), editor.IsDropFrame());
            if (code.IsValid()) value = code.ToFrames();
        }
        const std::int32_t delta = ClampFrame(value - engine->GetPosition());
        CKvPlaybackEditLock edit(*engine);
        if (composition->GetCurrentPlayhead() == &m_playhead) {
            composition->ShiftPlayheads(ClampFrame(value - GetFrame()));
        } else {
            m_playhead.SetOffset(delta);
            m_playhead.Invalidate();
        }
    }
    // The field goes after the event that reported it has been handled.
    if (m_timeEditor && GetQueue() != nullptr) {
        GetQueue()->DeleteLater(m_timeEditor.release());
    } else {
        m_timeEditor.reset();
    }
    ResumePlayState();
    if (composition != nullptr && composition->GetCurrentPlayhead() == &m_playhead) editor.CentreOnPlayhead(false);
    Update(true);
}
