// The mouse gestures of the clip views (trim, slide, scroll of the source, arming a drag) and the clip commands
// they share with the editor: in point, out point and split.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>

#include "core/Dictionary.h"
#include "core/PathOps.h"
#include "media/assets/TimelineReel.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/MaskHolder.h"
#include "timeline/clips/MediaClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"
#include "ui/widgets/EditBox.h"

namespace {

constexpr std::int32_t kEdgeWidth = 16;
constexpr const char* kNameField = "Name";  // the value-entry box of a grading or mask clip's name

bool Inside(const CKvRect& rect, std::int32_t x, std::int32_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

std::int32_t Clamp32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

using KvSlideGroup = std::vector<const CKvClip*>;

/// The clips of a track that a group slide moves: those of the group that are not pinned.
bool Moves(const CKvClip& clip, const KvSlideGroup& group) {
    return !clip.IsPinned() && std::find(group.begin(), group.end(), &clip) != group.end();
}

/// The part of `delta` that the moving clips of the track allow: none may pass a clip that stays.
std::int32_t LimitGroupDelta(const CKvTrack& track, const KvSlideGroup& group, std::int32_t delta) {
    std::int64_t low = std::numeric_limits<std::int32_t>::min();
    std::int64_t high = std::numeric_limits<std::int32_t>::max();
    std::int64_t previousStayEnd = std::numeric_limits<std::int64_t>::min();
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i) {
        const CKvClip& clip = *track.GetClip(i);
        if (!Moves(clip, group)) {
            previousStayEnd = clip.GetEnd();
            continue;
        }
        if (previousStayEnd != std::numeric_limits<std::int64_t>::min())
            low = std::max(low, previousStayEnd - clip.GetPosition());
    }
    std::int64_t nextStayStart = std::numeric_limits<std::int64_t>::max();
    for (std::int32_t i = track.GetClipCount() - 1; i >= 0; --i) {
        const CKvClip& clip = *track.GetClip(i);
        if (!Moves(clip, group)) {
            nextStayStart = clip.GetPosition();
            continue;
        }
        if (nextStayStart != std::numeric_limits<std::int64_t>::max())
            high = std::min(high, nextStayStart - clip.GetEnd());
    }
    return Clamp32(std::clamp<std::int64_t>(delta, std::min<std::int64_t>(low, 0), std::max<std::int64_t>(high, 0)));
}

/// Moves the track's moving clips by `delta`, which `LimitGroupDelta` allowed; the order stays.
void ShiftGroup(CKvTrack& track, const KvSlideGroup& group, std::int32_t delta) {
    bool any = false;
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i) {
        CKvClip& clip = *track.GetClip(i);
        if (!Moves(clip, group)) continue;
        clip.SetPosition(Clamp32(std::int64_t{clip.GetPosition()} + delta));
        any = true;
    }
    if (!any) return;
    track.UpdateExtent();
    track.NotifyChanged();
}

/// The full path of a shot's reel or a sound clip's file, or the name of a grading or mask clip; empty for a
/// solid colour and the other kinds.
CKvString NameZoneToolTip(CKvClip& clip) {
    if (const auto* shot = dynamic_cast<const CKvShotClip*>(&clip))
        return shot->GetReel() != nullptr ? shot->GetReel()->GetPath() : CKvString();
    if (const auto* sound = dynamic_cast<const CKvSoundClip*>(&clip)) return sound->GetSource().GetPath();
    const EKvClipKind kind = clip.GetKind();
    if (kind != EKvClipKind::Grading && kind != EKvClipKind::Mask) return CKvString();
    auto* named = dynamic_cast<CKvMaskHolder*>(&clip);
    return named != nullptr ? named->GetName() : CKvString();
}

}  // namespace

template <typename Change>
void CKvClipView::EditClip(const char* name, Change&& change) {
    CKvPlaybackEngine* engine = m_trackView.GetEditor().GetPlaybackEngine();
    if (engine != nullptr) engine->BeginEdit(Tr(name), true);
    change();
    if (engine != nullptr) engine->EndEdit();
    FollowReplacedClipData();
}

void CKvClipView::FollowReplacedClipData() {
    // A trimmed head gives the clip private copies of its look, mask and stereo settings where the undo step's
    // composition shares them; the tabs would otherwise go on editing the copies that only the history keeps.
    if (IKvTimelineEditorHost* host = m_trackView.GetEditor().GetHost()) host->RefreshClipEditors();
}

bool CKvClipView::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::ValueChanged) {
        const auto& changed = static_cast<const CKvValueChangedEvent&>(event);
        if (!m_valueEdit || changed.source != m_valueEdit.get()) return false;
        // Only a confirmed value applies; the box goes either way.
        const CKvString field = m_valueEdit->GetName();
        const CKvString text = m_valueEdit->GetText();
        m_valueEdit.reset();
        if (!changed.committed || changed.escaped) return true;
        if (field == CKvString(kNameField))
            Rename(text);
        else
            ApplyValueEntry(field, changed.value.GetInt(0));
        return true;
    }
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    switch (mouse.kind) {
        case EMouseKind::Enter:
        case EMouseKind::Leave:
        case EMouseKind::EnterAncestor:
        case EMouseKind::LeaveAncestor:
            if (m_gesture == EGesture::None) Invalidate();  // the zones show while the pointer is over the clip
            return false;
        case EMouseKind::LeftPress:
            if (m_gesture == EGesture::None) PressGesture(mouse);
            return true;
        case EMouseKind::Move:
            if (m_gesture != EGesture::None) MoveGesture(mouse);
            return true;
        case EMouseKind::LeftRelease:
            EndGesture();
            return true;
        case EMouseKind::LeftDoubleClick:
            if (m_gesture == EGesture::None) OpenValueEntry(mouse);
            return true;
        case EMouseKind::MiddlePress:
        case EMouseKind::Wheel:
            return false;  // the parent scrolls and zooms
        default:
            return true;
    }
}

void CKvClipView::PressGesture(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    const bool locked = IsLockedHere();
    if (Inside(m_dragZone, local.x, local.y)) {
        m_gesture = EGesture::DragArmed;
        m_anchor = local;
    } else if (!locked) {
        const std::int32_t w = Width();
        if (Inside(m_scrollZone, local.x, local.y))
            m_gesture = EGesture::Scroll;
        else if (local.x < kEdgeWidth)
            m_gesture = EGesture::TrimStart;
        else if (local.x < w - kEdgeWidth && local.y >= 0 && local.y < Height())
            m_gesture = EGesture::Slide;
        else
            m_gesture = EGesture::TrimEnd;
        m_ctrlAtPress = mouse.control;
        m_altAtPress = mouse.alt;
        m_anchor = {mouse.x, mouse.y};
        if (m_gesture == EGesture::Slide) GatherSlideGroup(mouse.alt);
    }
    if (editor.GetSelectedClipView() != this) editor.SelectClip(&m_trackView.GetTimelineView(), this);
    if (m_gesture != EGesture::None) SetCapture(true);
}

void CKvClipView::MoveGesture(const CKvMouseEvent& mouse) {
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    if (m_gesture == EGesture::DragArmed) {
        // The drag and drop machinery takes over from the first move; the drop targets refuse what a lock forbids.
        m_gesture = EGesture::None;
        CKvWindow::ReleaseCapture();
        StartDrag(mouse);
        return;
    }
    // The whole gesture, whatever it does, is one undo step, opened at the first move.
    if (!m_gestureEditOpen && !editor.IsGestureEditOpen()) {
        editor.BeginGestureEdit(Tr("$$$/Timeline/UndoEntries/ShotEditing=Shot editing"), true);
        m_gestureEditOpen = editor.IsGestureEditOpen();
    }
    if (mouse.control != m_ctrlAtPress || mouse.alt != m_altAtPress) {
        // The group is chosen again from where the clip now stands.
        m_ctrlAtPress = mouse.control;
        m_altAtPress = mouse.alt;
        if (m_gesture == EGesture::Slide) GatherSlideGroup(mouse.alt);
    }
    const std::int32_t delta = editor.PixelsToFrames(mouse.x - m_anchor.x);
    if (delta == 0) return;
    CKvPoint editorPoint{mouse.x, mouse.y};
    editor.MapPointToLocal(editorPoint);
    switch (m_gesture) {
        case EGesture::TrimStart:
            TrimStartBy(delta, mouse, editorPoint);
            break;
        case EGesture::TrimEnd:
            TrimEndBy(delta, mouse, editorPoint);
            break;
        case EGesture::Slide:
            SlideBy(delta, mouse, editorPoint);
            break;
        case EGesture::Scroll:
            ScrollBy(delta, mouse);
            break;
        default:
            break;
    }
}

void CKvClipView::TrimStartBy(std::int32_t delta, const CKvMouseEvent& mouse, const CKvPoint& editorPoint) {
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvClip& clip = *GetClip();
    const std::int32_t position = clip.GetPosition();
    bool endSnapped = false;
    const std::int32_t snapped =
        editor.SnapFrame(Clamp32(std::int64_t{position} + delta), 0, editorPoint, false, this, mouse.alt, endSnapped);
    std::int64_t d = std::int64_t{snapped} - position;
    if (d < 1 && !mouse.alt && clip.GetHeadRoom() >= 0)
        d = std::max<std::int64_t>(d, -std::int64_t{clip.GetHeadRoom()});
    if (d >= 1) d = std::min<std::int64_t>(d, clip.GetDuration() - 1);
    if (d != 0) {
        const std::int32_t oldLeft = editor.FrameToX(position);
        clip.SetDurationFromEnd(Clamp32(std::int64_t{clip.GetDuration()} - d));
        m_trackView.Relayout();
        m_anchor.x += editor.FrameToX(clip.GetPosition()) - oldLeft;
    }
    editor.ShowEdgeMarks(editorPoint, clip.GetPosition(), clip.GetPosition(), nullptr);
}

void CKvClipView::TrimEndBy(std::int32_t delta, const CKvMouseEvent& mouse, const CKvPoint& editorPoint) {
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvClip& clip = *GetClip();
    const std::int32_t position = clip.GetPosition();
    const std::int32_t duration = clip.GetDuration();
    bool endSnapped = false;
    const std::int32_t snapped = editor.SnapFrame(Clamp32(std::int64_t{position} + duration + delta), 0, editorPoint,
                                                  false, this, mouse.alt, endSnapped);
    std::int64_t d = std::int64_t{snapped} - duration - position;
    if (d < 0) d = std::max<std::int64_t>(d, 1 - std::int64_t{duration});
    if (d >= 0 && !mouse.alt && clip.GetTailRoom() >= 0) d = std::min<std::int64_t>(d, clip.GetTailRoom());
    if (d != 0) {
        const std::int32_t oldRight = editor.FrameToX(clip.GetEnd());
        clip.SetDuration(Clamp32(std::int64_t{duration} + d));
        m_trackView.Relayout();
        m_anchor.x += editor.FrameToX(clip.GetEnd()) - oldRight;
    }
    editor.ShowEdgeMarks(editorPoint, clip.GetEnd(), clip.GetEnd(), nullptr);
}

void CKvClipView::SlideBy(std::int32_t delta, const CKvMouseEvent& mouse, const CKvPoint& editorPoint) {
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvClip& clip = *GetClip();
    const std::int32_t position = clip.GetPosition();
    const std::int32_t duration = clip.GetDuration();
    bool endSnapped = false;
    std::int32_t snapped = editor.SnapFrame(Clamp32(std::int64_t{position} + delta), duration, editorPoint, false, this,
                                            mouse.alt, endSnapped);
    // An end that snapped already gave the start that puts it there.
    (void)endSnapped;
    const std::int32_t oldLeft = editor.FrameToX(position);
    if (mouse.control) {
        // This clip alone, within the free room on its track.
        clip.MoveTo(snapped);
        m_trackView.Relayout();
    } else {
        // The group chosen at the press: with Shift on this track only, else on every track that is not locked.
        std::vector<CKvTrackView*> tracks;
        if (mouse.shift)
            tracks.push_back(&m_trackView);
        else
            for (const auto& track : m_trackView.GetTimelineView().GetTrackViews())
                if (track.get() == &m_trackView || !track->IsLocked()) tracks.push_back(track.get());
        std::int32_t move = Clamp32(std::int64_t{snapped} - position);
        for (const CKvTrackView* track : tracks) move = LimitGroupDelta(track->GetTrack(), m_slideGroup, move);
        if (move != 0) {
            for (CKvTrackView* track : tracks) {
                ShiftGroup(track->GetTrack(), m_slideGroup, move);
                track->Relayout();
            }
        }
    }
    m_anchor.x += editor.FrameToX(clip.GetPosition()) - oldLeft;
    editor.ShowEdgeMarks(editorPoint, clip.GetPosition(), clip.GetEnd(), nullptr);
}

void CKvClipView::GatherSlideGroup(bool alt) {
    m_slideGroup.clear();
    const std::int32_t from = GetClip()->GetPosition();
    bool reached = !alt;
    for (const auto& track : m_trackView.GetTimelineView().GetTrackViews()) {
        // With Alt the tracks below this one stay where they are.
        reached = reached || track.get() == &m_trackView;
        if (!reached) continue;
        const CKvTrack& model = track->GetTrack();
        for (std::int32_t i = 0; i < model.GetClipCount(); ++i)
            if (const CKvClip* clip = model.GetClip(i); clip->GetPosition() >= from) m_slideGroup.push_back(clip);
    }
}

void CKvClipView::ScrollBy(std::int32_t delta, const CKvMouseEvent& mouse) {
    auto* media = dynamic_cast<CKvMediaClip*>(GetClip());
    if (media == nullptr) return;
    std::int64_t d = delta;
    if (!mouse.alt) {
        if (d < 0 && media->GetTailRoom() >= 0) d = std::max<std::int64_t>(d, -std::int64_t{media->GetTailRoom()});
        if (d > 0 && media->GetHeadRoom() >= 0) d = std::min<std::int64_t>(d, media->GetHeadRoom());
    }
    if (d == 0) return;
    media->ShiftSource(Clamp32(d));
    media->NotifyTrack();
    Invalidate();
    m_anchor.x += m_trackView.GetEditor().FramesToPixels(Clamp32(d));
}

CKvString CKvClipView::GetToolTip(const CKvPoint& point) const {
    CKvPoint local = point;
    MapPointToLocal(local);
    const std::int32_t x = local.x;
    const std::int32_t y = local.y;
    const EKvClipKind kind = GetClip()->GetKind();
    const bool media = kind == EKvClipKind::Shot || kind == EKvClipKind::Sound;
    // Over the name, what the name stands for: the file of a shot or a sound clip, the name of a grading or mask.
    if (Inside(m_nameZone, x, y))
        if (CKvString named = NameZoneToolTip(*GetClip()); !named.IsEmpty()) return named;
    if (m_trackView.GetTimelineView().GetTimeline().IsLocked())
        return Tr("$$$/Timeline/Tooltips/TimelineLocked=Timeline is locked");
    if (m_trackView.GetTrack().IsLocked()) return Tr("$$$/Timeline/Tooltips/TrackLocked=Track is locked");
    if (Inside(m_dragZone, x, y))
        return Tr("$$$/Timeline/Tooltips/DragDrop=Drag & drop, hold Ctrl to copy\nDrop outside editor to delete");
    if (media && Inside(m_scrollZone, x, y))
        return Tr("$$$/Timeline/Tooltips/Scroll=Scroll\nHold Alt to scroll past reel ends");
    if (kind == EKvClipKind::Sound && Inside(m_sourceInText, x, y))
        return Tr("$$$/Timeline/Tooltips/ReelInPoint=Reel in point, double-click to edit");
    if (kind == EKvClipKind::Sound && Inside(m_sourceOutText, x, y))
        return Tr("$$$/Timeline/Tooltips/ReelOutPoint=Reel out point, double-click to edit");
    if (x < kEdgeWidth)
        return Tr(media ? "$$$/Timeline/Tooltips/ChangeInPoint=Change in point\nHold Alt to drag past reel start"
                        : "$$$/Timeline/Tooltips/ChangeStartTime=Change start time");
    if (x < Width() - kEdgeWidth && y >= 0 && y < Height()) return Tr("$$$/Timeline/Tooltips/Slide=Slide");
    return Tr(media ? "$$$/Timeline/Tooltips/ChangeOutPoint=Change out point\nHold Alt to drag past reel end"
                    : "$$$/Timeline/Tooltips/ChangeEndTime=Change end time");
}

void CKvClipView::OpenValueEntry(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    auto* media = dynamic_cast<CKvMediaClip*>(GetClip());
    const char* field = nullptr;
    CKvRect rect{};
    std::int32_t value = 0;
    CKvString text;
    bool naming = false;
    const EKvClipKind kind = GetClip()->GetKind();
    auto* named = dynamic_cast<CKvMaskHolder*>(GetClip());
    // A grading or mask clip's name can be edited on a locked track too.
    if (named != nullptr && (kind == EKvClipKind::Grading || kind == EKvClipKind::Mask) &&
        Inside(m_nameZone, local.x, local.y)) {
        field = kNameField, rect = m_nameZone, text = named->GetName(), naming = true;
        rect.right = std::max(rect.right, rect.left + 32);
    } else if (media != nullptr && !IsLockedHere()) {
        if (Inside(m_handleInText, local.x, local.y)) {
            field = "HandleIn", rect = m_handleInText, value = media->GetHeadRoom();
        } else if (Inside(m_handleOutText, local.x, local.y)) {
            field = "HandleOut", rect = m_handleOutText, value = media->GetTailRoom();
        } else if (Inside(m_sourceInText, local.x, local.y)) {
            field = "InPoint", rect = m_sourceInText, value = media->GetSourceIn();
            rect.right = std::max(rect.right, rect.left + 32);
        } else if (Inside(m_sourceOutText, local.x, local.y)) {
            field = "OutPoint", rect = m_sourceOutText, value = media->GetLastSourceFrame();
            rect.left = std::min(rect.left, rect.right - 32);
        }
    }
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    if (field == nullptr) {
        editor.InOutToClip();
        editor.PostCommand("In_Outs.UpdateInOut");
        return;
    }
    rect.top -= 2;
    rect.bottom -= 2;
    m_valueEdit =
        std::make_unique<CKvEditBox>(&GetChildren(), rect,
                                     CKvEditBoxOptions{.text = naming ? text : CKvString::FromInt(value),
                                                       .type = naming ? EEditValueType::Text : EEditValueType::Integer,
                                                       .name = CKvString(field),
                                                       .notifyMode = 1,
                                                       .listener = this});
    m_valueEdit->SetSpinButtonVisible(false);
    m_valueEdit->SelectAll();
    if (GetQueue() != nullptr) GetQueue()->SetFocus(m_valueEdit.get());
}

void CKvClipView::Rename(CKvString name) {
    auto* named = dynamic_cast<CKvMaskHolder*>(GetClip());
    if (named == nullptr) return;
    if (!name.IsEmpty()) MakeValidFileName(name, '_');
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvTimelineView& timelineView = m_trackView.GetTimelineView();
    // The clip editors show the name: they let go of the clip while it changes.
    const bool selected = editor.GetSelectedClipView() == this;
    if (selected) editor.SelectClip(&timelineView, nullptr);
    EditClip(GetClip()->GetKind() == EKvClipKind::Grading ? "$$$/Timeline/UndoEntries/RenameGrading=Rename grading"
                                                          : "$$$/Timeline/UndoEntries/RenameMask=Rename mask",
             [&] { named->SetName(name); });
    if (selected) editor.SelectClip(&timelineView, this);
    Invalidate();
}

void CKvClipView::ApplyValueEntry(const CKvString& field, std::int32_t value) {
    auto* media = dynamic_cast<CKvMediaClip*>(GetClip());
    if (media == nullptr) return;
    const bool in = field == CKvString("InPoint") || field == CKvString("HandleIn");
    const std::int32_t before = in ? media->GetPosition() : media->GetEnd();
    // The room lies beyond the first and the last frame shown: below the in point of a shot that plays backwards.
    const std::int64_t step = media->GetSourceOut() < media->GetSourceIn() ? -1 : 1;
    // In 64 bits, and kept well inside 32 bits: a room typed beyond the reel asks for all of it, where the
    // difference wrapped round to the other side, and the clip's own counting from its reel's first frame stays
    // inside 32 bits too.
    const auto sourceFrame = [](std::int64_t frame) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT_MIN / 2, INT_MAX / 2));
    };
    EditClip("$$$/Timeline/UndoEntries/ShotEditValueEntry=Shot editing (value entry)", [&] {
        if (field == CKvString("InPoint"))
            media->SetSourceIn(sourceFrame(value));
        else if (field == CKvString("HandleIn"))
            media->SetSourceIn(sourceFrame(media->GetSourceIn() - step * (std::int64_t{media->GetHeadRoom()} - value)));
        else if (field == CKvString("OutPoint"))
            media->SetSourceOut(sourceFrame(value));
        else if (field == CKvString("HandleOut"))
            media->SetSourceOut(
                sourceFrame(media->GetLastSourceFrame() + step * (std::int64_t{media->GetTailRoom()} - value)));
    });
    const std::int32_t after = in ? media->GetPosition() : media->GetEnd();
    if (after == before) return;
    m_trackView.GetEditor().ZoomToFit(true);
    m_trackView.Relayout();
}

void CKvClipView::ReleaseCapture() {
    CKvWindow::ReleaseCapture();
    EndGesture();
}

void CKvClipView::EndGesture(bool destroying) {
    if (m_gesture == EGesture::None && !m_gestureEditOpen) return;
    m_gesture = EGesture::None;
    m_slideGroup.clear();
    if (GetQueue() != nullptr) GetQueue()->ReleaseCapture(this);
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    if (!destroying) editor.ClearEdgeMarks();
    if (!m_gestureEditOpen) return;
    m_gestureEditOpen = false;
    editor.EndGestureEdit();
    if (destroying) return;
    editor.ZoomToFit(true);
    FollowReplacedClipData();
}

void CKvClipView::SetInPoint(std::int32_t frame) {
    CKvClip& clip = *GetClip();
    const std::int32_t d = Clamp32(std::min<std::int64_t>(frame, std::int64_t{clip.GetEnd()} - 1));
    if (d == clip.GetPosition()) return;
    EditClip("$$$/Timeline/UndoEntries/ClipInPoint=Set clip in point",
             [&] { clip.SetDurationFromEnd(Clamp32(std::int64_t{clip.GetEnd()} - d)); });
    m_trackView.GetEditor().ZoomToFit(true);
    m_trackView.Relayout();
}

void CKvClipView::SetOutPoint(std::int32_t frame) {
    CKvClip& clip = *GetClip();
    const std::int32_t e = Clamp32(std::max<std::int64_t>(frame, std::int64_t{clip.GetPosition()} + 1));
    if (e == clip.GetEnd()) return;
    EditClip("$$$/Timeline/UndoEntries/ClipOutPoint=Set clip out point",
             [&] { clip.SetDuration(Clamp32(std::int64_t{e} - clip.GetPosition())); });
    m_trackView.GetEditor().ZoomToFit(true);
    m_trackView.Relayout();
}

bool CKvClipView::SplitAt(std::int32_t frame) {
    const CKvClip& clip = *GetClip();
    // A split at the clip's last frame does nothing, as at its first.
    if (!(frame > clip.GetPosition() && std::int64_t{frame} < std::int64_t{clip.GetEnd()} - 1)) return false;
    // The second part is a clip of its own: deleting either part must leave the other's reel in the file.
    std::unique_ptr<CKvClipView> clone = CloneForTrack(m_trackView, false);
    if (!clone) return false;
    EditClip("$$$/Timeline/UndoEntries/SplitClip=Split clip", [&] {
        SetOutPoint(frame);
        clone->SetInPoint(frame);
        const std::int32_t at = clone->GetClip()->GetPosition();
        m_trackView.InsertClipView(at, std::move(clone), nullptr);
    });
    m_trackView.GetEditor().ZoomToFit(true);
    return true;
}
