#include "grading/GradingLayer.h"

#include <cmath>

#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/Grading.h"
#include "grading/ModelListeners.h"
#include "grading/ModelXml.h"
#include "grading/ParameterName.h"

CKvRef<CKvParameterTable> CKvGradingLayerData::Clone() const {
    auto copy = MakeRef<CKvGradingLayerData>();
    for (const auto& entry : GetMap()) copy->GetMap().Set(entry.key, entry.value->Clone());
    copy->shaderId = shaderId;
    copy->visible = visible;
    copy->enabled = enabled;
    copy->opacity = opacity;
    copy->mask = mask;
    copy->vectorMask = vectorMask;
    return copy;
}

std::uint64_t CKvGradingLayerData::GetMemoryUse() const {
    return static_cast<std::uint64_t>(shaderId.GetLength()) + 1 + CKvParameterTable::GetMemoryUse();
}

bool CKvGradingLayerData::Equals(const CKvGradingLayerData& other) const {
    if (!shaderId.EqualsNoCase(other.shaderId.GetText()) || GetMap().GetCount() != other.GetMap().GetCount() ||
        visible != other.visible || enabled != other.enabled || opacity != other.opacity)
        return false;
    for (const auto& entry : GetMap()) {
        const CKvProperty* theirs = other.GetMap().Find(entry.key);
        if (!theirs || entry.value->GetString() != theirs->GetString()) return false;
    }
    return true;
}

CKvGradingLayer::CKvGradingLayer() {
    AddTypeId<CKvGradingLayer>();
    (void)CKvParameterSet::SetSharedData(MakeRef<CKvGradingLayerData>());
}

CKvGradingLayer::CKvGradingLayer(const CKvGradingLayer& source) : CKvParameterSet(source) {}

CKvGradingLayer::~CKvGradingLayer() {
    SharedDataListeners().NotifyAll(&IKvSharedDataListener::OnObjectDestroyed,
                                    static_cast<const CKvRunTimeTypeInfo&>(*this));
}

const CKvGradingLayerData& CKvGradingLayer::GetData() const {
    // The constructor installs layer data and `SetSharedData` accepts nothing else for a layer.
    return static_cast<const CKvGradingLayerData&>(GetTable());
}

CKvGradingLayerData& CKvGradingLayer::Edit() {
    MakeUnique();
    TouchOwner();
    // Private now: nobody else sees the payload, so changing it in place is the copy on write's second half.
    return const_cast<CKvGradingLayerData&>(GetData());
}

void CKvGradingLayer::TouchOwner() {
    Touch();
    if (m_owner) m_owner->Touch();
}

bool CKvGradingLayer::SetNumber(const CKvString& name, double value, const CKvString& defaultText) {
    TouchOwner();
    return CKvParameterSet::SetNumber(NormalizeParameterName(name), value, defaultText);
}

bool CKvGradingLayer::SetText(const CKvString& name, const CKvString& value, const CKvString& defaultText) {
    TouchOwner();
    return CKvParameterSet::SetText(NormalizeParameterName(name), value, defaultText);
}

const CKvProperty* CKvGradingLayer::Find(const CKvString& name) const {
    return CKvParameterSet::Find(NormalizeParameterName(name));
}

CKvProperty* CKvGradingLayer::FindOrAdd(const CKvString& name, const CKvParameterSet* templateSet) {
    TouchOwner();
    return CKvParameterSet::FindOrAdd(NormalizeParameterName(name), templateSet);
}

CKvProperty* CKvGradingLayer::GetWritableAt(std::uint32_t index) {
    TouchOwner();
    return CKvParameterSet::GetWritableAt(index);
}

CKvRef<CKvParameterTable> CKvGradingLayer::CreateData() const {
    return MakeRef<CKvGradingLayerData>();
}

bool CKvGradingLayer::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    // A layer's payload is always layer data: the engines read its switches.
    if (!payload || !payload->IsKindOf<CKvGradingLayerData>()) return false;
    if (!CKvParameterSet::SetSharedData(payload)) return false;
    TouchOwner();
    SharedDataListeners().NotifyAll(&IKvSharedDataListener::OnSharedDataChanged,
                                    static_cast<const CKvRunTimeTypeInfo&>(*this));
    return true;
}

void CKvGradingLayer::ShareData(const CKvGradingLayer& source) {
    (void)SetSharedData(source.GetSharedData());
}

void CKvGradingLayer::SetShaderId(const CKvString& id) {
    if (GetData().shaderId == id) return;
    Edit().shaderId = id;
}
void CKvGradingLayer::SetVisible(bool visible) {
    if (GetData().visible == visible) return;
    Edit().visible = visible;
}
void CKvGradingLayer::SetEnabled(bool enabled) {
    if (GetData().enabled == enabled) return;
    Edit().enabled = enabled;
}
void CKvGradingLayer::SetOpacity(float opacity) {
    if (GetData().opacity == opacity) return;
    Edit().opacity = opacity;
}
void CKvGradingLayer::SetMaskIndex(std::int32_t mask) {
    if (GetData().mask == mask) return;
    Edit().mask = mask;
}
void CKvGradingLayer::SetVectorMask(std::int32_t mode) {
    if (GetData().vectorMask == mode) return;
    Edit().vectorMask = mode;
}

namespace {

/// A parameter is neutral when its default is marked "N…" or its value equals the default (numbers within
/// 1e-9, texts ignoring case). A parameter without a default is never neutral.
bool IsParameterNeutral(const CKvProperty& property) {
    const CKvString& defaultText = property.GetDefaultString();
    if (defaultText.IsEmpty()) return false;
    if (defaultText.GetAt(0) == 'N') return true;
    double value = 0;
    double defaultValue = 0;
    const bool numeric = property.IsNumeric() || property.GetString().ToDouble(value);
    if (property.IsNumeric()) value = property.GetDouble(0);
    if (numeric && defaultText.ToDouble(defaultValue)) return std::fabs(value - defaultValue) <= 1e-9;
    return property.GetString().EqualsNoCase(defaultText.GetText());
}

}  // namespace

bool CKvGradingLayer::IsNeutral(bool grayOutNeutral) const {
    const CKvGradingLayerData& data = GetData();
    if (!data.enabled || !data.visible || data.shaderId.IsEmpty() || data.shaderId.EqualsNoCase("noop")) return true;
    const bool colourSpace = data.shaderId.EqualsNoCase("Korvex.ColorSpace");
    const bool correction = data.shaderId.EqualsNoCase("Primary") || data.shaderId.EqualsNoCase("Secondary");
    if (!colourSpace && !correction) return false;
    for (const auto& entry : data.GetMap()) {
        const CKvProperty& property = *entry.value;
        const CKvString& name = property.GetName();
        if (colourSpace && name.EndsWith(CKvString("LUT"), false) &&
            (property.GetString().IsEmpty() || property.GetString() == "*"))
            continue;
        if (correction && grayOutNeutral &&
            (name.StartsWith(CKvString("GrayOut"), false) || name.EqualsNoCase("NeutralGray")))
            continue;
        if (!IsParameterNeutral(property)) return false;
    }
    return true;
}

void CKvGradingLayer::ApplyGrayOut() {
    const CKvProperty* grayOut = Find(CKvString("GrayOut"));
    if (!grayOut || grayOut->GetDouble(0) <= 1e-9) return;
    Edit();
    CKvProperty* editable = CKvParameterSet::FindOrAdd(CKvString("GrayOut"), nullptr);
    if (editable) editable->SetString("0");
}

void CKvGradingLayer::WriteXml(CKvString& out, std::uint32_t indent) const {
    const CKvGradingLayerData& data = GetData();
    out += CKvString::Repeat(' ', static_cast<int>(indent)) + "<shader>\n";
    out += XMLElementLine(indent + 2, CKvString("name"), data.shaderId);
    out += XMLElementLine(indent + 2, CKvString("visible"), data.visible);
    out += XMLElementLine(indent + 2, CKvString("opacity"), ModelDoubleText(data.opacity));
    out += XMLElementLine(indent + 2, CKvString("mask"), data.mask);
    out += XMLElementLine(indent + 2, CKvString("vectormask"), data.vectorMask);
    if (data.GetMap().GetCount() > 0) {
        out += CKvString::Repeat(' ', static_cast<int>(indent + 2)) + "<parameters>\n";
        for (const auto& entry : data.GetMap()) {
            // Gray-out is a way of looking at the layer being edited, never a grade: files never carry it.
            const bool grayOut = entry.value->GetName().EqualsNoCase("GrayOut");
            out +=
                XMLElementLine(indent + 4, entry.value->GetName(), grayOut ? CKvString("0") : entry.value->GetString());
        }
        out += CKvString::Repeat(' ', static_cast<int>(indent + 2)) + "</parameters>\n";
    }
    out += CKvString::Repeat(' ', static_cast<int>(indent)) + "</shader>\n";
}

std::unique_ptr<CKvGradingLayer> CKvGradingLayer::ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error) {
    auto layer = std::make_unique<CKvGradingLayer>();
    try {
        CKvGradingLayerData& data = layer->Edit();
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            const CKvString& tag = reader.GetTagName();
            if (tag.EqualsNoCase("name")) {
                data.shaderId = ReadLeafText(reader);
            } else if (tag.EqualsNoCase("visible")) {
                data.visible = ReadLeafBool(reader, data.visible);
            } else if (tag.EqualsNoCase("enabled")) {
                data.enabled = ReadLeafBool(reader, data.enabled);
            } else if (tag.EqualsNoCase("opacity")) {
                data.opacity = static_cast<float>(ReadLeafDouble(reader, data.opacity));
            } else if (tag.EqualsNoCase("mask")) {
                data.mask = ReadLeafInt(reader, data.mask, 0, 2);
            } else if (tag.EqualsNoCase("vectormask")) {
                data.vectorMask = ReadLeafInt(reader, data.vectorMask, 0, 2);
            } else if (tag.EqualsNoCase("parameters")) {
                while (!reader.NextElement()) {
                    if (reader.IsAtEnd()) break;
                    const CKvString name = NormalizeParameterName(reader.GetTagName());
                    (void)layer->CKvParameterSet::SetText(name, ReadLeafText(reader), CKvString());
                }
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        error = MakeParseErrorReport(reader, parseError);
        return nullptr;
    }
    return layer;
}
