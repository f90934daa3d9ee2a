#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compositing/CompositionWalk.h"
#include "compositing/LayerEvaluation.h"
#include "core/ScriptInterpreter.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "grading/Grading.h"

class CKvCpuEffect;
class CKvRunTimeTypeInfo;

/// One entry of the software engine's effect table: a built-in program (or chain of catalogue effects) with its
/// parameters, or the layers of a grading.
class CKvSoftwareEffect final : public CKvWalkEffect {
public:
    enum class EKind { Noop, Program, Catalogue, Lut, DeBayer, Grading };

    struct LayerProgram {
        std::uint32_t layerIndex = 0;
        std::unique_ptr<CKvLayerEvaluation> evaluation;
    };

    CKvSoftwareEffect(EKind kind, int inputs, EEffectSizing sizing, bool masked)
        : kind(kind), inputs(inputs), sizing(sizing), masked(masked) {}

    [[nodiscard]] int GetInputCount() const override { return inputs; }
    [[nodiscard]] EEffectSizing GetSizing() const override { return sizing; }
    void SetLocal(const char* name, double x, double y, double z, double w) override;
    void SetColourCoefficients(const std::array<float, 12>& rows) override;
    void SetLutScaleOffset(const CKvWalkSurface&) override {}  // bound with the LUT at each draw

    /// One evaluation for each layer of the grading that is not neutral.
    void BuildLayerPrograms();

    EKind kind;
    int inputs;
    EEffectSizing sizing;
    bool masked;
    const CKvCpuEffect* program = nullptr;  // Program
    std::int32_t pattern = 0;               // DeBayer: the Bayer pattern code it interpolates
    std::vector<CKvString> chain;           // Catalogue, DeBayer: effect names run as one chain
    CKvScriptInterpreter parameters;        // the locals, and "phase"
    CKvRef<CKvGrading> grading;             // Grading: held for the effect's life
    std::vector<LayerProgram> layers;       // Grading: one per layer that is not neutral
    std::uint64_t lastUsed = 0;             // the render that last used it
};

/// The software engine's effects by name (letter case ignored): the built-ins, registered at construction and
/// kept, and one effect for each grading the walk met, dropped when the grading goes or unused for a while.
class CKvSoftwareEffectTable {
public:
    explicit CKvSoftwareEffectTable(int deBayerQuality);

    /// The effect, marked used in render `render`; null when there is none.
    [[nodiscard]] CKvSoftwareEffect* Find(const CKvString& name, std::uint64_t render);
    /// Makes the grading's effect under the name.
    CKvSoftwareEffect& AddGrading(const CKvString& name, CKvGrading& grading, std::uint64_t render);
    [[nodiscard]] CKvSoftwareEffect* Noop() const { return m_noop; }

    /// Registers the four "*debayer" effects for the quality: 1 bilinear, 2 gradient-corrected, 3 and 4 adaptive
    /// in two passes, anything else a plain copy.
    void RegisterDeBayer(int quality);
    /// Rebuilds the effects of gradings whose layers changed or went, and drops those whose grading went.
    void ApplyNotices(const std::vector<const CKvRunTimeTypeInfo*>& changed,
                      const std::vector<const CKvRunTimeTypeInfo*>& destroyed);
    /// Drops the effects of gradings not used in the last renders before `render`.
    void Prune(std::uint64_t render);
    /// The layers forget what they read from the file.
    void InvalidateFile(const CKvString& path);

private:
    static std::string Key(const CKvString& name);
    void Register(const char* name, std::unique_ptr<CKvSoftwareEffect> effect);
    void RegisterBuiltIns();

    std::unordered_map<std::string, std::unique_ptr<CKvSoftwareEffect>> m_effects;
    CKvSoftwareEffect* m_noop = nullptr;
};
