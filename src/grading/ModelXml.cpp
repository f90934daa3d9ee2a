#include "grading/ModelXml.h"

#include "core/Dictionary.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"

std::unique_ptr<CKvError> MakeModelReadError(const CKvXMLReader& reader, const char* literal) {
    return std::make_unique<CKvError>(CKvDictionary::Instance().Translate(CKvString(literal)), reader.GetPath(),
                                      static_cast<std::int32_t>(reader.GetLine()),
                                      static_cast<std::int32_t>(reader.GetColumn()), EKvSeverity::Error);
}

std::unique_ptr<CKvError> MakeParseErrorReport(const CKvXMLReader& reader, const CKvXMLParseError& parseError) {
    return std::make_unique<CKvError>(parseError.GetMessage(), reader.GetPath(), parseError.GetLine(),
                                      parseError.GetColumn(), EKvSeverity::Error);
}

CKvString ReadLeafText(CKvXMLReader& reader) {
    CKvString text = reader.Text();
    (void)reader.SkipElement();
    return text;
}

void SkipModelElement(CKvXMLReader& reader) {
    (void)reader.SkipElement();
}

CKvString ModelDoubleText(double value) {
    return CKvString::FromDouble(value, 15, false, true);
}

double ReadLeafDouble(CKvXMLReader& reader, double fallback) {
    double value = fallback;
    return ReadLeafText(reader).ToDouble(value) ? value : fallback;
}

bool ReadLeafBool(CKvXMLReader& reader, bool fallback) {
    bool value = fallback;
    return ReadLeafText(reader).ToBool(value) ? value : fallback;
}

std::int32_t ReadLeafInt(CKvXMLReader& reader, std::int32_t fallback, std::int32_t min, std::int32_t max) {
    std::int32_t value = fallback;
    return ReadLeafText(reader).ToInt(value, min, max) ? value : fallback;
}
