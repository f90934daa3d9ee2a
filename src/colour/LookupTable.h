#pragma once

#include "core/AnimCurve.h"
#include "core/Error.h"
#include "core/ScriptInterpreter.h"
#include "core/SharedObject.h"
#include "core/String.h"

#include <array>
#include <cstdint>
#include <memory>

/// A one-dimensional colour transform given as four keyframe curves (red, green, blue, alpha) or as a compiled
/// script, read from lookup-table files: Cineon log-to-display settings (key-value text or a "Log10Bit" XML
/// document), a channel table headed "LUT", a "Lookup" expression of four curves, plain columns of three integers,
/// or a script section. Curve times are inputs (0 to 1 spans the input range) and values outputs; the integer forms
/// are normalised to 0 to 1. One owner at a time.
class CKvLookupTable : public CKvSharedObject {
public:
    enum EChannel { Red = 0, Green = 1, Blue = 2, Alpha = 3 };

    CKvLookupTable() = default;
    ~CKvLookupTable() override = default;

    /// Drops curves and script.
    void Release();
    /// Four empty curves, Catmull-Rom with slope extrapolation.
    void CreateCurves();
    /// Removes every key of the curves there are.
    void ClearKeys();

    /// Reads the file (a name not found as it stands is looked up among the LUT folders). False with `error` set
    /// when it cannot be read or is no lookup table.
    [[nodiscard]] bool Load(const CKvString& path, std::unique_ptr<CKvError>* error);
    /// Load's readers over a file's text; `path` names it in the messages.
    [[nodiscard]] bool LoadText(const CKvString& text, const CKvString& path, CKvString* error);

    /// `n` RGB triples for the inputs i/(n - 1) (`n` of 1: the input 0).
    void Sample(float* out, std::uint32_t n);
    /// `n` RGBA pixels in place, each channel through its own curve (or the script).
    void Apply(float* pixels, std::uint32_t n);

    [[nodiscard]] bool ParseCineonText(const CKvString& text);
    [[nodiscard]] bool ParseCineonXml(const CKvString& text);
    [[nodiscard]] bool ParseChannelTable(const CKvString& text);
    [[nodiscard]] bool ParseLookupCurves(const CKvString& text);
    [[nodiscard]] bool ParseColumns(const CKvString& text);
    [[nodiscard]] bool ParseScript(const CKvString& text);

    void SetIdentity();
    /// Printing-density log to display: codes 0 to 1023 of each channel to 0 to 1, with a soft roll-off of
    /// `softClip` codes below white.
    void BuildCineonCurves(const double gammaLog[3], const double gammaDisplay[3], const std::uint32_t black[3],
                           const std::uint32_t white[3], const std::uint32_t softClip[3]);
    void SetCineonUniform(double gammaLog, double gammaDisplay, std::uint32_t black, std::uint32_t white,
                          std::uint32_t softClip);
    /// Divides every value by 255, 1023 or 65535 (the smallest that holds the largest) and, with `scaleTimes`,
    /// stretches the times so that the last key lies at 1.
    void Normalize(bool scaleTimes);

    [[nodiscard]] CKvAnimCurve* GetCurve(EChannel channel) const { return m_curves[channel].get(); }
    [[nodiscard]] CKvScriptInterpreter* GetScript() const { return m_script.get(); }

private:
    /// One curve expression from the front of `text`, which keeps what follows it.
    [[nodiscard]] bool ParseCurve(CKvString& text, CKvAnimCurve& curve);
    void SetAlphaIdentity();
    /// The curve readers fill curves that exist: made here when a reader is called on its own.
    void EnsureCurves();

    std::array<std::unique_ptr<CKvAnimCurve>, 4> m_curves;
    std::unique_ptr<CKvScriptInterpreter> m_script;
};
