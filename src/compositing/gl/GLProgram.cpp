#include "compositing/gl/GLProgram.h"

#include <cctype>
#include <cmath>

#include "compositing/LayerEvaluation.h"
#include "compositing/gl/BuiltInPrograms.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLProgramHost.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/ScriptInterpreter.h"
#include "core/TextLayout.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/ShaderLibrary.h"

namespace {

constexpr const char* kTrimSet = "\n\t \r";

std::string Upper(const CKvString& text) {
    std::string key(text.GetText());
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Shader and program names ignore letter case; LUT files are compared as paths.
bool SameShaderName(const CKvString& a, const CKvString& b) {
    CKvString x = a, y = b;
    x.ReplaceChar('\\', '/');
    y.ReplaceChar('\\', '/');
    while (x.EndsWith("/")) x.RemoveRight(1);
    while (y.EndsWith("/")) y.RemoveRight(1);
    return x.CompareNoCase(y.GetText()) == 0;
}

}  // namespace

CKvGLProgram::CKvGLProgram(CKvGLProgramHost& host, CKvGLEffect* owner, const CKvString& text, bool noAlpha)
    : m_host(host), m_owner(owner), m_alphaMode(noAlpha ? 0 : 1) {
    CKvString rest = text;
    CKvString token;
    while (m_passCount < kMaxPasses && rest.NextToken("|", token)) {
        token.Trim(kTrimSet);
        if (token.IsEmpty()) continue;
        Build(token, m_passCount);
        ++m_passCount;
    }
}

CKvGLProgram::CKvGLProgram(CKvGLProgramHost& host, CKvGLEffect* owner, CKvGrading* grading, std::int32_t layerIndex)
    : m_host(host), m_owner(owner), m_grading(grading), m_layerIndex(layerIndex) {
    m_alphaMode = 0;
    if (const CKvGradingLayer* layer = GetLayer()) {
        // "vectormask" is the layer's mask mode and "mask" its alpha mode, as the grading panel writes them.
        m_maskMode = std::uint32_t(layer->GetData().vectorMask);
        m_alphaMode = std::uint32_t(layer->GetData().mask);
    }
}

CKvGLProgram::~CKvGLProgram() {
    Unbind();
    for (Pass& pass : m_passes)
        if (pass.program) m_host.ReleaseProgram(pass.program);
    if (m_fusion.program) m_host.ReleaseProgram(m_fusion.program);
    for (auto& [unit, table] : m_lookupTextures)
        if (table.name) glDeleteTextures(1, &table.name);
    ReleaseTextures();
}

const CKvGradingLayer* CKvGLProgram::GetLayer() const {
    if (!m_grading || m_layerIndex < 0) return nullptr;
    return m_grading->FindLayer(std::uint32_t(m_layerIndex));
}

void CKvGLProgram::ScanLocals(Pass& pass, const CKvString& text) {
    pass.locals.clear();
    CKvString body = text;
    body.Trim(kTrimSet);
    body.RemoveLeft(10);  // "!!ARBfp1.0"
    CKvString statement;
    while (body.NextToken(";\n\r", statement)) {
        statement.Trim(kTrimSet);
        if (!statement.StartsWith("PARAM", false)) continue;
        statement.RemoveLeft(5);
        const int equals = statement.FindChar('=');
        if (equals < 0) continue;
        CKvString name = statement.Left(equals);
        CKvString value = statement.Mid(equals + 1);
        name.Trim(kTrimSet);
        value.Trim(kTrimSet);
        if (!value.StartsWith("program.local", false)) continue;
        value.RemoveLeft(13);
        value.Trim(" \n\t\r[];");
        std::uint32_t slot = 0;
        if (value.ToUInt(slot)) pass.locals[Upper(name)] = slot + 1;
    }
}

void CKvGLProgram::Build(const CKvString& text, std::uint32_t index) {
    if (index >= kMaxPasses) return;
    Pass& pass = m_passes[index];
    pass.variant = CKvString();
    if (pass.program) {
        m_host.ReleaseProgram(pass.program);
        pass.program = 0;
    }
    pass.text = text;
    pass.values.clear();
    if (text.IsEmpty()) {
        pass.locals.clear();
        if (index < m_passCount) m_passCount = index;
        return;
    }
    // The locals are known from the text; the driver sees it when the pass is first drawn, so that an engine
    // full of programs nobody draws costs nothing to make.
    ScanLocals(pass, text);
}

void CKvGLProgram::Compile(Pass& pass) {
    if (pass.program || pass.text.IsEmpty()) return;
    const CKvGLProgramHost::Compiled* compiled = m_host.AcquireProgram(pass.text, m_host.IsErrorReportEnabled());
    if (!compiled) return;
    pass.program = compiled->name;
    if (compiled->errorPosition != -1) {
        const CKvString& passName = pass.name.IsEmpty() ? m_shaderId : pass.name;
        ReportCompileError(passName, pass.text, compiled->errorString, compiled->errorPosition);
    }
}

void CKvGLProgram::ReportCompileError(const CKvString& passName, const CKvString& text, const CKvString& error,
                                      std::int32_t position) {
    CKvString report("<h4>");
    report.Append(EscapeHtml(error).GetText());
    report.Append("</h4><p>in shader <fg yellow>");
    report.Append(EscapeHtml(passName).GetText());
    // A pass of a template names the template too: that is the layer the colourist sees.
    if (!m_shaderId.IsEmpty() && !m_shaderId.EqualsNoCase(passName.GetText())) {
        report.Append("</fg> of template <fg yellow>");
        report.Append(EscapeHtml(m_shaderId).GetText());
    }
    report.Append("</fg>, full source follows:</p><p>");
    report.Replace("\n", "<br>");
    int start = 0;
    for (int number = 1; start < text.GetLength() || number == 1; ++number) {
        int end = text.FindChar('\n', number == 1 ? 0 : start + 1);
        if (end < 0) end = text.GetLength();
        CKvString line = text.Mid(start, end - start);
        line.Replace("\n", "");
        CKvString label;
        label.Format("%03d", number);
        const bool errorLine = position >= start && position < std::max(end, start + 1);
        if (errorLine) {
            report.Append("<fg red>&gt;");
            report.Append(label.GetText());
            report.Append("  ");
            report.Append(EscapeHtml(line).GetText());
            report.Append("</fg><br>");
        } else {
            report.Append("  <fg black>");
            report.Append(label.GetText());
            report.Append("</fg>  ");
            report.Append(EscapeHtml(line).GetText());
            report.Append("<br>");
        }
        if (end >= text.GetLength()) break;
        start = end;
    }
    report.Append("<br></p>");
    m_host.Report(report);
}

std::uint32_t CKvGLProgram::FindLocal(std::uint32_t pass, const CKvString& name) const {
    if (pass >= kMaxPasses) return 0;
    const auto found = m_passes[pass].locals.find(Upper(name));
    return found == m_passes[pass].locals.end() ? 0 : found->second;
}

void CKvGLProgram::SetSlot(Pass& pass, std::uint32_t slot, double x, double y, double z, double w) {
    pass.values[slot] = {x, y, z, w};
}

void CKvGLProgram::SetNamed(Pass& pass, const CKvString& name, double x, double y, double z, double w) {
    const auto found = pass.locals.find(Upper(name));
    if (found != pass.locals.end()) SetSlot(pass, found->second - 1, x, y, z, w);
}

void CKvGLProgram::SetLocal(const CKvString& name, double x, double y, double z, double w) {
    if (m_grading) return;
    for (std::uint32_t p = 0; p < m_passCount; ++p) SetNamed(m_passes[p], name, x, y, z, w);
}

void CKvGLProgram::SetColourCoefficients(const float r0[4], const float r1[4], const float r2[4]) {
    if (m_grading) return;
    for (std::uint32_t p = 0; p < m_passCount; ++p) {
        const std::uint32_t slot = FindLocal(p, "RCoeffs");
        if (slot == 0) continue;
        const float* rows[3] = {r0, r1, r2};
        for (std::uint32_t i = 0; i < 3; ++i)
            SetSlot(m_passes[p], slot - 1 + i, rows[i][0], rows[i][1], rows[i][2], rows[i][3]);
    }
}

void CKvGLProgram::SetLutScaleOffset(const CKvGLTexture& binding, std::uint32_t unit) {
    const CKvGLLutTexture& inner = binding.Get()->Innermost();
    CKvString scale, offset;
    scale.Format("__scale%u", unit);
    offset.Format("__offset%u", unit);
    for (std::uint32_t p = 0; p < m_passCount; ++p) {
        SetNamed(m_passes[p], scale, inner.GetScale()[0], inner.GetScale()[1], inner.GetScale()[2], 1.0);
        SetNamed(m_passes[p], offset, inner.GetOffset()[0], inner.GetOffset()[1], inner.GetOffset()[2], 0.0);
    }
}

bool CKvGLProgram::AttachTexture(std::uint32_t unit, std::uint32_t target, bool clampS, bool clampT, bool clampR,
                                 bool linear, const CKvString& path) {
    if (unit == 0 || unit >= kUnits) return false;
    CKvRef<CKvGLLutTexture> texture = m_host.GetTexturePool().Acquire(path, target);
    if (!texture) return false;
    const auto wrap = [](bool clamp) { return clamp ? std::uint32_t(GL_CLAMP_TO_EDGE) : std::uint32_t(GL_REPEAT); };
    // The new texture is held before the old binding goes, so that rebinding a file never drops it in between.
    m_units[unit] = std::make_unique<CKvGLTexture>(std::move(texture), wrap(clampS), wrap(clampT), wrap(clampR),
                                                   linear ? GL_LINEAR : GL_NEAREST);
    return true;
}

void CKvGLProgram::ReleaseTextures() {
    for (auto& unit : m_units) unit.reset();
}

void CKvGLProgram::SetBlend(bool on, std::uint32_t source, std::uint32_t destination) {
    m_blend = on;
    m_blendSource = source;
    m_blendDestination = destination;
}

void CKvGLProgram::SetEdges(Pass& pass) {
    // Printed processor programs clamp table coordinates below the last texel centre the machine interpolates to.
    const auto edge = [](std::uint32_t n) { return n > 0 ? (double(n) - 0.51) / double(n) : 1.0; };
    for (std::uint32_t unit = 1; unit < kUnits; ++unit) {
        const CKvGLTexture* binding = m_units[unit].get();
        if (!binding) continue;
        CKvString name;
        const CKvGLLutTexture* texture = binding->Get();
        if (const CKvGLLutTexture* shaper = texture->GetChained()) {
            const double e = edge(shaper->GetSize());
            name.Format("__edge%u", unit);
            SetNamed(pass, name, e, 1, 1, 1);
            const double c = edge(texture->GetSize());
            name.Format("__edge%u", unit + 1);
            SetNamed(pass, name, c, c, c, 1);
            continue;
        }
        const double e = edge(texture->GetSize());
        name.Format("__edge%u", unit);
        if (texture->IsCube())
            SetNamed(pass, name, e, e, e, 1);
        else
            SetNamed(pass, name, e, 1, 1, 1);
    }
    for (const auto& [unit, table] : m_lookupTextures) {
        CKvString name;
        name.Format("__edge%u", unit);
        SetNamed(pass, name, edge(CKvShaderLookupTable::kWidth), edge(table.rows), 1, 1);
    }
    SetNamed(pass, "__rowOrder", m_rowOrder[0], m_rowOrder[1], 0, 1);
}

void CKvGLProgram::BindLookupTables(const std::array<std::uint32_t, kUnits>* unitMap) {
    if (!m_evaluation) return;
    for (const auto& entry : m_evaluation->GetLookupTables()) {
        const CKvShaderLookupTable& table = *entry.value;
        LookupTexture& texture = m_lookupTextures[table.GetUnit()];
        if (texture.name == 0) glGenTextures(1, &texture.name);
        const std::uint32_t unit = table.GetUnit();
        kvgl::ActiveTexture(GL_TEXTURE0 + (unitMap && unit < kUnits ? (*unitMap)[unit] : unit));
        glBindTexture(GL_TEXTURE_2D, texture.name);
        if (texture.revision != table.GetRevision()) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, CKvShaderLookupTable::kWidth, GLsizei(table.GetRows()), 0,
                         GL_RGBA, GL_FLOAT, table.GetData().data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            texture.revision = table.GetRevision();
            texture.rows = table.GetRows();
        }
    }
    kvgl::ActiveTexture(GL_TEXTURE0);
}

void CKvGLProgram::Bind(std::uint32_t index, double pixelSize) {
    if (m_bound || index >= m_passCount) return;
    Update(pixelSize);
    if (index >= m_passCount) return;
    if (index == 0 && m_fusedWith && m_fusion.program) {
        BindFused();
        return;
    }
    BindTextures(nullptr);
    Pass& pass = m_passes[index];
    Compile(pass);
    SetEdges(pass);
    kvgl::BindProgram(pass.program);
    LoadLocals(pass, 0);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    if (m_blend) {
        glBlendFunc(m_blendSource, m_blendDestination);
        glEnable(GL_BLEND);
    }
    m_bound = true;
}

void CKvGLProgram::BindTextures(const std::array<std::uint32_t, kUnits>* unitMap) {
    for (std::uint32_t unit = 1; unit < kUnits; ++unit)
        if (m_units[unit]) {
            m_units[unit]->Bind(unitMap ? (*unitMap)[unit] : unit);
            SetLutScaleOffset(*m_units[unit], unit);
        }
    BindLookupTables(unitMap);
}

void CKvGLProgram::LoadLocals(const Pass& pass, std::uint32_t slotOffset) const {
    for (const auto& [slot, value] : pass.values)
        kvgl::ProgramLocal(slot + slotOffset, value[0], value[1], value[2], value[3]);
}

CKvUnitSpans CKvGLProgram::BoundUnits() const {
    CKvUnitSpans spans{};
    for (std::uint32_t unit = 1; unit < kUnits; ++unit)
        if (m_units[unit]) spans[unit] = m_units[unit]->Get()->GetChained() ? 2 : 1;
    if (m_evaluation)
        for (const auto& entry : m_evaluation->GetLookupTables())
            if (const std::uint32_t unit = entry.value->GetUnit(); unit < kUnits) spans[unit] = 1;
    return spans;
}

bool CKvGLProgram::FuseWith(CKvGLProgram& next, double pixelSize) {
    m_fusedWith = nullptr;
    if (m_bound || next.m_bound || &next == this) return false;
    Update(pixelSize);
    next.Update(pixelSize);
    const auto single = [](const CKvGLProgram& p) {
        return p.m_passCount == 1 && !p.m_blend && !p.m_passes[0].text.IsEmpty();
    };
    if (!single(*this) || !single(next)) return false;
    const CKvString& first = m_passes[0].text;
    const CKvString& second = next.m_passes[0].text;
    const CKvUnitSpans firstUnits = BoundUnits(), secondUnits = next.BoundUnits();
    const bool known = m_fusion.firstText == first && m_fusion.secondText == second &&
                       m_fusion.firstUnits == firstUnits && m_fusion.secondUnits == secondUnits;
    if (!known) {
        if (m_fusion.program) m_host.ReleaseProgram(m_fusion.program);
        m_fusion = Fusion{first, second, firstUnits, secondUnits, 0, {}};
        // Every driver of these programs offers at least 24 locals.
        constexpr std::uint32_t kGuaranteedLocals = 24;
        std::optional<CKvFusedProgram> layout =
            FuseFragmentPrograms(first.GetText(), second.GetText(), firstUnits, secondUnits);
        if (layout && layout->localCount <= kGuaranteedLocals) {
            // A joined text the driver refuses is no error of the user's: the two are drawn apart instead.
            if (const CKvGLProgramHost::Compiled* compiled =
                    m_host.AcquireProgram(CKvString(layout->text.c_str()), false)) {
                if (compiled->errorPosition == -1) {
                    m_fusion.program = compiled->name;
                    m_fusion.layout = std::move(*layout);
                } else {
                    m_host.ReleaseProgram(compiled->name);
                }
            }
        }
    }
    if (!m_fusion.program) return false;
    // The next program would have read this one's picture from a target of its own, row 0 at the top.
    next.SetRowOrder(1.0, 0.0);
    m_fusedWith = &next;
    return true;
}

void CKvGLProgram::BindFused() {
    CKvGLProgram& next = *m_fusedWith;
    BindTextures(nullptr);
    next.BindTextures(&m_fusion.layout.unitMap);
    Pass& pass = m_passes[0];
    Pass& nextPass = next.m_passes[0];
    SetEdges(pass);
    next.SetEdges(nextPass);
    kvgl::BindProgram(m_fusion.program);
    LoadLocals(pass, 0);
    next.LoadLocals(nextPass, m_fusion.layout.localOffset);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    m_bound = true;
}

void CKvGLProgram::Unbind() {
    if (!m_bound) return;
    if (m_blend) {
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    m_bound = false;
}

void CKvGLProgram::MarkParametersChanged() {
    if (m_evaluation) m_evaluation->MarkChanged();
}

void CKvGLProgram::InvalidateFile(const CKvString& path) {
    if (!m_evaluation) return;
    // A pass whose program file changed compiles its new text at the next update.
    CKvString stem = path;
    if (const int slash = stem.ReverseFindChar('/'); slash >= 0) stem.RemoveLeft(slash + 1);
    if (const int dot = stem.ReverseFindChar('.'); dot > 0) stem.Truncate(dot);
    bool touched = false;
    for (Pass& pass : m_passes)
        if (SameShaderName(path, m_shaderId) || (!pass.loadedName.IsEmpty() && SameShaderName(stem, pass.loadedName))) {
            pass.loadedName = CKvString();
            touched = true;
        }
    m_evaluation->InvalidateFile(path);
    if (touched) m_evaluation->MarkChanged();
}

const CKvScriptInterpreter* CKvGLProgram::Script() const {
    return m_evaluation ? &m_evaluation->GetScript() : nullptr;
}

void CKvGLProgram::CompilePassFiles() {
    for (std::uint32_t j = 0; j < m_passCount; ++j) {
        Pass& pass = m_passes[j];
        if (pass.name.StartsWith("Korvex.", false)) continue;
        if (const CKvString* text = m_host.FindPassText(pass.name)) {
            if (!SameShaderName(pass.name, pass.loadedName) || pass.text.IsEmpty()) {
                pass.loadedName = pass.name;
                Build(*text, j);
            }
            continue;
        }
        if (!pass.loadedName.IsEmpty() || pass.text.IsEmpty()) {
            m_host.Report(CKvLayerEvaluation::MissingShaderReport(pass.name));
            const std::uint32_t count = m_passCount;
            Build(m_host.IsErrorReportEnabled() ? CheckerProgramText() : PassThroughProgramText(), j);
            m_passCount = count;
            pass.loadedName = CKvString();
        }
    }
}

void CKvGLProgram::Update(double pixelSize) {
    if (!m_grading) return;
    const CKvGradingLayer* layer = GetLayer();
    if (!layer) return;
    if (!m_evaluation) m_evaluation = std::make_unique<CKvLayerEvaluation>();
    if (m_retryTextures) m_evaluation->MarkChanged();
    m_retryTextures = false;
    // The evaluation is the software engine's too: template, script, tables and texture paths are worked out
    // once, the same way, for both.
    const CKvLayerEvaluation::EUpdate what = m_evaluation->Update(*layer, pixelSize);
    if (what == CKvLayerEvaluation::EUpdate::Unchanged) return;
    const CKvLayerEvaluation& evaluation = *m_evaluation;
    m_maskMode = evaluation.GetMaskMode();
    m_alphaMode = evaluation.GetAlphaMode();
    m_opacity = evaluation.GetOpacity();
    m_minPixelSize = evaluation.GetMinPixelSize();
    m_shaderId = evaluation.GetShaderId();
    if (!evaluation.GetReport().IsEmpty()) m_host.Report(evaluation.GetReport());

    if (what == CKvLayerEvaluation::EUpdate::Rebuilt) {
        const std::vector<CKvString>& names = evaluation.GetPasses();
        m_passCount = std::uint32_t(std::min<std::size_t>(names.size(), kMaxPasses));
        for (std::uint32_t j = 0; j < kMaxPasses; ++j) m_passes[j].name = j < m_passCount ? names[j] : CKvString();
        for (std::uint32_t j = m_passCount; j < kMaxPasses; ++j)
            if (!m_passes[j].text.IsEmpty()) {
                m_passes[j].loadedName = CKvString();
                const std::uint32_t count = m_passCount;
                Build(CKvString(), j);
                m_passCount = count;
            }
    } else {
        // Passes that an empty build had cut off come back, and their built-in text is generated again.
        while (m_passCount < kMaxPasses && !m_passes[m_passCount].name.IsEmpty()) {
            m_passes[m_passCount].variant = CKvString();
            ++m_passCount;
        }
    }

    // The units the template names: kept while the path is the same, released when the list is empty.
    std::array<bool, kUnits> named{};
    for (const CKvLayerTexture& texture : evaluation.GetTextures()) {
        if (texture.unit == 0 || texture.unit >= kUnits) continue;
        named[texture.unit] = true;
        const CKvGLTexture* held = GetUnit(texture.unit);
        if (held && held->Get()->GetName().Compare(texture.path, EStringCompare::Path) == 0) continue;
        if (!AttachTexture(texture.unit, texture.target, texture.clampS, texture.clampT, texture.clampR,
                           texture.interpolate, texture.path)) {
            m_host.errorDetail = 1;
            // The pattern stands only until the file can be bound: every pass is built again then, and the next
            // update tries again whatever the pixel size.
            for (Pass& pass : m_passes) pass.loadedName = CKvString();
            m_retryTextures = true;
            const std::uint32_t count = m_passCount;
            Build(MissingTextureProgramText(), 0);
            for (std::uint32_t j = 1; j < kMaxPasses; ++j) Build(CKvString(), j);
            m_passCount = std::min<std::uint32_t>(count, 1);
            return;
        }
    }
    for (std::uint32_t unit = 1; unit < kUnits; ++unit)
        if (!named[unit]) m_units[unit].reset();

    CompilePassFiles();
    for (std::uint32_t j = 0; j < m_passCount; ++j)
        if (m_passes[j].name.StartsWith("Korvex.", false)) GenerateBuiltIn(m_passes[j].name, j);
    UploadScriptVariables();
}

void CKvGLProgram::UploadScriptVariables() {
    const CKvScriptInterpreter* script = Script();
    if (!script) return;
    for (std::uint32_t p = 0; p < m_passCount; ++p) {
        Pass& pass = m_passes[p];
        for (std::uint32_t i = 0; const CKvString* name = script->GetVariableName(i); ++i) {
            const auto found = pass.locals.find(Upper(*name));
            if (found == pass.locals.end()) continue;
            SetSlot(pass, found->second - 1, script->GetVariable(*name + ".x", 0), script->GetVariable(*name + ".y", 0),
                    script->GetVariable(*name + ".z", 0), script->GetVariable(*name + ".w", 0));
        }
    }
}

const void* CKvGLProgram::GetLayerIdentity() const {
    return GetLayer();
}
