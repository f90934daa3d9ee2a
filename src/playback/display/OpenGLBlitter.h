#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/SharedObject.h"
#include "playback/display/DisplayBlitter.h"
#include "playback/display/QuadBatch.h"
#include "raster/RasterImage.h"

class CKvGLContext;
class CKvGLRenderTarget;
class CKvOpenGLPainter;
struct CKvOverlayDrawing;
class CKvPixelBufferObject;
class CKvSdiOutput;
struct CKvShadowPiece;
class CKvSurfaceAtlas;
class IKvSdiDevice;

/// The display drawn with OpenGL: each view's composition goes through the OpenGL compositing engine straight
/// into a picture target that is kept until the picture changes (a view without a composition is uploaded as a
/// texture); each presented frame shows that picture, composes the window surfaces over it with premultiplied alpha,
/// and the frame is swapped. On a plain window the frame itself is kept too, and a present draws again only the parts
/// where the picture or a window changed. The projection maps window pixels with the origin at the top left. Nothing
/// here waits for the driver: no glFinish in the frame path.
///
/// The window (its native context) is borrowed and must outlive the blitter. Main thread only.
class CKvOpenGLBlitter final : public CKvDisplayBlitter {
public:
    /// `stereoMode` as read from "Application.OpenGLBlitter.Stereo" (values above 10 become 10).
    explicit CKvOpenGLBlitter(std::uint32_t stereoMode);
    ~CKvOpenGLBlitter() override;

    /// Makes the window's context current and reads what the driver can do. False without a usable context.
    [[nodiscard]] bool Initialize(IKvDisplayWindow* window) override;
    [[nodiscard]] bool AttachSecondaryDisplay(IKvDisplayWindow* window) override;
    [[nodiscard]] bool IsDisplayUsable() const override { return m_accelerated; }
    [[nodiscard]] bool ComposesWindowSurfaces() const override { return true; }
    [[nodiscard]] bool SupportsGpuCompositing() const override { return m_fragmentPrograms; }
    [[nodiscard]] bool NeedsTwoEyes(bool countSingleEyeModes) const override;
    [[nodiscard]] int GetMaxTextureSize() override;
    void SetChannelView(std::int32_t channelView) override;
    [[nodiscard]] bool SetStereoMode(std::uint32_t mode) override;
    [[nodiscard]] bool HasQuadBufferStereo() const override { return m_quadBuffer; }
    [[nodiscard]] std::uint32_t GetStereoMode() const override { return m_stereoMode; }
    [[nodiscard]] bool SelectSyncDevice(const CKvString& id) override;
    [[nodiscard]] std::unique_ptr<CKvPainterSurface> CreatePainter(const CKvRect& rect, bool visible) override;
    [[nodiscard]] CKvGLContext* GetGLContext() override { return m_context.get(); }
    void DrawRectOutline(const CKvRect& rect, std::uint32_t colour) override;
    [[nodiscard]] std::uint64_t GetMemoryUsage() const override;

    // SDI output: the picture goes to the board's targets instead of the main window, which keeps the interface.
    [[nodiscard]] bool IsSdiRunning() const override;
    [[nodiscard]] double GetSdiRate() const override;
    [[nodiscard]] std::uint32_t GetSdiQueuedFrames() const override;
    [[nodiscard]] std::uint32_t GetSdiMaxQueuedFrames() const override;
    /// The board the SDI output drives; before `Initialize` (this machine's device otherwise).
    void SetSdiDevice(std::unique_ptr<IKvSdiDevice> device);
    /// Null before `Initialize`.
    [[nodiscard]] CKvSdiOutput* GetSdiOutput() const override { return m_sdi.get(); }
    /// Closes the output and, when "Application.OpenGLBlitter.SDI.Enable" is on in `settings`, detaches the
    /// secondary display and opens it as they say. On failure the setting is turned off through `settings` and
    /// `error` says why.
    [[nodiscard]] bool ApplySdiSettings(CKvObservableSettings& settings, CKvString& error) override;

    /// Stereo modes that compose both eyes into one picture: 1 and above 2.
    [[nodiscard]] bool IsComposedStereoMode() const { return m_stereoMode == 1 || m_stereoMode > 2; }
    /// Makes the main context current unless a context of ours already is.
    void EnsureContext();
    /// Where the painters keep their texels; made on first use. The context must be current.
    [[nodiscard]] CKvSurfaceAtlas& GetSurfaceAtlas();
    /// Draws the quads gathered for the kept frame and forgets the state they set: before GL state is changed
    /// outside the batch, or texels they sample.
    void FlushQuads() { m_batch.Forget(); }
    /// Draw calls made by the batch of quads so far (tests count them).
    [[nodiscard]] std::uint64_t GetBatchedDrawCount() const { return m_batch.GetDrawCount(); }
    [[nodiscard]] bool IsPartialWindowUpdates() const { return m_partialUpdates; }
    /// Frames reach their textures through a pixel buffer ("Application.OpenGLBlitter.UsePixelBufferObject"), on a
    /// software rasteriser only after `KeepPixelBufferInMainMemory`.
    [[nodiscard]] bool UsesPixelBuffer() const { return bool(m_pixelBuffer); }
    /// Lets `Initialize` give a software rasteriser a pixel buffer too, which only costs it a copy (for the tests of
    /// that road, which have no other driver).
    void KeepPixelBufferInMainMemory() { m_pixelBufferInMainMemory = true; }
    /// The pipeline strings of the last drawn frame, in drawing order (for the log and the tests).
    [[nodiscard]] const std::vector<CKvString>& GetLastPipelines() const { return m_lastPipelines; }
    /// What each of those renders was asked for: the composition's size, the output's and the pixel size.
    struct RenderSize {
        CKvSize canvas, output;
        double pixelSize = 1.0;
    };
    [[nodiscard]] const std::vector<RenderSize>& GetLastRenderSizes() const { return m_lastRenderSizes; }
    /// The parts of the window that the last present drew again, at most four rectangles; the whole window when
    /// the frame is not kept (tests and the memory view).
    [[nodiscard]] const std::vector<CKvRect>& GetLastRedrawnParts() const { return m_lastRedrawn; }

protected:
    [[nodiscard]] IKvCompositingEngine* CreateCompositingEngine() override;
    void UpdateClientSizes() override;
    void BeginFrame() override;
    void DrawView(std::uint32_t view) override;
    void DrawSplitViews() override;
    void DrawViewOverlays() override;
    void DrawSurface(CKvPainterSurface& surface, const CKvPoint& offset, const CKvRect& clip,
                     const CKvBorderBars& border) override;
    void FillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect& clip, const CKvBorderBars& border) override;
    void DrawWindowShadow(CKvWindow& window, const CKvPoint& corner, const CKvRect& clip) override;
    void ShadeWindow(CKvWindow& window, const CKvRect& clip) override;
    void ShowOutput() override;
    void Present() override;

private:
    void SetProjection(const CKvSize& size);
    /// The mask overlay or the transformation widget, the marker, tracking points and motion vectors over the
    /// current playhead's view.
    void DrawEditorMarks();
    /// Blends an overlay's triangles and lines over what is bound, by their alpha.
    void DrawOverlay(const CKvOverlayDrawing& drawing) override;
    /// The crop preview's mark and the safe-area guides over a view drawn from a composition.
    void DrawViewMarks(std::uint32_t index, bool cropPreview);
    // The interleaved stereo modes: a cleared picture for the second eye, false when none can be had; then that
    // eye laid over the kept picture within `area` by the mode's program (built once, kept by mode).
    [[nodiscard]] bool PrepareSecondEyePicture();
    void LaySecondEyeOver(const CKvRect& area, std::uint32_t mode, const char* program);
    /// The frame as the channel view shows it when no fragment program can: converted on the processor (8-bit
    /// frames); else the frame itself.
    [[nodiscard]] CKvFrameBuffer* ChannelViewOf(CKvFrameBuffer* frame, bool secondEye);
    /// Draws a view's frame as a texture (views without a composition).
    void DrawFrame(std::uint32_t view, bool secondEye, const CKvRect& rect);
    [[nodiscard]] bool Scissor(const CKvRect& rect);
    /// F of source-resolution rendering: how many times the view's frame for the eye fits into its source's
    /// size, in whole steps; 1 while the rendering is off.
    [[nodiscard]] std::int32_t SourceResolutionFactor(const View& view, bool secondEye) const;
    /// Runs `draw` once, or, while what goes over the whole picture is drawn and the second eye has a picture of
    /// its own (quad-buffer stereo, SDI dual), once into each eye's.
    void OverEachEye(const std::function<void()>& draw);
    /// The painter's texture at its place: one target's share of `DrawSurface`.
    void DrawSurfaceTexture(CKvOpenGLPainter& painter, const CKvPoint& offset, const CKvRect& clip,
                            const CKvBorderBars& border, bool opaque);
    void FillRectOnce(const CKvRect& rect, std::uint32_t colour, const CKvRect& clip, const CKvBorderBars& border);
    void DrawShadowOnce(const std::vector<CKvShadowPiece>& pieces, std::int32_t size, float opacity, bool square);
    void DrawShadowPieces(const std::vector<CKvShadowPiece>& pieces, std::int32_t size, float opacity, bool square);
    /// Opaque grey bars inside `rect` along the edges that `border` names, cut to `cut` when it is given; batched
    /// with the white texels of `page` when that is an atlas page.
    void DrawBorderBars(const CKvRect& rect, const CKvBorderBars& border, const CKvRect& cut, std::uint32_t page = 0);
    /// A fill of `rect` by the premultiplied `rgba` cut to the kept part being drawn, gathered in the batch from
    /// the white texels of an atlas page (the batch's own when it has one); false, with nothing drawn, when no
    /// page can be had.
    bool BatchFill(const CKvRect& rect, const float rgba[4], CKvQuadBatch::EBlend blend, std::uint32_t page = 0);
    /// The texture that a drawing of `painter` samples where it may reach beyond the painter's texels (stretched,
    /// or shown beyond its buffer): its own, or for a surface in the atlas a copy of its texels in a texture of the
    /// blitter's, at 0, 0.
    [[nodiscard]] std::uint32_t UnsharedTexture(CKvOpenGLPainter& painter);
    /// Binds the size x size alpha ramp of a shadow's edge, made on first use; false when it cannot be made.
    [[nodiscard]] bool BindFalloffTexture(std::int32_t size, bool square);
    /// Binds the picture target: the views are drawn there and kept until the picture changes.
    void BindPicture();
    /// The kept picture onto the output: the secondary display when one is attached, else the main window.
    void ShowPicture();
    /// A picture target's texture over (0, 0, size) of the current context, whose projection has row 0 at the
    /// top (a window's), or at the bottom with `bottomUp` (a render target's).
    void DrawPicture(CKvGLRenderTarget& picture, const CKvSize& size, bool bottomUp = false);
    [[nodiscard]] bool IsQuadBufferMode() const { return m_quadBuffer && m_stereoMode == 2; }
    /// SDI output runs on a dual link and the views are drawn once for each of its streams.
    [[nodiscard]] bool IsSdiDual() const;
    /// The kept pictures into the SDI streams.
    void ShowPictureOnSdi();
    /// Hands the drawn frame to the SDI output when its queue has room.
    void PresentToSdi();

    // The kept frame (OpenGLKeptFrame.cpp): the picture with the windows composed over it, kept between presents,
    // so that a present draws again only the parts where a window or the picture changed and copies the frame
    // to the window. While it is kept, `ShowOutput` starts recording the window composition and `Present` draws
    // it, comparing each drawing with the one at its place in the last frame.
    struct ComposedDrawing {
        std::vector<std::int64_t> signature;  ///< all that the drawing depends on, the surface's upload included
        CKvRect bounds;                       ///< what it may cover of the window
        std::function<void()> draw;           ///< empty for a drawing that leaves every pixel as it was
        /// Every pixel of `bounds` is the drawing's own: what lies under it there need not be drawn.
        bool opaque = false;
        /// For a surface shown as it lies: where in the window its uploads after the given one changed it.
        std::function<CKvRect(std::int64_t)> changedSince;
    };
    /// Only the plain window, at 8 bits: an SDI output, a secondary display or quad-buffer stereo show the
    /// picture elsewhere or twice, and "Application.OpenGLBlitter.PartialWindowUpdates" off draws every frame whole.
    [[nodiscard]] bool KeepsFrame();
    /// While the composition is recorded, keeps the drawing for the present and returns true; else false.
    bool RecordDrawing(std::vector<std::int64_t> signature, const CKvRect& bounds, std::function<void()> draw,
                       std::function<CKvRect(std::int64_t)> changedSince = {}, bool opaque = false);
    /// Notes what the base draws into the picture beside the views (labels, burn-ins, view surfaces).
    void NotePictureDrawing(const CKvRect& bounds);
    /// What the picture drawn this frame may differ in from a cleared picture.
    [[nodiscard]] CKvRect PictureBounds() const;
    /// Draws the parts of the kept frame that changed, and the frame onto the window's back buffer: only the parts
    /// not yet shown when the window can show parts of it, else the whole frame.
    void PresentKeptFrame();
    /// Draws `parts` of the frame again, into what is bound: the kept frame, or the back buffer that holds it.
    void DrawKeptParts(const std::vector<CKvRect>& parts);
    /// The kept frame onto the back buffer after `parts` of it were drawn again (`straight`: into the back buffer
    /// itself).
    void ShowKeptParts(const std::vector<CKvRect>& parts, const CKvRect& whole, bool straight);

    IKvDisplayWindow* m_window = nullptr;
    IKvDisplayWindow* m_secondary = nullptr;
    std::unique_ptr<CKvGLContext> m_context;
    std::unique_ptr<CKvGLContext> m_secondaryContext;  ///< shares textures with the main one
    CKvSize m_viewportSize{-1, -1};
    CKvSize m_secondaryViewportSize{-1, -1};
    CKvSize m_pictureSize;  ///< of the output the views are drawn for
    bool m_accelerated = true;
    std::uint32_t m_stereoMode;
    bool m_quadBuffer;
    bool m_filteringOn = true;
    bool m_filteringAlways = false;
    bool m_partialUpdates = true;
    bool m_pixelBufferInMainMemory = false;
    bool m_fragmentPrograms = false;
    std::uint32_t m_displayTexture = 0;
    std::int32_t m_displayWidth = 0, m_displayHeight = 0;
    std::uint32_t m_displayFormat = 0;
    std::vector<CKvString> m_lastPipelines;
    std::vector<RenderSize> m_lastRenderSizes;
    std::map<std::pair<std::int32_t, bool>, std::uint32_t> m_falloffTextures;  ///< by size and kind
    std::unique_ptr<CKvSurfaceAtlas> m_atlas;
    /// What the kept frame's parts draw from the atlas, gathered until the state changes (see `m_drawCut`).
    CKvQuadBatch m_batch;
    std::uint32_t m_stretchTexture = 0;  ///< see `UnsharedTexture`
    /// The graded views of the last drawn picture, rows counted from the top: window composition alone
    /// does not draw the views again.
    std::unique_ptr<CKvGLRenderTarget> m_picture;
    /// The second eye's picture in quad-buffer stereo (shown in the right back buffer) and of SDI dual (sent down
    /// stream 1).
    std::unique_ptr<CKvGLRenderTarget> m_rightPicture;
    std::unique_ptr<CKvGLRenderTarget> m_secondEyePicture;        // the interleaved modes' second eye, window-sized
    std::map<std::uint32_t, std::uint32_t> m_interleavePrograms;  // by stereo mode: the program's name
    bool m_pictureValid = false;
    bool m_drawingRight = false;      ///< the second eye's pass (quad buffer or SDI dual) is being drawn
    bool m_drawingSecondEye = false;  ///< the second eye's pass of an interleaved mode is being drawn
    /// Between the views' overlays and `ShowOutput`: what the base draws goes into the picture, over both eyes.
    bool m_overPicture = false;
    struct ChannelViewImages {
        std::unique_ptr<CKvFrameBuffer> rgb;  ///< the frame in red-green-blue order, when it was not
        CKvRasterImage view;
    };
    std::array<ChannelViewImages, 2> m_channelViews;  ///< by eye
    CKvRef<CKvPixelBufferObject> m_pixelBuffer;       ///< shared with the compositing engine; null when off or missing
    std::unique_ptr<IKvSdiDevice> m_sdiDevice;
    std::unique_ptr<CKvSdiOutput> m_sdi;         ///< made by `Initialize`, on the main context
    std::unique_ptr<CKvGLRenderTarget> m_frame;  ///< the kept frame, rows counted from the top
    bool m_frameValid = false;                   ///< it holds the last present, at `m_frameSize`
    CKvSize m_frameSize;
    bool m_recording = false;         ///< between `ShowOutput` and `Present` of a kept frame
    bool m_intersectScissor = false;  ///< drawings cut their clip to the part being drawn again
    /// The part of the kept frame being drawn again. The scissor is off meanwhile: each drawing cuts its quads to
    /// the part and gathers them in `m_batch` (surfaces in the atlas, fills, bars, outlines and shades), or sets
    /// the scissor to it where a cut could change its pixels (shadows, scaled surfaces) after the batch is drawn:
    /// a software driver sets itself up anew at each change of state, which costs more than a small drawing.
    /// `EndKeptParts` draws the batch and puts the standing state back.
    CKvRect m_drawCut = CKvRect::Empty();
    [[nodiscard]] bool InKeptPart() const { return !m_drawCut.IsEmpty(); }
    void EndKeptParts();
    std::int32_t m_windowBits = 0;  ///< of the window's red channel; 0 before it is asked
    std::vector<ComposedDrawing> m_composed, m_lastComposed;
    CKvRect m_pictureDrawn = CKvRect::Empty();
    CKvRect m_lastPictureBounds = CKvRect::Empty();
    std::vector<CKvRect> m_lastRedrawn;
    /// The parts of the kept frame drawn into the back buffer and not yet shown; with `m_presentParts`, the next
    /// present shows these alone instead of swapping the whole window.
    std::vector<CKvRect> m_unshown;
    bool m_presentParts = false;
    /// The back buffer holds the whole frame: no swap since it was drawn whole, only presents of its parts, which
    /// leave it as it is. Parts are then drawn into it straight, and `m_frameLacks` gathers them for the kept frame.
    bool m_backHoldsFrame = false;
    std::vector<CKvRect> m_frameLacks;
    int m_partPresentsSinceSwap = 0;

    /// Whether the window's swap waits for the refresh. A display without swap control (a virtual one, or a driver
    /// that ignores the interval) swaps at once: playing swaps in a row quicker than the refresh show it, and from
    /// then on playing presents its parts too, as a swap would pace nothing.
    struct SwapPacing {
        std::uint64_t lastSwap = 0;  ///< clock ns at the end of the last swap of a new picture
        int quickInARow = 0;
        bool pacesNothing = false;
    };
    void NotePictureSwap();
    SwapPacing m_swapPacing;
};
