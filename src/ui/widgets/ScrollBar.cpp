#include "ui/widgets/ScrollBar.h"

#include <algorithm>

#include "colour/ColourMaths.h"
#include "raster/RasterImage.h"
#include "raster/UIResources.h"
#include "ui/core/Event.h"
#include "ui/core/RectMath.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr std::int32_t kThumbMinimumLength = 12;
/// The arrows and their margins take 34 pixels of the bar's length from the thumb's travel.
constexpr std::int32_t kArrowsLength = 34;

float LightnessOfGrey(int level) {
    const float v = static_cast<float>(level) / 255.0f;
    float h = 0;
    float l = 0;
    float s = 0;
    RgbToHlsF({v, v, v, 1.0f}, h, l, s);
    return l;
}

std::uint32_t FromHls(float h, float l, float s, std::uint32_t alphaOf) {
    CKvColorF rgb;
    HlsToRgbF(h, l, s, rgb);
    return (PackColour(rgb.red, rgb.green, rgb.blue, 0) & 0x00FFFFFFu) | (alphaOf & 0xFF000000u);
}

/// Each byte, alpha included, moved from `from` towards `to` by k / 256.
std::uint32_t MoveTowards(std::uint32_t from, std::uint32_t to, int k) {
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = static_cast<int>((from >> (8 * i)) & 0xFF);
        const int t = static_cast<int>((to >> (8 * i)) & 0xFF);
        result |= static_cast<std::uint32_t>((b + (((t - b) * k) >> 8)) & 0xFF) << (8 * i);
    }
    return result;
}

CKvRect Thick(const CKvRect& rect, bool vertical) {
    return vertical ? CKvRect{rect.left, rect.top, rect.left + CKvScrollBar::kThickness, rect.bottom}
                    : CKvRect{rect.left, rect.top, rect.right, rect.top + CKvScrollBar::kThickness};
}

}  // namespace

CKvScrollBar::CKvScrollBar(CKvWindowContainer* parent, const CKvRect& rect, bool vertical, CKvWindow* listener)
    : CKvWindow(parent, Thick(rect, vertical), {.visible = false, .noSurface = false}, CKvString()),
      m_vertical(vertical),
      m_listener(listener) {
    AddTypeId<CKvScrollBar>();
    InheritBackground();
    SetGeometry(Thick(rect, vertical), true);
    m_lightnessStep = LightnessOfGrey(108) - LightnessOfGrey(46);
    SetColour(m_trackColour);
    m_backArrow = TintedArrow(vertical ? "ArrowUpWhite" : "ArrowLeftWhite");
    m_forwardArrow = TintedArrow(vertical ? "ArrowDownWhite" : "ArrowRightWhite");
}

CKvScrollBar::~CKvScrollBar() = default;

std::unique_ptr<CKvRasterImage> CKvScrollBar::TintedArrow(const char* name) const {
    const CKvRasterImage* arrow = g_UIResources ? g_UIResources->GetImage(name) : nullptr;
    if (!arrow || arrow->GetBytesPerPixel() != 4) return nullptr;
    auto tinted = CKvRasterImage::Create(arrow->GetWidth(), arrow->GetHeight(), 4, arrow->IsTopToBottom());
    if (!tinted) return nullptr;
    tinted->SetChannelOrder(arrow->GetChannelOrder());
    tinted->DrawImageAt(*arrow, {0, 0});
    tinted->Tint(m_lightColour);
    return tinted;
}

void CKvScrollBar::SetColour(std::uint32_t colour) {
    float h = 0;
    float l = 0;
    float s = 0;
    RgbToHlsF({static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
               static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f},
              h, l, s);
    float light = l + m_lightnessStep;
    if (light > 1.0f) {
        m_trackColour = FromHls(h, 1.0f - m_lightnessStep, s, colour);
        light = 1.0f;
    } else {
        m_trackColour = colour;
    }
    m_lightColour = FromHls(h, light, s, colour);
    Invalidate();
}

void CKvScrollBar::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    if (m_vertical) {
        newRect.right = newRect.left + oldRect.Width();
    } else {
        newRect.bottom = newRect.top + oldRect.Height();
    }
}

void CKvScrollBar::NotifyListener() {
    if (m_listener) m_listener->OnScrollBarChanged(this);
}

void CKvScrollBar::SetRange(std::uint64_t total, std::uint64_t page) {
    total = std::max(total, page);
    if (total == m_total && page == m_page) return;
    m_total = total;
    m_page = page;
    m_position = std::min(m_position, MaxPosition());
    Invalidate();
}

void CKvScrollBar::SetSteps(std::uint64_t lineStep, std::uint64_t pageStep) {
    m_lineStep = lineStep;
    m_pageStep = pageStep != 0 ? pageStep : m_page;
}

void CKvScrollBar::SetPosition(std::uint64_t position, bool notify) {
    position = std::min(position, MaxPosition());
    if (position == m_position) return;
    m_position = position;
    if (notify) NotifyListener();
    Invalidate();
}

void CKvScrollBar::StepForward(std::uint64_t amount, bool notify) {
    m_position = amount > MaxPosition() - m_position ? MaxPosition() : m_position + amount;
    Invalidate();
    if (notify) NotifyListener();
}

void CKvScrollBar::StepBack(std::uint64_t amount, bool notify) {
    m_position = amount >= m_position ? 0 : m_position - amount;
    Invalidate();
    if (notify) NotifyListener();
}

void CKvScrollBar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(GetBackground());
    scope.FillRect(paintRect, m_trackColour, true);
    if (m_page >= m_total) return;
    const std::int32_t width = paintRect.Width();
    const std::int32_t height = paintRect.Height();
    const std::int32_t thickness = m_vertical ? width : height;
    m_backArrowRect = {paintRect.left, paintRect.top, paintRect.left + thickness, paintRect.top + thickness};
    m_forwardArrowRect = {paintRect.right - thickness, paintRect.bottom - thickness, paintRect.right, paintRect.bottom};
    if (width > 45 || height > 45) {
        const std::uint64_t length = static_cast<std::uint64_t>(m_vertical ? height : width);
        const std::uint64_t n = m_page * (length - kArrowsLength) / m_total;
        const std::uint64_t v = n < 13 ? kThumbMinimumLength : n;
        const std::uint64_t offset =
            m_page == m_total ? 15 : (length - kArrowsLength - v) * m_position / (m_total - m_page) + 15;
        const auto from = static_cast<std::int32_t>(offset);
        const auto to = static_cast<std::int32_t>(offset + v + 4);
        CKvRect drawn;
        if (m_vertical) {
            m_thumbRect = {paintRect.left, paintRect.top + from, paintRect.right, paintRect.top + to};
            const std::int32_t middle = paintRect.left + width / 2;
            drawn = {middle - 3, m_thumbRect.top, middle + 4, m_thumbRect.bottom};
        } else {
            m_thumbRect = {paintRect.left + from, paintRect.top, paintRect.left + to, paintRect.bottom};
            const std::int32_t middle = paintRect.top + height / 2;
            drawn = {m_thumbRect.left, middle - 3, m_thumbRect.right, middle + 4};
        }
        scope.FillRect(drawn, MoveTowards(m_trackColour, m_lightColour, m_hot ? 255 : 127), true);
    } else {
        m_thumbRect = {};
    }
    if (!m_hot) return;
    for (const auto& [image, rect] :
         {std::pair{m_backArrow.get(), m_backArrowRect}, std::pair{m_forwardArrow.get(), m_forwardArrowRect}}) {
        if (!image) continue;
        const CKvPoint at{(rect.left + rect.right) / 2 - static_cast<std::int32_t>(image->GetWidth()) / 2,
                          (rect.top + rect.bottom) / 2 - static_cast<std::int32_t>(image->GetHeight()) / 2};
        scope.DrawImageAt(*image, at, 256, true);
    }
}

void CKvScrollBar::PageTowards(const CKvPoint& local) {
    const std::int32_t along = m_vertical ? local.y : local.x;
    const std::int32_t length = m_vertical ? Height() : Width();
    if (along >= length / 2) {
        StepForward(m_pageStep, true);
    } else {
        StepBack(m_pageStep, true);
    }
}

void CKvScrollBar::DragThumb(const CKvMouseEvent& mouse) {
    const std::int64_t travel =
        m_vertical ? std::int64_t{m_forwardArrowRect.top} - m_backArrowRect.bottom - m_thumbRect.Height()
                   : std::int64_t{m_forwardArrowRect.left} - m_backArrowRect.right - m_thumbRect.Width();
    const std::int64_t d = m_vertical ? mouse.y - m_dragAnchor.y : mouse.x - m_dragAnchor.x;
    std::uint64_t position = 0;
    if (travel >= 1) {
        const auto h = static_cast<std::uint64_t>(travel);
        if (d < 0) {
            const std::uint64_t t = MaxPosition() * static_cast<std::uint64_t>(-d) / h;
            position = t > m_position ? 0 : m_position - t;
        } else {
            position = std::min(MaxPosition() * static_cast<std::uint64_t>(d) / h + m_position, MaxPosition());
        }
    }
    if (position == m_position) return;
    m_position = position;
    m_dragAnchor = {mouse.x, mouse.y};
    Invalidate();
    NotifyListener();
}

void CKvScrollBar::UpdateArrowHover(const CKvPoint& local) {
    bool hovered = false;
    if (RectContains(m_backArrowRect, local)) {
        m_backArrowHovered = true;
        hovered = true;
    } else if (RectContains(m_forwardArrowRect, local)) {
        m_backArrowHovered = false;
        hovered = true;
    }
    if (hovered != m_arrowHovered) {
        m_arrowHovered = hovered;
        Invalidate();
    }
}

void CKvScrollBar::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    // Hiding takes the capture, so the release will not come here.
    if (!visible) CancelDrag();
}

void CKvScrollBar::CancelDrag() {
    m_thumbDragging = false;
    if (m_arrowPressed) Invalidate();
    m_arrowPressed = false;
}

bool CKvScrollBar::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            SetCapture(true);
            if (RectContains(m_thumbRect, local)) {
                m_thumbDragging = true;
                m_dragAnchor = {mouse.x, mouse.y};
            } else if (RectContains(m_backArrowRect, local)) {
                m_backArrowHovered = true;
                m_arrowPressed = true;
                StepBack(m_lineStep, true);
            } else if (RectContains(m_forwardArrowRect, local)) {
                m_backArrowHovered = false;
                m_arrowPressed = true;
                StepForward(m_lineStep, true);
            } else {
                PageTowards(local);
            }
            return true;
        case EMouseKind::LeftDoubleClick:
            if (RectContains(m_backArrowRect, local)) {
                StepBack(m_lineStep, true);
            } else if (RectContains(m_forwardArrowRect, local)) {
                StepForward(m_lineStep, true);
            } else {
                PageTowards(local);
            }
            return true;
        case EMouseKind::LeftRelease:
            if (m_arrowPressed) {
                Invalidate();
                m_arrowPressed = false;
            }
            m_thumbDragging = false;
            ReleaseCapture();
            return true;
        case EMouseKind::Wheel:
            if (mouse.wheelDelta >= 1) {
                StepForward(m_lineStep, true);
            } else {
                StepBack(m_lineStep, true);
            }
            return true;
        case EMouseKind::Move:
            if (m_thumbDragging) {
                DragThumb(mouse);
                return true;
            }
            UpdateArrowHover(local);
            return true;
        case EMouseKind::Enter:
            m_hot = true;
            Invalidate();
            UpdateArrowHover(local);
            return true;
        case EMouseKind::Leave:
            m_hot = false;
            Invalidate();
            return true;
        default:
            return false;
    }
}

void FitRowsToDisplay(CKvRect& rect, const CKvPoint& parentOrigin, std::int32_t displayHeight, std::int32_t count,
                      std::int32_t rowHeight, CKvScrollBar& bar) {
    if (count <= 0) return;
    std::int32_t shown = count;
    const std::int32_t top = rect.top + parentOrigin.y;
    if (top < 0) {
        const std::int32_t cut = std::min((rowHeight - 1 - top) / rowHeight, shown - 1);
        rect.top += rowHeight * cut;
        shown -= cut;
    }
    const std::int32_t bottom = rect.bottom + parentOrigin.y;
    if (bottom > displayHeight) {
        const std::int32_t cut = std::min((bottom - displayHeight + rowHeight - 1) / rowHeight, shown - 1);
        rect.bottom -= rowHeight * cut;
        shown -= cut;
    }
    if (shown >= count) {
        bar.SetVisible(false);
        return;
    }
    bar.SetRange(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(shown));
    bar.SetSteps(1, static_cast<std::uint64_t>(shown));
    bar.SetGeometry({rect.Width() - 16, 1, rect.Width() - 1, rect.Height() - 1}, true);
    bar.SetVisible(true);
}

void ScrollRowIntoView(CKvScrollBar& bar, std::int32_t row) {
    if (!bar.IsVisible()) return;
    const auto wanted = static_cast<std::uint64_t>(std::max(0, row));
    const std::uint64_t position = bar.GetPosition();
    const std::uint64_t page = bar.GetPage();
    if (wanted < position) {
        bar.SetPosition(wanted, false);
    } else if (wanted >= position + page) {
        bar.SetPosition(wanted - page + 1, false);
    }
}

void ScrollRowsByWheel(CKvScrollBar& bar, std::int32_t wheelDelta) {
    if (!bar.IsVisible()) return;
    if (wheelDelta > 0) {
        bar.StepForward(1, true);
    } else {
        bar.StepBack(1, true);
    }
}

std::pair<std::int32_t, std::int32_t> ShownRows(const CKvScrollBar& bar, std::int32_t count) {
    if (!bar.IsVisible()) return {0, count};
    const auto first = static_cast<std::int32_t>(bar.GetPosition());
    return {first, std::min(count, first + static_cast<std::int32_t>(bar.GetPage()))};
}
