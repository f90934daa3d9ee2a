// Property lists: the "properties" element of timeline, clip and reel files.
#include <string>

#include "core/Dictionary.h"
#include "core/Error.h"
#include "core/Metadata.h"
#include "core/TextLayout.h"
#include "core/XMLParseError.h"
#include "core/XMLQuoting.h"
#include "core/XMLReader.h"
#include "core/settings/Property.h"

void CKvMetadata::WriteXml(CKvString& out, std::uint32_t indent) const {
    // A double quote inside a value is doubled, so a value can neither end its line early nor add elements.
    const auto line = [&out](std::uint32_t blanks, const char* tag, const CKvString& value) {
        std::string text(blanks, ' ');
        text += std::string("<") + tag + ">";
        AppendQuotedXMLValue(text, value.View());
        text += std::string("</") + tag + ">\n";
        out += CKvString(text);
    };
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_guarded.properties) {
        out += MakeIndent(indent) + "<property>\n";
        line(indent + 2, "name", entry.key);
        line(indent + 2, "value", entry.value->GetString());
        if (entry.value->IsWeak()) line(indent + 2, "weak", CKvString("1"));
        out += MakeIndent(indent) + "</property>\n";
    }
}

std::unique_ptr<CKvMetadata> ReadMetadata(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    // The report names the reader's file and where it stands.
    const auto fail = [&](const char* literal) {
        error = std::make_unique<CKvError>(CKvDictionary::Instance().Translate(literal), reader.GetPath(),
                                           static_cast<std::int32_t>(reader.GetLine()),
                                           static_cast<std::int32_t>(reader.GetColumn()), EKvSeverity::Error);
        return nullptr;
    };
    auto metadata = std::make_unique<CKvMetadata>();
    try {
        for (;;) {
            if (reader.NextElement() || reader.IsAtEnd()) return metadata;  // the end tag of the list
            if (!reader.GetTagName().EqualsNoCase("property"))
                return fail("$$$/Errors/UnknownTagInPropertyListDefinition=Unknown tag in property list definition");
            CKvString name;
            CKvString value;
            bool weak = false;
            while (!reader.NextElement()) {
                if (reader.IsAtEnd()) return metadata;
                const CKvString& tag = reader.GetTagName();
                if (tag.EqualsNoCase("name")) {
                    name = reader.Text();
                } else if (tag.EqualsNoCase("value")) {
                    value = reader.Text();
                } else if (tag.EqualsNoCase("weak")) {
                    bool flag = false;
                    weak = reader.Text().ToBool(flag) && flag;
                } else {
                    return fail("$$$/Errors/UnknownTagInPropertyDefinition=Unknown tag in property definition");
                }
                (void)reader.SkipElement();
            }
            if (!name.IsEmpty() && !value.IsEmpty()) metadata->Add(name, value, weak);
        }
    } catch (const CKvXMLParseError& parseError) {
        error = std::make_unique<CKvError>(parseError.GetMessage(), reader.GetPath(), parseError.GetLine(),
                                           parseError.GetColumn(), EKvSeverity::Error);
    }
    return nullptr;
}
