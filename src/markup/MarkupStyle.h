#pragma once

#include <cstdint>

#include "core/String.h"

class CKvFont;

/// The attribute bits of a style: which fields it sets, and two effects that only accumulate.
namespace EMarkupStyleFlag {
inline constexpr std::uint32_t Font = 0x1;
inline constexpr std::uint32_t Size = 0x2;
inline constexpr std::uint32_t Colour = 0x4;
inline constexpr std::uint32_t Highlight = 0x8;
inline constexpr std::uint32_t Alignment = 0x10;
inline constexpr std::uint32_t Indent = 0x20;
inline constexpr std::uint32_t Attributes = 0x3F;
/// The tag begins and ends a paragraph.
inline constexpr std::uint32_t Block = 0x10000;
inline constexpr std::uint32_t Underline = 0x20000;
}  // namespace EMarkupStyleFlag

/// One set of text attributes: an entry of a document's style sheet, an open style on its stack, or a run of a
/// text box (which then begins at `start` in the box's text). Colours are 0xAABBGGRR. Copies are plain values.
struct CKvMarkupStyle {
    CKvMarkupStyle() = default;
    /// The indent is kept only when `flags` has the indent bit.
    CKvMarkupStyle(const CKvString& name, std::uint32_t flags, CKvFont* font, float size, std::uint32_t colour,
                   std::uint32_t highlight, std::int32_t alignment, std::int32_t indent);

    /// Makes this a base style: every attribute gets a value (white text, no highlight, left, size 10) and its bit,
    /// except the font bit, which stays clear when there is no font.
    void Complete();
    /// Takes `other`'s name and link and the attributes that `other` sets; adds its indent; ORs in its block and
    /// underline bits (a merge never clears them). `start` stays.
    void Merge(const CKvMarkupStyle& other);

    [[nodiscard]] bool Has(std::uint32_t flag) const { return (flags & flag) != 0; }

    CKvString name;  ///< the tag it belongs to, compared without regard to case
    std::uint32_t flags = 0;
    CKvFont* font = nullptr;  ///< borrowed from the resource bundle; null = not set
    float size = 10.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t highlight = 0;  ///< painted behind the glyphs; transparent = none
    std::int32_t alignment = 0;   ///< 0 left, 1 right, 2 centred
    std::int32_t indent = 0;      ///< pixels added to the left edge of every line
    std::int32_t start = 0;       ///< for a run: its first offset in the text box's text
    CKvString link;               ///< empty: no link
};
