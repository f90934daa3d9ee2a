#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Rect.h"
#include "core/String.h"

class CKvFrameBuffer;
class CKvGLContext;
class CKvGLRenderTarget;
class CKvGrading;
class CKvGradingLayer;
class CKvImageBuffer;
class CKvScaleSpec;
class CKvThread;
class IKvCompositionSource;

/// Why a render failed: the code that `IKvCompositingEngine::GetLastError` keeps. The numbers are those the
/// display, the render output and the logs show.
enum class ERenderError : std::uint32_t {
    None = 0,
    EmptyComposition = 1,
    BadStretch = 2,             ///< "*stretch" without a side word or a fraction in 0..1
    PushOnEmptyStack = 3,       ///< "*push" with no layer
    PopWithoutPush = 4,         ///< "*pop" with an empty push stack
    LutNeedsTwoLayers = 5,      ///< "*lut" with fewer than two layers
    UnknownEffect = 6,          ///< neither an effect nor a grading of the source
    UnknownPanScan = 7,         ///< "*panscan" or "*xform" that the source does not have
    UnknownFloatingWindow = 8,  ///< "*fwindow" that the source does not have
    DeferredOnEmptyStack = 9,   ///< a one-input effect with no layer to queue it on
    MissingLayer = 10,          ///< an operator needs a layer with a picture, or more layers, than there are
    EffectFailed = 11,          ///< drawing an effect failed
    FlushFailed = 12,           ///< drawing a layer's queued effects failed
    NotALut = 14,               ///< "*lut" over a layer that is neither a 1D nor a 3D table
    LutUnreadable = 15,         ///< a LUT file that reads neither as a 3D nor as a 1D table
    LutTargetMismatch = 16,     ///< a pooled LUT of another kind than it was found as
    MissingInput = 17,          ///< an input that is neither a picture of the source nor a file
    FinalPassFailed = 18,       ///< drawing the final pass failed
    BadStereoGrid = 19,         ///< "*stereomesh" whose last character is not 0, 1 or 2
    Unexpected = 255,           ///< any other failure inside a render
};

/// The arguments of one render.
struct CKvRenderRequest {
    CKvString composition;                   ///< the terms, "|" between them
    IKvCompositionSource* source = nullptr;  ///< inputs and named objects; borrowed for the call
    std::int32_t canvasWidth = 0;            ///< full-resolution size of the composition
    std::int32_t canvasHeight = 0;
    std::int32_t outputWidth = 0;  ///< size of the picture to produce
    std::int32_t outputHeight = 0;
    /// Where the output lands in the destination; with a target frame buffer it is moved to the origin.
    CKvRect outputRect;
    /// When given, the result is written into it and nothing is drawn on a screen. The software engine needs one.
    CKvFrameBuffer* target = nullptr;
    CKvGLRenderTarget* glTarget = nullptr;  ///< destination of the final pass (an SDI output, say); OpenGL only
    CKvGLContext* glContext = nullptr;      ///< context of the final pass when no target is given; OpenGL only
    bool mirror = false;                    ///< the right eye: pan and scan and floating windows mirror
    std::uint8_t readoutSlot = 0;           ///< 0 or 1; also the sign of the stereo grid's offset
    bool readoutEnabled = false;            ///< whether "*readout" terms take effect
    /// Playing: the readout client may be given the picture of the render before, so that the render need not
    /// wait for this one to be read back. Off, it gets this render's picture.
    bool readoutMayLag = false;
    double pixelSize = 1.0;  ///< scale of the render relative to the canvas (1 at full size)
    /// A frame that carries its source's full-resolution size stands for a picture of that size: it was loaded
    /// at a reduced quality and is already at the pixel size. Off, every frame is a picture of its own size.
    bool inputsAtPixelSize = false;
};

/// One colour probe: the grading panel or the colour readout sets `position` (a texel of the picture being
/// drawn) and `layer` (sample the input of that layer, the picture the layers below it made; null: the final
/// picture), then `requested`; the engine fills `rgba` during the next render and sets `ready`. A render that
/// does not draw that layer object fills the probe from the final picture and sets `finishedPicture`: it never
/// samples another layer.
struct CKvColourProbe {
    bool requested = false;
    bool ready = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    const CKvGradingLayer* layer = nullptr;
    std::array<float, 4> rgba{};
    bool finishedPicture = false;  ///< filled from the final picture although a layer was named
};

/// Turns a composition string into pixels. Two implementations: the OpenGL engine of the display and the
/// software engine (`CKvSoftwareCompositingEngine`) that makes every rendered file. Both run the same walk over
/// the string (`CKvCompositionWalk`) and the same evaluation of grading layers (`CKvLayerEvaluation`), so that
/// what the viewer shows is what the render writes. An engine is used from one thread at a time (the OpenGL one
/// from the thread of its context); it keeps effects, LUTs and buffers between renders.
class IKvCompositingEngine {
public:
    static constexpr std::size_t kProbeCount = 9;

    virtual ~IKvCompositingEngine() = default;

    /// Masks rasterised into one texture (on) or drawn as geometry (off). The software engine always
    /// rasterises; the flag only reads back.
    [[nodiscard]] virtual bool IsMaskTextureEnabled() const = 0;
    virtual void EnableMaskTexture(bool enable) = 0;
    /// The de-Bayer program set: 1 bilinear, 2 gradient-corrected, 3 and 4 adaptive, other values a plain copy.
    [[nodiscard]] virtual int GetDeBayerQuality() const = 0;
    virtual void SetDeBayerQuality(int quality) = 0;

    /// Renders the request. False on failure, with the code in `GetLastError`; never throws.
    [[nodiscard]] virtual bool Render(const CKvRenderRequest& request) = 0;
    /// 0 after success, 1 for an empty composition string, else an `ERenderError` code (255 unexpected).
    [[nodiscard]] virtual std::uint32_t GetLastError() const = 0;
    /// 0, or 1 when a shader template's LUT file could not be bound during the last render.
    [[nodiscard]] virtual std::uint32_t GetLastErrorDetail() const = 0;

    /// Shader problems (compile errors, missing templates or programs) as markup for the report view.
    [[nodiscard]] virtual bool IsErrorReportEnabled() const = 0;
    virtual void EnableErrorReport(bool enable) = 0;
    /// A report waits that nobody has taken yet (true right after construction).
    [[nodiscard]] virtual bool HasErrorReport() const = 0;
    /// The report's markup; clears the waiting flag (the text stays).
    [[nodiscard]] virtual CKvString TakeErrorReport() = 0;

    /// Bytes the engine holds in textures and working pictures.
    [[nodiscard]] virtual std::uint64_t GetTextureMemoryUsage() const = 0;
    /// Passes drawn since the last call.
    [[nodiscard]] virtual std::uint32_t TakePassCount() = 0;
    /// A template, program or LUT file changed on disk: what was built from it is rebuilt on next use.
    virtual void InvalidateFile(const CKvString& path) = 0;

    /// How long a readout waits for its client to finish the last picture before it skips this one.
    static constexpr std::uint32_t kReadoutClientWaitMs = 500;
    /// Registers the thread whose readout image "*readout" fills, in slot 0 or 1; returns the slot.
    virtual int SetReadoutClient(CKvThread* client, int slot) = 0;
    /// The readout image of the slot that holds `client` (slot 0 first), else null.
    [[nodiscard]] virtual CKvImageBuffer* GetReadoutImage(const CKvThread* client) = 0;

    /// The probes, one per display view; the caller picks the view a render serves with `SetCurrentProbe`.
    [[nodiscard]] std::array<CKvColourProbe, kProbeCount>& GetColourProbes() { return m_probes; }
    void SetCurrentProbe(std::size_t index) { m_currentProbe = index < kProbeCount ? index : 0; }
    [[nodiscard]] CKvColourProbe& GetCurrentProbe() { return m_probes[m_currentProbe]; }

private:
    std::array<CKvColourProbe, kProbeCount> m_probes{};
    std::size_t m_currentProbe = 0;
};

/// The first term of the string that is neither an operator (beginning with "*") nor "?": the frame key of its
/// main input; "*rgb" when there is none.
[[nodiscard]] CKvString GetCompositionInputName(const CKvString& composition);

/// How `RenderComposition` sizes and stores its picture.
struct CKvRenderCompositionOptions {
    /// RGBA 32-bit float; otherwise RGBA 16-bit integer.
    bool floatPrecision = true;
    /// 0 the main picture, 1 the second eye (the source's string of that channel).
    int channel = 0;
    /// The output size for the composition's size; null keeps it.
    const CKvScaleSpec* size = nullptr;
    bool draft = false;
};

/// Renders a source's composition through an engine into a new picture of the composition's size (the main
/// input's display size, halved across or down by its "Internal.RenderSize" of "halfw" or "halfh", then scaled
/// by the options' size). An empty `composition` asks the source for its own. Null when the render fails (the
/// engine's last error tells why), and null without a render when the string has no input the source knows.
[[nodiscard]] std::unique_ptr<CKvImageBuffer> RenderComposition(IKvCompositingEngine& engine,
                                                                const CKvString& composition,
                                                                IKvCompositionSource& source,
                                                                const CKvRenderCompositionOptions& options);
/// The same into a caller's picture, whose size is the output size. False when the render fails.
[[nodiscard]] bool RenderCompositionInto(IKvCompositingEngine& engine, const CKvString& composition,
                                         IKvCompositionSource& source, const CKvRenderCompositionOptions& options,
                                         CKvFrameBuffer& target);

/// How `BakeGradingToLut` orders the lattice.
enum class ELutAxisOrder { FirstFastest = 0, ThirdFastest = 1 };

/// Samples a grading as a table: a lattice of RGB values i / (n - 1) (n x n x n of them for a cube, n grey ones
/// for a 1D table) rendered through the grading as the image "buffer" ("buffer|" + the grading's op name, then
/// `extraLut` when it is not empty). `rgb` receives the processed triples, entry (r, g, b) of a cube at
/// ((b n + g) n + r) x 3 for `FirstFastest`, at ((r n + g) n + b) x 3 for `ThirdFastest`. False on failure,
/// with the engine's last error set (detail 1: a LUT the grading uses is missing).
[[nodiscard]] bool BakeGradingToLut(IKvCompositingEngine& engine, CKvGrading& grading, bool cube, std::uint32_t n,
                                    std::vector<float>& rgb, ELutAxisOrder order = ELutAxisOrder::FirstFastest,
                                    const CKvString& extraLut = CKvString());

/// The table baker that a look file's writer takes (`CKvGrading::WriteLookFile`): samples a copy of the grading
/// through `engine` as a cube with red fastest, the order of a look's LUT section. The engine must outlive the
/// baker and be used by one thread at a time; a failed bake leaves its reason in the engine's last error.
[[nodiscard]] std::function<bool(const CKvGrading&, std::uint32_t, std::vector<float>&)> MakeLookLutBaker(
    IKvCompositingEngine& engine);
