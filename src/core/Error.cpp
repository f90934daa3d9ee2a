#include "core/Error.h"

#include <algorithm>

#include "core/TextLayout.h"

namespace {

const char* SeverityWord(EKvSeverity severity) {
    switch (severity) {
        case EKvSeverity::Information:
            return "Information";
        case EKvSeverity::Warning:
            return "Warning";
        case EKvSeverity::Error:
            return "Error";
        default:
            return "Internal Unexpected Error";
    }
}

}  // namespace

CKvError::CKvError(const CKvString& message, EKvSeverity severity, const CKvString& code)
    : m_message(message), m_severity(severity), m_code(code) {}

CKvError::CKvError(const CKvString& message, const CKvString& file, std::int32_t line, std::int32_t column,
                   EKvSeverity severity, const CKvString& code)
    : m_message(message), m_file(file), m_line(line), m_column(column), m_severity(severity), m_code(code) {}

CKvError::CKvError(std::unique_ptr<CKvError> detail, const CKvString& message, EKvSeverity severity,
                   const CKvString& code)
    : CKvError(message, severity, code) {
    if (detail) m_children.push_back(std::move(detail));
}

CKvError::CKvError(std::unique_ptr<CKvError> detail, const CKvString& message, const CKvString& file, std::int32_t line,
                   std::int32_t column, EKvSeverity severity, const CKvString& code)
    : CKvError(message, file, line, column, severity, code) {
    if (detail) m_children.push_back(std::move(detail));
}

CKvError::CKvError(const CKvError& other)
    : std::exception(other),
      m_message(other.m_message),
      m_file(other.m_file),
      m_line(other.m_line),
      m_column(other.m_column),
      m_severity(other.m_severity),
      m_code(other.m_code) {
    // Clone keeps the class of each child (a parse error stays a parse error).
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children) m_children.push_back(child->Clone());
}

CKvError& CKvError::operator=(const CKvError& other) {
    if (this != &other) *this = CKvError(other);
    return *this;
}

std::unique_ptr<CKvError> CKvError::Clone() const {
    return std::make_unique<CKvError>(*this);
}

EKvSeverity CKvError::GetMaxSeverity() const {
    auto severity = static_cast<std::int32_t>(m_severity);
    for (const auto& child : m_children) {
        severity = std::max(severity, static_cast<std::int32_t>(child->GetMaxSeverity()));
    }
    return static_cast<EKvSeverity>(severity);
}

CKvString CKvError::CodePath() const {
    CKvString path;
    if (!m_code.IsEmpty()) path += "_" + m_code;
    for (const auto& child : m_children) path += child->CodePath();
    return path;
}

CKvString CKvError::ToText(std::uint32_t indent, bool nested) const {
    const CKvString message = GetMessage();
    const CKvString file = GetFile();
    CKvString text(SeverityWord(GetMaxSeverity()));
    if (message.IsEmpty()) {
        if (!m_children.empty()) text += "s";
        text += " were reported.";
    }
    text += "\n";
    if (!message.IsEmpty()) {
        text += message;
        if (!message.EndsWith("\n")) text += "\n";
    }
    if (!file.IsEmpty()) {
        text += "File: " + file;
        if (GetLine() != 0) {
            text += "\nLine: " + CKvString::FromUInt(static_cast<std::uint32_t>(GetLine()));
            // The column stands right behind the line number; the dialog has always shown it so.
            if (GetColumn() != 0) text += "Column: " + CKvString::FromInt(GetColumn());
        }
        text += "\n";
    }
    if (!m_children.empty()) {
        if (!nested) text += "See details below:\n";
        for (const auto& child : m_children) text += child->ToText(indent + 2, true);
    }
    text += "\n\n";
    IndentLines(text, indent);
    return text;
}

CKvString CKvError::ToHtml(bool nested) const {
    const CKvString message = GetMessage();
    const CKvString file = GetFile();
    const CKvString escaped = EscapeHtml(message);
    const bool manyLines = message.Count('\n') > 0;

    CKvString headline(SeverityWord(GetMaxSeverity()));
    if (!manyLines) {
        if (message.IsEmpty()) {
            if (!m_children.empty()) headline += "s";
            headline += " were reported.";
        } else {
            headline += " " + escaped;
        }
    }
    CKvString html = "<h4>" + headline + "</h4>";
    if (manyLines) {
        CKvString paragraphs = message;
        ToHtmlParagraphs(paragraphs);
        html += paragraphs;
    }
    if (!file.IsEmpty()) {
        // A file name is outside input: a "<", "&" or '"' in it must not become markup or end the attribute.
        const CKvString shown = EscapeHtml(file);
        CKvString link = shown;
        link.Replace("\"", "&quot;");
        html += "<p>File: <a href=\"" + link + "\">" + shown + "</a>";
        if (GetLine() != 0) {
            html += "<br>Line: <b>" + CKvString::FromUInt(static_cast<std::uint32_t>(GetLine())) + "</b>";
            if (GetColumn() != 0) html += "Column: <b>" + CKvString::FromInt(GetColumn()) + "</b>";
        }
        html += "</p>";
    }
    if (!m_children.empty()) {
        if (!nested) html += "<h4>See details below:</h4>";
        html += "<blockquote>";
        for (const auto& child : m_children) html += child->ToHtml(true);
        html += "</blockquote>";
    }
    return html;
}
