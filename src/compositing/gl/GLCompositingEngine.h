#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compositing/CompositingEngine.h"
#include "compositing/CompositionWalk.h"
#include "compositing/gl/GLProgramHost.h"
#include "compositing/gl/GLWarpMesh.h"
#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "grading/MaskGeometry.h"
#include "grading/ModelListeners.h"
#include "imaging/PixelFormat.h"

class CKvGLContext;
class CKvGLEffect;
class CKvGLProgram;
class CKvGLRenderTarget;
class CKvGLSurface;
class CKvImageBuffer;
class CKvPixelBufferObject;
struct SKvPictureCoverage;

/// The compositing engine of the display: the shared composition walk drawn with ARB fragment programs into
/// pooled render targets, onto the screen of its context, into a render target, or read back into a frame
/// buffer. One per OpenGL context, created and used on the thread that owns the context; it keeps its effects,
/// programs (compiled once per text), LUT textures, upload textures and render targets between renders and
/// releases them with itself, the context current.
///
/// Before it is made, the context's owner installs the driver in core (`SetGlDriver`, `LoadGlEntryPoints`) and
/// checks `kvgl::HasEngineEntryPoints`. Working pictures are 32-bit float, so that what the screen shows is what
/// the software engine renders; every program text is compiled once, when it is first drawn.
///
/// Grading notices may come from any thread (a render thread destroys its snapshot's gradings): they are queued
/// under a lock and applied on the GL thread at the start of the next render, so that no GL object is touched
/// from another thread.
class CKvGLCompositingEngine final : public IKvCompositingEngine, public IKvWalkEngine, public IKvSharedDataListener {
public:
    /// `context` is borrowed and must be current; `pixelBuffer` (may be null) gets one more reference.
    CKvGLCompositingEngine(CKvGLContext* context, CKvPixelBufferObject* pixelBuffer);
    ~CKvGLCompositingEngine() override;
    CKvGLCompositingEngine(const CKvGLCompositingEngine&) = delete;
    CKvGLCompositingEngine& operator=(const CKvGLCompositingEngine&) = delete;

    // IKvCompositingEngine.
    [[nodiscard]] bool IsMaskTextureEnabled() const override { return m_maskTextureMode; }
    void EnableMaskTexture(bool enable) override;
    [[nodiscard]] int GetDeBayerQuality() const override { return m_deBayerQuality; }
    void SetDeBayerQuality(int quality) override;
    /// Changes stereo grid `setting` (0 to 2); other settings are ignored.
    void SetStereoGrid(int setting, const CKvStereoGrid& grid);
    [[nodiscard]] bool Render(const CKvRenderRequest& request) override;
    [[nodiscard]] std::uint32_t GetLastError() const override { return m_lastError; }
    [[nodiscard]] std::uint32_t GetLastErrorDetail() const override { return m_host.errorDetail; }
    [[nodiscard]] bool IsErrorReportEnabled() const override { return m_host.IsErrorReportEnabled(); }
    void EnableErrorReport(bool enable) override { m_host.SetErrorReportEnabled(enable); }
    [[nodiscard]] bool HasErrorReport() const override { return m_host.HasErrorReport(); }
    [[nodiscard]] CKvString TakeErrorReport() override { return m_host.TakeErrorReport(); }
    [[nodiscard]] std::uint64_t GetTextureMemoryUsage() const override;
    [[nodiscard]] std::uint32_t TakePassCount() override;
    void InvalidateFile(const CKvString& path) override;
    int SetReadoutClient(CKvThread* client, int slot) override;
    [[nodiscard]] CKvImageBuffer* GetReadoutImage(const CKvThread* client) override;

    // IKvWalkEngine.
    void BeginWalk(const CKvRenderRequest& request, const CKvRect& crop) override;
    [[nodiscard]] CKvWalkEffect* FindEffect(const CKvString& name) override;
    [[nodiscard]] CKvWalkEffect* AddGradingEffect(const CKvString& name, CKvGrading& grading) override;
    [[nodiscard]] const CKvWalkEffect* GetNoopEffect() const override;
    [[nodiscard]] CKvRef<CKvWalkSurface> MakeFrameSurface(CKvFrameBuffer& frame) override;
    [[nodiscard]] CKvRef<CKvWalkSurface> MakeLutSurface(const CKvString& path) override;
    [[nodiscard]] CKvRef<CKvWalkSurface> FindCachedLut(const CKvString& path) override;
    [[nodiscard]] CKvRef<CKvWalkSurface> MakeColourSurface(const std::array<float, 4>& rgba) override;
    [[nodiscard]] CKvWalkDrawResult Draw(CKvWalkEffect& effect, const std::vector<CKvWalkSurface*>& inputs,
                                         const CKvWalkDraw& draw) override;
    [[nodiscard]] bool DrawStereoGrid(CKvRef<CKvWalkSurface>& surface, int setting) override;
    void ReadBack(const CKvWalkSurface& surface, const CKvRect& rect, CKvFrameBuffer& target) override;
    void EndWalk() override;

    // IKvSharedDataListener: queued for the GL thread.
    void OnSharedDataChanged(const CKvRunTimeTypeInfo& object) override;
    void OnObjectDestroyed(const CKvRunTimeTypeInfo& object) override;

    /// Whether a surface is sampled linearly: passes between targets follow "Application.OpenGLBlitter.Filtering"
    /// (0 never); the final pass onto the screen filters unless the zoom is a whole multiple (1), or always (2).
    [[nodiscard]] bool UseLinearFiltering(bool toDestination) const;
    /// A free pooled target of exactly that size (a larger one would let edge taps read stale texels), or null.
    [[nodiscard]] CKvGLRenderTarget* GetRenderTarget(std::uint32_t width, std::uint32_t height);

    [[nodiscard]] CKvGLProgramHost& GetProgramHost() { return m_host; }
    /// Distinct program texts the driver compiled since construction.
    [[nodiscard]] std::uint64_t GetCompileCount() const { return m_host.GetCompileCount(); }
    /// Input frames copied into a texture since the engine was made.
    [[nodiscard]] std::uint64_t GetUploadCount() const { return m_uploadCount; }
    void CountUpload() { ++m_uploadCount; }
    [[nodiscard]] CKvGLContext* GetContext() const { return m_context; }
    [[nodiscard]] std::size_t GetEffectCount() const { return m_effects.size(); }

    /// The two textures input frames are uploaded into. A frame bound twice in one render is uploaded once, and
    /// an image buffer drawn again unchanged (the same frame under a changed grade) is not uploaded again.
    struct UploadTexture {
        std::uint32_t name = 0;
        std::uint32_t width = 0, height = 0, internalFormat = 0;
        bool inUse = false;
        std::uint64_t stamp = 0;    // serial number of the frame it holds; 0 none
        std::uint32_t version = 0;  // the frame's own stamp when it was uploaded: a write since changes it
        bool keep = false;          // held past the render: the frame is an image buffer, which marks its writes
    };
    [[nodiscard]] std::array<UploadTexture, 2>& GetUploadTextures() { return m_uploads; }
    [[nodiscard]] CKvPixelBufferObject* GetPixelBuffer() const { return m_pixelBuffer; }
    [[nodiscard]] CKvGLWarpMeshes& GetWarpMeshes() { return m_meshes; }

private:
    struct Notice {
        const CKvRunTimeTypeInfo* object;
        bool destroyed;
    };
    void ApplyNotices();
    void RegisterBuiltIns();
    void Register(const CKvString& name, std::unique_ptr<CKvGLEffect> effect);
    [[nodiscard]] std::unique_ptr<CKvGLEffect> MakeBuiltIn(const CKvString& text, std::int32_t inputs, bool masked);
    [[nodiscard]] CKvGLProgram* PlainCopy();
    [[nodiscard]] CKvGLProgram& CompositeProgram(std::uint32_t index);
    [[nodiscard]] bool DrawProgram(CKvGLEffect& effect, CKvGLProgram& program, bool firstProgram, bool lastProgram,
                                   const std::vector<CKvWalkSurface*>& inputs, CKvGLSurface* previous,
                                   const CKvWalkDraw& draw, CKvRef<CKvWalkSurface>& result);
    /// What the steps of one program's drawing share.
    struct PassSetup {
        std::int32_t width, height;
        CKvGLSurface* unprocessed;  // the effect's input, bound again by the later steps
        bool masked, composite, lastProgram;
    };
    [[nodiscard]] bool DrawFurtherPasses(CKvGLProgram& program, const PassSetup& setup, const CKvWalkDraw& draw,
                                         CKvRef<CKvWalkSurface>& last);
    [[nodiscard]] bool CompositeOverInput(CKvGLProgram& program, const PassSetup& setup, const CKvWalkDraw& draw,
                                          CKvRef<CKvWalkSurface>& last);
    /// Where the picture lies in the one input of a pass of the size, when a transform placed it there; null
    /// when it may lie anywhere.
    [[nodiscard]] static const SKvPictureCoverage* CarriedCoverage(const std::vector<CKvGLSurface*>& sources,
                                                                   std::int32_t width, std::int32_t height);
    /// A pooled target of the size, marked used and bound; null when none can be had.
    [[nodiscard]] CKvGLRenderTarget* TakeTarget(std::int32_t width, std::int32_t height);
    [[nodiscard]] bool RasteriseMasks(const std::vector<CKvMask*>& masks, bool inverted, std::uint32_t width,
                                      std::uint32_t height);
    /// The masks' summed coverage as the texture's rows, in half floats or bytes.
    void FillMaskRows(const std::vector<CKvMask*>& masks, bool inverted, std::uint32_t width, std::uint32_t height,
                      bool halfFloat);
    /// The mask's triangles on a target of the size, built once for each stamp and time of the mask.
    [[nodiscard]] const CKvMaskGeometry& MaskGeometryFor(const CKvMask& mask, std::uint32_t width, std::uint32_t height,
                                                         bool inverted);
    void ServeProbe(CKvGLProgram& program, CKvGLSurface& input, const CKvWalkDraw& draw);
    /// Waits for the readout client, refills its image from the effect's input and starts it again.
    void FillReadout(CKvWalkSurface* input);
    /// Where the output of the request lies on a surface of the canvas's size: centred in it.
    [[nodiscard]] CKvRect ReadoutRect() const;
    /// `target` keeps the memory of the last picture read back for the slot, so that the next is read into it.
    [[nodiscard]] bool FillReadoutImage(CKvImageBuffer& image, CKvImageBuffer& target, CKvWalkSurface* input);
    /// A slot's read-backs while playing: each picture is read into one of two pixel buffers, which the driver
    /// may fill while drawing goes on, and the client is given the one read the render before, in the buffer's
    /// mapped memory.
    struct LateReadout {
        std::array<CKvRef<CKvPixelBufferObject>, 2> buffers;
        int pending = -1;  // the buffer read into by the last render, not yet handed over
        int mapped = -1;   // the buffer whose memory the client's image lies in
        CKvPixelFormat format;
        std::int32_t width = 0, height = 0;
    };
    enum class ELateReadout { Filled, Empty, Unavailable };
    /// Reads the surface into a free buffer of the slot and gives `image` the picture an earlier render left
    /// (`Empty` when there is none of this size and format, or `image` is null: the client is still busy);
    /// `Unavailable` when the surface or the driver does not allow it, and nothing is read.
    [[nodiscard]] ELateReadout FillReadoutLate(LateReadout& late, CKvImageBuffer* image, CKvWalkSurface* input);
    /// Unmaps the buffer the client's image lay in; the client is done with it. `forget` drops the pending one.
    void ReleaseLateReadout(LateReadout& late, bool forget);
    /// The surface drawn upright and centred into a working picture of the size, transparent around it.
    /// Whether `second` may be drawn in `first`'s pass (`firstInputs`: what the first reads, when it is the
    /// effect's first program).
    [[nodiscard]] bool MayJoin(const CKvGLEffect& effect, const CKvGLProgram& first, const CKvGLProgram& second,
                               const std::vector<CKvWalkSurface*>& firstInputs, const CKvWalkDraw& draw);
    [[nodiscard]] CKvRef<CKvWalkSurface> Normalise(CKvGLSurface& surface, std::int32_t width, std::int32_t height);
    /// The size of a pass of the effect: the canvas, its first input's or the output's.
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> PassSize(const CKvGLEffect& effect,
                                                                 const CKvWalkSurface* firstInput) const;
    void BindDestination();
    [[nodiscard]] std::uint32_t BlankTexture();
    [[nodiscard]] static std::string Key(const CKvString& name);

    CKvGLProgramHost m_host;  // first: programs and textures go after everything that holds them
    CKvGLContext* m_context;
    CKvPixelBufferObject* m_pixelBuffer;
    const std::thread::id m_thread;

    // The render under way.
    CKvRenderRequest m_request;
    CKvRect m_crop;

    bool m_filterEnabled = true;
    bool m_alwaysFilter = false;
    std::uint32_t m_passCount = 0;
    std::uint64_t m_uploadCount = 0;
    std::uint32_t m_lastError = 0;
    bool m_maskTextureMode = false;
    std::uint32_t m_maskTexture = 0;
    std::uint64_t m_maskBytes = 0;
    std::vector<std::uint8_t> m_maskRows;  // the texture's rows, each padded to 4 bytes; reused between passes
    std::vector<float> m_maskCoverage;
    // What the mask texture holds: the masks by stamp and time, the size, the inversion and the value type. A
    // stamp is never drawn twice, so a freed mask's successor cannot match.
    struct MaskTextureKey {
        std::vector<std::pair<std::uint32_t, double>> masks;
        std::uint32_t width = 0, height = 0;
        bool inverted = false, halfFloat = false;
        bool operator==(const MaskTextureKey&) const = default;
    };
    MaskTextureKey m_maskTextureKey;
    struct MaskGeometryKey {
        std::uint32_t stamp = 0;
        double time = 0;
        std::uint32_t width = 0, height = 0;
        bool inverted = false;
        auto operator<=>(const MaskGeometryKey&) const = default;
    };
    struct CachedMaskGeometry {
        CKvMaskGeometry geometry;
        std::uint64_t lastUse = 0;
    };
    std::map<MaskGeometryKey, CachedMaskGeometry> m_maskGeometry;  // the most recently used few
    std::uint64_t m_maskGeometryUses = 0;
    int m_deBayerQuality = -1;
    std::uint32_t m_blankTexture = 0;

    std::vector<std::unique_ptr<CKvGLRenderTarget>> m_targets;
    std::array<UploadTexture, 2> m_uploads{};
    std::map<std::string, std::unique_ptr<CKvGLEffect>> m_effects;  // by upper-cased name
    CKvGLEffect* m_noop = nullptr;
    std::map<std::string, CKvRef<CKvGLLutTexture>> m_lutCache;  // by resolved path
    std::array<std::unique_ptr<CKvGLProgram>, 9> m_composite;
    std::unique_ptr<CKvGLProgram> m_plainCopy;
    CKvGLWarpMeshes m_meshes;
    bool m_lastTerm = false;

    std::array<CKvThread*, 2> m_readoutClients{};
    std::array<std::unique_ptr<CKvImageBuffer>, 2> m_readoutImages;
    std::array<std::unique_ptr<CKvImageBuffer>, 2> m_readoutTargets;  // what a slot's picture was last read into
    std::array<LateReadout, 2> m_lateReadouts;

    std::array<CKvStereoGrid, 3> m_grids = CKvStereoGrid::Defaults();

    CKvMutex m_noticeMutex;
    std::vector<Notice> m_notices;  // by m_noticeMutex
};
