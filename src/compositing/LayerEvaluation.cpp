#include "compositing/LayerEvaluation.h"

#include <algorithm>
#include <cmath>

#include "colour/TransferCurves.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/TextLayout.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderLibrary.h"

namespace {

constexpr double kTolerance = 1e-9;

bool SamePath(const CKvString& a, const CKvString& b) {
    return a.Compare(b, EStringCompare::Path) == 0;
}

double Var(const CKvScriptInterpreter& script, const CKvString& name, const char* component, double fallback) {
    CKvString full = name;
    full.Append(component);
    return script.GetVariable(full, fallback);
}

bool Differs(double a, double b) {
    return std::fabs(a - b) > kTolerance;
}

bool LowMidHighVarying(const CKvScriptInterpreter& s, const char* name) {
    const CKvString low = CKvString(name) + CKvString("Low"), mid = CKvString(name) + CKvString("Mid"),
                    high = CKvString(name) + CKvString("High");
    for (const char* c : {".x", ".y", ".z"})
        if (Differs(Var(s, low, c, 0), Var(s, mid, c, 0)) || Differs(Var(s, mid, c, 0), Var(s, high, c, 0)))
            return true;
    return false;
}

bool DiffersFromScalar(const CKvScriptInterpreter& s, const char* name, double v) {
    for (const char* c : {".x", ".y", ".z"})
        if (Differs(Var(s, CKvString(name), c, v), v)) return true;
    return false;
}

bool DiffersFromVector(const CKvScriptInterpreter& s, const char* name, std::initializer_list<double> values) {
    const char* components[] = {".x", ".y", ".z", ".w"};
    int i = 0;
    for (const double v : values)
        if (Differs(Var(s, CKvString(name), components[i++], v), v)) return true;
    return false;
}

bool IsNotGrey(const CKvScriptInterpreter& s, const char* name) {
    const double x = Var(s, CKvString(name), ".x", 0), y = Var(s, CKvString(name), ".y", 0),
                 z = Var(s, CKvString(name), ".z", 0);
    return Differs(x, y) || Differs(y, z);
}

}  // namespace

CKvLayerEvaluation::CKvLayerEvaluation() : m_script(std::make_unique<CKvScriptInterpreter>()) {}
CKvLayerEvaluation::~CKvLayerEvaluation() = default;

CKvString CKvLayerEvaluation::MissingTemplateReport(const CKvString& id) {
    CKvString report("<h4>Missing template: <fg yellow>");
    report.Append(EscapeHtml(id).GetText());
    report.Append("</fg></h4>");
    return report;
}

CKvString CKvLayerEvaluation::MissingShaderReport(const CKvString& name) {
    CKvString report("<h4>Missing or incomplete shader: <fg yellow>");
    report.Append(EscapeHtml(name).GetText());
    report.Append("</fg></h4>");
    return report;
}

void CKvLayerEvaluation::InvalidateFile(const CKvString& path) {
    if (path.Compare(m_shaderId, EStringCompare::NoCase) == 0 ||
        (!m_templatePath.IsEmpty() && SamePath(path, m_templatePath))) {
        m_idValid = false;
        MarkChanged();
    }
}

CKvLayerEvaluation::EUpdate CKvLayerEvaluation::Update(const CKvGradingLayer& layer, double pixelSize) {
    if (pixelSize == m_lastPixelSize) return EUpdate::Unchanged;
    m_lastPixelSize = pixelSize;
    const CKvGradingLayerData& data = layer.GetData();
    // "vectormask" limits the layer by the masks, "mask" by the input's alpha: the same meaning the grading
    // panel gives them.
    m_maskMode = static_cast<std::uint32_t>(std::clamp(data.vectorMask, 0, 2));
    m_alphaMode = static_cast<std::uint32_t>(std::clamp(data.mask, 0, 2));
    m_opacity = data.opacity;
    m_report = CKvString();

    EUpdate what = EUpdate::Parameters;
    if (!m_idValid || data.shaderId.Compare(m_shaderId, EStringCompare::NoCase) != 0) {
        Rebuild(layer, pixelSize);
        what = EUpdate::Rebuilt;
    } else {
        m_script->ResetVariables();
        (void)m_script->SetVariable(CKvString("__PixelSize"), nullptr, pixelSize);
    }
    RunScript(layer, pixelSize);
    ResolveTextures(layer);
    return what;
}

void CKvLayerEvaluation::Rebuild(const CKvGradingLayer& layer, double pixelSize) {
    m_shaderId = layer.GetShaderId();
    m_idValid = true;
    m_templateFolder = CKvString();
    m_templatePath = CKvString();
    m_hasTemplate = true;
    m_script = std::make_unique<CKvScriptInterpreter>();
    (void)m_script->SetVariable(CKvString("__PixelSize"), nullptr, pixelSize);
    m_textureDecls = CKvOwningStringMap<CKvShaderTextureDecl>();
    m_tables = CKvOwningStringMap<CKvShaderLookupTable>();
    m_minPixelSize = 0.0;

    CKvString declaration;
    if (m_shaderId.EqualsNoCase("Korvex.ColorSpace")) {
        declaration = CKvShaderLibrary::ColourSpaceDeclaration();
    } else if (CKvRef<CKvShaderTemplateEntry> entry = CKvShaderLibrary::Instance().FindTemplate(m_shaderId)) {
        declaration = ReadProtectedPresetFile(*entry);
        m_templatePath = entry->GetPath();
        m_templateFolder = GetFolder(m_templatePath);
    } else {
        m_hasTemplate = false;
        m_report = MissingTemplateReport(m_shaderId);
    }
    CKvString passList = m_shaderId;
    if (!declaration.IsEmpty()) {
        CKvGradingLayer declared;
        CKvString error;
        if (!CKvShaderDeclarationParser::Parse(declaration, declared, m_textureDecls, m_tables, m_script.get(),
                                               passList, m_minPixelSize, &error)) {
            m_report = CKvString("<h4>");
            m_report.Append(EscapeHtml(error).GetText());
            m_report.Append("</h4><p>in template <fg yellow>");
            m_report.Append(EscapeHtml(m_shaderId).GetText());
            m_report.Append("</fg></p>");
        }
    }
    m_passes.clear();
    CKvString token;
    while (m_passes.size() < kMaxPasses && passList.NextToken(CKvString(";"), token)) {
        token.Trim(CKvString("\n\t \r"));
        if (!token.IsEmpty()) m_passes.push_back(token);
    }
}

void CKvLayerEvaluation::RunScript(const CKvGradingLayer& layer, double /*pixelSize*/) {
    for (std::uint32_t i = 0; i < layer.GetCount(); ++i) {
        const CKvProperty* property = layer.GetAt(i);
        if (!property || m_textureDecls.Find(property->GetName())) continue;
        m_script->SetExistingVariable(property->GetName(), property->GetDouble(0.0));
    }
    if (m_script->IsLoaded()) {
        CKvString error;
        if (!m_script->Run(&error)) {
            m_report = CKvString("<h4>");
            m_report.Append(EscapeHtml(error).GetText());
            m_report.Append("</h4><p>in the script of <fg yellow>");
            m_report.Append(EscapeHtml(m_shaderId).GetText());
            m_report.Append("</fg></p>");
        }
    }
    for (const auto& entry : m_tables) (void)entry.value->Refresh(*m_script);
}

void CKvLayerEvaluation::ResolveTextures(const CKvGradingLayer& layer) {
    m_textures.clear();
    for (const auto& entry : m_textureDecls) {
        const CKvShaderTextureDecl& decl = *entry.value;
        CKvString value = decl.value;
        if (const CKvProperty* property = layer.Find(entry.key)) value = property->GetString();
        if (value.IsEmpty() || value == CKvString("*")) continue;
        CKvLayerTexture texture;
        texture.unit = decl.unit;
        texture.target = decl.target;
        texture.clampS = decl.clampS;
        texture.clampT = decl.clampT;
        texture.clampR = decl.clampR;
        texture.interpolate = decl.interpolate;
        texture.path = CKvEnvironment::Instance().ResolveLutPath(value, m_templateFolder);
        m_textures.push_back(std::move(texture));
    }
}

CKvLayerEvaluation::BuiltInOptions CKvLayerEvaluation::GetBuiltInOptions(
    const CKvString& pass, const std::array<EWalkLutKind, 16>& lutKinds) const {
    BuiltInOptions options;
    const CKvScriptInterpreter& s = *m_script;
    auto& o = options.bytes;
    if (pass.EqualsNoCase("Korvex.ColorSpace")) {
        using K = EWalkLutKind;
        const K matrixLut = lutKinds[6], baseLut = lutKinds[3];
        const std::uint32_t index = GetTransferCurves().IndexOf(s.GetVariable(CKvString("InputCurve.x"), 0.0));
        const bool blackExposure =
            DiffersFromVector(s, "BlackLevel", {0, 0, 0}) || DiffersFromVector(s, "Exposure", {1, 1, 1});
        const bool matrix = DiffersFromVector(s, "matrixR", {1, 0, 0, 0}) ||
                            DiffersFromVector(s, "matrixG", {0, 1, 0, 0}) ||
                            DiffersFromVector(s, "matrixB", {0, 0, 1, 0});
        o[0] = baseLut != K::None;
        o[1] = matrix;
        o[2] = baseLut >= K::Cube;
        o[3] = baseLut == K::CubeWithShaper;
        o[4] = matrixLut != K::None;
        o[5] = matrixLut >= K::Cube;
        o[6] = matrixLut == K::CubeWithShaper;
        o[7] = blackExposure;
        options.mode = index;
        CKvString variant("Korvex.ColorSpace");
        const auto suffix = [](K kind, const char* shaper, const char* cube, const char* table) {
            return kind == K::CubeWithShaper ? shaper : kind == K::Cube ? cube : table;
        };
        if (matrixLut != K::None) variant.Append(suffix(matrixLut, ".MLUT1D3D", ".MLUT3D", ".MLUT1D"));
        if (index != 0) variant.Append(GetTransferCurves().Get(index)->GetName().GetText());
        if (blackExposure) variant.Append(".Black+Exp");
        if (matrix) variant.Append(".Matrix");
        if (baseLut != K::None) variant.Append(suffix(baseLut, ".LUT1D3D", ".LUT3D", ".LUT1D"));
        options.variant = variant;
    } else if (pass.EqualsNoCase("Korvex.Primary")) {
        const bool bands = IsNotGrey(s, "saturationLMH") || LowMidHighVarying(s, "gain") ||
                           LowMidHighVarying(s, "offset") || LowMidHighVarying(s, "gamma") ||
                           IsNotGrey(s, "postSaturationLMH");
        CKvString variant("Korvex.Primary");
        if (bands) {
            const bool g[3] = {DiffersFromScalar(s, "gammaLow", 1), DiffersFromScalar(s, "gammaMid", 1),
                               DiffersFromScalar(s, "gammaHigh", 1)};
            const bool p[3] = {Differs(s.GetVariable(CKvString("postSaturationLMH.x"), 1), 1),
                               Differs(s.GetVariable(CKvString("postSaturationLMH.y"), 1), 1),
                               Differs(s.GetVariable(CKvString("postSaturationLMH.z"), 1), 1)};
            o[0] = 1;
            variant.Append(".LMH");
            const char* letters = "LMH";
            if (g[0] || g[1] || g[2]) {
                variant.Append(".Gamma");
                for (int i = 0; i < 3; ++i)
                    if (g[i]) variant.Append(letters + i, 1);
            }
            if (p[0] || p[1] || p[2]) {
                variant.Append(".PostSat");
                for (int i = 0; i < 3; ++i)
                    if (p[i]) variant.Append(letters + i, 1);
            }
            for (int i = 0; i < 3; ++i) {
                o[1 + i] = g[i];
                o[7 + i] = p[i];
            }
        } else {
            const bool gamma = DiffersFromScalar(s, "gammaLow", 1);
            const bool post = Differs(s.GetVariable(CKvString("postSaturationLMH.x"), 1), 1);
            const bool base = gamma || post || DiffersFromScalar(s, "saturationLMH", 1) ||
                              DiffersFromScalar(s, "gainLow", 1) || DiffersFromScalar(s, "offsetLow", 0);
            if (base) {
                variant.Append(".Base");
                if (gamma) variant.Append(".Gamma");
                if (post) variant.Append(".PostSat");
            }
            o[4] = base;
            o[5] = base && gamma;
            o[6] = base && post;
        }
        options.variant = variant;
    } else if (pass.EqualsNoCase("Korvex.SimplePrimary")) {
        o[0] = DiffersFromScalar(s, "gamma", 1);
        o[1] = Differs(s.GetVariable(CKvString("presaturation.x"), 1), 1);
        o[2] = Differs(s.GetVariable(CKvString("postsaturation.x"), 1), 1);
        CKvString variant("Korvex.SimplePrimary");
        if (o[0]) variant.Append(".Gamma");
        if (o[1]) variant.Append(".PreSat");
        if (o[2]) variant.Append(".PostSat");
        options.variant = variant;
    } else if (pass.EqualsNoCase("Korvex.StereoColorMatch")) {
        o[0] = LowMidHighVarying(s, "gain") || LowMidHighVarying(s, "offset");
        options.variant = CKvString(o[0] ? "Korvex.StereoColorMatch.LMH" : "Korvex.StereoColorMatch");
    } else {
        options.variant = pass;
    }
    return options;
}
