#include "ui/widgets/Button.h"

#include <algorithm>

#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kHotTint = 0xFF5B68E2u;
constexpr std::uint32_t kCheckedTint = 0xFFE29A5Bu;
// The frame atlases: state rows 25 pixels apart, the checked rows 100 down, the alternate cells 102 across.
constexpr std::int32_t kStateRow = 25;
constexpr std::int32_t kCheckedRows = 100;
constexpr std::int32_t kAlternateColumn = 102;

std::unique_ptr<CKvRasterImage> Tinted(const CKvRasterImage* icon, std::uint32_t tint) {
    if (!icon) return nullptr;
    std::unique_ptr<CKvFrameBuffer> copy = icon->Clone();
    auto* raster = dynamic_cast<CKvRasterImage*>(copy.get());
    if (!raster) return nullptr;
    copy.release();
    std::unique_ptr<CKvRasterImage> tinted(raster);
    tinted->Tint(tint);
    return tinted;
}

CKvWindow* OwnerOf(CKvWindowContainer* parent) {
    return parent ? parent->GetOwner() : nullptr;
}

}  // namespace

CKvButton::CKvButton(CKvWindowContainer* parent, const CKvRect& rect, const CKvButtonOptions& options)
    : CKvControl(parent, rect, options.visible, false, options.name),
      m_focusProxy(options.focusProxy),
      m_commandTarget(options.commandTarget ? options.commandTarget : OwnerOf(parent)),
      m_text(options.text),
      m_iconName(options.iconName),
      m_textColour(WidgetText::kColour),
      m_toggle(options.toggle),
      m_style(options.style) {
    AddTypeId<CKvButton>();
    m_frameImage = WidgetImage(m_style == EButtonStyle::Flat ? "FlatButton" : "Button");
    LookUpIcon();
}

CKvButton::~CKvButton() = default;

void CKvButton::LookUpIcon() {
    if (m_iconName.IsEmpty()) return;
    m_icon = WidgetImage(m_iconName.GetText());
    m_hotIcon.reset();
    m_checkedIcon.reset();
    if (m_style != EButtonStyle::TintedIcon) return;
    m_hotIcon = Tinted(m_icon, kHotTint);
    if (m_toggle) m_checkedIcon = Tinted(m_icon, kCheckedTint);
}

void CKvButton::OnFocusIn() {
    if (m_focusProxy) GetQueue()->SetFocus(m_focusProxy);
}

void CKvButton::Post(EButtonEventKind kind) {
    GetQueue()->PostEvent(std::make_unique<CKvButtonEvent>(m_commandTarget, this, kind));
}

void CKvButton::OnClick() {
    Post(EButtonEventKind::Click);
}

void CKvButton::OnRightClick() {
    Post(EButtonEventKind::RightClick);
}

bool CKvButton::Inside(const CKvMouseEvent& mouse) const {
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    return local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
}

bool CKvButton::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    switch (mouse.kind) {
        case EMouseKind::Enter:
        case EMouseKind::Leave:
            m_hot = mouse.kind == EMouseKind::Enter;
            Invalidate();
            return true;
        case EMouseKind::Move:
            if (m_pressed) {
                const bool hot = Inside(mouse);
                if (hot != m_hot) {
                    m_hot = hot;
                    Invalidate();
                }
            }
            return true;
        case EMouseKind::LeftPress:
            SetCapture(true);
            Invalidate();
            m_pressed = true;
            if (!m_toggle) m_checked = true;
            return true;
        case EMouseKind::LeftRelease:
            if (m_pressed) {
                ReleaseCapture();
                Invalidate();
                m_pressed = false;
                if (!m_toggle) m_checked = false;
                if (Inside(mouse)) {
                    if (m_toggle) m_checked = !m_checked;
                    OnClick();
                }
            }
            return true;
        case EMouseKind::LeftDoubleClick:
            if (m_toggle) m_checked = !m_checked;
            Invalidate();
            OnClick();
            return true;
        case EMouseKind::RightPress:
            SetCapture(true);
            Invalidate();
            m_pressed = true;
            return true;
        case EMouseKind::RightRelease:
            if (m_pressed) {
                ReleaseCapture();
                Invalidate();
                m_pressed = false;
                if (Inside(mouse)) OnRightClick();
            }
            return true;
        case EMouseKind::Wheel:
            return false;  // scrolls whatever lies below
        default:
            return true;
    }
}

void CKvButton::CancelDrag() {
    if (!m_pressed) return;
    m_pressed = false;
    if (!m_toggle) m_checked = false;
    Invalidate();
}

void CKvButton::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvControl::OnVisibilityChanged(visible, firstTime);
    // Hiding takes the capture, so the release will not come here.
    if (!visible) CancelDrag();
}

void CKvButton::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvWindow::SetEnabled(enabled);
    if (!enabled) CancelDrag();
}

void CKvButton::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    if (!m_insetToggle) return;
    const std::int32_t d = (Height() - m_insetToggle->Height()) / 2;
    m_insetToggle->Move({d, d});
}

void CKvButton::SetChecked(bool checked, bool notify) {
    if (checked == m_checked) return;
    m_checked = checked;
    Invalidate();
    if (notify) OnClick();
}

void CKvButton::SetText(const CKvString& text) {
    if (text.View() == m_text.View()) return;
    m_text = text;
    Invalidate();
}

void CKvButton::SetIcon(const CKvString& name) {
    if (name.EqualsNoCase(m_iconName.GetText())) return;
    m_iconName = name;
    LookUpIcon();
    Invalidate();
}

void CKvButton::SetColour(std::uint32_t colour) {
    for (int i = 0; i < 4; ++i) m_colour[i] = static_cast<float>((colour >> (8 * i)) & 0xFFu) / 255.0f;
    if (colour == m_packedColour) return;
    m_packedColour = colour;
    Invalidate();
}

void CKvButton::SetColourFloat(float red, float green, float blue, float alpha) {
    m_colour[0] = red;
    m_colour[1] = green;
    m_colour[2] = blue;
    m_colour[3] = alpha;
    const std::uint32_t packed = PackColour(red, green, blue, alpha);
    if (packed == m_packedColour) return;
    m_packedColour = packed;
    Invalidate();
}

void CKvButton::SetHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    Invalidate();
}

void CKvButton::SetBoxFillColour(std::uint32_t colour) {
    if (colour == m_boxFill) return;
    m_boxFill = colour;
    Invalidate();
}

void CKvButton::SetBoxHotColour(std::uint32_t colour) {
    if (colour == m_boxHotFill) return;
    m_boxHotFill = colour;
    Invalidate();
}

void CKvButton::SetCheckedHighlight(bool highlight) {
    m_checkedHighlight = highlight;
    if (m_checked) Invalidate();
}

void CKvButton::SetPatterned(bool patterned) {
    if (patterned == m_patterned) return;
    m_patterned = patterned;
    Invalidate();
}

void CKvButton::SetTextColour(std::uint32_t colour) {
    if (colour == m_textColour) return;
    m_textColour = colour;
    Invalidate();
}

void CKvButton::SetInsetToggleVisible(bool show, bool checked, bool enabled) {
    if (show == (m_insetToggle != nullptr)) return;
    if (show) {
        m_insetToggle = std::make_unique<CKvInsetToggleButton>(&GetChildren(), this);
        m_insetToggle->SetChecked(checked, false);
        m_insetToggle->SetEnabled(enabled);
        OnSizeChanged(Height());
    } else {
        m_insetToggle.reset();
    }
    Invalidate();
}

void CKvButton::FrameCell(std::int32_t height, CKvRect& cell, CKvPoint& split) {
    if (height > 22) {
        cell = {0, 0, 17, 25};
        split = {8, 11};
    } else if (height >= 15) {
        cell = {34, 0, 51, 19};
        split = {42, 9};
    } else {
        cell = {68, 0, 85, 12};
        split = {76, 6};
    }
}

CKvRect CKvButton::InsideMargins(const CKvRect& paintRect) const {
    const CKvMargins& m = GetBorderMargins();
    return {paintRect.left + m.left, paintRect.top + m.top, paintRect.right - m.right, paintRect.bottom - m.bottom};
}

void CKvButton::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    if (m_style == EButtonStyle::PlainBox) {
        PaintPlainBox(scope, paintRect);
        return;
    }
    PaintFramed(scope, paintRect);
    if (m_style == EButtonStyle::ColourSwatch) PaintSwatch(scope, paintRect);
}

void CKvButton::PaintPlainBox(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    const CKvRect box = InsideMargins(paintRect);
    std::uint32_t textColour = m_textColour;
    if (!IsEnabled()) {
        m_hot = false;
        // The packed words are averaged as integers, as the look has always been.
        textColour = (m_textColour + GetBackground()) >> 1;
    }
    const std::uint32_t fill = m_hot ? m_boxHotFill : (m_highlighted ? m_boxHighlightFill : m_boxFill);
    scope.FillRect(box, fill, true);
    if (m_outline) scope.DrawRect(box, m_boxOutline);
    if (m_text.IsEmpty()) return;
    const CKvPoint centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    scope.DrawTextClipped(m_text.GetText(), centre, box, WidgetText::Font(), WidgetText::kSize, textColour, 2, 2,
                          nullptr);
}

void CKvButton::PaintFramed(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    const bool enabled = IsEnabled();
    if (!enabled) m_hot = false;
    const CKvMargins& margins = GetBorderMargins();
    if (m_style != EButtonStyle::TintedIcon && m_frameImage) {
        CKvRect cell;
        CKvPoint split;
        FrameCell(paintRect.Height(), cell, split);
        CKvPoint offset;
        if ((!m_toggle && m_highlighted) || (m_toggle && m_checkedHighlight)) offset.x += kAlternateColumn;
        if (m_toggle && m_checked) offset.y += kCheckedRows;
        if (m_hot && m_pressed) {
            offset.y += 2 * kStateRow;
        } else if (m_hot || m_pressed) {
            offset.y += kStateRow;
        }
        if (!enabled) offset.y += 3 * kStateRow;
        cell = {cell.left + offset.x, cell.top + offset.y, cell.right + offset.x, cell.bottom + offset.y};
        split = {split.x + offset.x, split.y + offset.y};
        CKvRect destination = paintRect;
        if (margins.top == 0) --destination.top;
        if (margins.bottom == 0) ++destination.bottom;
        DrawFrame(scope, *m_frameImage, cell, split, destination);
    }

    CKvRect content = InsideMargins(paintRect);
    CKvFont& font = WidgetText::Font();
    const std::int32_t textWidth = m_text.IsEmpty() ? 0 : font.MeasureText(m_text.GetText(), WidgetText::kSize).width;
    const std::int32_t iconWidth = m_icon ? static_cast<std::int32_t>(m_icon->GetWidth()) : 0;
    const std::int32_t contentWidth = textWidth + iconWidth;
    if (m_insetToggle) {
        const std::int32_t toggleEnd = m_insetToggle->GetRect().right + m_insetToggle->GetBorderMargins().right + 1;
        // Centred content that would reach into the toggle starts after it instead.
        if (content.left + content.right - 2 * toggleEnd < contentWidth) content.left = m_insetToggle->GetRect().right;
    }
    std::int32_t cx = (content.left + content.right) / 2;
    const std::int32_t cy = (content.top + content.bottom) / 2;

    if (m_icon) {
        const CKvRasterImage* icon = m_icon;
        if (m_style == EButtonStyle::TintedIcon) {
            if (enabled && m_hot && m_hotIcon) {
                icon = m_hotIcon.get();
            } else if (enabled && m_toggle && m_checked && m_checkedIcon) {
                icon = m_checkedIcon.get();
            }
        }
        CKvRect at{0, 0, static_cast<std::int32_t>(icon->GetWidth()), static_cast<std::int32_t>(icon->GetHeight())};
        at.Align(cx - textWidth / 2, cy, 2, 2);
        scope.DrawImageAt(*icon, {at.left, at.top}, enabled ? 256 : 62, true);
        cx += iconWidth / 2;
    }

    if (m_text.IsEmpty()) return;
    std::uint32_t colour = enabled ? m_textColour : WidgetText::kDisabledColour;
    if (m_style == EButtonStyle::TintedIcon) {
        if (m_hot) {
            colour = kHotTint;
        } else if (m_toggle && m_checked) {
            colour = 0xFFE26813u;
        } else {
            colour = enabled ? m_textColour : 0x33808080u;
        }
    }
    scope.DrawTextClipped(m_text.GetText(), {cx, cy}, content, font, WidgetText::kSize, colour, 2, 2, nullptr);
}

void CKvButton::PaintSwatch(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvMargins& margins = GetBorderMargins();
    const std::int32_t l = paintRect.left - (IsLeftFree() ? 0 : 2);
    const std::int32_t r = paintRect.right + (IsRightFree() ? 0 : 3);
    const std::int32_t t = paintRect.top - (margins.top == 0 ? 1 : 0);
    const std::int32_t b = paintRect.bottom + (margins.bottom == 0 ? 1 : 0);
    const CKvRect swatch{l + 7, t + 7, r - 7, b - 7};
    if (m_patterned) {
        // A checkerboard of 3-pixel squares from one pixel inside, light first, shows through a clear colour.
        constexpr std::int32_t kSquare = 3;
        for (std::int32_t y = swatch.top + 1, row = 0; y < swatch.bottom; y += kSquare, ++row) {
            for (std::int32_t x = swatch.left + 1, column = 0; x < swatch.right; x += kSquare, ++column) {
                CKvRect square{x, y, std::min(x + kSquare, swatch.right), std::min(y + kSquare, swatch.bottom)};
                scope.FillRect(square, ((row + column) % 2 == 0) ? 0xFFB0B0B0u : 0xFF505050u, true);
            }
        }
        scope.BlendFillRect(swatch, m_packedColour, true);
    } else {
        scope.FillRect(swatch, m_packedColour | 0xFF000000u, true);
    }
    scope.DrawRect(swatch, 0xFF000000u);
    if (!IsEnabled()) scope.BlendFillRect(swatch, 0xC0404040u, true);
}

CKvInsetToggleButton::CKvInsetToggleButton(CKvWindowContainer* parent, CKvButton* owner)
    : CKvButton(parent, {0, 0, kSize, kSize}, {.toggle = true, .style = EButtonStyle::Normal}), m_owner(owner) {
    SetHeldByOwner();
    SetCheckedHighlight(true);
}

bool CKvButtonEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}
