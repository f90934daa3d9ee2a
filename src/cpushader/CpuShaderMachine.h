#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "cpushader/TextureUnit.h"

class CKvImageBuffer;
class CKvPlanarImage;
class CKvScriptInterpreter;
struct CKvShaderProgram;

/// The processor twin of the GPU grading shaders: runs chains of one to four effects, selected by name, over
/// images of float pixels, with eight texture units that effects sample. Each user constructs its own machine and
/// uses it from one thread at a time; a run spreads its rows over the shared kept workers and gives the same bits
/// for any thread count.
///
/// Texture units: unit 0 is always the effect's input; in a chain, unit 0 is the previous pass's output and unit 1
/// the run's input. Callers bind tables to units 1 to 7 before a run; units 2 to 7 keep their bindings in chains,
/// and so does unit 1 in a chain's first pass. An effect that samples an unbound unit fails the run.
class CKvCpuShaderMachine {
public:
    static constexpr std::uint32_t kUnitCount = 8;
    static constexpr std::uint32_t kMaxEffects = 4;

    /// How the last pass's result is mixed with the input: factor = opacity x A x M, where A is 1, the input's
    /// alpha or one minus it, and M 1, the mask or one minus it; red, green and blue become
    /// input + (result - input) x factor, and alpha keeps the result's. A one-channel source has no colour to mix
    /// with: its runs are never mixed.
    struct Mix {
        bool noBlend = true;  ///< the result as it is
        float opacity = 1.0f;
        const float* mask = nullptr;  ///< height rows of width floats, top row first; may be null
        std::uint32_t blendMode = 0;  ///< 0 plain, 1 by the input's alpha, other values by one minus it
        std::uint32_t maskMode = 0;   ///< 0 none, 1 by the mask, other values by one minus it
    };

    CKvCpuShaderMachine();

    /// Binds float texels (1 or 4 channels, rows one after another; a 2D table's rows at the power-of-two pitch
    /// of its row bytes) to a unit. False for a unit above 7, for unit 0 with a target other than the rectangle,
    /// for channels other than 1 and 4, and for a 3D table of more than 16,777,216 texels; the unit is then
    /// unchanged. The texels stay the caller's and must outlive every run that samples the unit.
    [[nodiscard]] bool SetTexture(std::uint32_t unit, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                  std::int32_t target, std::uint32_t channels, const float* texels, bool flip);
    [[nodiscard]] const CKvCpuTextureUnit& Unit(std::uint32_t unit) const { return m_units[unit & 7]; }

    /// The four components of the named vector variable (".x" to ".w") of the parameter source; 0 where the
    /// source or the component is missing.
    [[nodiscard]] std::array<float, 4> FetchVector(const CKvString& name) const;

    /// Threads that a run may use, the caller's included (at least 1). The default is the processor count, at
    /// most 8.
    void SetThreadCount(std::uint32_t threads) { m_threads = threads == 0 ? 1 : threads; }
    [[nodiscard]] std::uint32_t ThreadCount() const { return m_threads; }

    /// Applies `count` effects in order to `source` and writes the result into `destination` (which may be the
    /// source; both of one size, any pixel format that converts to and from RGBA float). `parameters` may be null
    /// for effects that read none (every parameter then reads 0). False, with `LastError` saying why and no row of
    /// the destination written, for null or different-sized images, an unknown name, more than four names, an
    /// effect that samples an unbound or unsuitable unit, or a source that cannot be read. A raw mosaic (the Bayer
    /// flag) is first interpolated by the high-quality de-Bayer pair of its pattern, unless the first name
    /// contains "DeBayer" or "RAW".
    [[nodiscard]] bool Run(CKvImageBuffer* destination, CKvImageBuffer* source, const CKvString* names,
                           std::uint32_t count, const CKvScriptInterpreter* parameters, const Mix& mix,
                           const std::uint8_t* options = nullptr, std::uint32_t mode = 0);
    /// The same with programs built already (by the caller's own builder, say) in place of effect names.
    [[nodiscard]] bool RunPrograms(CKvImageBuffer* destination, CKvImageBuffer* source,
                                   const CKvShaderProgram* programs, std::uint32_t count,
                                   const CKvScriptInterpreter* parameters, const Mix& mix);
    /// The same over the decoders' planar images: the source is read as float RGBA (or one float channel), and
    /// a destination without a fitting format becomes interleaved float RGBA of the source's size.
    [[nodiscard]] bool RunPlanar(CKvPlanarImage* destination, CKvPlanarImage* source, const CKvString* names,
                                 std::uint32_t count, const CKvScriptInterpreter* parameters, const Mix& mix,
                                 const std::uint8_t* options = nullptr, std::uint32_t mode = 0);

    /// Why the last run failed; empty after a run that succeeded.
    [[nodiscard]] const CKvString& LastError() const { return m_lastError; }

private:
    bool Fail(CKvString message);
    /// The mosaic interpolated to float RGBA by the high-quality pair of its pattern; null (with `LastError`)
    /// on failure.
    std::unique_ptr<CKvImageBuffer> DeBayerForRun(CKvImageBuffer& mosaic);
    /// RunPrograms without the guard against running out of memory.
    bool RunPasses(CKvImageBuffer* destination, CKvImageBuffer* source, const CKvShaderProgram* programs,
                   std::uint32_t count, const CKvScriptInterpreter* parameters, const Mix& mix);
    /// Both images given and of one size, and 1 to 4 effects.
    bool CheckRun(const CKvImageBuffer* destination, const CKvImageBuffer* source, const void* effects,
                  std::uint32_t count);

    std::array<CKvCpuTextureUnit, kUnitCount> m_units{};
    const CKvScriptInterpreter* m_parameters = nullptr;  // during a run
    std::uint32_t m_threads;
    bool m_keepShared = false;  // RunPlanar writes into planes it has wrapped
    CKvString m_lastError;
};
