#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compositing/LayerEvaluation.h"
#include "compositing/gl/GLLutTexture.h"
#include "compositing/gl/ProgramFusion.h"
#include "core/StringMap.h"
#include "grading/ShaderDeclaration.h"

class CKvGLEffect;
class CKvGLProgramHost;
class CKvGrading;
class CKvGradingLayer;
class CKvScriptInterpreter;

/// One shader of the OpenGL engine: up to four ARB fragment-program passes drawn one after the other, each with
/// its named locals, up to fifteen LUT units (1 to 15; unit 0 carries the input picture), optional blending, and
/// for a grading layer the state that keeps it in step with the layer's template. A text the driver refuses is
/// reported and drawn with a fallback. Compiled programs are shared through the host by their text, so locals
/// are kept here and loaded at every `Bind`. Lives on the GL thread.
class CKvGLProgram {
public:
    static constexpr std::uint32_t kMaxPasses = 4;
    static constexpr std::uint32_t kUnits = 16;  // 1 to 15 used

    /// A program of the engine's own: the "|"-separated passes of `text`. Alpha mode 1 unless `noAlpha`.
    CKvGLProgram(CKvGLProgramHost& host, CKvGLEffect* owner, const CKvString& text, bool noAlpha);
    /// The program of one layer of a grading; the first `Update` builds it.
    CKvGLProgram(CKvGLProgramHost& host, CKvGLEffect* owner, CKvGrading* grading, std::int32_t layerIndex);
    ~CKvGLProgram();
    CKvGLProgram(const CKvGLProgram&) = delete;
    CKvGLProgram& operator=(const CKvGLProgram&) = delete;

    /// Compiles `text` into pass `pass` (0 to 3); an empty text leaves the pass without program and lowers the
    /// pass count to it.
    void Build(const CKvString& text, std::uint32_t pass);
    /// Sets a named local of every pass that declares it; ignored for a layer program, whose locals come from
    /// its script.
    void SetLocal(const CKvString& name, double x) { SetLocal(name, x, x, x, x); }
    void SetLocal(const CKvString& name, double x, double y, double z, double w);
    void SetColourCoefficients(const float r0[4], const float r1[4], const float r2[4]);
    /// "__scale<unit>" and "__offset<unit>" from the innermost texture of the binding.
    void SetLutScaleOffset(const CKvGLTexture& binding, std::uint32_t unit);
    [[nodiscard]] bool AttachTexture(std::uint32_t unit, std::uint32_t target, bool clampS, bool clampT, bool clampR,
                                     bool linear, const CKvString& path);
    void ReleaseTextures();
    void SetBlend(bool on, std::uint32_t source, std::uint32_t destination);
    /// 0 unmasked, 1 limited by the masks, 2 by the inverted masks.
    void SetMaskMode(std::uint32_t mode) { m_maskMode = mode; }
    /// The layer the program draws, for matching colour probes (compared only).
    [[nodiscard]] const void* GetLayerIdentity() const;
    /// The row order of the picture on unit 0 for printed processor programs: texel row t is the picture's row
    /// scale * t + offset.
    void SetRowOrder(double scale, double offset) { m_rowOrder = {scale, offset}; }

    void Bind(std::uint32_t pass, double pixelSize);
    void Unbind();
    /// From the next `Bind` of pass 0, draws `next` in the same pass on this program's colour at each fragment,
    /// where the two join into one program (see ProgramFusion.h): both are single passes without blending, and
    /// `next` reads its input only where it draws. Both are brought up to date for the pixel size first. The
    /// joined text is compiled once and kept while neither program's text or textures change, so a changed
    /// parameter compiles nothing. False leaves this program drawing alone. `next` must outlive the fusion.
    [[nodiscard]] bool FuseWith(CKvGLProgram& next, double pixelSize);
    /// Draws alone again from the next `Bind`.
    void EndFusion() { m_fusedWith = nullptr; }
    void MarkParametersChanged();
    void InvalidateFile(const CKvString& path);
    /// Brings a layer program up to date with its layer for the pixel size: template, passes, textures, script
    /// and locals. Returns at once for programs of the engine's own and for an unchanged pixel size.
    void Update(double pixelSize);
    /// Writes the text of a built-in pass ("Korvex.…") into pass `pass` from the script's values and the kinds of
    /// texture bound.
    void GenerateBuiltIn(const CKvString& name, std::uint32_t pass);

    [[nodiscard]] std::uint32_t GetPassCount() const { return m_passCount; }
    [[nodiscard]] std::uint32_t GetMaskMode() const { return m_maskMode; }
    [[nodiscard]] std::uint32_t GetAlphaMode() const { return m_alphaMode; }
    [[nodiscard]] float GetOpacity() const { return m_opacity; }
    [[nodiscard]] double GetMinPixelSize() const { return m_minPixelSize; }
    [[nodiscard]] std::int32_t GetLayerIndex() const { return m_layerIndex; }
    [[nodiscard]] CKvGrading* GetGrading() const { return m_grading; }
    [[nodiscard]] const CKvGradingLayer* GetLayer() const;
    [[nodiscard]] bool IsBound() const { return m_bound; }
    [[nodiscard]] const CKvGLTexture* GetUnit(std::uint32_t unit) const {
        return unit < kUnits ? m_units[unit].get() : nullptr;
    }
    /// The slot + 1 of a local of a pass; 0 when the pass does not declare it.
    [[nodiscard]] std::uint32_t FindLocal(std::uint32_t pass, const CKvString& name) const;
    [[nodiscard]] const CKvString& GetGeneratedVariant(std::uint32_t pass) const { return m_passes[pass].variant; }
    [[nodiscard]] const CKvString& GetPassText(std::uint32_t pass) const { return m_passes[pass].text; }
    /// The layer's script after its last run; null for programs of the engine's own.
    [[nodiscard]] const CKvScriptInterpreter* Script() const;

private:
    struct Pass {
        std::uint32_t program = 0;  // shared through the host; 0 = none
        CKvString text;
        CKvString name;                                         // as the template's pass list gives it
        CKvString loadedName;                                   // the program file last compiled into the pass
        CKvString variant;                                      // the built-in variant last compiled into the pass
        std::map<std::string, std::uint32_t> locals;            // upper-cased name -> slot + 1
        std::map<std::uint32_t, std::array<double, 4>> values;  // slot -> value, loaded at Bind
    };
    struct LookupTexture {
        std::uint32_t name = 0;
        std::uint64_t revision = ~std::uint64_t(0);
        std::uint32_t rows = 0;
    };

    /// The joined text of this program's pass and the next one's, kept between frames.
    struct Fusion {
        CKvString firstText, secondText;
        CKvUnitSpans firstUnits{}, secondUnits{};
        std::uint32_t program = 0;  // shared through the host; 0 = the two do not join
        CKvFusedProgram layout;
    };

    void ScanLocals(Pass& pass, const CKvString& text);
    /// The units this program's textures take, by first unit.
    [[nodiscard]] CKvUnitSpans BoundUnits() const;
    /// Binds the LUTs and lookup tables, each on `unitMap[unit]` (the identity when null).
    void BindTextures(const std::array<std::uint32_t, kUnits>* unitMap);
    void LoadLocals(const Pass& pass, std::uint32_t slotOffset) const;
    void BindFused();
    /// Hands the pass's text to the driver on its first draw (compiled texts are shared through the host).
    void Compile(Pass& pass);
    void ReportCompileError(const CKvString& passName, const CKvString& text, const CKvString& error,
                            std::int32_t position);
    void SetSlot(Pass& pass, std::uint32_t slot, double x, double y, double z, double w);
    void SetNamed(Pass& pass, const CKvString& name, double x, double y, double z, double w);
    /// Compiles the program files of the passes whose name changed; a missing one is reported.
    void CompilePassFiles();
    void UploadScriptVariables();
    void SetEdges(Pass& pass);
    void BindLookupTables(const std::array<std::uint32_t, kUnits>* unitMap);
    [[nodiscard]] CKvString GenerateColorSpace(CKvString& variant) const;
    [[nodiscard]] CKvString GeneratePrimary(CKvString& variant) const;
    [[nodiscard]] CKvString GenerateSimplePrimary(CKvString& variant) const;
    [[nodiscard]] CKvString GenerateStereoColorMatch(CKvString& variant) const;

    CKvGLProgramHost& m_host;
    CKvGLEffect* m_owner;
    CKvGrading* m_grading = nullptr;
    std::int32_t m_layerIndex = -1;
    double m_minPixelSize = 0.0;
    bool m_bound = false;
    std::uint32_t m_passCount = 0;
    std::array<Pass, kMaxPasses> m_passes;
    CKvString m_shaderId;
    std::unique_ptr<CKvLayerEvaluation> m_evaluation;  // layer programs only
    std::uint32_t m_maskMode = 0;
    std::uint32_t m_alphaMode = 1;
    float m_opacity = 1.0f;
    bool m_blend = false;
    std::uint32_t m_blendSource = 1;
    std::uint32_t m_blendDestination = 0x0303;
    std::array<std::unique_ptr<CKvGLTexture>, kUnits> m_units;
    std::map<std::uint32_t, LookupTexture> m_lookupTextures;  // by unit
    std::array<double, 2> m_rowOrder{1.0, 0.0};
    bool m_retryTextures = false;  // a LUT file could not be bound: try again at the next update
    Fusion m_fusion;
    CKvGLProgram* m_fusedWith = nullptr;  // borrowed for one draw
};
