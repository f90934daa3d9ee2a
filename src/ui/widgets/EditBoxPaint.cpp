#include "ui/widgets/EditBox.h"

#include <algorithm>
#include <string>

#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kPlaceholderColour = 0xFFB4B4B4u;
constexpr std::uint32_t kSelectionColour = 0xFFC8C8C8u;
constexpr std::uint32_t kSelectedTextColour = 0xFF000000u;

}  // namespace

// Painting.

void CKvEditBox::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const bool focused = HasFocus();
    std::int32_t number = 0;
    if (!focused && m_plusSign && m_value.GetString().ToInt(number) && number > 0 &&
        m_value.GetString().View().substr(0, 1) != "+")
        SetText(CKvString(("+" + std::string(m_value.GetString().View())).c_str()), false);
    CKvRect r = paintRect;
    if (m_spinButton && m_spinButton->IsVisible()) r.right -= Height() - 1 - (m_spinButton->IsRightFree() ? 0 : 1);
    const bool framed = m_alwaysFramed || (!m_neverFramed && (m_hot || focused || !m_labelLook));
    if (framed && m_frameImage) {
        const std::int32_t row = focused ? 25 : 0;
        DrawFrame(scope, *m_frameImage, {0, row, 17, row + 25}, {8, row + 11}, r);
        m_frameDrawn = true;
    } else {
        scope.Clear(GetBackground());
        m_frameDrawn = false;
    }
    if (m_type == EEditValueType::TimeCodeDigits) FormatTimeCode();
    const CKvMargins& m = GetBorderMargins();
    const CKvRect content{r.left + m.left, r.top + m.top, r.right - m.right, r.bottom - m.bottom};
    CKvRect area{content.left + m_textInset, content.top + 2, content.right - 2, content.bottom - 2};
    CKvFont& font = WidgetText::Font();
    const CKvString text = m_value.GetString();
    const CKvPoint centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    const bool atStart = m_elideMode == 1;
    if (text.IsEmpty() && !m_placeholder.IsEmpty()) {
        const CKvString shown = font.ElideText(m_placeholder.GetText(), m_fontSize, area.Width(), atStart, true);
        scope.DrawTextClipped(shown.GetText(), centre, area, font, m_fontSize, kPlaceholderColour, 2, 2, nullptr);
    }
    if (m_labelLook && !focused) {
        const CKvString shown = font.ElideText(text.GetText(), m_fontSize, area.Width(), atStart, true);
        scope.DrawTextClipped(shown.GetText(), centre, area, font, m_fontSize, m_textColour, 2, 2, nullptr);
        return;
    }
    const bool caret = focused && !(m_spinButton && m_spinButton->IsPressed());
    const std::int32_t x0 = TextWidth(m_cursor);
    std::int32_t x1 = x0 + 1;
    if (!IsInsertMode()) {
        x1 = TextWidth(NextBoundary(m_cursor));
        if (x1 == x0) x1 = x0 + 5;
    }
    // A number that is not being edited shows its leading digits: cut at the left, 1.101972 would read as .101972.
    const bool numeric = m_type != EEditValueType::Text;
    std::int32_t left = area.left;
    if (m_rightAligned) {
        left = area.right - TextWidth(Length());
        if (!focused && numeric) left = std::max(left, area.left);
    } else if (x1 > area.Width() && (focused || !numeric)) {
        // Keeps the cursor in view at the right edge, drawn or not: a long text set while the box is not being
        // edited shows its end, where the setter put the cursor.
        left -= x1 - area.Width();
    }
    const std::string_view all = text.View();
    const bool enabled = IsEnabled();
    const std::size_t s = enabled ? static_cast<std::size_t>(m_selectionStart) : all.size();
    const std::size_t e = enabled ? static_cast<std::size_t>(m_selectionEnd) : all.size();
    const std::string parts[3] = {std::string(all.substr(0, s)), std::string(all.substr(s, e - s)),
                                  std::string(all.substr(e))};
    const std::int32_t y = (area.top + area.bottom) / 2;
    const std::uint32_t colour = enabled ? m_textColour : WidgetText::kDisabledColour;
    std::int32_t previousGlyph = -1;
    std::int32_t x = left;
    for (int i = 0; i < 3; ++i) {
        if (parts[i].empty()) continue;
        const std::int32_t endX = left + TextWidth(static_cast<std::int32_t>(i == 0 ? s : i == 1 ? e : all.size()));
        if (i == 1) scope.FillRect({x, area.top, endX, area.bottom}, kSelectionColour, true);
        scope.DrawTextClipped(parts[i].c_str(), {x, y}, content, font, m_fontSize,
                              i == 1 ? kSelectedTextColour : colour, 0, 2, &previousGlyph);
        x = endX;
    }
    if (caret) scope.XorRect({left + x0, area.top, left + x1, area.bottom}, 0x00FFFFFFu);
}
