#include "timeline/clips/ClipXml.h"

#include "core/Dictionary.h"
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
