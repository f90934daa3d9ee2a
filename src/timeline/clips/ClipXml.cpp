#include "timeline/clips/ClipXml.h"

#include "core/Dictionary.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/ModelXml.h"

std::unique_ptr<CKvError> MakeClipReadError(const CKvXMLReader& reader, const char* literal, const CKvString& suffix) {
    return std::make_unique<CKvError>(CKvDictionary::Instance().Translate(CKvString(literal)) + suffix,
                                      reader.GetPath(), static_cast<std::int32_t>(reader.GetLine()),
                                      static_cast<std::int32_t>(reader.GetColumn()), EKvSeverity::Error);
}

void AppendOpenTag(CKvString& out, std::uint32_t indent, const char* tag) {
    out += CKvString(std::string(indent, ' ').c_str()) + "<" + tag + ">\n";
}

void AppendCloseTag(CKvString& out, std::uint32_t indent, const char* tag) {
    out += CKvString(std::string(indent, ' ').c_str()) + "</" + tag + ">\n";
}

std::uint32_t ReadLeafUInt(CKvXMLReader& reader, std::uint32_t fallback) {
    std::uint32_t value = fallback;
    return ReadLeafText(reader).ToUInt(value) ? value : fallback;
}

EKvChildWalk ReadClipChildren(CKvXMLReader& reader, std::unique_ptr<CKvError>& error, const char* truncated,
                              const std::function<bool(const CKvString&)>& child) {
    bool any = false;
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) {
                error = MakeClipReadError(reader, truncated);
                return EKvChildWalk::Failed;
            }
            any = true;
            const CKvString tag = reader.GetTagName();
            if (!child(tag)) return EKvChildWalk::Failed;
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return EKvChildWalk::Failed;
    }
    return any ? EKvChildWalk::Read : EKvChildWalk::Empty;
}
