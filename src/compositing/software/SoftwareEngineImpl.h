#pragma once

// The software engine's inner state, shared by the files that implement it: the engine itself, its draws
// (SoftwareDraw.cpp), gradings (SoftwareGradingDraw.cpp) and what leaves the walk (SoftwareReadout.cpp).

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "compositing/SoftwareCompositingEngine.h"
#include "compositing/software/SoftwareEffect.h"
#include "compositing/software/SoftwareSurface.h"
#include "grading/ModelListeners.h"
#include "imaging/ImageBuffer.h"

class CKvCpuShaderMachine;
class CKvLut;
class CKvMask;

class CKvSoftwareCompositingEngine::Impl final : public IKvWalkEngine, public IKvSharedDataListener {
public:
    explicit Impl(CKvSoftwareCompositingEngine& owner);
    ~Impl() override;

    // IKvSharedDataListener: may be called from any thread; applied at the start of the next render.
    void OnSharedDataChanged(const CKvRunTimeTypeInfo& object) override;
    void OnObjectDestroyed(const CKvRunTimeTypeInfo& object) override;

    bool Render(const CKvRenderRequest& request);

    // IKvWalkEngine
    void BeginWalk(const CKvRenderRequest& request, const CKvRect& crop) override;
    CKvWalkEffect* FindEffect(const CKvString& name) override { return m_effects.Find(name, m_renderCount); }
    CKvWalkEffect* AddGradingEffect(const CKvString& name, CKvGrading& grading) override {
        return &m_effects.AddGrading(name, grading, m_renderCount);
    }
    const CKvWalkEffect* GetNoopEffect() const override { return m_effects.Noop(); }
    CKvRef<CKvWalkSurface> MakeFrameSurface(CKvFrameBuffer& frame) override {
        return MakeRef<CKvSoftwareSurface>(frame);
    }
    CKvRef<CKvWalkSurface> FindCachedLut(const CKvString& path) override;
    CKvRef<CKvWalkSurface> MakeLutSurface(const CKvString& path) override;
    CKvRef<CKvWalkSurface> MakeColourSurface(const std::array<float, 4>& rgba) override;
    CKvWalkDrawResult Draw(CKvWalkEffect& walkEffect, const std::vector<CKvWalkSurface*>& inputs,
                           const CKvWalkDraw& draw) override;
    bool DrawStereoGrid(CKvRef<CKvWalkSurface>& surface, int setting) override;
    void ReadBack(const CKvWalkSurface& surface, const CKvRect& rect, CKvFrameBuffer& target) override;
    void EndWalk() override { m_request = nullptr; }

    void SetDeBayerQuality(int quality);
    void InvalidateFile(const CKvString& path);
    [[nodiscard]] std::uint64_t LutBytes() const;

    CKvSoftwareCompositingEngine& m_owner;
    int m_deBayerQuality;         // "Application.OpenGLBlitter.DeBayerAlgorithm" at construction, 3 when unset
    std::uint32_t m_threads = 0;  // 0: the machine's default
    bool m_maskTexture = false;
    bool m_reportEnabled = false;
    bool m_reportWaiting = true;
    CKvString m_report;
    std::uint32_t m_lastError = 0;
    std::uint32_t m_lastErrorDetail = 0;
    std::uint32_t m_passCount = 0;
    std::array<CKvStereoGrid, 3> m_grids = CKvStereoGrid::Defaults();
    std::array<CKvThread*, 2> m_readoutClients{};
    std::array<CKvImageBuffer, 2> m_readoutImages;

private:
    void Report(const CKvString& markup);
    /// The machine's last error as the report.
    void ReportMachineError(const CKvCpuShaderMachine& machine);
    /// The table of a LUT file as a texture of `target` asks for it (0: whichever the file holds); null when the
    /// file holds no such table.
    std::shared_ptr<CKvLut> LoadLut(const CKvString& path, std::uint32_t target = 0);
    /// The surface at the size of the pass (see `BindSurfaceForPass`), with this render's filtering.
    CKvWorkingPicture Bind(CKvSoftwareSurface& surface, std::int32_t width, std::int32_t height,
                           bool transformByMatrix);
    /// Runs `names` (or the program) over the picture; false with a report when the machine refuses.
    bool RunChain(const std::vector<CKvString>& names, const CKvCpuEffect* program, CKvWorkingPicture& source,
                  CKvWorkingPicture& result, CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters,
                  const std::uint8_t* options, std::uint32_t mode);
    /// The same over an image's pixels. With `destination` the run writes there and `result` stays empty.
    bool RunChainOver(const std::vector<CKvString>& names, const CKvCpuEffect* program, CKvImageBuffer& source,
                      CKvWorkingPicture& result, CKvCpuShaderMachine& machine, CKvScriptInterpreter& parameters,
                      const std::uint8_t* options, std::uint32_t mode, CKvImageBuffer* destination = nullptr);
    /// The render's target, where the last pass of a render may draw straight into it: no term follows the pass,
    /// which is as large as the output and the target, no probe waits for it, and the target holds the
    /// 16-bit RGBA that reading back would quantise into. Its working picture would cost a picture's worth of
    /// memory and a pass over it for every frame. Null otherwise.
    [[nodiscard]] CKvImageBuffer* DirectTarget(const CKvWalkDraw& draw, std::int32_t width, std::int32_t height) const;
    /// A grading's input that is still its input frame, bound at its own size as it lies: the first layer reads
    /// the frame's floats where they are, and the working copy is made only where a layer needs it.
    struct UnboundInput {
        CKvSoftwareSurface* surface;
        CKvImageBuffer* frame;
        bool transformByMatrix;
    };
    /// Draws the grading's layers over the picture. With `target` its last layer, when nothing needs its
    /// result as a picture, draws into the target instead, and `drawnIntoTarget` tells so.
    bool DrawGrading(CKvSoftwareEffect& effect, CKvWorkingPicture& picture, const CKvWalkDraw& draw,
                     UnboundInput unbound, CKvImageBuffer* target, bool& drawnIntoTarget);
    /// The raw camera passes, which read the mosaic as one channel.
    bool RunRaw(CKvSoftwareEffect& effect, CKvSoftwareSurface& input, CKvWorkingPicture& picture,
                CKvWorkingPicture& out, CKvCpuShaderMachine& machine);
    void FillReadout(CKvSoftwareSurface* input);
    /// The masks' weight at each pixel of a pass (one minus the coverage with `inverted`): drawn as geometry, or
    /// from their coverage in mask-texture mode.
    std::vector<float> MaskWeights(const std::vector<CKvMask*>& masks, std::int32_t width, std::int32_t height,
                                   bool inverted) const;
    void ServeProbe(const CKvWorkingPicture& picture);

    const CKvRenderRequest* m_request = nullptr;
    CKvRect m_crop;
    bool m_filter = true;
    CKvColourProbe* m_probe = nullptr;
    CKvThread* m_readoutClient = nullptr;
    CKvImageBuffer* m_readoutImage = nullptr;
    CKvSoftwareEffectTable m_effects;
    std::map<std::string, std::shared_ptr<CKvLut>>
        m_luts;  // by resolved path, with "/3D" or "/1D" when a kind was asked for
    std::uint64_t m_renderCount = 0;
    std::mutex m_noticeMutex;
    std::vector<const CKvRunTimeTypeInfo*> m_changed;    // by m_noticeMutex
    std::vector<const CKvRunTimeTypeInfo*> m_destroyed;  // by m_noticeMutex
};
