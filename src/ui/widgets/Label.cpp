#include "ui/widgets/Label.h"

#include <algorithm>
#include <cmath>

#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

CKvLabel::CKvLabel(CKvWindowContainer* parent, const CKvPoint& anchor, std::int32_t horizontalMode,
                   std::int32_t verticalMode, bool visible, const CKvString& text, float fontSize,
                   const CKvString& iconName, const CKvRasterImage* icon, std::uint16_t iconAlpha)
    : CKvWindow(parent, {}, {.visible = visible, .noSurface = false}, CKvString()),
      m_iconName(iconName),
      m_iconAlpha(iconAlpha),
      m_textColour(WidgetText::kColour),
      m_anchor(anchor),
      m_horizontalMode(horizontalMode),
      m_verticalMode(verticalMode),
      m_fontSize(fontSize),
      m_icon(icon) {
    SetMouseTransparent(true);
    InheritBackground();
    // A display that composes every surface itself blends the label over what lies below.
    if (GetUIHost().ComposesAllSurfaces()) SetBackground(GetBackground() & 0x00FFFFFFu);
    m_text = text;
    if (!m_icon && !m_iconName.IsEmpty()) m_icon = WidgetImage(m_iconName.GetText());
    UpdateGeometry();
}

void CKvLabel::SetText(const CKvString& text) {
    if (text.View() == m_text.View()) return;
    m_text = text;
    UpdateGeometry();
}

void CKvLabel::SetTextColour(std::uint32_t colour) {
    if (colour == m_textColour) return;
    m_textColour = colour;
    Invalidate();
}

void CKvLabel::SetIcon(const CKvRasterImage* icon) {
    m_icon = icon;
    if (!icon) {
        SetIconByName(m_iconName);
        return;
    }
    UpdateGeometry();
}

void CKvLabel::SetIconByName(const CKvString& name) {
    m_icon = nullptr;
    if (!name.IsEmpty()) m_icon = WidgetImage(name.GetText());
    UpdateGeometry();
}

void CKvLabel::SetFontSize(float size) {
    if (std::fabs(m_fontSize - size) <= 0.001f) return;
    m_fontSize = size;
    UpdateGeometry();
}

void CKvLabel::AlignToRect(const CKvRect& rect) {
    CKvPoint anchor = m_anchor;
    if (m_horizontalMode == 0) anchor.x = rect.left;
    if (m_horizontalMode == 1) anchor.x = rect.right;
    if (m_horizontalMode == 2) anchor.x = (rect.left + rect.right) / 2;
    if (m_verticalMode == 2) anchor.y = (rect.top + rect.bottom) / 2;
    if (m_verticalMode == 3) anchor.y = rect.top;
    if (m_verticalMode == 4) anchor.y = rect.bottom;
    if (anchor == m_anchor) return;
    m_anchor = anchor;
    UpdateGeometry();
    Invalidate();
}

void CKvLabel::UpdateGeometry() {
    CKvTextSize size = WidgetText::Font().MeasureText(m_text.GetText(), m_fontSize);
    if (m_icon) {
        size.width = std::max(size.width, static_cast<std::int32_t>(m_icon->GetWidth()));
        size.height = std::max(size.height, static_cast<std::int32_t>(m_icon->GetHeight()));
    }
    CKvRect rect{0, 0, size.width, size.height};
    rect.Align(m_anchor.x, m_anchor.y, m_horizontalMode, m_verticalMode);
    SetGeometry(rect, true);
    Invalidate();
}

void CKvLabel::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(GetBackground());
    const CKvRect& r = paintRect;
    if (m_icon) {
        const auto w = static_cast<std::int32_t>(m_icon->GetWidth());
        const auto h = static_cast<std::int32_t>(m_icon->GetHeight());
        const std::int32_t x = m_horizontalMode == 1   ? r.right - w
                               : m_horizontalMode == 2 ? r.left + (r.Width() - w) / 2
                                                       : r.left;
        const std::int32_t y = m_verticalMode == 4   ? r.bottom - h
                               : m_verticalMode == 2 ? r.top + (r.Height() - h) / 2
                                                     : r.top;
        scope.DrawImageAt(*m_icon, {x, y}, m_iconAlpha, true);
    }
    scope.DrawText(m_text.GetText(), {r.left, r.top}, WidgetText::Font(), m_fontSize, m_textColour);
}
