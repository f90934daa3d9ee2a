// Reading markup into a document: text into text boxes with style runs, tags into styles, commands, boxes,
// shapes and objects.

#include <memory>

#include "core/Dictionary.h"
#include "markup/MarkupDocument.h"
#include "raster/UIResources.h"

namespace {

const CKvString kTrimSet("\n\t \r");
const CKvString kTokenSeparators(" \t\n\r");

/// A decimal integer over the whole token; a trailing "%" marks a percentage.
bool ReadNumber(CKvString token, std::int32_t& value, bool& percent) {
    percent = token.EndsWith("%");
    if (percent) token.RemoveRight(1);
    return token.ToInt(value);
}

/// Replaces every quoted localised-text literal by its translation. The search goes on after each inserted
/// translation, so that a translation holding a literal of its own cannot make it loop.
void TranslateLiterals(CKvString& text) {
    std::int32_t from = 0;
    for (;;) {
        const std::int32_t open = text.Find("\"$$$/", from);
        if (open < 0) return;
        std::int32_t close = -1;
        for (std::int32_t i = open + 1; i < text.GetLength(); ++i) {
            if (text.GetAt(i) != '"') continue;
            const bool escaped = text.GetAt(i - 1) == '\\' && !(i >= 2 && text.GetAt(i - 2) == '\\');
            if (!escaped) {
                close = i;
                break;
            }
        }
        if (close < 0) return;
        CKvString literal = text.Mid(open + 1, close - open - 1);
        literal.Replace("\\\"", "\"");
        const CKvString translation = CKvDictionary::Instance().Translate(literal);
        text = text.Left(open) + translation + text.Mid(close + 1);
        from = open + translation.GetLength();
    }
}

/// Entities and line ends of a stretch of text.
CKvString DecodeEntities(const CKvString& segment) {
    static const struct {
        const char* name;
        char c;
    } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"nbsp;", EMarkupChar::NonBreakingBlank}};
    std::string out;
    out.reserve(static_cast<std::size_t>(segment.GetLength()));
    const char* text = segment.GetText();
    for (std::int32_t i = 0; text[i] != 0; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') continue;
        if (c != '&') {
            out += c;
            continue;
        }
        // An '&' that begins no entity is dropped; what follows stays.
        for (const auto& [name, decoded] : entities) {
            const std::int32_t length = static_cast<std::int32_t>(std::char_traits<char>::length(name));
            if (segment.Mid(i + 1, length).EqualsNoCase(name)) {
                out += decoded;
                i += length;
                break;
            }
        }
    }
    return CKvString(std::string_view(out));
}

bool StartsNoCase(const CKvString& text, std::int32_t at, const char* word) {
    const CKvString part = text.Mid(at, static_cast<std::int32_t>(std::char_traits<char>::length(word)));
    return part.EqualsNoCase(word);
}

std::int32_t ReadAlignment(const CKvString& value, std::int32_t fallback, const char* a, std::int32_t aCode,
                           const char* b, std::int32_t bCode) {
    if (value.EqualsNoCase(a)) return aCode;
    if (value.EqualsNoCase(b)) return bCode;
    return fallback;
}

}  // namespace

void ReadMarkupMargins(const CKvString& numbers, std::int32_t (&margins)[4]) {
    CKvString rest = numbers;
    std::int32_t values[4] = {0, 0, 0, 0};
    int count = 0;
    CKvString token;
    while (count < 4 && rest.NextToken(kTokenSeparators, token)) {
        std::int32_t value = 0;
        if (!token.ToInt(value)) value = 0;
        values[count++] = value;
    }
    switch (count) {
        case 1:
            margins[0] = margins[1] = margins[2] = margins[3] = values[0];
            break;
        case 2:
            margins[0] = margins[2] = values[0];
            margins[1] = margins[3] = values[1];
            break;
        case 3:
            margins[0] = values[0], margins[1] = values[1], margins[2] = values[2], margins[3] = 0;
            break;
        case 4:
            for (int i = 0; i < 4; ++i) margins[i] = values[i];
            break;
        default:
            margins[0] = margins[1] = margins[2] = margins[3] = 0;
            break;
    }
}

CKvMarkupTextBox& CKvMarkupDocument::CurrentTextBox() {
    CKvMarkupTextBox* box = m_currentContainer->GetCurrentTextBox();
    if (!box) {
        box = m_currentContainer->AddTextBox(m_styleStack.back());
        m_currentContainer->SetCurrentTextBox(box);
    }
    return *box;
}

bool CKvMarkupDocument::AppendMarkup(const CKvString& source) {
    CKvString text = source;
    TranslateLiterals(text);

    // Continue the paragraph that the previous call closed. Only a paragraph end is taken back: a call that
    // stopped at a bad tag left none, and its last character is text.
    CKvMarkupTextBox& box = CurrentTextBox();
    if (!box.IsEmpty() && box.GetText().GetAt(box.GetText().GetLength() - 1) == EMarkupChar::ParagraphEnd) {
        box.RemoveLastChar();
    }

    std::int32_t position = 0;
    while (position < text.GetLength()) {
        const std::int32_t open = text.FindChar('<', position);
        const CKvString segment = DecodeEntities(text.Mid(position, open < 0 ? -1 : open - position));
        if (!segment.IsEmpty()) CurrentTextBox().AppendText(segment.GetText(), segment.GetLength());
        if (open < 0) break;

        const std::int32_t close = text.FindChar('>', open + 1);
        CKvString tag = text.Mid(open + 1, close < 0 ? -1 : close - open - 1);
        std::int32_t next = close < 0 ? text.GetLength() : close + 1;
        tag.Trim(kTrimSet);
        CKvMarkupElement element;
        if (!element.Parse(tag)) return false;
        if (element.IsClosing()) {
            HandleClosingTag(element);
        } else {
            CKvString parameter = tag;
            CKvString name;
            (void)parameter.NextToken(" \t\n", name);
            parameter.Trim(kTrimSet);
            HandleOpeningTag(element, parameter, text, next);
        }
        position = next;
    }

    CKvMarkupTextBox& last = CurrentTextBox();
    if (!last.IsEmpty()) last.AppendChar(EMarkupChar::ParagraphEnd);
    m_relayout = true;
    Relayout();
    return true;
}

void CKvMarkupDocument::HandleClosingTag(const CKvMarkupElement& element) {
    if (element.Is("TEXTBOX")) {
        CKvMarkupContainer* parent = m_currentContainer->GetParent();
        if (!parent) return;
        CKvMarkupTextBox& inner = CurrentTextBox();
        if (!inner.IsEmpty()) inner.AppendChar(EMarkupChar::ParagraphEnd);
        m_currentContainer = parent;
        CKvMarkupTextBox& outer = CurrentTextBox();
        if (!outer.IsEmpty() && outer.GetText().GetAt(outer.GetText().GetLength() - 1) == EMarkupChar::ParagraphEnd) {
            outer.RemoveLastChar();
        }
        return;
    }
    if (element.Is("IF")) return;

    CKvMarkupObject* object = nullptr;
    if (CreateWindowElement(element, object)) {
        if (object) Place(element, object);
        return;
    }
    const bool block = m_styleStack.back().Has(EMarkupStyleFlag::Block);
    if (m_styleStack.size() >= 2 && m_styleStack.back().name.EqualsNoCase(element.Name().GetText())) {
        m_styleStack.pop_back();
    }
    CKvMarkupTextBox& box = CurrentTextBox();
    if (block && !box.IsEmpty()) {
        box.AppendChar(EMarkupChar::ParagraphEnd);
        m_currentContainer->SetCurrentTextBox(m_currentContainer->AddTextBox(m_styleStack.back()));
    } else {
        box.ApplyStyle(m_styleStack.back());
    }
}

void CKvMarkupDocument::HandleOpeningTag(const CKvMarkupElement& element, const CKvString& parameter, CKvString& text,
                                         std::int32_t& next) {
    const CKvString& name = element.Name();
    std::int32_t value = 0;
    bool percent = false;
    if (name == "IF") {
        HandleCondition(element, text, next);
    } else if (name == "BR") {
        CurrentTextBox().AddCommand(EMarkupCommand::Break, 0, 0);
    } else if (name == "TAB") {
        if (m_styleStack.back().alignment == 0) CurrentTextBox().AddCommand(EMarkupCommand::Tab, 0, 0);
    } else if (name == "X" || name == "Y") {
        if (name == "Y") m_root->SetHeightDependent(true);
        if (ReadNumber(parameter, value, percent)) {
            CurrentTextBox().AddCommand(name == "X" ? EMarkupCommand::X : EMarkupCommand::Y, value,
                                        percent ? CKvMarkupCommand::kPercent : 0);
        }
    } else if (name == "SETTAB") {
        std::int32_t flags = 0;
        if (!parameter.IsEmpty()) {
            if (ReadNumber(parameter, value, percent)) {
                flags |= CKvMarkupCommand::kTabHasValue;
            } else {
                value = 0;
            }
            if (percent) flags |= CKvMarkupCommand::kTabPercent;
        }
        CurrentTextBox().AddCommand(EMarkupCommand::SetTab, value, flags);
    } else if (name == "RESETTABS") {
        CurrentTextBox().AddCommand(EMarkupCommand::ResetTabs, 0, 0);
    } else if (name == "LINE") {
        HandleShape(parameter, EMarkupShape::Line);
    } else if (name == "RECT") {
        HandleShape(parameter, EMarkupShape::Rect);
    } else if (name == "FILLRECT") {
        HandleShape(parameter, EMarkupShape::FilledRect);
    } else if (name == "BORDER") {
        std::int32_t margins[4];
        ReadMarkupMargins(parameter, margins);
        m_currentContainer->SetMargins(margins[0], margins[1], margins[2], margins[3]);
    } else if (name == "TEXTBOX") {
        HandleTextBoxTag(element);
    } else if (name == "IMG") {
        HandleImage(element);
    } else if (name == "FG" || name == "BG") {
        CKvMarkupStyle style = m_styleStack.back();
        style.flags &= ~EMarkupStyleFlag::Block;
        style.name = name == "FG" ? "fg" : "bg";
        // A colour that does not read leaves the one in force.
        std::uint32_t colour = 0;
        if (parameter.ToColor(colour)) (name == "FG" ? style.colour : style.highlight) = colour;
        m_styleStack.push_back(style);
        CurrentTextBox().ApplyStyle(m_styleStack.back());
    } else if (name == "KORVEXSCRIPT" || name == "KORVESCRIPT") {
        const char* end = name == "KORVEXSCRIPT" ? "</KorvexSCRIPT>" : "</KorveSCRIPT>";
        const std::int32_t at = text.Find("</", next);
        if (at >= 0 && StartsNoCase(text, at, end)) {
            RunScript(element, text.Mid(next, at - next));
            next = at + static_cast<std::int32_t>(std::char_traits<char>::length(end));
        }
    } else if (name == "ELSE") {
        // Met in the normal flow: the block before it was kept.
    } else {
        CKvMarkupObject* object = nullptr;
        if (CreateWindowElement(element, object)) {
            if (object) Place(element, object);
        } else {
            HandleStyleTag(element);
        }
    }
}

void CKvMarkupDocument::HandleCondition(const CKvMarkupElement& element, CKvString& text, std::int32_t& next) {
    const bool condition = EvaluateCondition(element);
    std::int32_t depth = 0, elseAt = -1, endAt = -1;
    for (std::int32_t at = text.FindChar('<', next); at >= 0; at = text.FindChar('<', at + 1)) {
        const bool closing = text.GetAt(at + 1) == '/';
        const std::int32_t word = at + (closing ? 2 : 1);
        if (StartsNoCase(text, word, "if ") || StartsNoCase(text, word, "if>")) {
            if (!closing) {
                ++depth;
            } else if (depth == 0) {
                endAt = at;
                break;
            } else {
                --depth;
            }
        } else if (!closing && depth == 0 && elseAt < 0 && StartsNoCase(text, word, "else>")) {
            elseAt = at;
        }
    }
    // Past the '>' of the closing IF; a block that is never closed runs to the end of the text.
    const auto afterEnd = [&] {
        if (endAt < 0) return text.GetLength();
        const std::int32_t close = text.FindChar('>', endAt);
        return close < 0 ? text.GetLength() : close + 1;
    };
    if (elseAt < 0) {
        if (!condition) next = afterEnd();
        return;
    }
    if (condition) {
        const std::int32_t end = afterEnd();
        text = text.Left(elseAt) + text.Mid(end);
    } else {
        next = elseAt + 6;
    }
}

void CKvMarkupDocument::HandleStyleTag(const CKvMarkupElement& element) {
    const CKvMarkupStyle* found = FindStyle(element.Name());
    CKvMarkupStyle style = m_styleStack.back();
    style.flags &= ~EMarkupStyleFlag::Block;
    style.Merge(found ? *found : m_styleSheet.back());
    style.name = element.Name();
    style.link = element.Is("A") ? element.GetAttribute("href") : CKvString();
    m_styleStack.push_back(style);
    CKvMarkupTextBox& box = CurrentTextBox();
    if (style.Has(EMarkupStyleFlag::Block) && !box.IsEmpty()) {
        box.AppendChar(EMarkupChar::ParagraphEnd);
        m_currentContainer->SetCurrentTextBox(m_currentContainer->AddTextBox(style));
    } else {
        box.ApplyStyle(style);
    }
}

void CKvMarkupDocument::HandleTextBoxTag(const CKvMarkupElement& element) {
    const std::unique_ptr<CKvCropSpec> position =
        CKvCropSpec::FromText(element.GetAttribute("position", "W100% H100%"));
    if (!position) return;
    std::uint32_t fill = 0, stroke = 0;
    if (!element.GetAttribute("fill").ToColor(fill)) fill = 0;
    if (!element.GetAttribute("stroke").ToColor(stroke)) stroke = 0;
    CurrentTextBox().AppendChar(EMarkupChar::ParagraphEnd);
    CKvMarkupContainer* container = m_currentContainer->AddContainer();
    container->Position() = *position;
    container->SetFill(fill);
    container->SetStroke(stroke);
    container->SetHorizontalAlignment(ReadAlignment(element.GetAttribute("halign"), 0, "center", 2, "right", 1));
    container->SetVerticalAlignment(ReadAlignment(element.GetAttribute("valign"), 3, "center", 2, "bottom", 4));
    const CKvString border = element.GetAttribute("border");
    if (!border.IsEmpty()) {
        std::int32_t margins[4];
        ReadMarkupMargins(border, margins);
        container->SetMargins(margins[0], margins[1], margins[2], margins[3]);
    }
    m_currentContainer = container;
    container->SetCurrentTextBox(container->AddTextBox(m_styleStack.back()));
    m_root->SetHeightDependent(true);
}

void CKvMarkupDocument::HandleImage(const CKvMarkupElement& element) {
    const CKvString source = element.GetAttribute("src");
    for (const auto& object : m_objects) {
        if (object->GetName().EqualsNoCase(source.GetText())) {
            Place(element, object.get());
            return;
        }
    }
    if (!source.StartsWith("res:", false) || !g_UIResources) return;
    const CKvRasterImage* image = g_UIResources->GetImage(source.Mid(4).GetText());
    if (!image) return;
    Place(element, AddObject(std::make_unique<CKvMarkupImageObject>(source, image)));
}

void CKvMarkupDocument::HandleShape(const CKvString& parameter, EMarkupShape kind) {
    CKvString rest = parameter;
    CKvString token;
    if (!rest.NextToken(kTokenSeparators, token)) return;
    bool over = false;
    if (token.EqualsNoCase("over")) {
        over = true;
        if (!rest.NextToken(kTokenSeparators, token)) return;
    }
    CKvMarkupShape shape;
    shape.kind = kind;
    std::int32_t* values[4] = {&shape.x1, &shape.y1, &shape.x2, &shape.y2};
    bool* percents[4] = {&shape.x1Percent, &shape.y1Percent, &shape.x2Percent, &shape.y2Percent};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !rest.NextToken(kTokenSeparators, token)) return;
        if (!ReadNumber(token, *values[i], *percents[i])) return;
    }
    rest.Trim(kTrimSet);
    // A colour that does not read leaves nothing to draw with: the shape is dropped.
    if (rest.IsEmpty() || !rest.ToColor(shape.colour)) return;
    m_currentContainer->AddShape(shape, over);
}

void CKvMarkupDocument::Place(const CKvMarkupElement& element, CKvMarkupObject* object) {
    std::uint32_t border = 4;
    if (!element.GetAttribute("border", "4").ToUInt(border, 0, 0x7FFFFFFF)) border = 4;
    std::int32_t elevation = 0;
    if (!element.GetAttribute("elevation", "0").ToInt(elevation)) elevation = 0;
    const CKvString align = element.GetAttribute("align");
    const std::int32_t alignment = align.EqualsNoCase("top") ? 3 : align.EqualsNoCase("center") ? 2 : 4;
    CurrentTextBox().AddPlacement(object, static_cast<std::int32_t>(border), alignment, elevation);
}
