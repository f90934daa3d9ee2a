#pragma once

#include <cstdint>
#include <memory>

#include "markup/MarkupStyle.h"
#include "raster/Font.h"

/// The vertical extent of a style's text: ascent, descent (one pixel more than the font's) and the gap that
/// completes the font's line height. Lines keep the largest of each over what stands on them.
struct CKvMarkupMetrics {
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t gap = 0;

    [[nodiscard]] std::int32_t Height() const { return ascent + descent + gap; }
    void Include(const CKvMarkupMetrics& other);
};

/// The style's typeface; a style without one measures and draws nothing.
[[nodiscard]] CKvFont& MarkupFontOf(const CKvMarkupStyle& style);
[[nodiscard]] CKvMarkupMetrics MeasureMarkupStyle(const CKvMarkupStyle& style);
/// ceil(ascender × size / units per EM) and ceil(descent × size / units per EM), the cell of a painted glyph.
[[nodiscard]] std::int32_t MarkupAscent(const CKvMarkupStyle& style);
[[nodiscard]] std::int32_t MarkupFontDescent(const CKvMarkupStyle& style);
/// ceil(height × size / units per EM): what the paragraph spacing is made of.
[[nodiscard]] std::int32_t MarkupLineHeight(const CKvMarkupStyle& style);

/// The glyph of the character at `text`, which spans `length` bytes (at least 1). Characters beyond 16 bits and
/// the non-breaking blank are drawn as a blank. Null without a face.
[[nodiscard]] std::shared_ptr<const CKvGlyph> MarkupGlyphAt(CKvFont& font, const char* text, std::int32_t& length,
                                                            float size);
