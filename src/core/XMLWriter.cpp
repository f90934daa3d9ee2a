#include "core/XMLWriter.h"

#include "core/TextLayout.h"
#include "core/XMLElementLine.h"

CKvXMLWriter::CKvXMLWriter(CKvString* output, EKind kind) : m_output(output) {
    if (!m_output) return;
    if (kind == EKind::Xml) *m_output = "<?xml version=\"1.0\" ?>\n\n";
    if (kind == EKind::Html) *m_output = "<html>\n<head>\n\n";
}

void CKvXMLWriter::WriteLine(CKvString text) {
    if (!m_output) return;
    IndentLines(text, m_depth * 2);
    *m_output += text;
    *m_output += "\n";
}

void CKvXMLWriter::OpenElement(const CKvString& tag) {
    if (!m_output) return;
    WriteLine("<" + tag + ">");
    ++m_depth;
}

void CKvXMLWriter::CloseElement(const CKvString& tag) {
    if (!m_output) return;
    if (m_depth > 0) --m_depth;
    WriteLine("</" + tag + ">");
}

void CKvXMLWriter::WriteValue(const CKvString& tag, const CKvString& value) {
    if (!m_output) return;
    // Indented at its start only: blanks after a line feed inside the quotes would become part of the value.
    *m_output += XMLElementLine(m_depth * 2, tag, value);
}

CKvXMLElementScope::CKvXMLElementScope(CKvXMLWriter& writer, const CKvString& tag) : m_writer(writer), m_tag(tag) {
    m_writer.OpenElement(m_tag);
}

CKvXMLElementScope::~CKvXMLElementScope() {
    m_writer.CloseElement(m_tag);
}
