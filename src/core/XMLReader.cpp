#include "core/XMLReader.h"

#include "core/Crc32.h"
#include "core/Dictionary.h"
#include "platform/FileIo.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const char kEmpty[] = "";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}
bool IsWhite(char c) {
    return IsBlank(c) || IsLineBreak(c);
}

}  // namespace

CKvXMLReader::CKvXMLReader() : m_value(kEmpty) {}

CKvXMLReader::~CKvXMLReader() {
    Close();
}

void CKvXMLReader::Close() {
    m_document.clear();
    m_document.shrink_to_fit();
    m_cursor = m_end = nullptr;
    m_atEnd = m_textValid = m_hashValid = m_restoreBracket = false;
    m_tag = "";
    m_value = kEmpty;
    m_line = 1;
    m_column = 0;
    // One reader may read several documents in turn; the elements left open by the last one are not ours.
    m_openElements.clear();
}

bool CKvXMLReader::Open(const CKvString& source, bool fromFile) {
    Close();
    m_path = "";
    try {
        if (fromFile) {
            if (!platform::ReadWholeFile(source.Str(), m_document).Ok() || m_document.empty()) {
                Close();
                return false;
            }
            m_path = source;
        } else {
            m_document = source.Str();
        }
    } catch (const std::bad_alloc&) {
        Close();
        return false;
    }
    // Parsed in place: values are cut out of the document with NULs. It ends at its first NUL, as values do.
    m_cursor = m_document.data();
    m_end = m_cursor + std::strlen(m_cursor);
    return true;
}

void CKvXMLReader::Fail(const char* literal, const char* suffix) const {
    CKvString message = Tr(literal);
    message += suffix;
    throw CKvXMLParseError(message, static_cast<std::int32_t>(m_line), static_cast<std::int32_t>(m_column));
}

void CKvXMLReader::FailAtEnd(const char* literal, const char* suffix) {
    m_atEnd = true;
    Fail(literal, suffix);
}

void CKvXMLReader::Advance() {
    const char c = *m_cursor++;
    if (!IsLineBreak(c)) {
        ++m_column;
        return;
    }
    // CR LF and LF CR are one line break.
    if (m_cursor < m_end && IsLineBreak(*m_cursor) && *m_cursor != c) ++m_cursor;
    ++m_line;
    m_column = 0;
}

void CKvXMLReader::Skip() {
    while (!AtBufferEnd()) {
        const char c = *m_cursor;
        if (IsWhite(c)) {
            Advance();
        } else if (c == '<' && (m_cursor[1] == '!' || m_cursor[1] == '?')) {
            // Comments, declarations and processing instructions end at their first ">", whatever they hold.
            while (!AtBufferEnd() && *m_cursor != '>') Advance();
            if (!AtBufferEnd()) Advance();
        } else {
            return;
        }
    }
}

bool CKvXMLReader::NextElement() {
    if (!m_cursor) throw CKvXMLParseError(Tr("$$$/Errors/XMLFileIsNotOpen=XML file is not open."), 0, 0);
    if (m_restoreBracket) {
        *m_cursor = '<';
        m_restoreBracket = false;
    }
    Skip();
    if (AtBufferEnd()) {
        m_atEnd = true;
        if (!m_openElements.empty()) {
            const CKvString suffix = " </" + m_openElements.back() + ">";
            Fail("$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected End of File while looking for",
                 suffix.GetText());
        }
        return false;
    }
    ReadTag();
    m_hashValid = false;
    if (m_tag.GetAt(0) != '/') {
        m_openElements.push_back(m_tag);
        ReadValue();
        return false;
    }
    const CKvString name = m_tag.Mid(1, -1);
    if (m_openElements.empty() || name.CompareNoCase(m_openElements.back().GetText()) != 0) {
        const CKvString suffix = ": </" + name + ">";
        Fail("$$$/Errors/UnexpectedEndTagAtRootLevel=Unexpected end tag at root level", suffix.GetText());
    }
    m_openElements.pop_back();
    m_tag = m_openElements.empty() ? CKvString() : m_openElements.back();
    return true;
}

void CKvXMLReader::ReadTag() {
    if (*m_cursor != '<') Fail("$$$/Errors/Expected=Expected", " <");
    Advance();
    const char* const start = m_cursor;
    for (;;) {
        if (AtBufferEnd())
            FailAtEnd("$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected end of file while looking for", " >");
        const char c = *m_cursor;
        if (c == '>') break;
        if (IsBlank(c)) Fail("$$$/Errors/WhitespaceUnexpectedInBrackets=Whitespace unexpected in < > brackets.", "");
        if (IsLineBreak(c)) Fail("$$$/Errors/NewlineUnexpectedInBrackets=Newline unexpected in < > brackets.", "");
        Advance();
    }
    m_tag.Assign(start, static_cast<int>(m_cursor - start));
    Advance();  // the ">"
}

void CKvXMLReader::ReadValue() {
    m_value = kEmpty;
    m_textValid = false;
    Skip();
    if (!AtBufferEnd() && *m_cursor == '<') return;  // children follow, or the end tag: no value

    if (!AtBufferEnd() && *m_cursor == '"') {
        Advance();
        // The value is compacted in place over its doubled quotes; it never grows.
        char* const start = m_cursor;
        char* out = start;
        for (;;) {
            if (AtBufferEnd())
                FailAtEnd("$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected end of file while looking for",
                          " '\"'");
            if (*m_cursor == '"') {
                if (m_cursor + 1 < m_end && m_cursor[1] == '"') {
                    *out++ = '"';
                    Advance();
                    Advance();
                    continue;
                }
                *out = 0;
                Advance();  // the closing quote
                m_value = start;
                return;
            }
            const char* from = m_cursor;
            Advance();  // line breaks are kept as written, and counted once
            while (from < m_cursor) *out++ = *from++;
        }
    }

    char* const start = m_cursor;
    for (;;) {
        if (AtBufferEnd())
            FailAtEnd("$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected end of file while looking for", " '<'");
        const char c = *m_cursor;
        if (c == '<') break;
        if (IsLineBreak(c))
            Fail(
                "$$$/Errors/UnexpectedNewlineInValue=Unexpected newline in value. Use \" \" to enclose values with "
                "newlines.",
                "");
        Advance();
    }
    char* last = m_cursor;
    while (last > start && IsWhite(last[-1])) --last;
    *last = 0;
    if (last == m_cursor) m_restoreBracket = true;
    m_value = start;
}

std::uint32_t CKvXMLReader::TagHash() {
    if (!m_hashValid) {
        m_tag.MakeUpper();
        m_hash = CKvCrc32::Compute(m_tag.GetText(), static_cast<std::size_t>(m_tag.GetLength()));
        m_hashValid = true;
    }
    return m_hash;
}

const CKvString& CKvXMLReader::Text() {
    if (!m_textValid) {
        m_text = m_value;
        m_textValid = true;
    }
    return m_text;
}

bool CKvXMLReader::SkipElement() {
    std::uint32_t depth = 0;
    while (!m_atEnd) {
        const bool endTag = NextElement();
        if (m_atEnd) break;
        if (!endTag) {
            ++depth;
        } else if (depth == 0) {
            return true;
        } else {
            --depth;
        }
    }
    return false;
}

bool CKvXMLReader::SkipToDepth(std::size_t depth) noexcept {
    try {
        while (m_openElements.size() > depth) {
            NextElement();
            if (m_atEnd) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}
