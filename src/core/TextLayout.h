#pragma once

#include "core/String.h"

/// Line, paragraph and block layout of texts: line ends, HTML paragraphs for the HTML error reports, indented and
/// tab-expanded blocks, tabular lines as comma-separated lines, and cutting one element out of an XML text.
/// None of these fails; a missing tag leaves the text unchanged.

enum class ELineEnds {
    LineFeed = 1,        // every CR LF, LF CR and lone CR becomes one LF (mode 0 reads the same)
    CarriageReturn = 2,  // every line end, a pair or a lone byte, becomes CR LF
};

/// Rewrites every line end of the text. A pair (CR LF or LF CR) counts as one line end.
void ConvertLineEnds(CKvString& text, ELineEnds ends);

/// The text with &, < and > written as entities, so that a markup or HTML page shows it as it stands: the markup
/// takes "<" for an element and drops an "&" that begins no entity.
[[nodiscard]] CKvString EscapeHtml(const CKvString& text);

/// Escapes &, < and > and wraps each line (ended by LF) in "<p>" and "</p>". An empty text gives one empty
/// paragraph, and a final LF ends the last paragraph without opening another, so the tags always balance.
void ToHtmlParagraphs(CKvString& text);

/// The head of a generated HTML page: title, optional style-sheet link and the body tag.
[[nodiscard]] CKvString HtmlPageHeader(const CKvString& title, const CKvString& styleSheet);

/// The fixed style sheet of the generated pages.
[[nodiscard]] CKvString HtmlStyleSheet();

/// n blanks.
[[nodiscard]] CKvString MakeIndent(std::uint32_t n);

/// Puts n blanks before the text and after every LF; n = 0 changes nothing.
void IndentLines(CKvString& text, std::uint32_t n);

/// Replaces tabs by blanks up to the next multiple of width, line by line. Empty lines are dropped and every line
/// ends with LF afterwards. Returns whether any tab was replaced. A width of 0 counts as 1.
bool ExpandTabs(CKvString& text, std::uint32_t width);

/// Turns a line of fields separated by tabs or runs of two or more blanks into a comma-separated line ending in LF.
/// A single blank stays inside its field; commas inside fields become blanks.
void ToCsvLine(CKvString& text);

/// Removes the first element "<tag>...</tag>" (tag case-insensitive) together with the blanks and tabs before it and
/// the blanks, tabs and one line end after it. When out is given it receives the removed text.
void CutElement(CKvString& text, const CKvString& tag, CKvString* out);
