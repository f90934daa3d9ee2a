#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/ParameterSet.h"

class CKvGrading;
class CKvXMLReader;

/// The payload of a grading layer: the shader's parameters by name and the layer's switches. Shared by the
/// layers that copy one another until one of them changes it.
class CKvGradingLayerData : public CKvParameterTable {
public:
    CKvGradingLayerData() { AddTypeId<CKvGradingLayerData>(); }

    [[nodiscard]] CKvRef<CKvParameterTable> Clone() const override;
    /// The shader id's bytes plus the parameters' share (`CKvParameterTable::GetMemoryUse`).
    [[nodiscard]] std::uint64_t GetMemoryUse() const override;
    /// Same shader id (ignoring case), parameter count, visible and enabled flags, opacity and parameters.
    [[nodiscard]] bool Equals(const CKvGradingLayerData& other) const;

    CKvString shaderId;
    bool visible = true;
    bool enabled = true;
    float opacity = 1.0f;         // blend of the layer's result with its input
    std::int32_t mask = 0;        // alpha mask: 0 ignore, 1 inside, 2 outside
    std::int32_t vectorMask = 0;  // vector mask: 0 ignore, 1 inside, 2 outside

protected:
    ~CKvGradingLayerData() override = default;
};

/// One shader layer of a grading: a parameter set whose payload is a `CKvGradingLayerData`. Parameter names
/// are normalised (`NormalizeParameterName`) in every lookup. Every change makes the payload private first and
/// touches the owning grading, so that its op name changes. The engines' listeners (`SharedDataListeners`)
/// hear when the payload is replaced and when the layer is destroyed; parameter changes tell them nothing.
/// Held by one grading's layer list; used by one thread at a time.
class CKvGradingLayer : public CKvParameterSet {
public:
    CKvGradingLayer();
    /// Shares the source's payload; no owner.
    CKvGradingLayer(const CKvGradingLayer& source);
    ~CKvGradingLayer() override;

    bool SetNumber(const CKvString& name, double value, const CKvString& defaultText) override;
    bool SetText(const CKvString& name, const CKvString& value, const CKvString& defaultText) override;
    [[nodiscard]] const CKvProperty* Find(const CKvString& name) const override;
    CKvProperty* FindOrAdd(const CKvString& name, const CKvParameterSet* templateSet) override;
    CKvProperty* GetWritableAt(std::uint32_t index) override;
    [[nodiscard]] CKvRef<CKvParameterTable> CreateData() const override;
    /// The parameter set's rule, then the listeners are told.
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override;
    /// Shares the source layer's payload (through `SetSharedData`).
    void ShareData(const CKvGradingLayer& source);

    [[nodiscard]] const CKvGradingLayerData& GetData() const;
    [[nodiscard]] const CKvString& GetShaderId() const { return GetData().shaderId; }
    void SetShaderId(const CKvString& id);
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    void SetOpacity(float opacity);
    void SetMaskIndex(std::int32_t mask);
    void SetVectorMask(std::int32_t mode);

    [[nodiscard]] CKvGrading* GetOwner() const { return m_owner; }
    void SetOwner(CKvGrading* owner) { m_owner = owner; }

    /// Disabled, hidden, no shader or "noop"; else for "Korvex.ColorSpace", "Primary" and "Secondary" every
    /// parameter at its neutral value; any other shader is not neutral. With `grayOutNeutral` the "GrayOut…"
    /// parameters and "NeutralGray" of "Primary" and "Secondary" are not looked at.
    [[nodiscard]] bool IsNeutral(bool grayOutNeutral = false) const;
    /// Sets "GrayOut" to 0 when it is active (above 1e-9).
    void ApplyGrayOut();

    /// A "shader" element at the indent: name, visible, opacity, mask, vectormask and the parameters.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads the element whose start tag the reader just read; null with a report on a parse error. An element
    /// without "name" gives an empty shader id.
    [[nodiscard]] static std::unique_ptr<CKvGradingLayer> ReadXml(CKvXMLReader& reader,
                                                                  std::unique_ptr<CKvError>& error);

private:
    /// The payload for changing, made private first; the owner is touched.
    CKvGradingLayerData& Edit();
    void TouchOwner();

    CKvGrading* m_owner = nullptr;  // borrowed; the grading whose list holds the layer
};
