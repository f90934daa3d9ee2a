#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Rect.h"
#include "core/String.h"
#include "grading/Annotations.h"
#include "grading/DrawingContour.h"
#include "grading/ModelListeners.h"
#include "imaging/CropSpec.h"
#include "playback/PlaybackDisplay.h"
#include "playback/display/RefreshTiming.h"
#include "ui/core/BorderBars.h"
#include "ui/paint/PainterSurface.h"

class CKvBurnInTemplate;
class CKvDisplayBlitter;
class CKvFrameBuffer;
class CKvFraming;
class CKvGLContext;
class CKvMask;
struct CKvOverlayDrawing;
class CKvObservableSettings;
class IKvSettings;
class CKvRasterImage;
class CKvUIResources;
class CKvScreenLayout;
class CKvTransformGizmo;
class CKvSdiOutput;
class CKvWindow;
class CKvWindowContainer;
class IKvCompositingEngine;
class IKvCompositionSource;
class IKvGLNativeContext;

/// What the display needs of the window it draws into: the program's OpenGL host widget, or a test's
/// off-screen surface. Main thread only.
class IKvDisplayWindow {
public:
    virtual ~IKvDisplayWindow() = default;
    /// The window's context; it outlives the blitter's use of it.
    [[nodiscard]] virtual IKvGLNativeContext& GetNativeContext() = 0;
    /// The drawable's size in pixels.
    [[nodiscard]] virtual CKvSize GetClientSize() const = 0;
    /// The refresh rate of the screen the window is on, in Hz; 0 when the screen does not say.
    [[nodiscard]] virtual double GetRefreshRate() const = 0;
};

/// Whether the picture area of the main window is visible, and where it lies. The main window provides it.
class IKvPictureArea {
public:
    virtual ~IKvPictureArea() = default;
    [[nodiscard]] virtual bool IsPictureAreaVisible() const = 0;
    [[nodiscard]] virtual CKvRect GetPictureAreaRect() const = 0;
};

/// Follows the display's frames. Registers itself with the blitter on construction and leaves on
/// destruction; the blitter must outlive it. Called on the main thread inside `CKvDisplayBlitter::Update`.
class CKvDisplayListener {
public:
    explicit CKvDisplayListener(CKvDisplayBlitter& blitter);
    virtual ~CKvDisplayListener();
    CKvDisplayListener(const CKvDisplayListener&) = delete;
    CKvDisplayListener& operator=(const CKvDisplayListener&) = delete;

    /// After the views are drawn, when a split of two views started or ended this frame.
    virtual void OnSplitStateChanged() {}
    virtual void OnStereoStateChanged() {}
    /// Each drawn frame, after the frame began.
    virtual void OnBeforeDrawViews() {}
    /// Each drawn frame, after the views (the playback engine notes the presentation time here).
    virtual void OnViewsDrawn() {}
    virtual void OnSdiFrameDue() {}
    /// True skips this frame's window composition while SDI output runs.
    [[nodiscard]] virtual bool WantsSdiPriority() { return false; }
    virtual void OnViewInputChanged(std::uint32_t view) { (void)view; }

    [[nodiscard]] CKvDisplayBlitter& GetBlitter() const { return m_blitter; }

private:
    CKvDisplayBlitter& m_blitter;
};

/// The display's stereo modes. The numbers are stored in "Application.OpenGLBlitter.Stereo".
enum class EStereoDisplayMode : std::int32_t {
    Mono = 0,
    Anaglyph = 1,
    QuadBuffer = 2,
    Pattern = 3,
    Scanlines = 4,
    Columns = 5,
    Blend = 6,
    MScope = 7,
    DifferenceMatte = 8,
    SideBySide = 10,
    LeftEyeOnly = 12,
    RightEyeOnly = 13,
};

/// The display output: what the screen shows (up to nine views, each a composition source that the
/// compositing engine draws or a frame given directly, laid out in the cells of the viewer's screen layout),
/// how (zoom, pan, mirroring, wipe, channel view, stereo), and when (refresh timing). It composes the
/// toolkit's window surfaces over the picture and presents the frame. This base decides everything and draws
/// nothing: the drawing operations are virtual and empty here; `CKvOpenGLBlitter` draws them.
///
/// Frames and sources are borrowed: a source's images stay valid while the source is unchanged, and images
/// given to `SetViewImages` must live until the next call. Main thread only.
class CKvDisplayBlitter : public IKvPlaybackDisplay {
public:
    static constexpr std::uint32_t kViewCount = 9;

    /// One view of the screen; rectangles in window pixels (right and bottom exclusive).
    struct View {
        CKvFrameBuffer* image = nullptr;      ///< never null: the placeholder when empty
        CKvFrameBuffer* secondEye = nullptr;  ///< null when none
        IKvCompositionSource* source = nullptr;
        const CKvFraming* framing = nullptr;         ///< the source's, kept even without an engine
        std::unique_ptr<CKvPainterSurface> surface;  ///< an editor's drawing over the view, or null
        /// The output frame (the framing's placement), the whole picture at the framing's scale, the framed
        /// part of the picture, and the layout's cell (empty outside a grid). Without a framing the first
        /// three are one rectangle.
        CKvRect viewRect, scaledRect, cropRect, cellRect;
        /// After the pixel aspect, and after the framing's crop and resample.
        CKvSize pictureSize, resampledSize;
    };

    CKvDisplayBlitter();
    ~CKvDisplayBlitter() override;
    CKvDisplayBlitter(const CKvDisplayBlitter&) = delete;
    CKvDisplayBlitter& operator=(const CKvDisplayBlitter&) = delete;

    /// A grading or other object changed: the views whose source uses it are drawn again; null (something
    /// changed) redraws them all.
    void OnSourceChanged(const void* object);

    // ---- Implementation's answers --------------------------------------------------------------------------
    [[nodiscard]] virtual bool Initialize(IKvDisplayWindow* window) = 0;
    /// Null detaches the secondary display.
    [[nodiscard]] virtual bool AttachSecondaryDisplay(IKvDisplayWindow* window) = 0;
    [[nodiscard]] virtual bool IsDisplayUsable() const = 0;
    [[nodiscard]] virtual bool ComposesWindowSurfaces() const { return false; }
    [[nodiscard]] virtual bool SupportsGpuCompositing() const { return false; }
    [[nodiscard]] virtual bool NeedsTwoEyes(bool countSingleEyeModes) const {
        (void)countSingleEyeModes;
        return m_stereoForced;
    }
    [[nodiscard]] virtual int GetMaxTextureSize() { return -1; }

    // ---- Presentation parameters ---------------------------------------------------------------------------
    void SetBackColour(std::uint32_t colour);
    [[nodiscard]] std::uint32_t GetBackColour() const { return m_backColour; }
    void SetWipePosition(double x, double y);
    void SetCellSpacing(std::int32_t pixels);
    virtual void SetChannelView(std::int32_t channelView);
    [[nodiscard]] std::int32_t GetChannelView() const { return m_channelView; }
    /// The base shows mono only.
    [[nodiscard]] bool SetStereoMode(std::uint32_t mode) override { return mode == 0; }
    [[nodiscard]] bool HasQuadBufferStereo() const override { return false; }
    [[nodiscard]] std::uint32_t GetStereoMode() const override { return 0; }
    void SetStereoForced(bool forced) override;
    [[nodiscard]] bool IsStereoForced() const { return m_stereoForced; }
    [[nodiscard]] virtual bool SelectSyncDevice(const CKvString& id);
    void SetViewTransform(bool mirrorX, bool mirrorY, double zoomX, double zoomY, std::int32_t panX, std::int32_t panY,
                          bool swapSides);
    [[nodiscard]] double GetZoomX() const { return m_zoomX; }
    [[nodiscard]] double GetZoomY() const { return m_zoomY; }
    void SetPairOverUnder(bool overUnder);
    /// The channel scale of a view (1 = as laid out).
    void SetViewParameter(std::uint32_t view, double scaleX, double scaleY);
    void SetChannelOffset(std::uint32_t view, std::int32_t x, std::int32_t y);
    /// The offsets and scales of views 0 to 8 from "Application.Channels.Channel<n>.OffsetX", ".OffsetY" (pixels,
    /// default 0), ".ScaleX" and ".ScaleY" (default 1). The program reads them once, at start.
    void ReadChannelSettings(const IKvSettings& settings);
    /// Direct-image mode only: shrink the pictures to fit the picture rectangle.
    void SetFitToPicture(bool fit);
    /// Hands the viewer's layout over (borrowed; the player keeps it alive until the next call).
    void SetLayout(const CKvScreenLayout* layout) override;
    /// Every view fitted into the largest picture's frame.
    void SetChannelMatching(bool on) override;
    /// 0 off, 1 keep the current cell's width on screen, 2 its height.
    void SetDynamicZoom(std::int32_t mode) override;
    void ResetZoom() override;
    [[nodiscard]] CKvRect GetDisplayArea() const override { return m_pictureRect; }
    [[nodiscard]] const CKvScreenLayout* GetScreenLayout() const { return m_layout; }
    void SetPictureArea(IKvPictureArea* area) { m_pictureArea = area; }
    /// A window shown over the picture, centred at the top of the output (10 pixels down); borrowed, null removes
    /// it. It belongs to no container: the display places, paints and composes it with each drawn picture.
    void SetMessageWindow(CKvWindow* window);
    [[nodiscard]] CKvWindow* GetMessageWindow() const { return m_messageWindow; }
    [[nodiscard]] IKvPictureArea* GetPictureArea() const { return m_pictureArea; }
    void SetRootContainer(CKvWindowContainer* root) { m_root = root; }
    [[nodiscard]] CKvWindowContainer* GetRootContainer() const { return m_root; }
    void SetGuiShown(bool shown);
    /// While playing (false) the views are drawn again only for new images.
    void SetNotPlaying(bool notPlaying) override { m_notPlaying = notPlaying; }
    /// 0 shows the picture, 1 hides it under the back colour.
    void SetFadeLevel(float level) override;
    [[nodiscard]] float GetFadeLevel() const override { return m_fadeLevel; }
    void SetReadout(bool on) override { m_readout = on; }
    void SetReadoutMayLag(bool on) override {
        // The analysis holds the picture before the last one drawn: the paused picture is drawn again for it.
        if (m_readoutMayLag && !on && m_readout) m_pictureDirty = true;
        m_readoutMayLag = on;
    }
    /// Shows each stereo eye in the other's place.
    void SetSwapStereoEyes(bool swap) { m_swapStereoEyes = swap; }
    [[nodiscard]] bool IsSwapStereoEyes() const { return m_swapStereoEyes; }
    void MarkPictureDirty() { m_pictureDirty = true; }
    [[nodiscard]] bool IsPictureDirty() const { return m_pictureDirty; }

    // ---- View model ----------------------------------------------------------------------------------------
    /// Maps the playheads' sources onto the layout's cells (a layout must be set).
    void SetViewSources(const std::vector<IKvCompositionSource*>& sources);
    /// Shows frames directly; `count` at most 9.
    void SetViewImages(CKvFrameBuffer* const* images, std::uint32_t count);
    void ResetViews() override;
    /// An editor's drawing over a view (null removes it).
    void SetViewSurface(std::uint32_t view, const CKvRasterImage* image);

    /// What the editors mark over the current view (display pixels; motion vectors in the frame's display
    /// pixels). An empty rect and empty lists mark nothing.
    struct EditorMarks {
        CKvRect marker = CKvRect::Empty();
        bool centreCross = false;
        std::vector<CKvPoint> trackingPoints;
        std::int32_t selectedPoint = -1;
        std::vector<std::array<double, 2>> vectorStarts;
        std::vector<std::array<double, 2>> vectors;
    };
    void SetEditorMarks(EditorMarks marks);
    [[nodiscard]] const EditorMarks& GetEditorMarks() const { return m_marks; }
    /// The mask being edited, outlined over the current playhead's view (its crop rectangle), or null; borrowed.
    /// With `markUnkeyed` its points without a key at the current time show red instead of green.
    void SetMaskOverlay(const CKvMask* mask, bool markUnkeyed);
    [[nodiscard]] const CKvMask* GetMaskOverlay() const { return m_maskOverlay; }
    [[nodiscard]] bool IsMarkingUnkeyedPoints() const { return m_markUnkeyed; }
    /// Where a widget's units land in a view: by default the picture's pixels over its scaled rectangle.
    using FGizmoPlacement = std::function<SKvContourMapping(const View& view)>;
    /// The transformation widget drawn over that view, over the mask overlay when one is set, or null; borrowed.
    /// `placement`, when given, places it instead of the picture's pixels (a note stroke's own scale mode).
    void SetGizmo(const CKvTransformGizmo* gizmo, FGizmoPlacement placement = {});
    [[nodiscard]] SKvContourMapping PlaceGizmo(const View& view) const;
    [[nodiscard]] const CKvTransformGizmo* GetGizmo() const { return m_gizmo; }

    /// How the views show a pan and scan's crop: 0 cropped, 1 dimmed outside it, 2 outlined; other values are 0.
    void SetCropPreviewMode(std::int32_t mode);

    /// The status bar's overlay guides: each region a crop of the view, outlined over it. Empty: none.
    void SetSafeAreaGuides(std::vector<CKvCropSpec> guides);
    [[nodiscard]] const std::vector<CKvCropSpec>& GetSafeAreaGuides() const { return m_guides; }
    /// The regions of "|"-separated crop texts; those that do not read are dropped.
    [[nodiscard]] static std::vector<CKvCropSpec> ParseSafeAreaGuides(const CKvString& text);
    [[nodiscard]] static bool SafeAreaGuidesEqual(const std::vector<CKvCropSpec>& a, const std::vector<CKvCropSpec>& b);
    /// Outlines each guide region inside the view rectangle in white at half strength.
    void DrawSafeAreaGuides(const CKvRect& viewRect);

    /// The burn-in drawn over every view, its texts filled from the metadata of the frame that the view shows;
    /// null removes it.
    void SetBurnIn(std::unique_ptr<CKvBurnInTemplate> burnIn);
    [[nodiscard]] const CKvBurnInTemplate* GetBurnIn() const { return m_burnIn.get(); }

    /// Notes drawn over every view that shows a frame: a copy that shares the given notes (null removes them).
    void SetOverlay(const CKvAnnotations* overlay);
    [[nodiscard]] const CKvAnnotations* GetOverlay() const { return m_overlay.Get(); }
    /// While on, each view also shows the notes of the shots its source shows at its current frame.
    void SetAnnotationMode(bool on);
    [[nodiscard]] bool IsAnnotationMode() const { return m_annotationMode; }
    /// The notes the annotation editor works on (borrowed, null for none). Wherever they show, and while the
    /// editing is not suspended, the note drawn gets a handle at every point of its contour being edited and at
    /// every text note: white squares, larger and red where selected.
    void SetEditedAnnotations(const CKvAnnotations* notes, bool suspended);
    [[nodiscard]] bool IsUnderEdit(const CKvAnnotations* notes) const;
    static constexpr std::uint32_t kEditHandleColour = 0xFFFFFFFF;
    static constexpr std::uint32_t kEditSelectedColour = 0xFF0000FF;

    /// A note's label over the picture this frame, at (x, y) and aligned in `area` (horizontal 0 left, 1 right,
    /// else centred; vertical 3 top, 4 bottom; 5 either way keeps the point). Rendered once per distinct text,
    /// size and colours and reused from the last frame; labels not asked for again go. Nothing without the
    /// resources (the label font and the "NoteArrow" picture).
    void AddNoteLabel(std::int32_t x, std::int32_t y, const CKvRect& area, std::int32_t horizontal,
                      std::int32_t vertical, const CKvString& text, std::uint32_t size, std::uint32_t textColour,
                      std::uint32_t background, std::uint32_t clearColour, bool arrow, std::int32_t eye);
    /// Where labels find their arrow picture; the application sets it.
    void SetUIResources(CKvUIResources* resources) { m_resources = resources; }
    /// Labels of this frame, and rendered ones kept from the last (for tests and the memory view).
    [[nodiscard]] std::size_t GetNoteLabelCount() const { return m_labels.size(); }
    [[nodiscard]] std::size_t GetCachedNoteLabelCount() const { return m_labelCache.size(); }

    /// One tick: lays out, draws the views, composes the windows, presents. Returns false.
    bool Update(bool force);

    /// A window point to the pixel of the view's image under it; `eye` 0 outside the picture, 1 or 2 for a side
    /// of a stereo split, else 2.
    void HitTest(std::uint32_t view, std::int32_t x, std::int32_t y, std::int32_t* px, std::int32_t* py,
                 std::int32_t* eye) const;

    /// A painter surface for a window (display coordinates).
    [[nodiscard]] virtual std::unique_ptr<CKvPainterSurface> CreatePainter(const CKvRect& rect, bool visible);
    [[nodiscard]] virtual CKvGLContext* GetGLContext() { return nullptr; }
    virtual void DrawRectOutline(const CKvRect& rect, std::uint32_t colour) {
        (void)rect;
        (void)colour;
    }
    /// Editor marks in window pixels, blended over the picture.
    virtual void DrawOverlay(const CKvOverlayDrawing& drawing) { (void)drawing; }
    [[nodiscard]] virtual std::uint64_t GetMemoryUsage() const { return 0; }
    /// The engine, made on first use; null when the implementation has none.
    [[nodiscard]] IKvCompositingEngine* GetCompositingEngine();
    /// The engine if it was made; never makes it.
    [[nodiscard]] IKvCompositingEngine* PeekCompositingEngine() const { return m_engine.get(); }

    /// {0, 0, width, height} of the main window; with `output` and a secondary display, of the output.
    [[nodiscard]] CKvRect GetViewRect(bool output) const;
    [[nodiscard]] const View& GetView(std::uint32_t index) const { return m_views[index]; }
    [[nodiscard]] std::uint32_t GetViewCount() const { return m_viewCount; }
    /// 1 while the views come from sources, 2 while frames are given directly.
    [[nodiscard]] std::int32_t GetViewMode() const { return m_viewMode; }
    [[nodiscard]] CKvRect GetPictureRect() const { return m_pictureRect; }
    [[nodiscard]] CKvPoint GetSplit() const { return {m_splitX, m_splitY}; }
    [[nodiscard]] bool IsSwapSides() const { return m_swapSides; }
    [[nodiscard]] bool IsMirrorX() const { return m_mirrorX; }
    [[nodiscard]] bool IsMirrorY() const { return m_mirrorY; }
    [[nodiscard]] bool IsWipeActive() const;
    [[nodiscard]] bool IsSideBySide() const;
    [[nodiscard]] bool IsOverUnder() const;
    /// The two cells of the layout both show a playhead and the layout splits them (wipe or blend).
    [[nodiscard]] bool HasLayoutSplit() const;
    [[nodiscard]] bool IsPlaceholder(const CKvFrameBuffer* image) const;
    /// What a composition without an input (a gap, a solid colour) stands for: its picture is one pixel.
    static constexpr CKvSize kStandInSize{1920, 1080};
    /// The size of the picture that view `view` shows, as the status bar names it: the image's own,
    /// `kStandInSize` for a composition without an input, 0 x 0 for none.
    [[nodiscard]] CKvSize GetViewImageSize(std::uint32_t view) const;
    [[nodiscard]] std::uint32_t GetLayoutChecksum() const { return m_layoutChecksum; }

    /// Pictures and interface compositions drawn in the second before now.
    [[nodiscard]] double GetPictureRate() const { return RateOf(m_pictureTimes); }
    [[nodiscard]] double GetUiRate() const { return RateOf(m_uiTimes); }

    [[nodiscard]] CKvRefreshTiming& GetRefreshTiming() { return m_timing; }
    [[nodiscard]] std::uint64_t GetRefreshPeriod() const override { return m_timing.GetPeriod(); }
    [[nodiscard]] double GetRefreshRate() const override { return m_timing.GetRate(); }
    [[nodiscard]] std::uint64_t FrameDurationForRate(double rate) const override {
        return m_timing.FrameDurationForRate(rate);
    }
    [[nodiscard]] std::uint64_t AlignToRefresh(std::uint64_t elapsed, std::uint64_t quantum) override {
        return m_timing.AlignToRefresh(elapsed, quantum);
    }
    void WaitForRefresh() override { m_timing.WaitForRefresh(); }
    void SetFallbackRate(double rate) override { m_timing.SetFallbackRate(rate); }

    /// The SDI output, or null when the implementation has none.
    [[nodiscard]] virtual CKvSdiOutput* GetSdiOutput() const { return nullptr; }
    /// Opens or closes the SDI output as `settings` say; true without an SDI output. False with the reason in
    /// `error`, and "Application.OpenGLBlitter.SDI.Enable" turned off.
    [[nodiscard]] virtual bool ApplySdiSettings(CKvObservableSettings& settings, CKvString& error) {
        (void)settings;
        (void)error;
        return true;
    }
    // Without an SDI output nothing runs and nothing is queued.
    [[nodiscard]] bool IsSdiRunning() const override { return false; }
    [[nodiscard]] double GetSdiRate() const override { return 0; }
    [[nodiscard]] std::uint32_t GetSdiQueuedFrames() const override { return 0; }
    [[nodiscard]] std::uint32_t GetSdiMaxQueuedFrames() const override { return 0; }

    void AddListener(CKvDisplayListener* listener);
    void RemoveListener(CKvDisplayListener* listener);

    /// Recomputes the layout; `Update` calls it for every drawn frame.
    void UpdateLayout();

protected:
    [[nodiscard]] virtual IKvCompositingEngine* CreateCompositingEngine() { return nullptr; }
    /// Drops the engine while the implementation's context is still current.
    void DestroyCompositingEngine();

    virtual void BeginFrame() {}
    virtual void BeforeDrawViewsHook() {}
    virtual void DrawView(std::uint32_t view) { (void)view; }
    virtual void DrawSplitViews() {}
    virtual void DrawViewOverlays() {}
    /// Draws a window surface moved by `offset`, cut to `clip`, with the bars along its edges.
    virtual void DrawSurface(CKvPainterSurface& surface, const CKvPoint& offset, const CKvRect& clip,
                             const CKvBorderBars& border) {
        (void)surface;
        (void)offset;
        (void)clip;
        (void)border;
    }
    virtual void FillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect& clip, const CKvBorderBars& border) {
        (void)rect;
        (void)colour;
        (void)clip;
        (void)border;
    }
    /// `corner` is the window's top-left corner on the display; the shadow shows only inside `clip`, the part of the
    /// display its parents show.
    virtual void DrawWindowShadow(CKvWindow& window, const CKvPoint& corner, const CKvRect& clip) {
        (void)window;
        (void)corner;
        (void)clip;
    }
    /// Greys a disabled window over what of it lies inside `clip` (the part its parents show; none when empty).
    virtual void ShadeWindow(CKvWindow& window, const CKvRect& clip) {
        (void)window;
        (void)clip;
    }
    /// Puts the picture, with the view surfaces, labels, burn-ins and message window drawn over it, on its output;
    /// each composed frame, before the windows go over it (also when only the windows changed).
    virtual void ShowOutput() {}
    virtual void Present() {}

    /// Asks the implementation for its windows' sizes (`SetClientSizes`); the layout starts with it.
    virtual void UpdateClientSizes() {}
    /// Sizes the implementation reports from its windows.
    void SetClientSizes(const CKvSize& primary, const CKvSize& secondary, bool hasSecondary);

    void ComposeWindow(CKvWindow& window, const CKvPoint& offset, const CKvRect& clip, bool force);
    void ComposeOnTopWindows(CKvWindow& window, const CKvPoint& offset);

    [[nodiscard]] bool ViewsRedrawn() const { return m_viewsRedraw; }
    [[nodiscard]] bool UiRedrawn() const { return m_uiRedraw; }
    [[nodiscard]] bool HasSecondaryDisplay() const { return m_hasSecondary; }
    [[nodiscard]] bool IsReadout() const { return m_readout; }
    [[nodiscard]] bool IsReadoutMayLag() const { return m_readoutMayLag; }
    [[nodiscard]] std::int32_t GetCropPreviewMode() const { return m_cropPreviewMode; }
    [[nodiscard]] bool GetSwapStereoEyes() const { return m_swapStereoEyes; }
    /// On, a frame loaded at a reduced quality is laid out at the size of its source and rendered at its own.
    void SetSourceResolutionRendering(bool on) { m_sourceResolution = on; }
    [[nodiscard]] bool IsSourceResolutionRendering() const { return m_sourceResolution; }
    /// The full-resolution size of the frame's source while source-resolution rendering is on and the frame
    /// carries one; else its own size.
    [[nodiscard]] CKvSize NominalSize(const CKvFrameBuffer& image) const;
    /// Draws the overlay notes and, in annotation mode, the view's own notes into its view rectangle.
    void DrawViewAnnotations(std::uint32_t index, const CKvRect& clip);
    [[nodiscard]] const std::vector<CKvDisplayListener*>& GetListeners() const { return m_listeners; }

    CKvRefreshTiming m_timing;

private:
    [[nodiscard]] CKvFrameBuffer* ImageForName(IKvCompositionSource& source, const CKvString& composition);
    /// A view's framing in the coordinates of its output frame: the crop (the framed picture), the whole picture
    /// scaled as the crop is, and the output frame's placement.
    struct FramingRects {
        CKvRect crop, scaled, placement;
    };
    void LayoutViewFrames(std::int32_t& width, std::int32_t& height, std::array<CKvRect, kViewCount>& frames,
                          std::array<FramingRects, kViewCount>& framed);
    void MapFramingRects(View& view, const FramingRects& framed);
    void PlaceDirect(std::int32_t zw, std::int32_t zh, const std::array<CKvRect, kViewCount>& frames);
    void PlaceInLayout(std::int32_t zw, std::int32_t zh, const std::array<CKvRect, kViewCount>& frames);
    void ComputeChecksum();
    /// The times of `times` that lie within the last second.
    [[nodiscard]] double RateOf(const std::deque<std::uint64_t>& times) const;
    /// Marks the picture dirty when what the views show differs from the last call.
    void NoteViewContents();

    // Host sizes.
    CKvSize m_primarySize, m_secondarySize, m_outputSize;
    bool m_hasSecondary = false;
    CKvRect m_pictureRect = CKvRect::Empty();
    CKvRect m_fullScreenRect = CKvRect::Empty();

    // Appearance.
    std::uint32_t m_backColour = 0xFF2D2D2D;
    double m_wipeX = 0.5, m_wipeY = 0.5;
    std::int32_t m_splitX = 0, m_splitY = 0;
    std::int32_t m_cellSpacing = 0;
    bool m_mirrorX = false, m_mirrorY = false;
    double m_zoomX = 1.0, m_zoomY = 1.0;
    std::int32_t m_panX = 0, m_panY = 0;
    bool m_swapSides = false;
    bool m_pairOverUnder = false;
    std::array<CKvPoint, kViewCount> m_channelOffsets{};
    std::array<std::array<double, 2>, kViewCount> m_channelScales{};
    std::int32_t m_channelView = 0;
    std::int32_t m_cropPreviewMode = 0;
    bool m_hideMissingFrames = false;
    bool m_swapStereoEyes = false;
    bool m_stereoForced = false;
    bool m_fitToPicture = false;
    bool m_sourceResolution = false;
    float m_fadeLevel = 0;
    bool m_readout = false;
    bool m_readoutMayLag = false;

    // View model.
    std::int32_t m_viewMode = 2;
    std::uint32_t m_viewCount = 0;
    std::array<View, kViewCount> m_views;
    std::array<CKvString, kViewCount> m_viewKeys;  ///< what each view showed: source, strings, frames and stamps
    std::unique_ptr<CKvRasterImage> m_placeholder;
    std::unique_ptr<CKvRasterImage> m_fixedSize;  ///< stands for compositions without an input: kStandInSize
    std::unique_ptr<IKvCompositingEngine> m_engine;
    const CKvScreenLayout* m_layout = nullptr;
    bool m_matchChannels = false;
    std::int32_t m_dynamicZoom = 0;
    bool m_splitActive = false;
    CKvSize m_dynamicZoomSize;
    double m_dynamicZoomX = 1.0, m_dynamicZoomY = 1.0;

    // Update state.
    bool m_pictureDirty = true;
    bool m_uiInvalid = false;
    bool m_uiRedraw = false;
    bool m_viewsRedraw = false;
    bool m_notPlaying = true;
    bool m_noNewImages = true;
    bool m_guiShown = true;
    bool m_layoutChanged = false;
    std::uint32_t m_layoutChecksum = 0;
    CKvWindowContainer* m_root = nullptr;
    IKvPictureArea* m_pictureArea = nullptr;
    CKvWindow* m_messageWindow = nullptr;
    std::vector<CKvDisplayListener*> m_listeners;
    std::vector<CKvCropSpec> m_guides;
    /// Renders the burn-in for each shown view and draws it over the view.
    void DrawBurnIns(const CKvRect& clip);
    /// Lets `draw` paint into a clear raster of the view's size and lays it over the view through `surface`.
    void DrawRasterOverView(const View& view, std::unique_ptr<CKvPainterSurface>& surface, const CKvRect& clip,
                            const std::function<void(CKvRasterImage&, const CKvRect&)>& draw);
    void DrawMessageWindow(const CKvRect& output);
    /// Whether the window belongs to the interface of the secondary display (or SDI output) that is shown: it is
    /// composed onto that output, with the picture, instead of the main window.
    [[nodiscard]] bool IsOnOutput(const CKvWindow& window) const;
    [[nodiscard]] static bool NeedsRender(const CKvWindow& window);
    /// Renders and composes the top-level windows that belong to the output over its picture.
    void DrawOutputWindows(const CKvRect& output);
    std::unique_ptr<CKvBurnInTemplate> m_burnIn;
    std::array<std::unique_ptr<CKvPainterSurface>, kViewCount> m_burnInSurfaces;
    CKvRef<CKvAnnotations> m_overlay;
    bool m_annotationMode = false;
    const CKvAnnotations* m_editedAnnotations = nullptr;
    bool m_annotationEditSuspended = false;
    void DrawEditHandles(const CKvAnnotation& note, const std::array<double, 2>& reference, const View& view);
    std::array<std::unique_ptr<CKvPainterSurface>, kViewCount> m_annotationSurfaces;
    EditorMarks m_marks;
    const CKvMask* m_maskOverlay = nullptr;
    bool m_markUnkeyed = false;
    const CKvTransformGizmo* m_gizmo = nullptr;
    FGizmoPlacement m_gizmoPlacement;
    /// Times of the last second's pictures and compositions (ns), oldest first.
    std::deque<std::uint64_t> m_pictureTimes, m_uiTimes;
    std::uint64_t m_lastUiComposition = 0;

    struct NoteLabel {
        CKvString key;
        std::unique_ptr<CKvPainterSurface> surface;
        std::int32_t eye = 0;
    };
    /// The labels of this frame are drawn at its end and then kept for the next, by key.
    void CacheNoteLabels();
    void DrawNoteLabels(const CKvRect& output);
    std::vector<NoteLabel> m_labels;
    std::map<std::string, NoteLabel> m_labelCache;
    CKvUIResources* m_resources = nullptr;

    /// Hears the process-wide grading and look-layer changes for the views.
    class GradingObserver final : public IKvGradingListener {
    public:
        explicit GradingObserver(CKvDisplayBlitter& blitter) : m_blitter(blitter) {}
        void OnGradingChanged(const CKvGrading* grading) override;

    private:
        CKvDisplayBlitter& m_blitter;
    };
    GradingObserver m_gradingObserver{*this};
};

/// The program's display; installed by the application at start-up (null removes it).
void SetDisplayBlitter(CKvDisplayBlitter* blitter);
/// Throws std::logic_error when none is installed.
[[nodiscard]] CKvDisplayBlitter& GetDisplayBlitter();
[[nodiscard]] bool HasDisplayBlitter();
