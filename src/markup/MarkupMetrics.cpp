#include "markup/MarkupMetrics.h"

#include <algorithm>
#include <cmath>

#include "core/String.h"
#include "markup/MarkupBox.h"

namespace {

std::int32_t Scaled(std::int32_t units, const CKvMarkupStyle& style) {
    const CKvFont::Metrics& m = MarkupFontOf(style).GetMetrics();
    const float perEm = static_cast<float>(std::max(m.unitsPerEm, 1));
    return static_cast<std::int32_t>(std::ceil(static_cast<float>(units) * style.size / perEm));
}

}  // namespace

void CKvMarkupMetrics::Include(const CKvMarkupMetrics& other) {
    ascent = std::max(ascent, other.ascent);
    descent = std::max(descent, other.descent);
    gap = std::max(gap, other.gap);
}

CKvFont& MarkupFontOf(const CKvMarkupStyle& style) {
    return style.font ? *style.font : CKvFont::GetDefaultFont();
}

std::int32_t MarkupAscent(const CKvMarkupStyle& style) {
    return Scaled(MarkupFontOf(style).GetMetrics().ascender, style);
}

std::int32_t MarkupFontDescent(const CKvMarkupStyle& style) {
    return Scaled(MarkupFontOf(style).GetMetrics().descent, style);
}

std::int32_t MarkupLineHeight(const CKvMarkupStyle& style) {
    return Scaled(MarkupFontOf(style).GetMetrics().height, style);
}

CKvMarkupMetrics MeasureMarkupStyle(const CKvMarkupStyle& style) {
    const std::int32_t ascent = MarkupAscent(style);
    const std::int32_t descent = MarkupFontDescent(style);
    return {ascent, descent + 1, MarkupLineHeight(style) - ascent - descent};
}

std::shared_ptr<const CKvGlyph> MarkupGlyphAt(CKvFont& font, const char* text, std::int32_t& length, float size) {
    length = std::max(CKvString::Utf8CharLength(text), 1);
    // A cut or invalid sequence is one byte, so that the walk always moves on and never swallows the paragraph
    // ends, command markers and object blanks after a stray lead byte (a file name that is not UTF-8).
    if (length > 4) length = 1;
    for (std::int32_t i = 1; i < length; ++i) {
        if ((static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) {
            length = 1;
            break;
        }
    }
    const char* cursor = text;
    const std::uint32_t codePoint =
        length > 1 ? CKvString::NextUtf8CodePoint(cursor) : static_cast<std::uint8_t>(*text);
    if (codePoint > 0xFFFF || *text == EMarkupChar::NonBreakingBlank) return font.GetGlyph(" ", 1, size);
    return font.GetGlyph(text, std::min(length, 4), size);
}
