#include "core/TextLayout.h"

#include <string>
#include <string_view>

namespace {

void Assign(CKvString& text, const std::string& bytes) {
    text.Assign(bytes.data(), static_cast<int>(bytes.size()));
}

// Replaces every occurrence of from by to, again and again, until none is left.
void ReplaceUntilGone(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // The replacement may form a new occurrence with the bytes before it.
        at = at >= from.size() ? at - from.size() : 0;
    }
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
    if (what.empty() || what.size() > text.size()) return std::string_view::npos;
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && lower(text[i + k]) == lower(what[k])) ++k;
        if (k == what.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

void ConvertLineEnds(CKvString& text, ELineEnds ends) {
    const std::string_view in = text.View();
    const std::string_view lineEnd = ends == ELineEnds::CarriageReturn ? "\r\n" : "\n";
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (!IsLineEnd(c)) {
            out += c;
            continue;
        }
        if (i + 1 < in.size() && IsLineEnd(in[i + 1]) && in[i + 1] != c) ++i;  // CR LF or LF CR: one line end
        out += lineEnd;
    }
    Assign(text, out);
}

CKvString EscapeHtml(const CKvString& text) {
    std::string out;
    out.reserve(text.View().size());
    for (const char c : text.View()) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return CKvString(std::string_view(out));
}

void ToHtmlParagraphs(CKvString& text) {
    std::string out = "<p>";
    bool open = true;
    const CKvString escaped = EscapeHtml(text);
    for (const char c : escaped.View()) {
        if (!open) {
            out += "<p>";
            open = true;
        }
        if (c == '\n') {
            out += "</p>";
            open = false;
        } else {
            out += c;
        }
    }
    if (open) out += "</p>";
    Assign(text, out);
}

CKvString HtmlPageHeader(const CKvString& title, const CKvString& styleSheet) {
    CKvString page = "<HTML><HEAD><TITLE>";
    page += title;
    page += "</TITLE>\n";
    if (!styleSheet.IsEmpty()) {
        page += "<link REL=\"stylesheet\" HREF=\"";
        page += styleSheet;
        page += "\" TYPE=\"text/css\">\n";
    }
    page += "<body topmargin=\"20\" leftmargin=\"20\" bgcolor=\"#FFFFFF\">\n";
    return page;
}

CKvString HtmlStyleSheet() {
    return "a:link { color: #0033BB; text-decoration: none; }\n"
           "a:visited { color: #4477EE; text-decoration: none; }\n"
           "a:active { color: #745733; text-decoration: none; }\n"
           "a:hover { color: #000000; text-decoration: underline; }\n"
           "body, p, td, th, li, ul, ol, table { font-family: Arial, Helvetica, Geneva; font-size: 10pt; }\n"
           "h1 { font-family: Arial, Helvetica, Geneva; font-size: 20pt; }\n"
           "h2 { font-family: Arial, Helvetica, Geneva; font-size: 13pt; }\n"
           "h3 { font-family: Arial, Helvetica, Geneva; font-size: 12pt; }\n"
           "li { list-style-type: disc; font-size: 10pt; }\n"
           "body { scrollbar-base-color: #FFFFFF; scrollbar-face-color: #FFFFFF; scrollbar-track-color: #FFFFFF;\n"
           "       scrollbar-highlight-color: #999999; scrollbar-shadow-color: #999999; }\n";
}

CKvString MakeIndent(std::uint32_t n) {
    const std::string blanks(n, ' ');
    CKvString indent;
    Assign(indent, blanks);
    return indent;
}

void IndentLines(CKvString& text, std::uint32_t n) {
    if (n == 0) return;
    const std::string blanks(n, ' ');
    std::string out = blanks;
    for (const char c : text.View()) {
        out += c;
        if (c == '\n') out += blanks;
    }
    Assign(text, out);
}

bool ExpandTabs(CKvString& text, std::uint32_t width) {
    if (width == 0) width = 1;
    const std::string_view in = text.View();
    std::string out;
    bool replaced = false;
    std::size_t start = 0;
    while (start < in.size()) {
        const std::size_t end = std::min(in.find('\n', start), in.size());
        std::string line(in.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;  // runs of LF give no empty lines
        for (auto e = line.find('\t'); e != std::string::npos; e = line.find('\t', e)) {
            const std::size_t blanks = width * (e / width + 1) - e;
            line.replace(e, 1, blanks, ' ');
            replaced = true;
        }
        out += line;
        out += '\n';
    }
    Assign(text, out);
    return replaced;
}

void ToCsvLine(CKvString& text) {
    std::string line(text.View());
    ReplaceUntilGone(line, "  ", "\t");
    ReplaceUntilGone(line, " \t", "\t");
    ReplaceUntilGone(line, "\t\t", "\t");
    std::string out;
    out.reserve(line.size() + 1);
    for (const char c : line) {
        if (c == ',')
            out += ' ';
        else if (c == '\t')
            out += ',';
        else if (!IsLineEnd(c))
            out += c;
    }
    out += '\n';
    Assign(text, out);
}

void CutElement(CKvString& text, const CKvString& tag, CKvString* out) {
    const std::string_view in = text.View();
    const std::string open = "<" + std::string(tag.View()) + ">";
    const std::string close = "</" + std::string(tag.View()) + ">";
    const std::size_t openAt = FindNoCase(in, open, 0);
    if (openAt == std::string_view::npos) return;
    const std::size_t closeAt = FindNoCase(in, close, openAt + open.size());
    if (closeAt == std::string_view::npos) return;

    std::size_t start = openAt;
    while (start > 0 && (in[start - 1] == ' ' || in[start - 1] == '\t')) --start;
    std::size_t end = closeAt + close.size();
    while (end < in.size() && (in[end] == ' ' || in[end] == '\t')) ++end;
    if (end < in.size() && in[end] == '\r') ++end;
    if (end < in.size() && in[end] == '\n') ++end;

    if (out) out->Assign(in.data() + start, static_cast<int>(end - start));
    std::string rest(in.substr(0, start));
    rest += in.substr(end);
    Assign(text, rest);
}
