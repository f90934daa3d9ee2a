#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compositing/CompositionWalk.h"
#include "compositing/gl/GLProgram.h"

class CKvGLProgramHost;
class CKvGrading;

/// An entry of the OpenGL engine's effect table: one program of the engine's own, or one program per visible,
/// non-neutral layer of a grading in layer order. Owned by the engine; lives across renders.
class CKvGLEffect final : public CKvWalkEffect {
public:
    /// A built-in effect over `text` ("|" between passes).
    CKvGLEffect(CKvGLProgramHost& host, const CKvString& text, std::int32_t inputs, bool unmasked);
    /// An effect that draws the grading's layers.
    CKvGLEffect(CKvGLProgramHost& host, CKvGrading& grading);

    [[nodiscard]] int GetInputCount() const override { return m_inputs; }
    [[nodiscard]] EEffectSizing GetSizing() const override { return m_sizing; }
    void SetLocal(const char* name, double x, double y, double z, double w) override;
    void SetColourCoefficients(const std::array<float, 12>& rows) override;
    void SetLutScaleOffset(const CKvWalkSurface& lut) override;

    /// Index -1 rebuilds every program from the grading; otherwise the program of that layer is dropped when
    /// the layer became neutral, made when it stopped being neutral, or refreshed.
    void RefreshLayer(std::int32_t index);
    /// After a change of the grading: the same layers refresh their programs (a layer that became neutral
    /// loses its program, one that stopped being neutral gets one); other layers rebuild everything.
    void Refresh();
    /// A layer of the grading changed or went: `Refresh` before the next use.
    void SetStale() { m_stale = true; }
    [[nodiscard]] bool IsStale() const { return m_stale; }
    /// Every program refreshes its parameters at the next update.
    void MarkChanged();
    void PrepareScale(double pixelSize);
    void InvalidateFile(const CKvString& path);

    void SetSizing(EEffectSizing sizing) { m_sizing = sizing; }
    void SetMainContext(bool mainContext) { m_mainContext = mainContext; }
    [[nodiscard]] bool IsMainContext() const { return m_mainContext; }
    [[nodiscard]] CKvGrading* GetGrading() const { return m_grading; }
    [[nodiscard]] std::vector<std::unique_ptr<CKvGLProgram>>& GetPrograms() { return m_programs; }
    /// The layers whose programs were built, for matching layer notices by identity (never dereferenced).
    [[nodiscard]] bool UsesLayer(const void* layer) const;

private:
    void BuildAll();

    CKvGLProgramHost& m_host;
    CKvGrading* m_grading = nullptr;  // borrowed from the source; dropped by the engine when destroyed
    std::int32_t m_inputs = 1;
    bool m_mainContext = false;
    EEffectSizing m_sizing = EEffectSizing::Canvas;
    std::vector<std::unique_ptr<CKvGLProgram>> m_programs;
    std::vector<const void*> m_layers;
    bool m_stale = false;
};
