#pragma once

#include <memory>

#include "core/Error.h"
#include "timeline/clips/Clip.h"

class CKvXMLReader;

/// A transition of an operator track: how the tracks below blend with the tracks above during the clip, and
/// which constant blend follows it.
class CKvOperatorClip : public CKvClip {
public:
    /// The operators; their names are written in composition files.
    enum EOperator : std::int32_t { Fade = 0, Over = 1 };
    /// How the blend runs across the clip.
    enum EEnvelope : std::int32_t { ConstantUp = 0, ConstantDown = 1, LinearUp = 2, LinearDown = 3 };

    CKvOperatorClip(std::int32_t position, std::int32_t duration, std::int32_t operatorKind, std::int32_t envelope,
                    std::int32_t operatorAfter, std::int32_t envelopeAfter);

    [[nodiscard]] EKvClipKind GetKind() const override { return EKvClipKind::Operator; }
    [[nodiscard]] std::unique_ptr<CKvClip> Clone(bool shareData) const override;
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] std::uint64_t GetSizeInBytes() const override { return sizeof(*this); }

    /// The term at timeline frame `frame`: the track's default before the clip, the blend inside, the "after"
    /// blend from its end on.
    [[nodiscard]] CKvString BuildCompositionString(std::int32_t frame) const;

    /// Reads an "operator" element whose start tag was just read. Null and no error for an element without
    /// children; null with a report on failure.
    [[nodiscard]] static std::unique_ptr<CKvOperatorClip> ReadXml(CKvXMLReader& reader,
                                                                  std::unique_ptr<CKvError>& error);

    [[nodiscard]] std::int32_t GetOperator() const { return m_operator; }
    [[nodiscard]] std::int32_t GetEnvelope() const { return m_envelope; }
    [[nodiscard]] std::int32_t GetOperatorAfter() const { return m_operatorAfter; }
    [[nodiscard]] std::int32_t GetEnvelopeAfter() const { return m_envelopeAfter; }
    /// The blend from the clip's end on: 0 fade, 1 over; 0 constant up, 1 constant down.
    void SetOperatorAfter(std::int32_t op) { m_operatorAfter = op; }
    void SetEnvelopeAfter(std::int32_t envelope) { m_envelopeAfter = envelope; }
    /// Fade and over change places; the track hears of it.
    void ToggleOperator();
    /// Constant up, constant down, bottom to top, top to bottom, and round again; the track hears of it.
    void CycleEnvelope();

private:
    CKvOperatorClip(const CKvOperatorClip& source) = default;

    std::int32_t m_operator;
    std::int32_t m_envelope;
    std::int32_t m_operatorAfter;
    std::int32_t m_envelopeAfter;  // ConstantUp or ConstantDown
};
