#include "timeline/GradingElement.h"

#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/GradingLayer.h"
#include "grading/ModelXml.h"
#include "timeline/clips/ClipXml.h"

namespace {

constexpr const char* kTruncated =
    "$$$/Errors/UnexpectedEndOfFileWhileLookingFor=Unexpected End of File while looking for";

// "parameters" of the short form: "BaseLUT" is the LUT layer's "LUT"; other values keep their names.
void ReadShortFormParameters(CKvXMLReader& reader, CKvGradingLayer& layer) {
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        const CKvString name = reader.GetTagName();
        const CKvString value = ReadLeafText(reader);
        layer.SetText(name.EqualsNoCase("BaseLUT") ? CKvString("LUT") : name, value, CKvString());
    }
}

// "base" (the layer's visibility) holding "sublayer0" (its opacity and parameters).
std::unique_ptr<CKvGradingLayer> ReadShortForm(CKvXMLReader& reader) {
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("LUT");
    while (!reader.NextElement() && !reader.IsAtEnd()) {
        const CKvString tag = reader.GetTagName();
        if (tag.EqualsNoCase("visible")) {
            layer->SetVisible(ReadLeafBool(reader, true));
        } else if (tag.EqualsNoCase("sublayer0")) {
            while (!reader.NextElement() && !reader.IsAtEnd()) {
                const CKvString child = reader.GetTagName();
                if (child.EqualsNoCase("opacity"))
                    layer->SetOpacity(static_cast<float>(ReadLeafDouble(reader, 1.0)));
                else if (child.EqualsNoCase("parameters"))
                    ReadShortFormParameters(reader, *layer);
                else
                    SkipModelElement(reader);
            }
        } else {
            SkipModelElement(reader);
        }
    }
    return layer;
}

}  // namespace

bool KvReadGradingKeyframe(CKvXMLReader& reader, CKvKeyframedGrading& grading, std::unique_ptr<CKvError>& error) {
    auto keyframe = MakeRef<CKvGrading>();
    bool empty = true;
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) {
                error = MakeClipReadError(reader, kTruncated, " </keyframe>");
                return false;
            }
            empty = false;
            bool failed = false;
            if (keyframe->ReadContentElement(reader, error, failed)) {
                if (failed) return false;
                continue;
            }
            if (failed) return false;
            if (reader.GetTagName().EqualsNoCase("base")) {
                std::unique_ptr<CKvGradingLayer> layer = ReadShortForm(reader);
                if (reader.IsAtEnd()) {
                    error = MakeClipReadError(reader, kTruncated, " </base>");
                    return false;
                }
                // A short form without a LUT file grades nothing.
                if (layer->Find("LUT")) keyframe->AddLayer(std::move(layer));
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return false;
    }
    if (empty) {
        error = MakeClipReadError(
            reader, "$$$/Errors/EmptyKeyframeTagInGradingDefinition=Empty <keyframe> tag in grading definition");
        return false;
    }
    CKvGradingKeyframes& keys = grading.MakeUnique();
    keys.Append(std::move(keyframe));
    keys.SetFrame(keys.GetFrame());
    return true;
}

bool KvReadGradingElement(CKvXMLReader& reader, SKvGradingElement& element, std::unique_ptr<CKvError>& error,
                          const char* duplicateMask) {
    element.grading = MakeRef<CKvKeyframedGrading>();
    element.grading->MakeUnique().Clear();
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) {
                error = MakeClipReadError(reader, kTruncated, " </grading>");
                return false;
            }
            const CKvString tag = reader.GetTagName();
            if (tag.EqualsNoCase("name")) {
                element.grading->SetName(ReadLeafText(reader));
            } else if (tag.EqualsNoCase("keyframe")) {
                if (!KvReadGradingKeyframe(reader, *element.grading, error)) return false;
            } else if (tag.EqualsNoCase("mask")) {
                if (element.mask) {
                    error = MakeClipReadError(reader, duplicateMask);
                    return false;
                }
                CKvString name;
                while (!reader.NextElement() && !reader.IsAtEnd()) {
                    const CKvString child = reader.GetTagName();
                    if (child.EqualsNoCase("name")) {
                        name = ReadLeafText(reader);
                    } else if (child.EqualsNoCase("data")) {
                        element.mask = CKvMask::ReadXml(reader, error);
                        if (!element.mask) return false;
                    } else {
                        SkipModelElement(reader);
                    }
                }
                if (element.mask && !name.IsEmpty()) element.mask->SetName(name);
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return false;
    }
    if (!element.grading->HasKeyframes()) element.grading->Reset();
    return true;
}
