#include "compositing/software/SoftwareEffect.h"

#include "compositing/BuiltInPrograms.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"

void CKvSoftwareEffect::SetLocal(const char* name, double x, double y, double z, double w) {
    const double values[] = {x, y, z, w};
    (void)parameters.SetVector(CKvString(name), values);
}

void CKvSoftwareEffect::SetColourCoefficients(const std::array<float, 12>& rows) {
    SetLocal("RCoeffs", rows[0], rows[1], rows[2], rows[3]);
    SetLocal("GCoeffs", rows[4], rows[5], rows[6], rows[7]);
    SetLocal("BCoeffs", rows[8], rows[9], rows[10], rows[11]);
}

void CKvSoftwareEffect::BuildLayerPrograms() {
    layers.clear();
    for (std::uint32_t i = 0; i < grading->GetLayerCount(); ++i) {
        const CKvGradingLayer* layer = grading->FindLayer(i);
        if (!layer || layer->IsNeutral()) continue;
        layers.push_back({i, std::make_unique<CKvLayerEvaluation>()});
    }
}

CKvSoftwareEffectTable::CKvSoftwareEffectTable(int deBayerQuality) {
    RegisterBuiltIns();
    RegisterDeBayer(deBayerQuality);
}

std::string CKvSoftwareEffectTable::Key(const CKvString& name) {
    CKvString upper = name;
    upper.MakeUpper();
    return std::string(upper.GetText());
}

CKvSoftwareEffect* CKvSoftwareEffectTable::Find(const CKvString& name, std::uint64_t render) {
    const auto it = m_effects.find(Key(name));
    if (it == m_effects.end()) return nullptr;
    if (it->second->lastUsed != UINT64_MAX) it->second->lastUsed = render;
    return it->second.get();
}

CKvSoftwareEffect& CKvSoftwareEffectTable::AddGrading(const CKvString& name, CKvGrading& grading,
                                                      std::uint64_t render) {
    auto effect =
        std::make_unique<CKvSoftwareEffect>(CKvSoftwareEffect::EKind::Grading, 1, EEffectSizing::Canvas, true);
    effect->grading = CKvRef<CKvGrading>::Retain(&grading);
    effect->BuildLayerPrograms();
    effect->lastUsed = render;
    CKvSoftwareEffect& added = *effect;
    m_effects[Key(name)] = std::move(effect);
    return added;
}

void CKvSoftwareEffectTable::Register(const char* name, std::unique_ptr<CKvSoftwareEffect> effect) {
    effect->lastUsed = UINT64_MAX;  // built-ins are never pruned
    m_effects[Key(CKvString(name))] = std::move(effect);
}

void CKvSoftwareEffectTable::RegisterBuiltIns() {
    using K = CKvSoftwareEffect::EKind;
    auto noop = std::make_unique<CKvSoftwareEffect>(K::Noop, 1, EEffectSizing::Canvas, true);
    m_noop = noop.get();
    Register("*noop", std::move(noop));
    // The screen's mesh pass takes its alpha from the mesh's vertices, which the software engine applies as it
    // draws the mesh (see `WarpThroughMesh`); the pass itself then copies.
    const struct {
        const char* name;
        int inputs;
        bool masked;
        const char* program = nullptr;  // the shared program, when it is not the effect's own
    } programs[] = {{"*over", 2, true},           {"*overp", 2, true},
                    {"*fade", 2, true},           {"*copyalpha", 2, true},
                    {"*patternodd", 1, true},     {"*patterneven", 1, true},
                    {"*scanlinesodd", 1, true},   {"*scanlineseven", 1, true},
                    {"*columnsodd", 1, true},     {"*columnseven", 1, true},
                    {"*blendbg", 1, true},        {"*diffmapbg", 1, true},
                    {"*diffmapfg", 1, true},      {"*mesh", 1, true, "copy"},
                    {"*xform", 1, true},          {"*mainctx", 1, true},
                    {"*anaglyphred", 1, true},    {"*anaglyphcyan", 1, true},
                    {"*colorspace422", 1, false}, {"*colorspacerepeated", 1, false}};
    for (const auto& entry : programs) {
        auto effect =
            std::make_unique<CKvSoftwareEffect>(K::Program, entry.inputs, EEffectSizing::Canvas, entry.masked);
        effect->program = FindBuiltInProgram(CKvString(entry.program ? entry.program : entry.name));
        Register(entry.name, std::move(effect));
    }
    for (int view = 1; view <= 38; ++view) {
        const CKvString name = CKvString("*channelview") + CKvString::FromInt(view);
        auto effect = std::make_unique<CKvSoftwareEffect>(K::Program, 1, EEffectSizing::Canvas, true);
        effect->program = FindBuiltInProgram(name);
        Register(name.GetText(), std::move(effect));
    }
    const struct {
        const char* name;
        std::vector<CKvString> chain;
        EEffectSizing sizing;
        bool masked;
    } catalogue[] = {
        {"*colorspace", {CKvString("colorspace")}, EEffectSizing::Canvas, false},
        {"*fwindow", {CKvString("FloatingWindow")}, EEffectSizing::Canvas, false},
        {"*rawgain", {CKvString("RAWGain")}, EEffectSizing::FirstInput, false},
        {"*debayerNONE", {CKvString("DeBayerNONE")}, EEffectSizing::Canvas, false},
        {"*alexalogc", {CKvString("AlexaLogC.RGB")}, EEffectSizing::Canvas, false},
        {"*artifactremover",
         {CKvString("ArtifactRemoverPass1"), CKvString("ArtifactRemoverPass2")},
         EEffectSizing::Canvas,
         false},
    };
    for (const auto& entry : catalogue) {
        auto effect = std::make_unique<CKvSoftwareEffect>(K::Catalogue, 1, entry.sizing, entry.masked);
        effect->chain = entry.chain;
        Register(entry.name, std::move(effect));
    }
    for (const char* name : {"*lut3d", "*lut1d", "*lut1d3d"})
        Register(name, std::make_unique<CKvSoftwareEffect>(K::Lut, 2, EEffectSizing::Canvas, true));
}

void CKvSoftwareEffectTable::RegisterDeBayer(int quality) {
    const struct {
        const char* order;
        std::int32_t pattern;
        const char* first;
        const char* second;
    } orders[] = {{"GRBG", 4, "HQDeBayerGC", "HQDeBayerRB"},
                  {"GBRG", 1, "HQDeBayerGC", "HQDeBayerBR"},
                  {"RGGB", 3, "HQDeBayerCG", "HQDeBayerRB"},
                  {"BGGR", 2, "HQDeBayerCG", "HQDeBayerBR"}};
    for (const auto& entry : orders) {
        auto effect =
            std::make_unique<CKvSoftwareEffect>(CKvSoftwareEffect::EKind::DeBayer, 1, EEffectSizing::FirstInput, false);
        switch (quality) {
            case 1:
                effect->chain = {CKvString("LQDeBayer") + CKvString(entry.order)};
                break;
            case 2:
                effect->chain = {CKvString("SQDeBayer") + CKvString(entry.order)};
                break;
            case 3:
            case 4:
                effect->chain = {CKvString(entry.first), CKvString(entry.second)};
                break;
            default:
                effect->chain = {CKvString("DeBayerNONE")};
                break;
        }
        effect->pattern = entry.pattern;
        Register((std::string("*debayer") + entry.order).c_str(), std::move(effect));
    }
}

void CKvSoftwareEffectTable::ApplyNotices(const std::vector<const CKvRunTimeTypeInfo*>& changed,
                                          const std::vector<const CKvRunTimeTypeInfo*>& destroyed) {
    if (changed.empty() && destroyed.empty()) return;
    const auto isLayerOf = [](const CKvGrading& grading, const CKvRunTimeTypeInfo* object) {
        for (std::uint32_t i = 0; i < grading.GetLayerCount(); ++i)
            if (object == static_cast<const CKvRunTimeTypeInfo*>(grading.FindLayer(i))) return true;
        return false;
    };
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        CKvSoftwareEffect& effect = *it->second;
        bool drop = false;
        if (effect.grading) {
            const CKvGrading* grading = effect.grading.Get();
            for (const CKvRunTimeTypeInfo* object : destroyed)
                if (object == static_cast<const CKvRunTimeTypeInfo*>(grading)) drop = true;
            if (!drop) {
                bool rebuild = false;
                for (const CKvRunTimeTypeInfo* object : changed) rebuild = rebuild || isLayerOf(*grading, object);
                for (const CKvRunTimeTypeInfo* object : destroyed) rebuild = rebuild || isLayerOf(*grading, object);
                if (rebuild) effect.BuildLayerPrograms();
            }
        }
        it = drop ? m_effects.erase(it) : std::next(it);
    }
}

void CKvSoftwareEffectTable::Prune(std::uint64_t render) {
    // Effects of gradings are named by their stamps, so every edit makes a new one: keep those of the last
    // renders only.
    constexpr std::uint64_t kKeptRenders = 64;
    for (auto it = m_effects.begin(); it != m_effects.end();)
        it = it->second->grading && it->second->lastUsed + kKeptRenders < render ? m_effects.erase(it) : std::next(it);
}

void CKvSoftwareEffectTable::InvalidateFile(const CKvString& path) {
    for (auto& [name, effect] : m_effects)
        for (CKvSoftwareEffect::LayerProgram& program : effect->layers) program.evaluation->InvalidateFile(path);
}
