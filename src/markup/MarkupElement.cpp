#include "markup/MarkupElement.h"

namespace {
const CKvString kTrimSet("\n\t \r");
}

bool CKvMarkupElement::Parse(const CKvString& source) {
    m_hash = 0;
    m_name = CKvString();
    m_attributes.clear();
    CKvString text = source;
    m_closing = text.GetAt(0) == '/';
    if (m_closing) text.RemoveLeft(1);
    if (!text.NextToken(" \t\n", m_name)) return false;
    m_name.MakeUpper();
    m_hash = m_name.Crc32();
    if (m_closing) return true;
    while (!text.IsEmpty()) {
        CKvString name;
        if (!text.NextToken("=", name)) break;
        name.Trim(kTrimSet);
        if (name.IsEmpty()) continue;
        text.Trim(kTrimSet);
        CKvString value;
        if (text.NextToken(" \t\n\r", value, true)) value.Trim("\"");
        m_attributes.emplace_back(name, value);
    }
    return true;
}

CKvString CKvMarkupElement::GetAttribute(const char* name, const CKvString& fallback) const {
    for (const auto& [key, value] : m_attributes) {
        if (key.EqualsNoCase(name)) return value;
    }
    return fallback;
}
