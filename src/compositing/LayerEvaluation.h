#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "compositing/CompositionWalk.h"
#include "core/ScriptInterpreter.h"
#include "core/String.h"
#include "core/StringMap.h"
#include "grading/ShaderDeclaration.h"

class CKvGradingLayer;

/// A LUT file bound to a texture unit for a layer's passes.
struct CKvLayerTexture {
    std::uint32_t unit = 0;  ///< 1 to 15
    std::uint32_t target = CKvShaderTextureDecl::Automatic;
    bool clampS = true, clampT = true, clampR = true;
    bool interpolate = true;
    CKvString path;  ///< resolved through the LUT name map and the template's folder
};

/// What one grading layer evaluates to, the same for both engines: the template's passes, its script run over
/// the layer's parameters, its lookup tables filled, its texture lists resolved to LUT paths, the layer's mask
/// and alpha modes and opacity, and for the built-in passes the options record and mode that say which stages
/// the pass holds. An engine keeps one per layer program and calls `Update` before it draws; the evaluation
/// does no drawing and binds nothing.
///
/// The template is the shader library's template of the layer's shader id, or the built-in declaration of
/// "Korvex.ColorSpace"; without either the pass list is the id itself.
class CKvLayerEvaluation {
public:
    static constexpr std::size_t kMaxPasses = 4;
    static constexpr std::size_t kOptionBytes = 16;

    /// What `Update` did.
    enum class EUpdate {
        Unchanged,   ///< the pixel size was the one of the last update: nothing was done
        Parameters,  ///< same template: the script ran again over the layer's values
        Rebuilt,     ///< another template (or the first update): passes, tables and textures are new
    };

    CKvLayerEvaluation();
    ~CKvLayerEvaluation();
    CKvLayerEvaluation(const CKvLayerEvaluation&) = delete;
    CKvLayerEvaluation& operator=(const CKvLayerEvaluation&) = delete;

    /// Brings the evaluation up to date with the layer for the pixel size. Nothing happens at the pixel size of
    /// the last update unless `MarkChanged` was called since (a NaN size always updates).
    EUpdate Update(const CKvGradingLayer& layer, double pixelSize);
    /// The layer changed: the next update refreshes the parameters (and rebuilds when the id changed).
    void MarkChanged() { m_lastPixelSize = 0.0; }
    /// A template or program file changed: the next update rebuilds when `path` is the layer's shader id or
    /// the template's file (compared as file paths).
    void InvalidateFile(const CKvString& path);

    // The template.
    [[nodiscard]] const CKvString& GetShaderId() const { return m_shaderId; }
    /// The folder of the template file, with a trailing '/'; empty for built-in or missing templates.
    [[nodiscard]] const CKvString& GetTemplateFolder() const { return m_templateFolder; }
    /// False when the library has no template of the id (and the id is no built-in one).
    [[nodiscard]] bool HasTemplate() const { return m_hasTemplate; }
    [[nodiscard]] double GetMinPixelSize() const { return m_minPixelSize; }
    /// 0 to 4 pass names, blanks trimmed.
    [[nodiscard]] const std::vector<CKvString>& GetPasses() const { return m_passes; }

    // The layer's values at the last update.
    /// 0 unmasked, 1 limited by the masks, 2 by the inverted masks: the layer's "vectormask".
    [[nodiscard]] std::uint32_t GetMaskMode() const { return m_maskMode; }
    /// 0 none, 1 weight by the input's alpha, 2 by one minus it: the layer's "mask".
    [[nodiscard]] std::uint32_t GetAlphaMode() const { return m_alphaMode; }
    [[nodiscard]] float GetOpacity() const { return m_opacity; }

    /// The script's variables after the run: the parameters of every pass.
    [[nodiscard]] const CKvScriptInterpreter& GetScript() const { return *m_script; }
    [[nodiscard]] const CKvOwningStringMap<CKvShaderLookupTable>& GetLookupTables() const { return m_tables; }
    /// The texture lists with a LUT named, in the declaration map's order; a unit whose list is empty or "*" is
    /// not listed.
    [[nodiscard]] const std::vector<CKvLayerTexture>& GetTextures() const { return m_textures; }

    /// The options record and mode of a built-in pass ("Korvex.ColorSpace", "Korvex.Primary",
    /// "Korvex.SimplePrimary", "Korvex.StereoColorMatch"), from the script's values and the LUT kinds bound to
    /// the template's units (`lutKinds[u]`). All bytes 0 for other names.
    struct BuiltInOptions {
        std::array<std::uint8_t, kOptionBytes> bytes{};
        std::uint32_t mode = 0;  ///< the transfer-curve index of "Korvex.ColorSpace"
        /// The variant name of the generated program ("Korvex.Primary.LMH.GammaM", say).
        CKvString variant;
    };
    [[nodiscard]] BuiltInOptions GetBuiltInOptions(const CKvString& pass,
                                                   const std::array<EWalkLutKind, 16>& lutKinds) const;

    /// Problems of the last update, as markup for the engine's report (each replacing the previous), or empty.
    [[nodiscard]] const CKvString& GetReport() const { return m_report; }

    /// The report texts; the names are escaped, so that no markup (a link, say) can be planted through them.
    [[nodiscard]] static CKvString MissingTemplateReport(const CKvString& id);
    [[nodiscard]] static CKvString MissingShaderReport(const CKvString& name);

private:
    void Rebuild(const CKvGradingLayer& layer, double pixelSize);
    void RunScript(const CKvGradingLayer& layer, double pixelSize);
    void ResolveTextures(const CKvGradingLayer& layer);

    double m_lastPixelSize = 0.0;  // 0 forces the first update
    CKvString m_shaderId;
    bool m_idValid = false;
    CKvString m_templateFolder;
    CKvString m_templatePath;
    bool m_hasTemplate = false;
    double m_minPixelSize = 0.0;
    std::vector<CKvString> m_passes;
    std::uint32_t m_maskMode = 0;
    std::uint32_t m_alphaMode = 0;
    float m_opacity = 1.0f;
    std::unique_ptr<CKvScriptInterpreter> m_script;
    CKvOwningStringMap<CKvShaderTextureDecl> m_textureDecls;
    CKvOwningStringMap<CKvShaderLookupTable> m_tables;
    std::vector<CKvLayerTexture> m_textures;
    CKvString m_report;
};
