#include "panels/timeline/InOutHandle.h"

#include <algorithm>
#include <cmath>

#include "composition/Composition.h"
#include "core/Dictionary.h"
#include "panels/timeline/TimeRuler.h"
#include "panels/timeline/TimecodeEdit.h"
#include "panels/timeline/TimelineEditor.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kHandleFill = 0xff707070u;
constexpr std::uint32_t kDefaultText = 0xffc8c8c8u;
constexpr std::uint32_t kSetText = 0xffffffffu;
const char* const kSetInPoint = "In_Outs.SetInPoint";
const char* const kSetOutPoint = "In_Outs.SetOutPoint";

// The width of "00:00:00:00" in the UI font, measured once for every handle.
std::int32_t TimeTextWidth() {
    static const std::int32_t width = WidgetText::Font().MeasureText("00:00:00:00", WidgetText::kSize).width;
    return width;
}

std::int32_t ClampFrame(std::int64_t frame) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(frame, CKvInOutHandle::kMinFrame, CKvInOutHandle::kMaxFrame));
}

void Post(const char* name, std::int32_t value, std::int32_t gesture = 0) {
    auto message = std::make_unique<CKvCommandMessage>(CKvString(name), value);
    message->SetValue(gesture);
    GetUIHost().PostCommand(std::move(message), 0);
}

// Numbers the drags of every handle, never 0.
std::int32_t NextGesture() {
    static std::int32_t last = 0;
    last = last == INT32_MAX ? 1 : last + 1;
    return last;
}

}  // namespace

CKvInOutHandle::CKvInOutHandle(CKvTimelineEditor& editor, CKvTimeRuler& ruler, bool isOut)
    : CKvWindow(&ruler.GetChildren(), CKvRect{0, 11, 0, 25}, {.visible = true, .noSurface = false}, CKvString()),
      m_editor(editor),
      m_image(WidgetImage(isOut ? "HandleOut" : "HandleIn")),
      m_isOut(isOut) {
    InheritBackground();
    SetBorder({0, 1, 0, 4});
    SetGeometry(CKvRect{0, 11, 0, 25}, true);
}

CKvInOutHandle::~CKvInOutHandle() {
    m_timecodeEdit.reset();
    if (m_dragging) m_editor.ClearEdgeMarks();
}

void CKvInOutHandle::SetShowTimeInFrames(bool frames) {
    if (m_showFrames == frames) return;
    m_showFrames = frames;
    Invalidate();
}

std::int32_t CKvInOutHandle::StoredPoint() const {
    const CKvComposition* composition = m_editor.GetComposition();
    if (!composition) return CKvComposition::kNone;
    return m_isOut ? composition->GetOutPoint() : composition->GetInPoint();
}

std::int32_t CKvInOutHandle::ShownPoint() const {
    const CKvComposition* composition = m_editor.GetComposition();
    if (!composition) return 0;
    return m_isOut ? composition->GetEffectiveOutPoint() : composition->GetEffectiveInPoint();
}

void CKvInOutHandle::BuildToolTip() {
    CKvString text =
        m_isOut ? Tr("$$$/InOutPoints/Tooltips/Out=Out point") : Tr("$$$/InOutPoints/Tooltips/In=In point");
    if (m_isDefault) {
        text.Append(" ");
        text += Tr("$$$/InOutPoints/Tooltips/DefaultPosition=(default position)");
    }
    text +=
        Tr("$$$/InOutPoints/Tooltips/Drag=\nDrag to modify, hold Shift to modify both in and out\nDouble-click to "
           "edit\nCtrl-click to reset");
    SetToolTip(text);
    Invalidate();
}

void CKvInOutHandle::Update() {
    const std::int32_t v = ShownPoint();
    const std::int32_t px = m_editor.FrameToX(v);
    const bool def = StoredPoint() == CKvComposition::kNone;
    if (def != m_isDefault || !m_updated) {
        m_isDefault = def;
        m_updated = true;
        BuildToolTip();
    }
    if (v == m_frame && px == m_x) return;
    m_frame = v;
    m_x = px;
    const std::int32_t w = (m_image ? static_cast<std::int32_t>(m_image->GetWidth()) : 0) + TimeTextWidth();
    const CKvRect& rect = GetRect();
    // The out handle grows to the right of its frame, the in handle to the left.
    if (m_isOut)
        SetGeometry({px, rect.top, px + w + 8, rect.bottom}, true);
    else
        SetGeometry({px - w - 7, rect.top, px + 1, rect.bottom}, true);
    m_timeCode = CKvTimeCode::FromFrames(m_frame, m_editor.GetFrameRate(), m_editor.IsDropFrame());
    Invalidate();
    if (m_dragging) {
        CKvPoint pointer = GetUIHost().GetPointerPosition();
        m_editor.MapPointToLocal(pointer);
        m_editor.ShowEdgeMarks(pointer, m_frame, m_frame, nullptr);
    }
}

void CKvInOutHandle::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvRect& r = paintRect;
    scope.Clear(0);
    scope.BlendFillRect({r.left, r.top + 1, r.right, std::min(r.top + 15, r.bottom)}, kHandleFill, false);
    CKvRect label{r.left, r.top, r.right, r.bottom - 4};
    if (m_image) {
        const auto imageWidth = static_cast<std::int32_t>(m_image->GetWidth());
        if (m_isOut) {
            scope.DrawImageAt(*m_image, {r.left, r.top}, 256, true);
            label.left += imageWidth;
        } else {
            scope.DrawImageAt(*m_image, {r.right - imageWidth, r.top}, 256, true);
            label.right -= imageWidth;
        }
    }
    // Kept in the handle's own coordinates for the double-click.
    m_labelRect = {label.left - r.left, label.top - r.top, label.right - r.left, label.bottom - r.top};
    CKvString text;
    if (m_showFrames)
        text.Format("%lld", static_cast<long long>(m_timeCode.ToFrames()));
    else
        text = m_timeCode.Format(0);
    scope.DrawTextClipped(text.GetText(), {(label.left + label.right) / 2, (label.top + label.bottom) / 2 + 1}, label,
                          WidgetText::Font(), WidgetText::kSize, m_isDefault ? kDefaultText : kSetText, 2, 2, nullptr);
}

void CKvInOutHandle::PostPoint(bool outPoint, std::int64_t frame) const {
    // Computed in 64 bits: a typed -2147483648 on the out handle must not wrap round to a reset.
    if (outPoint)
        Post(kSetOutPoint, ClampFrame(frame - 1), m_gesture);
    else
        Post(kSetInPoint, ClampFrame(frame), m_gesture);
}

void CKvInOutHandle::PostReset(bool outPoint) const {
    if (outPoint)
        Post(kSetOutPoint, INT_MAX - 1);
    else
        Post(kSetInPoint, INT_MAX);
}

bool CKvInOutHandle::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) return OnMouse(static_cast<const CKvMouseEvent&>(event));
    if (event.GetType() == EEventType::ValueChanged) {
        const auto& change = static_cast<const CKvValueChangedEvent&>(event);
        if (!m_timecodeEdit || change.source != m_timecodeEdit.get()) return false;
        OnEntryCommitted(change.value.GetString(), change.committed);
        return true;
    }
    return false;
}

bool CKvInOutHandle::OnMouse(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            if (mouse.control) {
                PostReset(m_isOut);
                return true;
            }
            m_dragging = true;
            m_gesture = NextGesture();
            m_pressPoint = {mouse.x, mouse.y};
            m_startFrame = m_frame;
            m_otherStartFrame = m_partner ? m_partner->GetFrame() : INT_MAX;
            m_lastSentFrame = m_frame;
            m_pixelsPerFrame = m_editor.GetZoom();
            SetCapture(true);
            return true;
        case EMouseKind::Move:
            if (m_dragging) DragTo(mouse);
            return true;
        case EMouseKind::LeftRelease:
            EndDrag();
            return true;
        case EMouseKind::LeftDoubleClick:
            if (local.x >= m_labelRect.left && local.x < m_labelRect.right && local.y >= m_labelRect.top &&
                local.y < m_labelRect.bottom)
                OpenEntry();
            return true;
        case EMouseKind::MiddlePress:
        case EMouseKind::Wheel:
            return false;
        default:
            return true;
    }
}

void CKvInOutHandle::DragTo(const CKvMouseEvent& mouse) {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const double step = m_pixelsPerFrame > 0 ? std::floor((mouse.x - m_pressPoint.x) / m_pixelsPerFrame + 0.5) : 0.0;
    const std::int32_t candidate = ClampFrame(static_cast<std::int64_t>(std::clamp(step, -4e9, 4e9)) + m_startFrame);
    // Over the handle's own row, or with Alt, the frame follows the pointer alone.
    std::int32_t t = candidate;
    if (!mouse.alt && !(local.y >= -4 && local.y < Height())) {
        CKvPoint point{mouse.x, mouse.y};
        m_editor.MapPointToLocal(point);
        bool endSnapped = false;
        t = m_editor.SnapFrame(candidate, 0, point, false, nullptr, false, endSnapped);
    }
    if (t == m_lastSentFrame) return;
    m_lastSentFrame = t;
    PostPoint(m_isOut, t);
    if (m_otherStartFrame != INT_MAX && mouse.shift) {
        const std::int64_t moved = static_cast<std::int64_t>(t) - m_startFrame;
        PostPoint(!m_isOut, static_cast<std::int64_t>(m_otherStartFrame) + moved);
    }
}

void CKvInOutHandle::EndDrag() {
    const bool was = m_dragging;
    m_dragging = false;
    m_gesture = 0;
    CKvWindow::ReleaseCapture();
    if (was) m_editor.ClearEdgeMarks();
}

void CKvInOutHandle::ReleaseCapture() {
    EndDrag();
}

void CKvInOutHandle::OpenEntry() {
    m_timecodeEdit = std::make_unique<CKvTimecodeEdit>(&GetChildren(), m_labelRect, false, CKvString(), true, this);
    m_timecodeEdit->SetFps(m_editor.GetFrameRate(), m_editor.IsDropFrame());
    m_timecodeEdit->SetInt(ShownPoint(), false);
    if (GetQueue()) GetQueue()->SetFocus(m_timecodeEdit.get());
}

void CKvInOutHandle::OnEntryCommitted(const CKvString& text, bool changed) {
    if (changed) {
        if (text.IsEmpty()) {
            PostReset(m_isOut);
        } else {
            std::int32_t typed = 0;
            std::int64_t v = 0;
            if (text.ToInt(typed)) {
                v = typed;
            } else {
                const CKvTimeCode value = CKvTimeCode::FromText(text, m_timeCode.GetFps(), m_timeCode.IsDropFrame());
                v = value.IsValid() ? value.ToFrames() : m_timeCode.ToFrames();
            }
            if (v != m_frame) PostPoint(m_isOut, v);
        }
    }
    m_timecodeEdit.reset();
}
