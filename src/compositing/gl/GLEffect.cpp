#include "compositing/gl/GLEffect.h"

#include "compositing/gl/GLSurface.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"

CKvGLEffect::CKvGLEffect(CKvGLProgramHost& host, const CKvString& text, std::int32_t inputs, bool unmasked)
    : m_host(host), m_inputs(inputs) {
    if (text.IsEmpty()) return;
    auto program = std::make_unique<CKvGLProgram>(host, this, text, true);
    if (!unmasked) program->SetMaskMode(1);
    m_programs.push_back(std::move(program));
}

CKvGLEffect::CKvGLEffect(CKvGLProgramHost& host, CKvGrading& grading) : m_host(host), m_grading(&grading) {
    BuildAll();
}

void CKvGLEffect::BuildAll() {
    m_programs.clear();
    m_layers.clear();
    if (!m_grading) return;
    for (std::uint32_t i = 0; i < m_grading->GetLayerCount(); ++i) {
        const CKvGradingLayer* layer = m_grading->FindLayer(i);
        if (!layer) continue;
        m_layers.push_back(static_cast<const CKvRunTimeTypeInfo*>(layer));
        if (layer->IsNeutral()) continue;
        m_programs.push_back(std::make_unique<CKvGLProgram>(m_host, this, m_grading, std::int32_t(i)));
    }
}

bool CKvGLEffect::UsesLayer(const void* layer) const {
    for (const void* known : m_layers)
        if (known == layer) return true;
    return false;
}

void CKvGLEffect::RefreshLayer(std::int32_t index) {
    if (!m_grading) return;
    if (index < 0) {
        BuildAll();
        return;
    }
    const CKvGradingLayer* layer = m_grading->FindLayer(std::uint32_t(index));
    const bool neutral = !layer || layer->IsNeutral();
    for (auto it = m_programs.begin(); it != m_programs.end(); ++it) {
        if ((*it)->GetLayerIndex() == index) {
            if (neutral)
                m_programs.erase(it);
            else
                (*it)->MarkParametersChanged();
            return;
        }
        if ((*it)->GetLayerIndex() > index) {
            if (!neutral) m_programs.insert(it, std::make_unique<CKvGLProgram>(m_host, this, m_grading, index));
            return;
        }
    }
    if (!neutral) m_programs.push_back(std::make_unique<CKvGLProgram>(m_host, this, m_grading, index));
}

void CKvGLEffect::Refresh() {
    m_stale = false;
    if (!m_grading) return;
    bool sameLayers = m_layers.size() == m_grading->GetLayerCount();
    for (std::uint32_t i = 0; sameLayers && i < m_layers.size(); ++i)
        sameLayers = m_layers[i] == static_cast<const CKvRunTimeTypeInfo*>(m_grading->FindLayer(i));
    if (!sameLayers) {
        BuildAll();
        return;
    }
    for (std::uint32_t i = 0; i < m_layers.size(); ++i) RefreshLayer(std::int32_t(i));
}

void CKvGLEffect::MarkChanged() {
    for (auto& program : m_programs) program->MarkParametersChanged();
}

void CKvGLEffect::PrepareScale(double pixelSize) {
    for (auto& program : m_programs) program->Update(pixelSize);
}

void CKvGLEffect::InvalidateFile(const CKvString& path) {
    for (auto& program : m_programs) program->InvalidateFile(path);
}

void CKvGLEffect::SetLocal(const char* name, double x, double y, double z, double w) {
    // The processor's Log C program names its pre-gain "invPrescale".
    const bool preGain = CKvString(name).EqualsNoCase("invPreGain");
    for (auto& program : m_programs) {
        program->SetLocal(CKvString(name), x, y, z, w);
        if (preGain) program->SetLocal(CKvString("invPrescale"), x, y, z, w);
    }
}

void CKvGLEffect::SetColourCoefficients(const std::array<float, 12>& rows) {
    for (auto& program : m_programs) program->SetColourCoefficients(&rows[0], &rows[4], &rows[8]);
}

void CKvGLEffect::SetLutScaleOffset(const CKvWalkSurface& lut) {
    const auto* surface = dynamic_cast<const CKvGLSurface*>(&lut);
    if (!surface || !surface->GetTexture() || m_programs.empty()) return;
    m_programs.front()->SetLutScaleOffset(*surface->GetTexture(), 1);
}
