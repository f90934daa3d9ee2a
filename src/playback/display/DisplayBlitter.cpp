#include "playback/display/DisplayBlitter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "compositing/CompositingEngine.h"
#include "compositing/CompositionSource.h"
#include "composition/ScreenLayout.h"
#include "core/Crc32.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/BurnIn.h"
#include "grading/DrawingContour.h"
#include "imaging/FrameBuffer.h"
#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/paint/SoftwarePainter.h"

namespace {

constexpr double kEpsilon = 1e-9;  // changes of a double parameter at or below it are no change

CKvDisplayBlitter* g_blitter = nullptr;

bool Differs(double a, double b) {
    return std::abs(a - b) > kEpsilon;
}

}  // namespace

// ---- Listeners ---------------------------------------------------------------------------------------------------

CKvDisplayListener::CKvDisplayListener(CKvDisplayBlitter& blitter) : m_blitter(blitter) {
    m_blitter.AddListener(this);
}

CKvDisplayListener::~CKvDisplayListener() {
    m_blitter.RemoveListener(this);
}

void CKvDisplayBlitter::AddListener(CKvDisplayListener* listener) {
    m_listeners.push_back(listener);
}

void CKvDisplayBlitter::RemoveListener(CKvDisplayListener* listener) {
    std::erase(m_listeners, listener);
}

void SetDisplayBlitter(CKvDisplayBlitter* blitter) {
    g_blitter = blitter;
}

CKvDisplayBlitter& GetDisplayBlitter() {
    if (!g_blitter) throw std::logic_error("no display is installed");
    return *g_blitter;
}

bool HasDisplayBlitter() {
    return g_blitter != nullptr;
}

// ---- Construction ------------------------------------------------------------------------------------------------

CKvDisplayBlitter::CKvDisplayBlitter() {
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    const std::uint32_t grey = settings.GetUInt("Playback.BackColor", 45) & 0xFF;
    m_backColour = 0xFF000000u | grey << 16 | grey << 8 | grey;
    m_placeholder = CKvRasterImage::Create(1, 1, 4, false);
    m_fixedSize = CKvRasterImage::Create(1, 1, 4, false);
    for (auto& scale : m_channelScales) scale = {1.0, 1.0};
    ResetViews();
    const std::uint32_t cropPreview = settings.GetOrInitUInt("Timeline.CropPreviewMode", 0);
    m_cropPreviewMode = cropPreview > 2 ? 0 : std::int32_t(cropPreview);
    m_hideMissingFrames = settings.GetOrInitBool("System.Cache.HideMissingAndBrokenFrames", false);
    m_swapStereoEyes = settings.GetBool("Application.OpenGLBlitter.SwapStereoEyes", false);
    m_annotationMode = settings.GetUInt("Timeline.AnnotationMode", 0) == 1;
    (void)GradingListeners().Add(&m_gradingObserver);
    (void)LookLayerListeners().Add(&m_gradingObserver);
}

CKvDisplayBlitter::~CKvDisplayBlitter() {
    (void)GradingListeners().Remove(&m_gradingObserver);
    (void)LookLayerListeners().Remove(&m_gradingObserver);
    // Listeners outlive nothing of ours: forget them so that a late one does not touch a dead list.
    m_listeners.clear();
}

// ---- Parameters --------------------------------------------------------------------------------------------------

void CKvDisplayBlitter::SetBackColour(std::uint32_t colour) {
    if (colour == m_backColour) return;
    m_backColour = colour;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetWipePosition(double x, double y) {
    if (!Differs(x, m_wipeX) && !Differs(y, m_wipeY)) return;
    m_wipeX = x;
    m_wipeY = y;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetCellSpacing(std::int32_t pixels) {
    if (pixels == m_cellSpacing) return;
    m_cellSpacing = pixels;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetChannelView(std::int32_t channelView) {
    if (channelView == m_channelView) return;
    m_channelView = channelView;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetStereoForced(bool forced) {
    if (forced == m_stereoForced) return;
    m_stereoForced = forced;
    m_pictureDirty = true;
    for (CKvDisplayListener* listener : std::vector(m_listeners)) listener->OnStereoStateChanged();
}

bool CKvDisplayBlitter::SelectSyncDevice(const CKvString& id) {
    return m_timing.SelectSyncDevice(id);
}

void CKvDisplayBlitter::SetViewTransform(bool mirrorX, bool mirrorY, double zoomX, double zoomY, std::int32_t panX,
                                         std::int32_t panY, bool swapSides) {
    if (mirrorX != m_mirrorX || mirrorY != m_mirrorY || swapSides != m_swapSides || Differs(zoomX, m_zoomX) ||
        Differs(zoomY, m_zoomY) || panX != m_panX || panY != m_panY)
        m_pictureDirty = true;
    m_mirrorX = mirrorX;
    m_mirrorY = mirrorY;
    m_zoomX = zoomX;
    m_zoomY = zoomY;
    m_panX = panX;
    m_panY = panY;
    m_swapSides = swapSides;
}

void CKvDisplayBlitter::SetPairOverUnder(bool overUnder) {
    if (overUnder == m_pairOverUnder) return;
    m_pairOverUnder = overUnder;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetViewParameter(std::uint32_t view, double scaleX, double scaleY) {
    if (view >= kViewCount) return;
    auto& scale = m_channelScales[view];
    if (!Differs(scale[0], scaleX) && !Differs(scale[1], scaleY)) return;
    scale = {scaleX, scaleY};
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetChannelOffset(std::uint32_t view, std::int32_t x, std::int32_t y) {
    if (view >= kViewCount || (m_channelOffsets[view].x == x && m_channelOffsets[view].y == y)) return;
    m_channelOffsets[view] = {x, y};
    m_pictureDirty = true;
}

void CKvDisplayBlitter::ReadChannelSettings(const IKvSettings& settings) {
    for (std::uint32_t view = 0; view < kViewCount; ++view) {
        const CKvString key = "Application.Channels.Channel" + CKvString::FromUInt(view);
        SetChannelOffset(view, settings.GetInt(key + ".OffsetX", 0), settings.GetInt(key + ".OffsetY", 0));
        SetViewParameter(view, settings.GetDouble(key + ".ScaleX", 1.0), settings.GetDouble(key + ".ScaleY", 1.0));
    }
}

void CKvDisplayBlitter::SetFitToPicture(bool fit) {
    if (fit == m_fitToPicture) return;
    m_fitToPicture = fit;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetLayout(const CKvScreenLayout* layout) {
    m_layout = layout;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetChannelMatching(bool on) {
    if (on == m_matchChannels) return;
    m_matchChannels = on;
    if (on) {
        m_dynamicZoom = 0;
        m_dynamicZoomSize = {};
    }
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetDynamicZoom(std::int32_t mode) {
    if (mode == m_dynamicZoom) return;
    m_dynamicZoom = mode;
    if (mode != 0)
        m_matchChannels = false;
    else
        m_dynamicZoomSize = {};
    m_pictureDirty = true;
}

void CKvDisplayBlitter::ResetZoom() {
    m_dynamicZoomSize = {};
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetGuiShown(bool shown) {
    if (shown == m_guiShown) return;
    m_guiShown = shown;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetFadeLevel(float level) {
    if (level == m_fadeLevel) return;
    m_fadeLevel = level;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetClientSizes(const CKvSize& primary, const CKvSize& secondary, bool hasSecondary) {
    // A new size lays the picture out anew: it is drawn again even while paused.
    if (primary.width != m_primarySize.width || (primary.height != m_primarySize.height && primary.height > 0)) {
        m_primarySize = primary;
        m_fullScreenRect = CKvRect::Empty();  // the whole window again
        m_layoutChanged = m_pictureDirty = true;
    }
    if (hasSecondary != m_hasSecondary || secondary != m_secondarySize) m_layoutChanged = m_pictureDirty = true;
    m_secondarySize = secondary;
    m_hasSecondary = hasSecondary;
}

// ---- Engine ------------------------------------------------------------------------------------------------------

IKvCompositingEngine* CKvDisplayBlitter::GetCompositingEngine() {
    if (!m_engine) m_engine.reset(CreateCompositingEngine());
    return m_engine.get();
}

void CKvDisplayBlitter::DestroyCompositingEngine() {
    m_engine.reset();
}

// ---- View model --------------------------------------------------------------------------------------------------

bool CKvDisplayBlitter::IsPlaceholder(const CKvFrameBuffer* image) const {
    return image == m_placeholder.get();
}

CKvSize CKvDisplayBlitter::GetViewImageSize(std::uint32_t view) const {
    if (view >= kViewCount) return {};
    const CKvFrameBuffer* image = m_views[view].image;
    if (image == nullptr || IsPlaceholder(image)) return {};
    if (image == m_fixedSize.get()) return kStandInSize;
    return {std::int32_t(image->GetWidth()), std::int32_t(image->GetHeight())};
}

void CKvDisplayBlitter::ResetViews() {
    for (View& view : m_views) {
        view.image = m_placeholder.get();
        view.secondEye = nullptr;
        view.source = nullptr;
        view.framing = nullptr;
    }
}

void CKvDisplayBlitter::SetViewImages(CKvFrameBuffer* const* images, std::uint32_t count) {
    count = std::min(count, kViewCount);
    if (m_viewMode == 0) {
        m_viewMode = 1;
    } else {
        m_viewMode = 2;
        ResetViews();
    }
    for (std::uint32_t i = count; i < kViewCount; ++i) {
        m_views[i].image = m_placeholder.get();
        m_views[i].secondEye = nullptr;
    }
    for (std::uint32_t i = 0; i < count; ++i) m_views[i].image = images[i] ? images[i] : m_placeholder.get();
    m_viewCount = count;
    m_noNewImages = false;
    if (m_viewMode == 2) NoteViewContents();
}

// A paused display draws again only when something marks it dirty; a new frame or composition under a view
// must, or a seek would leave the old picture on screen.
void CKvDisplayBlitter::NoteViewContents() {
    for (std::uint32_t v = 0; v < kViewCount; ++v) {
        const View& view = m_views[v];
        CKvString key;
        if (v < m_viewCount) {
            key.Format("%p %u %p %u %p ", static_cast<const void*>(view.image), CKvVersioned::GetStamp(view.image),
                       static_cast<const void*>(view.secondEye), CKvVersioned::GetStamp(view.secondEye),
                       static_cast<const void*>(view.source));
            if (view.source) {
                key += view.source->GetCompositionString(true, 0, true);
                if (view.secondEye) key += "|" + view.source->GetCompositionString(true, 1, true);
            }
        }
        if (key != m_viewKeys[v]) {
            m_viewKeys[v] = key;
            m_pictureDirty = true;
        }
    }
}

CKvFrameBuffer* CKvDisplayBlitter::ImageForName(IKvCompositionSource& source, const CKvString& composition) {
    const CKvString name = GetCompositionInputName(composition);
    if (name.IsEmpty() || name == "?") return m_placeholder.get();
    if (name.StartsWith("*rgb", false)) return m_fixedSize.get();
    CKvFrameBuffer* image = source.GetInputImage(name);
    return image ? image : m_placeholder.get();
}

void CKvDisplayBlitter::SetViewSources(const std::vector<IKvCompositionSource*>& sources) {
    ResetViews();
    if (!m_layout) return;
    const std::int32_t cells = m_layout->GetShownCellCount();
    std::array<CKvFrameBuffer*, kViewCount> images{};
    for (std::int32_t k = 0; k < cells; ++k) images[std::size_t(k)] = m_placeholder.get();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        IKvCompositionSource* source = sources[i];
        bool shown = false;
        for (std::int32_t k = 0; k < cells; ++k) shown |= m_layout->GetCellPlayhead(k) == std::int32_t(i);
        if (!shown || !source) continue;
        IKvCompositingEngine* engine = GetCompositingEngine();
        source->Prepare();
        const bool hidden = m_hideMissingFrames && (source->HasFailedInputs() || source->HasErrorFrames());
        CKvFrameBuffer* first =
            hidden ? m_placeholder.get() : ImageForName(*source, source->GetCompositionString(false, 0, true));
        CKvFrameBuffer* second = nullptr;
        if (NeedsTwoEyes(true) && source->IsStereo())
            second = hidden ? m_placeholder.get() : ImageForName(*source, source->GetCompositionString(false, 1, true));
        for (std::int32_t k = 0; k < cells; ++k) {
            if (m_layout->GetCellPlayhead(k) != std::int32_t(i)) continue;
            View& view = m_views[std::size_t(k)];
            images[std::size_t(k)] = first;
            view.secondEye = second;
            const bool bothPlaceholders = IsPlaceholder(first) && second && IsPlaceholder(second);
            if (bothPlaceholders) continue;
            if (engine) view.source = source;
            view.framing = source->GetFraming();
        }
    }
    m_viewMode = 0;
    // SetViewImages keeps the sources and second eyes chosen here (mode 0 does not reset the views).
    std::array<IKvCompositionSource*, kViewCount> kept{};
    std::array<CKvFrameBuffer*, kViewCount> keptSecond{};
    std::array<const CKvFraming*, kViewCount> keptFraming{};
    for (std::uint32_t k = 0; k < kViewCount; ++k) {
        kept[k] = m_views[k].source;
        keptSecond[k] = m_views[k].secondEye;
        keptFraming[k] = m_views[k].framing;
    }
    SetViewImages(images.data(), std::uint32_t(cells));
    for (std::uint32_t k = 0; k < std::uint32_t(cells); ++k) {
        m_views[k].source = kept[k];
        m_views[k].secondEye = keptSecond[k];
        m_views[k].framing = keptFraming[k];
    }
    NoteViewContents();
}

void CKvDisplayBlitter::SetViewSurface(std::uint32_t view, const CKvRasterImage* image) {
    if (view >= kViewCount) return;
    View& slot = m_views[view];
    m_pictureDirty = true;
    if (!image) {
        slot.surface.reset();
        return;
    }
    const CKvRect rect{0, 0, std::int32_t(image->GetWidth()), std::int32_t(image->GetHeight())};
    if (!slot.surface)
        slot.surface = CreatePainter(rect, true);
    else
        slot.surface->SetRect(rect);
    if (!slot.surface) return;
    slot.surface->SetBufferSize({rect.right, rect.bottom});
    CKvPaintScope scope(*slot.surface);
    scope.Clear(0);
    scope.DrawImageAt(*image, {0, 0}, 256, false);
}

void CKvDisplayBlitter::SetBurnIn(std::unique_ptr<CKvBurnInTemplate> burnIn) {
    m_burnIn = std::move(burnIn);
    if (!m_burnIn)
        for (auto& surface : m_burnInSurfaces) surface.reset();
    m_pictureDirty = true;
}

void CKvDisplayBlitter::DrawRasterOverView(const View& view, std::unique_ptr<CKvPainterSurface>& surface,
                                           const CKvRect& clip,
                                           const std::function<void(CKvRasterImage&, const CKvRect&)>& draw) {
    // Drawn at the size the view shows, so that strokes and texts stay sharp at every zoom.
    const auto width = std::uint32_t(view.viewRect.Width()), height = std::uint32_t(view.viewRect.Height());
    std::unique_ptr<CKvRasterImage> raster = CKvRasterImage::Create(width, height, 4, true);
    if (!raster) return;
    raster->Fill(0);
    const CKvRect area{0, 0, std::int32_t(width), std::int32_t(height)};
    draw(*raster, area);
    if (!surface)
        surface = CreatePainter(area, true);
    else
        surface->SetRect(area);
    if (!surface) return;
    surface->SetBufferSize({area.right, area.bottom});
    {
        CKvPaintScope scope(*surface);
        scope.Clear(0);
        scope.DrawImageAt(*raster, {0, 0}, 256, false);
    }
    DrawSurface(*surface, {view.viewRect.left, view.viewRect.top}, clip, {});
}

void CKvDisplayBlitter::DrawBurnIns(const CKvRect& clip) {
    if (!m_burnIn) return;
    for (std::uint32_t v = 0; v < m_viewCount; ++v) {
        const View& view = m_views[v];
        if (IsPlaceholder(view.image) || view.viewRect.IsEmpty()) continue;
        DrawRasterOverView(view, m_burnInSurfaces[v], clip, [&](CKvRasterImage& raster, const CKvRect& area) {
            RenderAnnotationBurnIn(*m_burnIn, raster, area, *view.image,
                                   {double(view.pictureSize.width), double(view.pictureSize.height)},
                                   CKvUIPreferences::Instance().GetRegularFont());
        });
    }
}

void CKvDisplayBlitter::SetOverlay(const CKvAnnotations* overlay) {
    m_overlay = overlay ? MakeRef<CKvAnnotations>(*overlay) : CKvRef<CKvAnnotations>();
    if (!m_overlay)
        for (auto& surface : m_annotationSurfaces) surface.reset();
    m_pictureDirty = true;
}

void CKvDisplayBlitter::SetAnnotationMode(bool on) {
    if (on == m_annotationMode) return;
    m_annotationMode = on;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::DrawViewAnnotations(std::uint32_t index, const CKvRect& clip) {
    if (index >= kViewCount) return;
    const View& view = m_views[index];
    if (IsPlaceholder(view.image) || view.viewRect.IsEmpty()) return;
    std::vector<const CKvAnnotations*> sets;
    if (m_overlay) sets.push_back(m_overlay.Get());
    if (m_annotationMode && view.source)
        for (CKvAnnotations* notes : view.source->GetAnnotations())
            if (notes) sets.push_back(notes);
    // The clip's note shows on every frame, a frame's note on its own frame only; a note under edit shows from
    // the first stroke drawn into it.
    std::vector<std::pair<const CKvAnnotation*, const CKvAnnotations*>> notes;
    const auto shows = [this](const CKvAnnotation& note, const CKvAnnotations& set) {
        return !note.IsEmpty() || (IsUnderEdit(&set) && note.GetDrawing().GetStroke().size() >= 2);
    };
    for (const CKvAnnotations* set : sets) {
        const CKvAnnotationsData& data = set->Data();
        if (shows(data.clipNote, *set)) notes.emplace_back(&data.clipNote, set);
        if (const auto frame = set->GetCurrentFrame())
            if (const auto found = data.frameNotes.find(*frame);
                found != data.frameNotes.end() && found->second && shows(*found->second, *set))
                notes.emplace_back(found->second.get(), set);
    }
    if (notes.empty()) return;
    // Notes laid out on no size of their own take the picture's.
    const auto referenceOf = [&view](const CKvAnnotations& set) {
        return std::array<double, 2>{set.GetReferenceWidth() > 0 ? set.GetReferenceWidth() : view.pictureSize.width,
                                     set.GetReferenceHeight() > 0 ? set.GetReferenceHeight() : view.pictureSize.height};
    };
    DrawRasterOverView(view, m_annotationSurfaces[index], clip, [&](CKvRasterImage& raster, const CKvRect& area) {
        for (const auto& [note, set] : notes) {
            const auto [referenceWidth, referenceHeight] = referenceOf(*set);
            RenderAnnotationBurnIn(*note, referenceWidth, referenceHeight, raster, area, *view.image,
                                   {double(view.pictureSize.width), double(view.pictureSize.height)}, 24.0,
                                   CKvUIPreferences::Instance().GetRegularFont());
        }
    });
    for (const auto& [note, set] : notes)
        if (IsUnderEdit(set)) DrawEditHandles(*note, referenceOf(*set), view);
}

void CKvDisplayBlitter::SetEditedAnnotations(const CKvAnnotations* notes, bool suspended) {
    if (notes == m_editedAnnotations && suspended == m_annotationEditSuspended) return;
    m_editedAnnotations = notes;
    m_annotationEditSuspended = suspended;
    m_pictureDirty = true;
}

bool CKvDisplayBlitter::IsUnderEdit(const CKvAnnotations* notes) const {
    return notes && notes == m_editedAnnotations && !m_annotationEditSuspended;
}

void CKvDisplayBlitter::DrawEditHandles(const CKvAnnotation& note, const std::array<double, 2>& reference,
                                        const View& view) {
    const CKvRect& target = view.viewRect;
    if (!(reference[0] > 0) || !(reference[1] > 0) || target.IsEmpty()) return;
    // The points of the contour being edited, placed as its stroke is drawn.
    const CKvDrawingData& drawing = note.GetDrawing().Data();
    if (drawing.active < drawing.contours.size() && drawing.contours[drawing.active])
        DrawOverlay(drawing.contours[drawing.active]->BuildHandles(note.GetDrawing().MapActiveToView(
            target, {double(view.pictureSize.width), double(view.pictureSize.height)}, {reference[0], reference[1]})));
    const double sx = target.Width() / reference[0], sy = target.Height() / reference[1];
    // The freehand stroke being drawn, until its release fits a contour to it.
    const std::vector<SKvVec2>& stroke = note.GetDrawing().GetStroke();
    if (stroke.size() >= 2) {
        CKvOverlayDrawing line;
        const auto at = [&](SKvVec2 p) {
            return CKvOverlayDrawing::Vertex{target.left + p.x * sx, target.top + p.y * sy, {1, 1, 1, 0.75f}};
        };
        for (std::size_t i = 1; i < stroke.size(); ++i) line.AddLine(at(stroke[i - 1]), at(stroke[i]));
        DrawOverlay(line);
    }
    // The anchor of each text note: a square outline of `half` pixels either side of it.
    for (const CKvAnnotationDrawing& text : note.textNotes) {
        const std::int32_t half = text.selected ? 3 : 2;
        const auto cx = std::int32_t(std::floor(target.left + text.x * sx)),
                   cy = std::int32_t(std::floor(target.top + text.y * sy));
        DrawRectOutline({cx - half, cy - half, cx + half + 1, cy + half + 1},
                        text.selected ? kEditSelectedColour : kEditHandleColour);
    }
}

// Grading notices come on the main thread, where models are edited.
void CKvDisplayBlitter::GradingObserver::OnGradingChanged(const CKvGrading* grading) {
    m_blitter.OnSourceChanged(grading);
}

void CKvDisplayBlitter::OnSourceChanged(const void* object) {
    for (std::uint32_t v = 0; v < kViewCount; ++v) {
        IKvCompositionSource* source = m_views[v].source;
        if (!source || !(!object || source == object || source->UsesGrading(object))) continue;
        m_pictureDirty = true;
        for (CKvDisplayListener* listener : std::vector(m_listeners)) listener->OnViewInputChanged(v);
    }
}

std::unique_ptr<CKvPainterSurface> CKvDisplayBlitter::CreatePainter(const CKvRect& rect, bool visible) {
    return std::make_unique<CKvSoftwarePainter>(rect, visible);
}

// ---- Split predicates --------------------------------------------------------------------------------------------

bool CKvDisplayBlitter::HasLayoutSplit() const {
    return m_layout && m_layout->GetShownCellCount() == 2 && m_layout->GetCellPlayhead(0) >= 0 &&
           m_layout->GetCellPlayhead(1) >= 0 && m_layout->GetSplit() != CKvScreenLayout::ESplit::None;
}

bool CKvDisplayBlitter::IsWipeActive() const {
    if (m_viewMode == 2) return m_viewCount == 2;
    return HasLayoutSplit() && m_layout->GetSplit() == CKvScreenLayout::ESplit::Wipe;
}

bool CKvDisplayBlitter::IsSideBySide() const {
    if (m_viewMode == 2) return m_viewCount == 2 && !m_pairOverUnder;
    return HasLayoutSplit() && m_layout->GetHCells() == 2 && m_layout->GetVCells() == 1;
}

bool CKvDisplayBlitter::IsOverUnder() const {
    if (m_viewMode == 2) return m_viewCount == 2 && m_pairOverUnder;
    return HasLayoutSplit() && m_layout->GetHCells() == 1 && m_layout->GetVCells() == 2;
}

CKvRect CKvDisplayBlitter::GetViewRect(bool output) const {
    if (output && m_hasSecondary) return {0, 0, m_outputSize.width, m_outputSize.height};
    return {0, 0, m_primarySize.width, m_primarySize.height};
}

// ---- The tick ----------------------------------------------------------------------------------------------------

bool CKvDisplayBlitter::Update(bool force) {
    UpdateClientSizes();
    m_uiInvalid = m_root && (m_root->IsInvalid() || m_root->IsRecomposeRequested());
    m_pictureDirty |= force;
    // The windows of the secondary display's interface go out with the picture.
    if (m_hasSecondary && m_root)
        for (CKvWindow* window : m_root->GetChildren())
            if (window->IsVisible() && IsOnOutput(*window) && NeedsRender(*window)) m_pictureDirty = true;
    m_uiRedraw = m_uiInvalid;
    m_viewsRedraw = (!m_notPlaying && m_noNewImages) ? false : m_pictureDirty;
    m_noNewImages = true;
    const std::uint64_t now = m_timing.Now();
    const bool uiComposedLately = m_lastUiComposition != 0 && now - m_lastUiComposition < 100'000'000;
    bool skipRender = false;
    if (IsSdiRunning()) {
        // The board's queue comes first: while a listener asks for it, a new picture goes out without the
        // windows, for at most 100 ms after their last composition.
        if (m_viewsRedraw && uiComposedLately)
            for (CKvDisplayListener* listener : std::vector(m_listeners))
                if (listener->WantsSdiPriority()) {
                    m_uiRedraw = false;
                    break;
                }
    } else {
        // A new picture clears the window, so the windows go over it again; only the board's picture leaves the
        // window as it is. The kept picture serves a change of the windows alone.
        m_uiRedraw = m_uiRedraw || m_viewsRedraw;
        // Close to the next present, windows are composed from the surfaces they have rather than rendered anew
        // (while they were rendered within the last 100 ms), so that the picture keeps its refresh.
        const std::uint64_t next = m_timing.GetNextPresentTime();
        const bool nearPresent = next != 0 && (now > next ? now - next : next - now) <= 16'000'000;
        skipRender = nearPresent && uiComposedLately;
    }
    if (!m_hasSecondary && m_guiShown && m_pictureArea && !m_pictureArea->IsPictureAreaVisible()) m_viewsRedraw = false;
    if (!m_viewsRedraw && !m_uiRedraw) return false;

    UpdateLayout();
    CacheNoteLabels();
    BeginFrame();
    bool splitChanged = false;
    if (m_layout) {
        const bool split = HasLayoutSplit();
        if (split != m_splitActive) {
            m_splitActive = split;
            splitChanged = true;
        }
    }
    const std::vector<CKvDisplayListener*> listeners = m_listeners;
    for (CKvDisplayListener* listener : listeners) listener->OnBeforeDrawViews();
    BeforeDrawViewsHook();

    if (m_viewsRedraw) {
        const auto shows = [this](const View& view) { return !IsPlaceholder(view.image) || view.secondEye; };
        if (m_viewMode == 2) {
            if (m_viewCount == 2)
                DrawSplitViews();
            else if (m_viewCount != 0 && shows(m_views[0]))
                DrawView(0);
        } else if (m_viewCount == 2 && HasLayoutSplit()) {
            DrawSplitViews();
        } else {
            for (std::uint32_t v = 0; v < m_viewCount; ++v)
                if (shows(m_views[v])) DrawView(v);
        }
    }
    for (CKvDisplayListener* listener : listeners) {
        if (splitChanged) listener->OnSplitStateChanged();
        listener->OnViewsDrawn();
    }
    DrawViewOverlays();

    const CKvRect screen = GetViewRect(false), output = GetViewRect(true);
    if (m_viewsRedraw) {
        for (std::uint32_t v = 0; v < m_viewCount; ++v) {
            View& view = m_views[v];
            if (!view.surface) continue;
            const CKvRect rect = view.surface->GetRect();
            const CKvPoint at{view.viewRect.left + (view.viewRect.Width() - rect.Width()) / 2 - rect.left,
                              view.viewRect.top + (view.viewRect.Height() - rect.Height()) / 2 - rect.top};
            DrawSurface(*view.surface, at, output, {});
        }
        DrawNoteLabels(output);
        DrawBurnIns(output);
        DrawMessageWindow(output);
        if (m_guiShown && m_root) DrawOutputWindows(output);
    }
    ShowOutput();
    const auto count = [now](std::deque<std::uint64_t>& times) {
        times.push_back(now);
        while (!times.empty() && now - times.front() >= 1'000'000'000) times.pop_front();
    };
    if (m_viewsRedraw) count(m_pictureTimes);
    if (m_uiRedraw && m_guiShown && m_root) {
        count(m_uiTimes);
        if (!skipRender && m_root->IsInvalid()) m_root->RenderChildren(false);
        if (!skipRender) m_lastUiComposition = now;
        for (CKvWindow* window : m_root->GetChildren())
            if (window->IsVisible() && !IsOnOutput(*window)) ComposeWindow(*window, {0, 0}, screen, false);
        for (CKvWindow* window : m_root->GetChildren())
            if (window->IsVisible() && !IsOnOutput(*window)) ComposeOnTopWindows(*window, {0, 0});
        if (m_root->IsRecomposeRequested()) m_root->ClearRecomposeRequest();
    }
    Present();
    if (m_uiRedraw && m_guiShown) m_uiInvalid = false;
    if (m_viewsRedraw) m_pictureDirty = false;
    m_uiRedraw = m_viewsRedraw = m_layoutChanged = false;
    m_labelCache.clear();  // labels not asked for this frame
    return false;
}

double CKvDisplayBlitter::RateOf(const std::deque<std::uint64_t>& times) const {
    // Counted when asked: a display that stopped drawing has no rate, whatever it drew before.
    const std::uint64_t now = m_timing.Now();
    return double(
        std::count_if(times.begin(), times.end(), [now](std::uint64_t time) { return now - time < 1'000'000'000; }));
}

// ---- Window composition ------------------------------------------------------------------------------------------

bool CKvDisplayBlitter::IsOnOutput(const CKvWindow& window) const {
    return m_hasSecondary && window.IsSecondaryDisplayActive();
}

bool CKvDisplayBlitter::NeedsRender(const CKvWindow& window) {
    if (window.IsInvalid()) return true;
    for (const CKvWindow* child : window.GetChildren().GetChildren())
        if (child->IsVisible() && NeedsRender(*child)) return true;
    return false;
}

void CKvDisplayBlitter::DrawOutputWindows(const CKvRect& output) {
    for (CKvWindow* window : m_root->GetChildren()) {
        if (!window->IsVisible() || !IsOnOutput(*window)) continue;
        window->Render(false);  // with its children
        ComposeWindow(*window, {0, 0}, output, false);
    }
    for (CKvWindow* window : m_root->GetChildren())
        if (window->IsVisible() && IsOnOutput(*window)) ComposeOnTopWindows(*window, {0, 0});
}

void CKvDisplayBlitter::SetMessageWindow(CKvWindow* window) {
    if (window == m_messageWindow) return;
    m_messageWindow = window;
    m_pictureDirty = true;
}

void CKvDisplayBlitter::DrawMessageWindow(const CKvRect& output) {
    CKvWindow* window = m_messageWindow;
    if (!window || !window->IsVisible()) return;
    const CKvRect& rect = window->GetRect();
    const std::int32_t left = output.left + (output.Width() - rect.Width()) / 2, top = output.top + 10;
    if (rect.left != left || rect.top != top)
        window->SetGeometry({left, top, left + rect.Width(), top + rect.Height()}, true);
    window->Render(false);
    ComposeWindow(*window, {0, 0}, output, true);
}

// A surface's rect is in its window's parent's content coordinates: `offset` moves it onto the display (none for
// the root's windows), and each level adds its window's corner for its children.
void CKvDisplayBlitter::ComposeWindow(CKvWindow& window, const CKvPoint& offset, const CKvRect& clip, bool force) {
    if (window.IsOverlay() && !force) return;
    CKvPainterSurface* surface = window.GetSurface();
    // A locked window layout shows no bars.
    const CKvBorderBars border =
        CKvUIPreferences::Instance().IsWindowLayoutLocked() ? CKvBorderBars() : window.GetBorderBars();
    if (!surface) {
        FillRect(window.GetFlipClientRect(), window.GetFlipBackgroundColour(), clip, border);
    } else if (surface->IsVisible() && !window.GetBlitTarget()) {
        DrawSurface(*surface, offset, clip, border);
    }
    CKvWindowContainer& children = window.GetChildren();
    if (!children.GetChildren().empty()) {
        const CKvRect flip = window.GetFlipRect();
        const CKvMargins& insets = window.GetClientInsets();
        CKvRect area{flip.left + offset.x + insets.left, flip.top + offset.y + insets.top,
                     flip.right + offset.x - insets.right, flip.bottom + offset.y - insets.bottom};
        const CKvPoint inner{offset.x + window.GetRect().left, offset.y + window.GetRect().top};
        if (area.Intersect(clip))
            for (CKvWindow* child : children.GetChildren())
                if (child->IsVisible()) ComposeWindow(*child, inner, area, force);
    }
    DrawWindowShadow(window, {offset.x + window.GetRect().left, offset.y + window.GetRect().top}, clip);
    if (!window.IsEnabled()) ShadeWindow(window, clip);
}

void CKvDisplayBlitter::ComposeOnTopWindows(CKvWindow& window, const CKvPoint& offset) {
    if (window.IsOverlay()) {
        ComposeWindow(window, offset, GetViewRect(IsOnOutput(window)), true);
        return;
    }
    const CKvPoint inner{offset.x + window.GetRect().left, offset.y + window.GetRect().top};
    for (CKvWindow* child : window.GetChildren().GetChildren())
        if (child->IsVisible()) ComposeOnTopWindows(*child, inner);
}

// ---- Hit test ----------------------------------------------------------------------------------------------------

void CKvDisplayBlitter::HitTest(std::uint32_t view, std::int32_t x, std::int32_t y, std::int32_t* px, std::int32_t* py,
                                std::int32_t* eye) const {
    *eye = 0;
    if (view >= m_viewCount) return;
    const View& slot = m_views[view];
    // The picture's pixels are where the whole picture lies: a framing's output frame may be letterboxed or cut.
    const CKvRect& r = slot.scaledRect;
    if (r.IsEmpty() || !slot.image) return;
    const auto w = std::int32_t(slot.image->GetWidth()), h = std::int32_t(slot.image->GetHeight());
    *px = std::int32_t(std::floor(double(w) * (x - r.left) / (r.right - r.left)));
    *py = std::int32_t(std::floor(double(h) * (y - r.top) / (r.bottom - r.top)));
    if (m_mirrorX) *px = w - *px - 1;
    if (m_mirrorY) *py = h - *py - 1;
    if (*px < 0 || *py < 0 || *px >= w || *py >= h) return;
    *eye = 2;
    if (!m_layout) return;
    bool second = m_swapSides ? view == 1 : view == 0;
    if (IsSideBySide())
        second ^= x >= m_splitX;
    else if (IsOverUnder())
        second ^= y >= m_splitY;
    else
        return;
    *eye = 1 + (second ? 1 : 0);
}
