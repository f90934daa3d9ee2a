#pragma once

#include "core/String.h"

#include <cstdint>
#include <memory>
#include <vector>

/// One camera or film encoding that the colour-space stage can linearise: its display name, the conversion of an
/// RGB triple to linear and back on the processor (each channel alike, in 32-bit floats), and the fragment-program
/// text of the to-linear conversion, which works on r0 (R, G, B in x, y, z) with r1 to r3 as temporaries.
class CKvTransferCurve {
public:
    virtual ~CKvTransferCurve() = default;

    [[nodiscard]] virtual CKvString GetName() const = 0;
    virtual void ToLinear(float* rgb) const = 0;
    /// The two Alexa LogC curves have no inverse here and leave the triple as it is.
    virtual void FromLinear(float* rgb) const = 0;
    /// Empty for "Linear".
    [[nodiscard]] virtual CKvString GetToLinearProgram() const = 0;
    /// Empty for every curve but "JPEG Gamma (2.2)".
    [[nodiscard]] virtual CKvString GetFromLinearProgram() const = 0;
};

/// The nine curves in their fixed order: the index is what the "InputCurve" parameter and the CPU effects' mode
/// store. Built once, then only read.
class CKvTransferCurveRegistry {
public:
    enum ECurve : std::uint32_t {
        Linear = 0,
        ArriscanLog = 1,
        AlexaLogCV2 = 2,
        AlexaLogCV3 = 3,
        SLogA = 4,
        CineonLog = 5,
        RedLog = 6,
        Panalog = 7,
        JpegGamma = 8,
        Count = 9
    };

    CKvTransferCurveRegistry();

    [[nodiscard]] std::uint32_t GetCount() const { return std::uint32_t(m_curves.size()); }
    /// Null for an index at or past the count.
    [[nodiscard]] const CKvTransferCurve* Get(std::uint32_t index) const {
        return index < m_curves.size() ? m_curves[index].get() : nullptr;
    }
    /// The index that a shader's "InputCurve" value selects: rounded to the nearest integer (halves up), and the last
    /// curve for anything past it or below 0; not-a-number selects "Linear".
    [[nodiscard]] std::uint32_t IndexOf(double inputCurve) const;

private:
    std::vector<std::unique_ptr<CKvTransferCurve>> m_curves;
};

/// The process-wide registry, built on the first call.
[[nodiscard]] const CKvTransferCurveRegistry& GetTransferCurves();
