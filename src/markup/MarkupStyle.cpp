#include "markup/MarkupStyle.h"

using namespace EMarkupStyleFlag;

CKvMarkupStyle::CKvMarkupStyle(const CKvString& name_, std::uint32_t flags_, CKvFont* font_, float size_,
                               std::uint32_t colour_, std::uint32_t highlight_, std::int32_t alignment_,
                               std::int32_t indent_)
    : name(name_),
      flags(flags_),
      font(font_),
      size(size_),
      colour(colour_),
      highlight(highlight_),
      alignment(alignment_),
      indent((flags_ & Indent) ? indent_ : 0) {}

void CKvMarkupStyle::Complete() {
    if (!Has(Colour)) colour = 0xFFFFFFFFu;
    if (!Has(Highlight)) highlight = 0;
    if (!Has(Alignment)) alignment = 0;
    if (!Has(Size)) size = 10.0f;
    flags |= Attributes;
    // Without a typeface the bit stays clear, so that merging this style never replaces a font.
    if (!font) flags = (flags & ~Attributes) | (Attributes & ~Font);
}

void CKvMarkupStyle::Merge(const CKvMarkupStyle& other) {
    name = other.name;
    if (other.Has(Font)) font = other.font;
    if (other.Has(Size)) size = other.size;
    if (other.Has(Colour)) colour = other.colour;
    if (other.Has(Highlight)) highlight = other.highlight;
    if (other.Has(Alignment)) alignment = other.alignment;
    flags |= other.flags & (Block | Underline);
    indent += other.indent;
    link = other.link;
}
