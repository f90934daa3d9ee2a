#include "panels/browsers/aux/SplitMarkerOverlay.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/MetadataTemplate.h"
#include "imaging/FrameBuffer.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kThickness = 20;
constexpr const char* kTemplate = "{Src.PathElement.1}/{Src.FileName}";

}  // namespace

SKvSplitMarkerPlaces PlaceSplitMarkers(const CKvRect& picture, std::int32_t divider, bool overUnder) {
    SKvSplitMarkerPlaces places;
    const auto [L, T, R, B] = std::tuple{picture.left, picture.top, picture.right, picture.bottom};
    if (overUnder) {
        if (divider < B) places.left = {L, std::max(divider, T), L + kThickness, B};
        if (divider > T) places.right = {L, T, L + kThickness, std::min(divider, B)};
    } else {
        if (divider > L) places.left = {L, B - kThickness, std::min(divider, R), B};
        if (divider < R) places.right = {std::max(divider, L), B - kThickness, R, B};
    }
    return places;
}

CKvString SplitMarkerText(const CKvFrameBuffer* frame) {
    if (!frame) return CKvString();
    CKvString text(kTemplate);
    ExpandMetadataTemplate(nullptr, text, frame->GetMetadata(), 24.0);
    // A part the metadata lacks leaves its token, or nothing, around the '/': no name is better than half of one.
    if (text.FindChar('{') >= 0 || text.FindChar('}') >= 0 || text.StartsWith(CKvString("/")) ||
        text.EndsWith(CKvString("/")))
        return CKvString();
    return text;
}

// A label.

CKvSplitMarkerLabel::CKvSplitMarkerLabel(CKvWindowContainer* parent, CKvSplitMarkerOverlay& owner, bool left)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false}, CKvString(left ? "SplitMarkerLeft" : "SplitMarkerRight")),
      m_owner(owner),
      m_left(left) {
    SetBackground(left ? 0xFF505050u : 0xFF3C3C3Cu);
    SendToBack();
}

void CKvSplitMarkerLabel::SetLabel(const CKvString& text, bool horizontal) {
    if (text == m_text && horizontal == m_horizontal) return;
    m_text = text;
    m_horizontal = horizontal;
    Invalidate();
}

void CKvSplitMarkerLabel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    if (m_text.IsEmpty()) return;
    CKvFont& font = WidgetText::Font();
    const std::uint32_t colour = m_left ? 0xFF1E1E1Eu : 0xFF6E6E6Eu;
    const CKvTextSize size = font.MeasureText(m_text.GetText(), WidgetText::kSize);
    if (m_horizontal) {
        // The left picture's name ends at its side of the divider, the right one's starts at it; the point is the
        // text's top left, so the line is centred in the label's height.
        const std::int32_t y = (Height() - size.height) / 2;
        const std::int32_t x = m_left ? Width() - 20 - size.width : 20;
        scope.DrawText(m_text.GetText(), {x, y}, font, WidgetText::kSize, colour);
        return;
    }
    // Upright: the text turned a quarter to read from the bottom up, starting 20 pixels from the divider.
    if (size.width <= 0 || size.height <= 0) return;
    CKvRasterImage image;
    if (!image.Allocate(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height), 4, false, 0))
        return;
    image.Fill(GetBackground());
    image.DrawText(m_text.GetText(), {0, 0}, font, WidgetText::kSize, colour);
    image.Rotate90(0);
    const std::int32_t x = Width() / 2 - size.height / 2;
    const std::int32_t y = m_left ? 20 : Height() - 20 - size.width;
    scope.DrawImageAt(image, {x, y}, 256, true);
}

bool CKvSplitMarkerLabel::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            m_dragging = true;
            m_owner.Drag({mouse.x, mouse.y}, true);
            SetCapture(true);
            break;
        case EMouseKind::LeftRelease:
            m_dragging = false;
            ReleaseCapture();
            break;
        case EMouseKind::Move:
            if (m_dragging) {
                m_owner.Drag({mouse.x, mouse.y}, false);
                if (HasUIHost()) GetUIHost().RequestRedraw();
            }
            break;
        case EMouseKind::Enter:
            SetCursorShape(m_horizontal ? ECursorShape::ResizeLeft : ECursorShape::ResizeTop);
            break;
        case EMouseKind::Leave:
            SetCursorShape(ECursorShape::Arrow);
            break;
        default:
            break;
    }
    return true;
}

// The overlay.

CKvSplitMarkerOverlay::CKvSplitMarkerOverlay(CKvDisplayBlitter& blitter, CKvWindowContainer& parent,
                                             std::function<void(const CKvPoint&, bool)> dragSplit)
    : CKvDisplayListener(blitter),
      m_dragSplit(std::move(dragSplit)),
      m_left(std::make_unique<CKvSplitMarkerLabel>(&parent, *this, true)),
      m_right(std::make_unique<CKvSplitMarkerLabel>(&parent, *this, false)) {}

CKvSplitMarkerOverlay::~CKvSplitMarkerOverlay() = default;

void CKvSplitMarkerOverlay::OnViewsDrawn() {
    CKvDisplayBlitter& blitter = GetBlitter();
    const bool overUnder = blitter.IsOverUnder();
    const bool pair =
        blitter.GetViewCount() >= 1 && (overUnder || blitter.IsSideBySide() || blitter.GetView(0).secondEye != nullptr);
    if (!pair) {
        m_left->SetVisible(false);
        m_right->SetVisible(false);
        return;
    }
    const auto shown = [&](const CKvFrameBuffer* frame) {
        return frame && !blitter.IsPlaceholder(frame) ? frame : nullptr;
    };
    CKvString left;
    CKvString right;
    const CKvDisplayBlitter::View& first = blitter.GetView(0);
    if (first.secondEye) {
        // The two eyes of one playhead: both named, or neither when one eye is missing.
        const CKvFrameBuffer* leftEye = shown(first.image);
        const CKvFrameBuffer* rightEye = shown(first.secondEye);
        if (leftEye && rightEye) {
            left = SplitMarkerText(leftEye);
            right = SplitMarkerText(rightEye);
        }
        if (!left.IsEmpty()) left += " - " + Tr("$$$/Splitmarkers/Labels/Left=LEFT");
        if (!right.IsEmpty()) right = Tr("$$$/Splitmarkers/Labels/Right=RIGHT") + " - " + right;
    } else {
        left = SplitMarkerText(shown(first.image));
        if (blitter.GetViewCount() > 1) right = SplitMarkerText(shown(blitter.GetView(1).image));
    }
    m_left->SetLabel(left, !overUnder);
    m_right->SetLabel(right, !overUnder);
    const CKvPoint split = blitter.GetSplit();
    const SKvSplitMarkerPlaces places =
        PlaceSplitMarkers(blitter.GetPictureRect(), overUnder ? split.y : split.x, overUnder);
    for (auto [label, rect] : {std::pair{m_left.get(), places.left}, std::pair{m_right.get(), places.right}}) {
        label->SetVisible(!rect.IsEmpty());
        if (!rect.IsEmpty()) label->SetGeometry(rect, true);
    }
}
