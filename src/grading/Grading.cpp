#include "grading/Grading.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Dictionary.h"
#include "core/XMLElementLine.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "grading/Mask.h"
#include "grading/ModelListeners.h"
#include "grading/ModelXml.h"

CKvRef<CKvGradingLayerList> CKvGradingLayerList::Clone() const {
    auto copy = MakeRef<CKvGradingLayerList>();
    copy->layers.reserve(layers.size());
    for (const auto& layer : layers) copy->layers.push_back(std::make_unique<CKvGradingLayer>(*layer));
    copy->selectedLayer = selectedLayer;
    return copy;
}

std::uint64_t CKvGradingLayerList::GetMemoryUse() const {
    std::uint64_t bytes = 0;
    for (const auto& layer : layers) bytes += sizeof(CKvGradingLayer) + layer->GetTable().GetMemoryUse();
    const std::int32_t holders = GetRefCount();
    return holders > 0 ? bytes / static_cast<std::uint64_t>(holders) : bytes;
}

CKvGrading::CKvGrading() : m_layers(MakeRef<CKvGradingLayerList>()) {
    AddTypeId<CKvGrading>();
}

CKvGrading::CKvGrading(const CKvGrading& source)
    : CKvSharedResource(source),
      CKvVersioned(source),
      IKvSettingsObject(source),
      IKvSettingsObjectFactory(source),
      m_layers(source.m_layers),
      m_time(source.m_time),
      m_tween(source.m_tween),
      m_easeIn(source.m_easeIn),
      m_easeOut(source.m_easeOut) {}

CKvGrading::~CKvGrading() {
    SharedDataListeners().NotifyAll(
        &IKvSharedDataListener::OnObjectDestroyed,
        static_cast<const CKvRunTimeTypeInfo&>(static_cast<const CKvSharedResource&>(*this)));
}

void CKvGrading::Assign(const CKvGrading& source) {
    if (&source == this) return;
    m_layers = source.m_layers;
    m_time = source.m_time;
    m_tween = source.m_tween;
    m_easeIn = source.m_easeIn;
    m_easeOut = source.m_easeOut;
    Touch();
}

CKvString CKvGrading::GetOpName() const {
    return CKvString("*grading") + CKvString::FromUInt(GetStamp());
}

const CKvGradingLayer* CKvGrading::FindLayer(std::uint32_t index) const {
    return index < m_layers->layers.size() ? m_layers->layers[index].get() : nullptr;
}

CKvGradingLayer* CKvGrading::GetLayer(std::uint32_t index) {
    CKvGradingLayerList& list = MakeLayersUnique();
    return index < list.layers.size() ? list.layers[index].get() : nullptr;
}

void CKvGrading::AdoptLayers(CKvGradingLayerList& list) {
    for (const auto& layer : list.layers) layer->SetOwner(this);
}

CKvGradingLayerList& CKvGrading::MakeLayersUnique() {
    // A count of 1 cannot rise behind our back: only holders of the list can add references.
    if (m_layers->GetRefCount() > 1) m_layers = m_layers->Clone();
    // The list may have come from a grading that is gone since: its layers must touch this one from now on.
    if (!m_layers->layers.empty() && m_layers->layers.front()->GetOwner() != this) AdoptLayers(*m_layers);
    return *m_layers;
}

std::int32_t CKvGrading::AddLayer(std::unique_ptr<CKvGradingLayer> layer) {
    return InsertLayer(GetLayerCount(), std::move(layer));
}

std::int32_t CKvGrading::InsertLayer(std::uint32_t index, std::unique_ptr<CKvGradingLayer> layer) {
    if (!layer) return -1;
    CKvGradingLayerList& list = MakeLayersUnique();
    const std::size_t at = std::min<std::size_t>(index, list.layers.size());
    try {
        layer->SetOwner(this);
        list.layers.insert(list.layers.begin() + static_cast<std::ptrdiff_t>(at), std::move(layer));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    Touch();
    return static_cast<std::int32_t>(at);
}

std::unique_ptr<CKvGradingLayer> CKvGrading::RemoveLayer(std::uint32_t index) {
    if (index >= GetLayerCount()) return nullptr;
    CKvGradingLayerList& list = MakeLayersUnique();
    std::unique_ptr<CKvGradingLayer> layer = std::move(list.layers[index]);
    list.layers.erase(list.layers.begin() + static_cast<std::ptrdiff_t>(index));
    layer->SetOwner(nullptr);
    Touch();
    return layer;
}

void CKvGrading::ClearLayers() {
    m_layers = MakeRef<CKvGradingLayerList>();
    Touch();
}

void CKvGrading::SetLayerEnabled(std::uint32_t index, bool enabled) {
    const CKvGradingLayer* shown = FindLayer(index);
    if (!shown || shown->GetData().enabled == enabled) return;
    GetLayer(index)->SetEnabled(enabled);
}

void CKvGrading::SetLayerVisible(std::uint32_t index, bool visible) {
    const CKvGradingLayer* shown = FindLayer(index);
    if (!shown || shown->GetData().visible == visible) return;
    GetLayer(index)->SetVisible(visible);
}

void CKvGrading::EnableAllLayers(bool enabled) {
    for (std::uint32_t index = 0; index < GetLayerCount(); ++index) SetLayerEnabled(index, enabled);
}

void CKvGrading::ApplyGrayOut() {
    for (std::uint32_t index = 0; index < GetLayerCount(); ++index) {
        const CKvProperty* grayOut = FindLayer(index)->Find(CKvString("GrayOut"));
        if (grayOut && grayOut->GetDouble(0) > 1e-9) GetLayer(index)->ApplyGrayOut();
    }
}

void CKvGrading::SetSelectedLayer(std::int32_t index) {
    if (m_layers->selectedLayer == index) return;
    MakeLayersUnique().selectedLayer = index;
    Touch();
}

bool CKvGrading::IsNeutral(bool grayOutNeutral) const {
    for (const auto& layer : m_layers->layers)
        if (!layer->IsNeutral(grayOutNeutral)) return false;
    return true;
}

bool CKvGrading::AnyLayerOutputsAlpha() const {
    for (const auto& layer : m_layers->layers) {
        const CKvProperty* toAlpha = layer->Find(CKvString("ToAlpha"));
        if (toAlpha && toAlpha->GetDouble(0) > 1e-9) return true;
    }
    return false;
}

void CKvGrading::SetTime(double time) {
    if (m_time == time) return;
    m_time = time;
    Touch();
}

void CKvGrading::SetTween(bool tween) {
    if (m_tween == tween) return;
    m_tween = tween;
    Touch();
}

void CKvGrading::SetEase(double easeIn, double easeOut) {
    if (m_easeIn == easeIn && m_easeOut == easeOut) return;
    m_easeIn = easeIn;
    m_easeOut = easeOut;
    Touch();
}

CKvRef<CKvSharedResource> CKvGrading::GetSharedData() const {
    if (!m_state || m_state->stamp != GetStamp() || m_state->layers.Get() != m_layers.Get()) {
        auto state = MakeRef<CKvGradingState>();
        state->layers = m_layers;
        state->time = m_time;
        state->tween = m_tween;
        state->easeIn = m_easeIn;
        state->easeOut = m_easeOut;
        state->stamp = GetStamp();
        m_state = state;
    }
    return m_state;
}

bool CKvGrading::SetSharedData(const CKvRef<CKvSharedResource>& payload) {
    if (!payload || !payload->IsKindOf<CKvGradingState>()) return false;
    const auto* state = static_cast<const CKvGradingState*>(payload.Get());
    m_layers = state->layers;
    m_time = state->time;
    m_tween = state->tween;
    m_easeIn = state->easeIn;
    m_easeOut = state->easeOut;
    Touch();
    return true;
}

void CKvGrading::WriteContent(CKvString& out, std::uint32_t indent) const {
    out += XMLElementLine(indent, CKvString("time"), ModelDoubleText(m_time));
    out += XMLElementLine(indent, CKvString("tween"), m_tween);
    out += XMLElementLine(indent, CKvString("easein"), ModelDoubleText(m_easeIn));
    out += XMLElementLine(indent, CKvString("easeout"), ModelDoubleText(m_easeOut));
    out += XMLElementLine(indent, CKvString("selectedlayer"), m_layers->selectedLayer);
    for (const auto& layer : m_layers->layers) layer->WriteXml(out, indent);
}

bool CKvGrading::ReadContentElement(CKvXMLReader& reader, std::unique_ptr<CKvError>& error, bool& failed) {
    failed = false;
    const CKvString& tag = reader.GetTagName();
    if (tag.EqualsNoCase("time")) {
        m_time = ReadLeafDouble(reader, m_time);
    } else if (tag.EqualsNoCase("tween")) {
        m_tween = ReadLeafBool(reader, m_tween);
    } else if (tag.EqualsNoCase("easein")) {
        m_easeIn = ReadLeafDouble(reader, m_easeIn);
    } else if (tag.EqualsNoCase("easeout")) {
        m_easeOut = ReadLeafDouble(reader, m_easeOut);
    } else if (tag.EqualsNoCase("selectedlayer")) {
        MakeLayersUnique().selectedLayer = ReadLeafInt(reader, m_layers->selectedLayer, 0);
    } else if (tag.EqualsNoCase("shader")) {
        std::unique_ptr<CKvGradingLayer> layer = CKvGradingLayer::ReadXml(reader, error);
        if (!layer) {
            failed = true;
        } else if (!layer->GetShaderId().IsEmpty()) {
            (void)AddLayer(std::move(layer));
        }
    } else {
        return false;
    }
    Touch();
    return true;
}

void CKvGrading::WriteXml(CKvString& out, std::uint32_t indent) const {
    out += CKvString::Repeat(' ', static_cast<int>(indent)) + "<Grading>\n";
    WriteContent(out, indent + 2);
    out += CKvString::Repeat(' ', static_cast<int>(indent)) + "</Grading>\n";
}

CKvSettingsObjectPtr CKvGrading::Clone() const {
    return CKvSettingsObjectPtr(new CKvGrading(*this));
}

CKvSettingsObjectPtr CKvGrading::CreateFromXml(CKvXMLReader& reader) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    std::unique_ptr<CKvError> error;
    try {
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) break;
            bool failed = false;
            if (!grading->ReadContentElement(reader, error, failed)) SkipModelElement(reader);
            if (failed) return nullptr;
        }
    } catch (const CKvXMLParseError&) {
        return nullptr;
    }
    return CKvSettingsObjectPtr(grading.Detach());
}

namespace {

IKvLookMaskIO* g_lookMaskIO = &CKvMask::LookIO();  // the mask model's, unless replaced

const char* const kNoLook = "$$$/Errors/NotALookFile=The text is not a look file";

/// The hexadecimal text of the table as the LUT reader takes it: little-endian floats, red fastest.
CKvString LutDataText(const std::vector<float>& rgb) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(rgb.size() * 8);
    for (const float sample : rgb) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte) {
            const std::uint32_t b = (bits >> (8 * byte)) & 0xFF;
            text += digits[b >> 4];
            text += digits[b & 15];
        }
    }
    return CKvString(text);
}

}  // namespace

void SetLookMaskIO(IKvLookMaskIO* io) {
    g_lookMaskIO = io;
}
IKvLookMaskIO* GetLookMaskIO() {
    return g_lookMaskIO;
}

bool CKvGrading::ReadLookFile(const CKvString& text, CKvRef<CKvMask>* maskSlot, std::uint32_t* lutSize,
                              bool takeColourSpace, CKvString* error) {
    // Everything is read into a scratch grading first, so that a garbled look leaves this one as it was.
    CKvRef<CKvGrading> scratch = MakeRef<CKvGrading>();
    std::uint32_t size = 0;
    std::unique_ptr<CKvError> report;
    CKvXMLReader reader;
    const auto refuse = [&](const CKvString& message) {
        if (error) *error = message;
        return false;
    };
    if (!reader.Open(text, false)) return refuse(CKvDictionary::Instance().Translate(CKvString(kNoLook)));
    try {
        if (reader.NextElement() || reader.IsAtEnd() || !reader.GetTagName().EqualsNoCase("look"))
            return refuse(CKvDictionary::Instance().Translate(CKvString(kNoLook)));
        while (!reader.NextElement()) {
            if (reader.IsAtEnd()) return refuse(CKvDictionary::Instance().Translate(CKvString(kNoLook)));
            const CKvString& tag = reader.GetTagName();
            if (tag.EqualsNoCase("shader")) {
                std::unique_ptr<CKvGradingLayer> layer = CKvGradingLayer::ReadXml(reader, report);
                if (!layer) return refuse(report->GetMessage());
                if (layer->GetShaderId().IsEmpty()) continue;
                if (!takeColourSpace && layer->GetShaderId().EqualsNoCase("Korvex.ColorSpace")) continue;
                (void)scratch->AddLayer(std::move(layer));
            } else if (tag.EqualsNoCase("LUT")) {
                while (!reader.NextElement()) {
                    if (reader.IsAtEnd()) break;
                    if (reader.GetTagName().EqualsNoCase("size")) {
                        (void)ReadLeafText(reader).ToUInt(size);
                    } else {
                        SkipModelElement(reader);
                    }
                }
            } else if (tag.EqualsNoCase("mask") && maskSlot && g_lookMaskIO) {
                if (g_lookMaskIO->ReadMask(reader, *maskSlot, report)) continue;
                report.reset();  // a mask that does not read leaves the slot empty
            } else {
                SkipModelElement(reader);
            }
        }
    } catch (const CKvXMLParseError& parseError) {
        return refuse(parseError.GetMessage());
    }
    for (auto& layer : scratch->MakeLayersUnique().layers) (void)AddLayer(std::make_unique<CKvGradingLayer>(*layer));
    if (lutSize) *lutSize = size;
    return true;
}

bool CKvGrading::WriteLookFile(CKvString& out, const CKvMask* mask, std::uint32_t lutSize,
                               const LutBaker& baker) const {
    CKvString text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<look>\n");
    if (lutSize != 0 && baker) {
        std::vector<float> rgb;
        if (!baker(*this, lutSize, rgb) || rgb.size() != static_cast<std::size_t>(lutSize) * lutSize * lutSize * 3)
            return false;
        // The table comes first: the LUT reader takes a look whose first child is "LUT".
        text += "  <LUT>\n";
        text += XMLElementLine(4, CKvString("size"), lutSize);
        text += XMLElementLine(4, CKvString("data"), LutDataText(rgb));
        text += "  </LUT>\n";
    }
    for (const auto& layer : m_layers->layers) layer->WriteXml(text, 2);
    if (mask && g_lookMaskIO) g_lookMaskIO->WriteMask(*mask, text, 2);
    text += "</look>\n";
    out = text;
    return true;
}
