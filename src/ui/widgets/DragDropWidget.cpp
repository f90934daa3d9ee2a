#include "ui/widgets/DragDropWidget.h"

#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

const CKvString kBlanks("\n\t \r");

/// "*16x16@colour": a picture of that size filled with the colour; null for any other text.
std::unique_ptr<CKvRasterImage> MakeSwatch(const CKvString& icon) {
    CKvString rest = icon.Mid(1);
    const int at = rest.FindChar('@');
    if (at < 0) return nullptr;
    CKvString size = rest.Left(at);
    CKvString colourText = rest.Mid(at + 1);
    const int x = size.FindChar('x');
    if (x < 0) return nullptr;
    CKvString widthText = size.Left(x);
    CKvString heightText = size.Mid(x + 1);
    for (CKvString* part : {&widthText, &heightText, &colourText}) part->Trim(kBlanks);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t colour = 0;
    // A swatch is an icon: a few dozen pixels a side at most.
    if (!widthText.ToUInt(width, 1, 4096) || !heightText.ToUInt(height, 1, 4096) || !colourText.ToColor(colour))
        return nullptr;
    auto image = CKvRasterImage::Create(width, height, 4, false);
    if (image) image->Fill(colour);
    return image;
}

}  // namespace

CKvDragDropWidget::CKvDragDropWidget(CKvWindowContainer* parent, const CKvRect& rect, bool visible,
                                     const CKvString& name, const CKvString& text, const CKvString& icon)
    : CKvControl(parent, rect, visible, false, name), m_text(text), m_frame(WidgetImage("DragDropFactory")) {
    AddTypeId<CKvDragDropWidget>();
    if (icon.StartsWith(CKvString("*"))) {
        m_ownIcon = MakeSwatch(icon);
        m_icon = m_ownIcon.get();
    } else if (!icon.IsEmpty()) {
        m_icon = WidgetImage(icon.GetText());
    }
    Invalidate();
}

CKvDragDropWidget::~CKvDragDropWidget() {
    CKvEventQueue* queue = GetQueue();
    if (queue && m_payload && queue->GetDragPayload() == m_payload.get()) queue->CancelDrag();
}

void CKvDragDropWidget::SetText(const CKvString& text) {
    m_text = text;
    Invalidate();
}

void CKvDragDropWidget::SetColour(std::uint32_t colour) {
    if (colour == m_colour) return;
    m_colour = colour;
    Invalidate();
}

void CKvDragDropWidget::CancelDrag() {
    if (!m_pressed) return;
    m_pressed = false;
    CKvWindow::ReleaseCapture();
}

bool CKvDragDropWidget::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    CKvEventQueue* queue = GetQueue();
    switch (mouse.kind) {
        case EMouseKind::LeftPress: {
            m_pressed = true;
            CKvPoint local{mouse.x, mouse.y};
            MapPointToLocal(local);
            // The drag picture keeps the grabbed point under the pointer.
            m_grabOffset = {-local.x, -local.y};
            SetCapture(true);
            break;
        }
        case EMouseKind::Move:
            if (!m_pressed) break;
            m_pressed = false;
            CKvWindow::ReleaseCapture();
            if (auto payload = CreateDragPayload(); payload && queue) {
                if (m_payload && queue->GetDragPayload() == m_payload.get()) queue->CancelDrag();
                m_payload = std::move(payload);
                queue->SetDragPayload(m_payload.get(), m_grabOffset);
                queue->SetDragFlag(false);
            }
            break;
        case EMouseKind::Enter:
        case EMouseKind::Leave:
            m_hovered = mouse.Is(EMouseKind::Enter);
            Invalidate();
            break;
        case EMouseKind::LeftRelease:
            m_pressed = false;
            CKvWindow::ReleaseCapture();
            break;
        default:
            break;
    }
    return true;
}

void CKvDragDropWidget::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const std::uint32_t background = GetBackground();
    if (background != 0) scope.Clear(background);
    if (m_frame) {
        const CKvRect cell = m_hovered ? CKvRect{0, 25, 17, 50} : CKvRect{0, 0, 17, 25};
        const CKvPoint split = m_hovered ? CKvPoint{8, 36} : CKvPoint{8, 11};
        scope.DrawImageFrame(*m_frame, cell, split, paintRect,
                             {.left = IsLeftFree(), .top = true, .right = IsRightFree(), .bottom = true},
                             background != 0);
    }
    if (m_icon) {
        const auto width = static_cast<std::int32_t>(m_icon->GetWidth());
        const auto height = static_cast<std::int32_t>(m_icon->GetHeight());
        scope.DrawImageAt(
            *m_icon,
            {paintRect.left + (paintRect.Width() - width) / 2, paintRect.top + (paintRect.Height() - height) / 2},
            IsEnabled() ? 256 : 96, true);
    }
    const CKvPoint centre{(paintRect.left + paintRect.right) / 2, (paintRect.top + paintRect.bottom) / 2};
    scope.DrawTextClipped(m_text.GetText(), centre, paintRect, WidgetText::Font(), WidgetText::kSize,
                          IsEnabled() ? WidgetText::kColour : WidgetText::kDisabledColour, 2, 2, nullptr);
}
