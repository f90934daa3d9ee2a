#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "compositing/CompositingEngine.h"
#include "compositing/CompositionWalk.h"

/// The compositing engine on the processor: runs the composition walk with the CPU shader machine over 32-bit
/// float RGBA working pictures, without a display. It makes every rendered file, thumbnail and baked LUT, so it
/// does all the engine does on screen: inputs with framing, pixel aspect, de-Bayer, Log C and colour matrices;
/// fades and overs; gradings with opacity, alpha and mask modes; LUTs; masks; flips; pan and scan; floating
/// windows and warp meshes. It needs a target frame buffer in every request, and never writes into an input
/// frame (the frame cache's pictures are shared). A run spreads its rows over the machine's workers with the
/// same bits for any number of them (`SetThreadCount`).
///
/// One engine per renderer thread or thumbnail job; not locked. It listens to the grading model's changes
/// (`SharedDataListeners`) and drops what it built from a grading that changed or went away.
class CKvSoftwareCompositingEngine final : public IKvCompositingEngine {
public:
    CKvSoftwareCompositingEngine();
    ~CKvSoftwareCompositingEngine() override;
    CKvSoftwareCompositingEngine(const CKvSoftwareCompositingEngine&) = delete;
    CKvSoftwareCompositingEngine& operator=(const CKvSoftwareCompositingEngine&) = delete;

    /// Threads a run may use, the caller's included (at least 1; default: the processor count, at most 8).
    void SetThreadCount(std::uint32_t threads);
    /// Changes stereo grid `setting` (0 to 2); other settings are ignored.
    void SetStereoGrid(int setting, const CKvStereoGrid& grid);

    [[nodiscard]] bool IsMaskTextureEnabled() const override;
    void EnableMaskTexture(bool enable) override;
    [[nodiscard]] int GetDeBayerQuality() const override;
    void SetDeBayerQuality(int quality) override;
    [[nodiscard]] bool Render(const CKvRenderRequest& request) override;
    [[nodiscard]] std::uint32_t GetLastError() const override;
    [[nodiscard]] std::uint32_t GetLastErrorDetail() const override;
    [[nodiscard]] bool IsErrorReportEnabled() const override;
    void EnableErrorReport(bool enable) override;
    [[nodiscard]] bool HasErrorReport() const override;
    [[nodiscard]] CKvString TakeErrorReport() override;
    [[nodiscard]] std::uint64_t GetTextureMemoryUsage() const override;
    [[nodiscard]] std::uint32_t TakePassCount() override;
    void InvalidateFile(const CKvString& path) override;
    int SetReadoutClient(CKvThread* client, int slot) override;
    [[nodiscard]] CKvImageBuffer* GetReadoutImage(const CKvThread* client) override;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
