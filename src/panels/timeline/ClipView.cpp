#include "panels/timeline/ClipView.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/Track.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kSelectedLine = 0xff64c8ffu;
constexpr std::uint32_t kDarkLine = 0xff191919u;
constexpr std::uint32_t kOrangeEdge = 0xff1d98f8u;
constexpr std::uint32_t kMarkOver = 0xdc0000ffu;
constexpr std::uint32_t kMark = 0xc80000ffu;
constexpr std::int32_t kInnerMargin = 16;

std::int32_t WidthOf(const CKvRasterImage* image) {
    return image ? static_cast<std::int32_t>(image->GetWidth()) : 0;
}

std::int32_t TextWidth(const CKvString& text, float size = WidgetText::kSize) {
    return text.IsEmpty() ? 0 : WidgetText::Font().MeasureText(text.GetText(), size).width;
}

std::uint32_t WithAlpha(std::uint32_t colour, std::uint32_t alpha) {
    return (colour & 0x00ffffffu) | (alpha << 24);
}

CKvRect Intersect(const CKvRect& a, const CKvRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

CKvClipView::CKvClipView(CKvTrackView& trackView)
    : CKvWindow(&trackView.GetChildren(), CKvRect{0, 0, 0, CKvTrackView::kRowHeight},
                {.visible = true, .noSurface = false}, CKvString()),
      m_trackView(trackView),
      m_slideImage(WidgetImage("ClipSlide")),
      m_dragImage(WidgetImage("ClipDragDrop")),
      m_handleLeft(WidgetImage("HandleLeft")),
      m_handleRight(WidgetImage("HandleRight")) {
    AddTypeId<CKvClipView>();
    InheritBackground();
    SetClipToParent(true);  // a long clip reaches past the row; only its part in view has pixels
    SetNoRaise(true);
}

CKvClipView::~CKvClipView() {
    EndGesture(true);
    // A drag of this view ends with it: the machinery must not finish it on a payload that is gone. Not the
    // queue's cancel, which asks the windows under the pointer, this one among them, about the drag.
    if (CKvEventQueue* queue = GetQueue(); queue != nullptr && queue->GetDragPayload() == &m_payload)
        queue->SetDragPayload(nullptr, {});
}

std::uint32_t CKvClipView::GreyColour(std::uint32_t colour, bool keep) {
    if (keep) return colour;
    const std::uint32_t red = colour & 0xffu;
    const std::uint32_t green = (colour >> 8) & 0xffu;
    const std::uint32_t blue = (colour >> 16) & 0xffu;
    const std::uint32_t grey = (77 * red + 150 * green + 29 * blue) / 256;
    return (colour & 0xff000000u) | (grey << 16) | (grey << 8) | grey;
}

bool CKvClipView::IsPinned() const {
    return GetClip()->IsPinned();
}
void CKvClipView::SetPinned(bool pinned) {
    GetClip()->SetPinned(pinned);
}

namespace {

// The undo step of a new start time names the kind of clip that moved.
const char* StartTimeUndoName(EKvTrackViewKind kind) {
    switch (kind) {
        case EKvTrackViewKind::Dissolves:
            return "$$$/Timeline/UndoEntries/ClipStartTime=Set clip start time";
        case EKvTrackViewKind::Gradings:
            return "$$$/Timeline/UndoEntries/GradingClipStartTime=Set grading clip start time";
        case EKvTrackViewKind::Masks:
            return "$$$/Timeline/UndoEntries/MaskClipStartTime=Set mask clip start time";
        case EKvTrackViewKind::Audio:
            return "$$$/Timeline/UndoEntries/AudioClipStartTime=Set audio clip start time";
        default:
            return "$$$/Timeline/UndoEntries/ShotStartTime=Set shot start time";
    }
}

}  // namespace

void CKvClipView::SetStartTime(std::int32_t frame) {
    if (GetViewKind() == EKvTrackViewKind::PanScan || frame == GetClip()->GetPosition()) return;
    CKvPlaybackEngine* engine = m_trackView.GetEditor().GetPlaybackEngine();
    if (engine)
        engine->BeginEdit(CKvDictionary::Instance().Translate(CKvString(StartTimeUndoName(GetViewKind()))), true);
    m_trackView.MoveClipView(frame, *this);
    if (engine) engine->EndEdit();
}

std::unique_ptr<CKvClipView> CKvClipView::CloneForTrack(CKvTrackView& trackView, bool share) const {
    if (trackView.GetSection() != GetSection()) return nullptr;
    return CreateOwning(trackView, GetClip()->Clone(share));
}

std::unique_ptr<CKvClipView> CKvClipView::CreateOwning(CKvTrackView& trackView, std::unique_ptr<CKvClip> clip) {
    if (!clip) return nullptr;
    std::unique_ptr<CKvClipView> view = Create(trackView, *clip);
    if (view) view->m_ownedClip = std::move(clip);
    return view;
}

void CKvClipView::SetSelected(bool selected) {
    if (m_selected == selected) return;
    m_selected = selected;
    BringToFront();
    m_trackView.GetHeaderPanel().BringToFront();
    Invalidate();
}

void CKvClipView::SetEdgeMarks(bool start, bool end) {
    if (m_edgeStart == start && m_edgeEnd == end) return;
    m_edgeStart = start;
    m_edgeEnd = end;
    Invalidate();
}

void CKvClipView::SetAbutting(bool previous, bool next) {
    if (m_abutPrevious == previous && m_abutNext == next) return;
    m_abutPrevious = previous;
    m_abutNext = next;
    Invalidate();
}

std::pair<std::int32_t, std::int32_t> CKvClipView::PlacedEdges() const {
    const CKvClip* clip = GetClip();
    const CKvTimelineEditor& editor = m_trackView.GetEditor();
    const std::int32_t left = editor.FrameToX(clip->GetPosition());
    // One pixel past the end frame, at least one pixel wide.
    const std::int64_t right =
        std::max<std::int64_t>(std::int64_t{left} + 1, std::int64_t{editor.FrameToX(clip->GetEnd())} + 1);
    return {left, static_cast<std::int32_t>(std::min<std::int64_t>(right, INT32_MAX))};
}

void CKvClipView::UpdateGeometry() {
    const auto [left, right] = PlacedEdges();
    const CKvRect& rect = GetRect();
    const bool inView = IsShownInTrack() && right > 0 && left < m_trackView.Width();
    if (inView != IsVisible()) SetVisible(inView);
    if (!inView) {
        // Out of view it holds no pixels, and even a forced redraw of the editor skips it.
        GiveBackSurface();
        return;  // placed again when it comes into view
    }
    if (rect.left != left || rect.right != right) SetGeometry({left, rect.top, right, rect.bottom}, true);
    // Shots and sounds show source numbers that depend on their width.
    if (GetViewKind() == EKvTrackViewKind::Shots || GetViewKind() == EKvTrackViewKind::Audio) Invalidate();
}

bool CKvClipView::IsLockedHere() const {
    return m_trackView.IsLocked();
}

std::uint16_t CKvClipView::ImageAlpha() const {
    return IsLockedHere() ? 64 : 128;
}

CKvRect CKvClipView::ToView(const CKvRect& rect, const CKvRect& r) {
    return {rect.left - r.left, rect.top - r.top, rect.right - r.left, rect.bottom - r.top};
}

void CKvClipView::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvRect& r = paintRect;
    const SColours colours = GetColours();
    const std::uint32_t fill = GreyColour(m_selected ? colours.fill : colours.fillUnselected, !colours.grey);
    const std::uint32_t zone = GreyColour(m_selected ? colours.zone : colours.zoneUnselected, !colours.grey);
    scope.Clear(0);
    scope.BlendFillRect(r, fill, false);

    CKvRect inner{r.left + kInnerMargin, r.top, std::max(r.left + kInnerMargin, r.right - kInnerMargin), r.bottom};
    PaintZones(scope, r, inner, zone);
    PaintFrame(scope, r, m_selected || IsHovered());

    const CKvSize buffer = scope.GetSurface().GetBufferSize();
    const CKvRect clipped = Intersect(inner, {0, 0, buffer.width, buffer.height});
    m_sourceInText = m_sourceOutText = m_nameZone = kNoZone;
    if (clipped.IsEmpty()) return;
    PaintContent(scope, r, clipped, inner);
}

void CKvClipView::PaintZones(CKvPaintScope& scope, const CKvRect& r, CKvRect& inner, std::uint32_t zoneColour) {
    m_dragZone = m_scrollZone = m_handleInText = m_handleOutText = kNoZone;
    const EZones style = GetZoneStyle();
    if (style == EZones::None) return;
    const std::int32_t third = inner.Width() / 3;
    const CKvString head = style == EZones::DragAndScroll ? HeadRoomText() : CKvString();
    const CKvString tail = style == EZones::DragAndScroll ? TailRoomText() : CKvString();
    const std::int32_t headBlock = WidthOf(m_dragImage) + 8 + TextWidth(head);
    const std::int32_t tailBlock = WidthOf(m_slideImage) + 8 + TextWidth(tail);
    const std::int32_t dragWidth =
        style == EZones::DragAndScroll ? std::min(std::max(40, headBlock), third) : std::min(third, 40);
    const CKvRect drag{inner.left, r.top, inner.left + dragWidth, r.bottom};
    m_dragZone = ToView(drag, r);
    CKvRect scroll{};
    const bool scrolls = style == EZones::DragAndScroll;
    if (scrolls) {
        const std::int32_t width = std::min(std::max(40, tailBlock), third);
        scroll = {inner.right - width, r.top, inner.right, r.bottom};
        m_scrollZone = HasScrollZone() ? ToView(scroll, r) : CKvRect{0, 0, 0, 0};
    }
    if (!(m_selected || IsHovered())) return;  // the zones are hit, not drawn, while the pointer is away

    const auto roomColour = [&](const CKvString& text) {
        const std::uint32_t colour = !text.IsEmpty() && text.View()[0] == '-' ? 0xff0000c0u : 0xff000000u;
        return m_selected ? colour : WithAlpha(colour, 0x7f);
    };
    if (dragWidth > 0) {
        scope.BlendFillRect({r.left + 1, r.top + 1, drag.right - 1, r.bottom - 1}, zoneColour, false);
        scope.DrawVLine({drag.right - 1, r.top}, r.Height(), kDarkLine, false);
        if (m_dragImage && dragWidth >= WidthOf(m_dragImage))
            scope.DrawImageAt(*m_dragImage, {drag.right - WidthOf(m_dragImage), drag.top}, ImageAlpha(), true);
        // A room without limit (a solid colour) has no number to show or to type.
        if (scrolls && !head.IsEmpty() && dragWidth >= headBlock) {
            m_handleInText = ToView({drag.left, drag.bottom - 16, drag.right, drag.bottom}, r);
            scope.DrawTextClipped(head.GetText(), {drag.left + 4, (drag.top + drag.bottom) / 2}, drag,
                                  WidgetText::Font(), WidgetText::kSize, roomColour(head), 0, 2, nullptr);
        }
        inner.left = drag.right;
    }
    if (scrolls && HasScrollZone() && scroll.Width() > 0) {
        scope.BlendFillRect({scroll.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, zoneColour, false);
        scope.DrawVLine({scroll.left, r.top}, r.Height(), kDarkLine, false);
        if (m_slideImage && scroll.Width() >= WidthOf(m_slideImage))
            scope.DrawImageAt(*m_slideImage, {scroll.left, scroll.top}, ImageAlpha(), true);
        if (!tail.IsEmpty() && scroll.Width() >= tailBlock) {
            m_handleOutText = ToView({scroll.left, scroll.bottom - 16, scroll.right, scroll.bottom}, r);
            scope.DrawTextClipped(tail.GetText(), {scroll.right - 4, (scroll.top + scroll.bottom) / 2}, scroll,
                                  WidgetText::Font(), WidgetText::kSize, roomColour(tail), 1, 2, nullptr);
        }
        inner.right = scroll.left;
    }
}

void CKvClipView::PaintFrame(CKvPaintScope& scope, const CKvRect& r, bool handles) {
    const std::uint32_t line = m_selected ? kSelectedLine : kDarkLine;
    const std::int32_t width = r.Width();
    const std::int32_t inside = std::max(0, r.Height() - 2);
    scope.DrawHLine({r.left, r.top}, width, line, false);
    scope.DrawHLine({r.left, r.bottom - 1}, width, line, false);
    if (m_abutPrevious) {
        scope.DrawVLine({r.left, r.top + 1}, inside, line, false);
    } else {
        scope.DrawVLine({r.left, r.top + 1}, inside, m_selected ? kSelectedLine : kOrangeEdge, false);
        scope.DrawVLine({r.left + 1, r.top + 1}, inside, kOrangeEdge, false);
    }
    if (m_abutNext) {
        scope.DrawVLine({r.right - 1, r.top + 1}, inside, line, false);
    } else {
        scope.DrawVLine({r.right - 1, r.top + 1}, inside, m_selected ? kSelectedLine : kOrangeEdge, false);
        scope.DrawVLine({r.right - 2, r.top + 1}, inside, kOrangeEdge, false);
    }
    const std::uint32_t mark = m_trackView.IsPointerOver() ? kMarkOver : kMark;
    if (m_edgeStart) scope.BlendFillRect({r.left, r.top, r.left + 2, r.bottom}, mark, false);
    if (m_edgeEnd) scope.BlendFillRect({r.right - 2, r.top, r.right, r.bottom}, mark, false);
    if (handles && width > 32) {
        if (m_handleLeft) scope.DrawImageAt(*m_handleLeft, {r.left, r.top}, ImageAlpha(), true);
        if (m_handleRight)
            scope.DrawImageAt(*m_handleRight, {r.right - WidthOf(m_handleRight), r.top}, ImageAlpha(), true);
    }
}
