#include "playback/display/OpenGLBlitter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compositing/CompositingEngine.h"
#include "compositing/CompositionSource.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/PixelBufferObject.h"
#include "composition/ScreenLayout.h"
#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Logger.h"
#include "core/settings/ObservableSettings.h"
#include "grading/BurnIn.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/OpenGLPainter.h"
#include "playback/display/SdiDevice.h"
#include "playback/display/SdiOutput.h"
#include "raster/ChannelView.h"
#include "ui/core/Window.h"
#include "ui/core/WindowContainer.h"

namespace {

CKvObservableSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

/// The terms that the composed stereo modes append to each eye's composition.
struct ModeTerms {
    std::uint32_t mode;
    const char* first;
    const char* second;
};
constexpr ModeTerms kModeTerms[] = {
    {1, "|*anaglyphred", "|*anaglyphcyan"},   {3, "|*patternodd", "|*patterneven"},
    {4, "|*scanlineseven", "|*scanlinesodd"}, {5, "|*columnsodd", "|*columnseven"},
    {6, "|*noop", "|*blendbg 0.5"},           {7, "|*mscopeeven", "|*mscopeodd"},
    {8, "|*diffmapbg", "|*diffmapfg"},
};

const ModeTerms* TermsOf(std::uint32_t mode) {
    for (const ModeTerms& terms : kModeTerms)
        if (terms.mode == mode) return &terms;
    return nullptr;
}

void ColourOf(std::uint32_t colour, float rgba[4]) {
    for (int k = 0; k < 4; ++k) rgba[k] = float((colour >> (8 * k)) & 0xFF) / 255.0f;
}

/// How a frame's pixels go to OpenGL as they lie in memory.
struct PixelTransfer {
    GLint internalFormat = GL_RGBA8;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
};

PixelTransfer TransferOf(const CKvFrameBuffer& frame) {
    PixelTransfer transfer;
    if (frame.IsKindOf<CKvImageBuffer>()) {
        std::uint32_t internal = 0, format = 0, type = 0;
        if (static_cast<const CKvImageBuffer&>(frame).GetGLTextureFormat(internal, format, type))
            return {GLint(internal), format, type};
    }
    const bool rgb = frame.GetChannelOrder() == EChannelOrder::Rgb;
    switch (frame.GetBytesPerPixel()) {
        case 4:
            return {GL_RGBA8, GLenum(rgb ? GL_RGBA : GL_BGRA), GL_UNSIGNED_BYTE};
        case 3:
            return {GL_RGB8, GLenum(rgb ? GL_RGB : GL_BGR), GL_UNSIGNED_BYTE};
        default:
            return {GL_INTENSITY8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    }
}

/// One quad over `rect` (window pixels) with texture coordinates (s0, t0) at its top-left corner and (s1, t1) at
/// its bottom-right.
void TexturedQuad(const CKvRect& rect, double s0, double t0, double s1, double t1) {
    glBegin(GL_QUADS);
    glTexCoord2d(s0, t0);
    glVertex2i(rect.left, rect.top);
    glTexCoord2d(s1, t0);
    glVertex2i(rect.right, rect.top);
    glTexCoord2d(s1, t1);
    glVertex2i(rect.right, rect.bottom);
    glTexCoord2d(s0, t1);
    glVertex2i(rect.left, rect.bottom);
    glEnd();
}

}  // namespace

CKvOpenGLBlitter::CKvOpenGLBlitter(std::uint32_t stereoMode)
    : m_stereoMode(std::min(stereoMode, 10u)), m_quadBuffer(m_stereoMode == 2) {
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    const std::uint32_t filtering = settings.GetOrInitUInt("Application.OpenGLBlitter.Filtering", 1);
    m_filteringOn = filtering >= 1;
    m_filteringAlways = filtering > 1;
    m_partialUpdates = settings.GetOrInitBool("Application.OpenGLBlitter.PartialWindowUpdates", true);
}

CKvOpenGLBlitter::~CKvOpenGLBlitter() {
    m_secondaryContext.reset();
    if (m_context && m_context->MakeCurrent()) {
        DestroyCompositingEngine();
        m_pixelBuffer.Reset();  // after the engine, which borrows it
        m_sdi.reset();          // its targets and queries belong to this context
        m_picture.reset();
        m_rightPicture.reset();
        ResetViews();
        SetBurnIn(nullptr);  // its surfaces are textures of this context
        if (m_displayTexture) glDeleteTextures(1, &m_displayTexture);
        for (const auto& [key, name] : m_falloffTextures) glDeleteTextures(1, &name);
    }
}

bool CKvOpenGLBlitter::Initialize(IKvDisplayWindow* window) {
    m_window = window;
    m_accelerated = false;
    if (!window) return false;
    m_context = std::make_unique<CKvGLContext>(&window->GetNativeContext());
    if (!m_context->MakeCurrent() || !glGetString(GL_VERSION)) {
        CKvEnvironment::Instance().GetLogger().Log("OpenGL", "The display's OpenGL context cannot be made current");
        m_context.reset();
        return false;
    }
    m_accelerated = true;
    if (m_quadBuffer) {
        // A request for stereo buffers "succeeds" without them: believe the context, not the request.
        GLboolean stereo = GL_FALSE;
        glGetBooleanv(GL_STEREO, &stereo);
        if (!stereo) {
            CKvEnvironment::Instance().GetLogger().Log(
                "OpenGL", "Quad-buffer stereo was asked for, but the display has no stereo buffers: showing mono");
            m_quadBuffer = false;
            if (m_stereoMode == 2) m_stereoMode = 0;
        }
    }
    m_fragmentPrograms = kvgl::HasEngineEntryPoints();
    if (!m_fragmentPrograms)
        // Without them there is no compositing engine, and the views show their frames as they were loaded.
        CKvEnvironment::Instance().GetLogger().Log(
            "OpenGL",
            "The driver lacks fragment programs, rectangle textures or frame buffer objects: pictures are shown "
            "without their gradings");
    if (Settings().GetOrInitBool("Application.OpenGLBlitter.UsePixelBufferObject", true)) {
        m_pixelBuffer = CKvRef<CKvPixelBufferObject>::Adopt(new CKvPixelBufferObject(true));
        if (!m_pixelBuffer->HasBuffer()) m_pixelBuffer.Reset();
    }
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!m_sdiDevice) m_sdiDevice = CreateSystemSdiDevice();
    m_sdi = std::make_unique<CKvSdiOutput>(*this, *m_context, *m_sdiDevice);
    m_timing.SetSdiClock([this](std::uint64_t& phase, std::uint64_t& period) {
        if (!m_sdi || !m_sdi->IsRunning()) return false;
        m_sdi->GetTiming(phase, period);
        return true;
    });
    m_timing.BuildSyncDeviceList(window->GetRefreshRate(), m_sdi->IsHardwareAvailable());
    (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
    if (Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", false)) {
        CKvString error;
        if (!ApplySdiSettings(error)) CKvEnvironment::Instance().GetLogger().Log("SDIOut", "%s", error.GetText());
    }
    return true;
}

void CKvOpenGLBlitter::SetSdiDevice(std::unique_ptr<IKvSdiDevice> device) {
    m_sdiDevice = std::move(device);
}

bool CKvOpenGLBlitter::ApplySdiSettings(CKvString& error) {
    if (!m_sdi) return false;
    EnsureContext();
    m_sdi->Close();
    MarkPictureDirty();
    if (!Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", false)) {
        (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
        return true;
    }
    if (m_secondary) (void)AttachSecondaryDisplay(nullptr);
    std::int32_t sync = Settings().GetInt("Application.OpenGLBlitter.SDI.Sync", 0);
    if (sync >= 3) sync = 0;
    m_sdi->SetTimeCodeSource(Settings().GetString("Application.OpenGLBlitter.SDI.TimeCode", ""),
                             Settings().GetInt("Application.OpenGLBlitter.SDI.TimeCodeOffset", 0));
    const bool ok = m_sdi->Open(Settings().GetInt("Application.OpenGLBlitter.SDI.SignalFormat", 12),
                                Settings().GetInt("Application.OpenGLBlitter.SDI.DataFormat", 0), sync,
                                Settings().GetBool("Application.OpenGLBlitter.SDI.PullDown", false), error);
    if (!ok) Settings().Set("Application.OpenGLBlitter.SDI.Enable", false);
    EnsureContext();
    (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
    return ok;
}

bool CKvOpenGLBlitter::IsSdiRunning() const {
    return m_sdi && m_sdi->IsRunning();
}

double CKvOpenGLBlitter::GetSdiRate() const {
    return IsSdiRunning() ? m_sdi->GetSignalRate() : 0;
}

std::uint32_t CKvOpenGLBlitter::GetSdiQueuedFrames() const {
    return IsSdiRunning() ? m_sdi->GetQueuedFrames() : 0;
}

std::uint32_t CKvOpenGLBlitter::GetSdiMaxQueuedFrames() const {
    return IsSdiRunning() ? CKvSdiOutput::kMaxQueuedPresents : 0;
}

bool CKvOpenGLBlitter::AttachSecondaryDisplay(IKvDisplayWindow* window) {
    if (!m_context) return false;
    m_secondaryContext.reset();
    m_secondary = nullptr;
    m_secondaryViewportSize = {-1, -1};
    bool ok = true;
    if (window) {
        auto context = std::make_unique<CKvGLContext>(&window->GetNativeContext(), m_context.get());
        if (context->MakeCurrent()) {
            m_secondaryContext = std::move(context);
            m_secondary = window;
        } else {
            CKvEnvironment::Instance().GetLogger().Log("OpenGL",
                                                       "The secondary display's context cannot be made current");
            ok = false;
        }
    }
    (void)m_context->MakeCurrent();
    MarkPictureDirty();
    m_timing.ReselectSyncDevice();
    (void)SelectSyncDevice(m_timing.GetCurrentSyncDeviceId());
    return ok;
}

bool CKvOpenGLBlitter::NeedsTwoEyes(bool countSingleEyeModes) const {
    if (IsStereoForced()) return true;
    if ((m_stereoMode == 12 || m_stereoMode == 13) && !countSingleEyeModes) return false;
    return m_stereoMode != 0;
}

int CKvOpenGLBlitter::GetMaxTextureSize() {
    if (!m_context || !m_context->MakeCurrent()) return -1;
    GLint size = -1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return glGetError() == GL_NO_ERROR ? size : -1;
}

void CKvOpenGLBlitter::SetChannelView(std::int32_t channelView) {
    const bool changed = channelView != GetChannelView();
    CKvDisplayBlitter::SetChannelView(channelView);
    if (!changed) return;
    for (CKvDisplayListener* listener : std::vector(GetListeners()))
        for (std::uint32_t v = 0; v < kViewCount; ++v) listener->OnViewInputChanged(v);
}

bool CKvOpenGLBlitter::SetStereoMode(std::uint32_t mode) {
    if (mode == m_stereoMode) return true;
    if (mode == 2 && !m_quadBuffer) return false;
    m_stereoMode = mode;
    MarkPictureDirty();
    for (CKvDisplayListener* listener : std::vector(GetListeners())) listener->OnStereoStateChanged();
    return true;
}

bool CKvOpenGLBlitter::SelectSyncDevice(const CKvString& id) {
    const bool ok = CKvDisplayBlitter::SelectSyncDevice(id);
    // The board keeps time while SDI output runs: the window's swap does not wait.
    const int interval = m_timing.WantsVerticalSync() && !IsSdiRunning() ? 1 : 0;
    // With a secondary display the picture's output is the one that keeps time.
    if (m_secondaryContext) {
        m_secondaryContext->SetSwapInterval(interval);
        if (m_context) m_context->SetSwapInterval(0);
    } else if (m_context) {
        m_context->SetSwapInterval(interval);
    }
    return ok;
}

std::unique_ptr<CKvPainterSurface> CKvOpenGLBlitter::CreatePainter(const CKvRect& rect, bool visible) {
    return std::make_unique<CKvOpenGLPainter>(*this, rect, visible);
}

IKvCompositingEngine* CKvOpenGLBlitter::CreateCompositingEngine() {
    if (!m_fragmentPrograms || !m_context) return nullptr;
    EnsureContext();
    return new CKvGLCompositingEngine(m_context.get(), m_pixelBuffer.Get());
}

std::uint64_t CKvOpenGLBlitter::GetMemoryUsage() const {
    std::uint64_t bytes = 0;
    if (const IKvCompositingEngine* engine = PeekCompositingEngine()) bytes += engine->GetTextureMemoryUsage();
    bytes += std::uint64_t(m_displayWidth) * std::uint64_t(m_displayHeight) * 4;
    for (const CKvGLRenderTarget* picture : {m_picture.get(), m_rightPicture.get()})
        if (picture) bytes += std::uint64_t(picture->GetWidth()) * picture->GetHeight() * picture->GetBytesPerPixel();
    if (const CKvWindowContainer* root = GetRootContainer()) bytes += root->GetSurfaceMemory();
    return bytes;
}

void CKvOpenGLBlitter::EnsureContext() {
    if (m_context && !m_context->IsCurrent()) (void)m_context->MakeCurrent();
}

// ---- The frame -------------------------------------------------------------------------------------------------

void CKvOpenGLBlitter::SetProjection(const CKvSize& size) {
    const GLsizei w = std::max(1, size.width), h = std::max(1, size.height);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CKvOpenGLBlitter::UpdateClientSizes() {
    if (!m_window) return;
    if (IsSdiRunning()) {
        const CKvGLRenderTarget* target = m_sdi->GetRenderTarget(0);
        SetClientSizes(m_window->GetClientSize(), {std::int32_t(target->GetWidth()), std::int32_t(target->GetHeight())},
                       true);
        return;
    }
    const CKvSize secondary = m_secondary ? m_secondary->GetClientSize() : CKvSize{};
    SetClientSizes(m_window->GetClientSize(), secondary, m_secondary != nullptr);
}

void CKvOpenGLBlitter::BeginFrame() {
    m_lastPipelines.clear();
    if (!m_context) return;
    const CKvSize size = m_window->GetClientSize();
    EnsureContext();
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    m_context->ClearScissorStack();
    glDisable(GL_SCISSOR_TEST);
    if (size != m_viewportSize) {
        SetProjection(size);
        m_viewportSize = size;
    }
    if (!ViewsRedrawn()) return;
    const CKvRect output = GetViewRect(true);
    m_pictureSize = {std::max(1, output.Width()), std::max(1, output.Height())};
    if (!m_picture) m_picture = std::make_unique<CKvGLRenderTarget>();
    m_pictureValid =
        m_picture->Allocate(std::uint32_t(m_pictureSize.width), std::uint32_t(m_pictureSize.height), 8, false);
    if (!m_pictureValid) {
        CKvEnvironment::Instance().GetLogger().Log("OpenGL", "No picture target of %d x %d can be had",
                                                   m_pictureSize.width, m_pictureSize.height);
        return;
    }
    const std::uint32_t back = GetBackColour();
    const std::array<std::uint8_t, 4> clear{std::uint8_t(back), std::uint8_t(back >> 8), std::uint8_t(back >> 16), 0};
    if (IsQuadBufferMode()) {
        if (!m_rightPicture) m_rightPicture = std::make_unique<CKvGLRenderTarget>();
        m_pictureValid =
            m_rightPicture->Allocate(std::uint32_t(m_pictureSize.width), std::uint32_t(m_pictureSize.height), 8, false);
        if (!m_pictureValid) return;
        m_rightPicture->RequestClear(clear);
    }
    m_drawingRight = false;
    m_picture->RequestClear(clear);
    BindPicture();
}

void CKvOpenGLBlitter::BindPicture() {
    if (!m_pictureValid) return;
    EnsureContext();
    (m_drawingRight && m_rightPicture ? *m_rightPicture : *m_picture).Bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void CKvOpenGLBlitter::ShowPicture() {
    EnsureContext();
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    float back[4];
    ColourOf(GetBackColour(), back);
    const auto clear = [&back] {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(back[0], back[1], back[2], 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
    };
    if (IsSdiRunning()) {
        if (ViewsRedrawn()) ShowPictureOnSdi();
        m_context->ClearScissorStack();
        clear();
        return;
    }
    if (m_secondaryContext) {
        // The picture goes to the secondary display; the main window keeps the interface alone.
        if (ViewsRedrawn() && m_secondaryContext->MakeCurrent()) {
            const CKvSize size = m_secondary->GetClientSize();
            if (size != m_secondaryViewportSize) {
                SetProjection(size);
                m_secondaryViewportSize = size;
            }
            m_secondaryContext->ClearScissorStack();
            clear();
            if (m_pictureValid) DrawPicture(*m_picture, m_pictureSize);
        }
        (void)m_context->MakeCurrent();
        m_context->ClearScissorStack();
        clear();
        return;
    }
    m_context->ClearScissorStack();
    clear();
    if (!m_pictureValid) return;
    if (IsQuadBufferMode() && m_rightPicture) {
        glDrawBuffer(GL_BACK_LEFT);
        DrawPicture(*m_picture, m_pictureSize);
        glDrawBuffer(GL_BACK_RIGHT);
        DrawPicture(*m_rightPicture, m_pictureSize);
        glDrawBuffer(GL_BACK);
        return;
    }
    DrawPicture(*m_picture, m_pictureSize);
}

void CKvOpenGLBlitter::ShowPictureOnSdi() {
    CKvGLRenderTarget* target = m_sdi->GetRenderTarget(0);
    if (!target) return;
    float back[4];
    ColourOf(GetBackColour(), back);
    target->RequestClear({std::uint8_t(back[0] * 255), std::uint8_t(back[1] * 255), std::uint8_t(back[2] * 255), 0});
    target->Bind();
    // Drawn as into a window: the board shows the target's rows as a screen shows the frame buffer's.
    if (m_pictureValid) DrawPicture(*m_picture, m_pictureSize);
    target->Unbind();
}

void CKvOpenGLBlitter::PresentToSdi() {
    if (m_sdi->GetQueuedFrames() >= CKvSdiOutput::kMaxQueuedPresents) return;
    for (CKvDisplayListener* listener : std::vector(GetListeners())) listener->OnSdiFrameDue();
    // The time code comes with the frame of the current playhead's cell.
    const CKvScreenLayout* layout = GetScreenLayout();
    const std::int32_t cell = layout ? layout->FindCell(layout->GetMasterPlayhead()) : 0;
    const CKvMetadata* metadata = nullptr;
    if (cell >= 0 && std::uint32_t(cell) < GetViewCount()) {
        const View& view = GetView(std::uint32_t(cell));
        if (view.image && !IsPlaceholder(view.image)) metadata = &view.image->GetMetadata();
    }
    m_sdi->PresentFrame(metadata);
}

void CKvOpenGLBlitter::DrawPicture(CKvGLRenderTarget& picture, const CKvSize& size) {
    glDisable(GL_BLEND);
    picture.BindTexture(0, false);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    TexturedQuad({0, 0, size.width, size.height}, 0, 0, size.width, size.height);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    picture.UnbindTexture();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

bool CKvOpenGLBlitter::Scissor(const CKvRect& rect) {
    m_context->PushScissor();
    return !m_context->SetScissor(rect, true);
}

void CKvOpenGLBlitter::DrawView(std::uint32_t index) {
    if (!m_context || !m_pictureValid) return;
    BindPicture();
    m_context->PushScissorMarker();
    const View& view = GetView(index);
    if (!view.cellRect.IsEmpty() && !Scissor(view.cellRect)) {
        m_context->PopToMarker();
        return;
    }
    // Crop preview: a pan and scan in the composition draws the picture into its crop rectangle, with a mark
    // of the framed part over it.
    const bool cropPreview =
        GetCropPreviewMode() != 0 && view.source &&
        std::string(view.source->GetCompositionString(false, 0, true).GetText()).find("panscan") != std::string::npos;
    if (!cropPreview && !view.viewRect.IsEmpty() && !Scissor(view.viewRect)) {
        m_context->PopToMarker();
        return;
    }
    const CKvRect rect = cropPreview ? view.cropRect : view.viewRect;

    // Stereo passes.
    const bool forced = IsStereoForced();
    std::int32_t passes = (m_stereoMode == 0 || forced) ? 1 : 2;
    bool stereoView = passes > 1;
    if (stereoView && (view.source ? !view.source->IsStereo() : !view.secondEye)) {
        passes = 1;
        stereoView = false;
    }
    // A mono view shows its one picture in every mode, the single-eye ones too.
    const std::int32_t firstEye = stereoView && m_stereoMode == 13 ? 1 : 0;
    const std::int32_t endEye = stereoView && m_stereoMode == 12 ? 1 : passes;
    const ModeTerms* terms = passes > 1 ? TermsOf(m_stereoMode) : nullptr;
    const CKvScreenLayout* layout = GetScreenLayout();
    const bool blendSecond = layout && HasLayoutSplit() && layout->GetSplit() == CKvScreenLayout::ESplit::Blend &&
                             index == (IsSwapSides() ? 0u : 1u);

    for (std::int32_t eye = firstEye; eye < endEye; ++eye) {
        const bool eyeSelector = forced ? index != 0 : (((eye != 0) != GetSwapStereoEyes()) && stereoView);
        // Quad-buffer stereo: the second pass goes to the right eye's picture.
        m_drawingRight = IsQuadBufferMode() && stereoView && eye != 0;
        BindPicture();
        if (!view.source) {
            DrawFrame(index, eyeSelector, rect);
            continue;
        }
        CKvRect viewport = rect;
        if (IsMirrorX()) std::swap(viewport.left, viewport.right);
        if (IsMirrorY()) std::swap(viewport.top, viewport.bottom);
        CKvString pipeline = view.source->GetCompositionString(true, eyeSelector ? 1 : 0, true);
        if (pipeline.IsEmpty()) continue;
        if (GetChannelView() != 0) {
            CKvString term;
            term.Format("|*channelview%u", unsigned(GetChannelView()));
            pipeline += term;
        }
        if (terms) pipeline += eye == 0 ? terms->first : terms->second;
        if (blendSecond && !pipeline.EndsWith("|*blendbg 0.5", false)) pipeline += "|*blendbg 0.5";
        const bool sideBySide = m_stereoMode == std::uint32_t(EStereoDisplayMode::SideBySide) && passes > 1;
        bool scissored = false;
        if (sideBySide) {
            // Each eye squeezed into its half of the output. The scissor is that half of the squeezed view (and
            // the cell): the view's own rectangle would cut the squeezed picture away.
            const CKvRect output = GetViewRect(true);
            const std::int32_t half = output.Width() / 2;
            viewport.left /= 2;
            viewport.right /= 2;
            if (eye != 0) {
                viewport.left += half;
                viewport.right += half;
            }
            CKvRect clip{std::min(viewport.left, viewport.right), std::min(viewport.top, viewport.bottom),
                         std::max(viewport.left, viewport.right), std::max(viewport.top, viewport.bottom)};
            (void)clip.Intersect(eye == 0 ? CKvRect{0, 0, half, output.bottom}
                                          : CKvRect{half, 0, output.Width(), output.bottom});
            if (!view.cellRect.IsEmpty()) (void)clip.Intersect(view.cellRect);
            scissored = true;
            m_context->PushScissor();
            (void)m_context->SetScissor(clip, false);
        }
        IKvCompositingEngine* engine = GetCompositingEngine();
        if (!engine) break;
        engine->SetCurrentProbe(index);
        CKvRenderRequest request;
        request.composition = pipeline;
        request.source = view.source;
        request.canvasWidth = view.pictureSize.width;
        request.canvasHeight = view.pictureSize.height;
        request.outputWidth = view.resampledSize.width;
        request.outputHeight = view.resampledSize.height;
        request.outputRect = viewport;
        request.glTarget = m_drawingRight && m_rightPicture ? m_rightPicture.get() : m_picture.get();
        request.glContext = m_context.get();
        request.mirror = eyeSelector;
        request.readoutSlot =
            std::uint8_t(forced ? index != 0 : (eye != 0 && m_stereoMode != 12 && m_stereoMode != 13));
        request.readoutEnabled = IsReadout();
        m_lastPipelines.push_back(pipeline);
        if (!engine->Render(request))
            CKvEnvironment::Instance().GetLogger().Log("OpenGL", "The view %u could not be drawn (error %u): %s",
                                                       unsigned(index), unsigned(engine->GetLastError()),
                                                       pipeline.GetText());
        BindPicture();
        if (scissored) m_context->PopScissor();
    }
    m_drawingRight = false;
    BindPicture();
    m_context->PopToMarker();
    if (view.source) DrawViewMarks(view, cropPreview);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void CKvOpenGLBlitter::DrawViewMarks(const View& view, bool cropPreview) {
    const CKvRect& rect = view.viewRect;
    if (cropPreview) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (GetCropPreviewMode() == 1) {
            // Dim what lies outside the framed picture.
            float back[4];
            ColourOf(GetBackColour(), back);
            glColor4f(back[0], back[1], back[2], 0.6666667f);
            const std::int32_t w = m_pictureSize.width, h = m_pictureSize.height;
            const CKvRect bands[] = {{0, 0, w, rect.top},
                                     {0, rect.bottom, w, h},
                                     {0, rect.top, rect.left, rect.bottom},
                                     {rect.right, rect.top, w, rect.bottom}};
            for (const CKvRect& band : bands)
                if (!band.IsEmpty()) glRecti(band.left, band.top, band.right, band.bottom);
        } else {
            glEnable(GL_LINE_SMOOTH);
            glColor4f(0, 1, 0, 0.75f);
            glBegin(GL_LINE_LOOP);
            glVertex2d(rect.left + 0.5, rect.top + 0.5);
            glVertex2d(rect.right - 0.5, rect.top + 0.5);
            glVertex2d(rect.right - 0.5, rect.bottom - 0.5);
            glVertex2d(rect.left + 0.5, rect.bottom - 0.5);
            glEnd();
            glDisable(GL_LINE_SMOOTH);
        }
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (!IsPlaceholder(view.image) && !rect.IsEmpty() && !GetSafeAreaGuides().empty()) DrawSafeAreaGuides(rect);
}

CKvFrameBuffer* CKvOpenGLBlitter::ChannelViewOf(CKvFrameBuffer* frame, bool secondEye) {
    const std::int32_t mode = GetChannelView();
    if (m_fragmentPrograms || mode == 0) return frame;
    const std::uint32_t bytes = frame->GetBytesPerPixel();
    const bool eightBit =
        !frame->IsKindOf<CKvImageBuffer>() ||
        static_cast<const CKvImageBuffer&>(*frame).GetFormat().GetPrecision() == EPixelPrecision::Bits8;
    if ((bytes != 3 && bytes != 4) || !eightBit) return frame;
    ChannelViewImages& images = m_channelViews[secondEye ? 1 : 0];
    CKvFrameBuffer* source = frame;
    if (frame->GetChannelOrder() != EChannelOrder::Rgb) {
        // The conversion reads bytes 0, 1 and 2 as red, green and blue.
        images.rgb = frame->Clone();
        if (!images.rgb) return frame;
        std::uint8_t* const* rows = images.rgb->GetWritableRows();
        for (std::uint32_t y = 0; rows && y < images.rgb->GetHeight(); ++y)
            for (std::uint32_t x = 0; x < images.rgb->GetWidth(); ++x)
                std::swap(rows[y][bytes * x], rows[y][bytes * x + 2]);
        images.rgb->SetChannelOrder(EChannelOrder::Rgb);
        source = images.rgb.get();
    }
    return &ConvertChannelView(mode, *source, images.view);
}

void CKvOpenGLBlitter::DrawFrame(std::uint32_t index, bool secondEye, const CKvRect& rect) {
    const View& view = GetView(index);
    CKvFrameBuffer* original = secondEye && view.secondEye ? view.secondEye : view.image;
    if (!original || IsPlaceholder(original) || rect.IsEmpty()) return;
    CKvFrameBuffer* frame = ChannelViewOf(original, secondEye);
    if (!m_displayTexture) glGenTextures(1, &m_displayTexture);
    if (!m_displayTexture) return;
    const PixelTransfer transfer = TransferOf(*frame);
    const auto w = std::int32_t(frame->GetWidth()), h = std::int32_t(frame->GetHeight());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_displayTexture);
    const bool wholeMultiple =
        rect.Width() >= w && rect.Height() >= h && rect.Width() % w == 0 && rect.Height() % h == 0;
    const GLint filter = (m_filteringAlways || (m_filteringOn && !wholeMultiple)) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const std::uint32_t bytes = std::max(1u, frame->GetBytesPerPixel());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(frame->GetLineStride() / bytes));
    const std::uint8_t* first = frame->GetRows()[0];
    const std::uint8_t* last = frame->GetRows()[h - 1];
    const std::uint8_t* lowest = std::min(first, last);  // rows in memory order, whichever way they run
    if (m_displayWidth < w || m_displayHeight < h || m_displayFormat != std::uint32_t(transfer.internalFormat)) {
        m_displayWidth = std::max(m_displayWidth, w);
        m_displayHeight = std::max(m_displayHeight, h);
        m_displayFormat = std::uint32_t(transfer.internalFormat);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, transfer.internalFormat, m_displayWidth, m_displayHeight, 0,
                     transfer.format, transfer.type, nullptr);
    }
    if (m_pixelBuffer && m_pixelBuffer->Upload(*frame)) {
        // The buffer holds the rows in memory order, each padded to 4 bytes.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_pixelBuffer->Bind();
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, w, h, transfer.format, transfer.type, nullptr);
        m_pixelBuffer->Unbind();
    } else {
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, w, h, transfer.format, transfer.type, lowest);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Texture row 0 is the row lowest in memory: the top of the picture when rows run top to bottom.
    const bool topFirst = first <= last;
    double s0 = 0, s1 = w, t0 = topFirst ? 0 : h, t1 = topFirst ? h : 0;
    if (IsMirrorX()) std::swap(s0, s1);
    if (IsMirrorY()) std::swap(t0, t1);
    const bool blend = original->GetMetadata().Contains("Internal.FromResources");
    if (!blend) glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glColor4f(1, 1, 1, 1);
    TexturedQuad(rect, s0, t0, s1, t1);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glEnable(GL_BLEND);
}

void CKvOpenGLBlitter::DrawSplitViews() {
    if (!m_context || !m_pictureValid) return;
    BindPicture();
    const CKvRect picture = GetPictureRect();
    const CKvPoint split = GetSplit();
    const bool sideBySide = IsSideBySide(), overUnder = IsOverUnder();
    const bool cut = IsWipeActive() && (sideBySide || overUnder);
    const std::uint32_t first = IsSwapSides() ? 1 : 0;
    CKvRect part = picture;
    m_context->PushScissor();
    if (cut) {
        if (sideBySide)
            part.right = split.x;
        else
            part.bottom = split.y;
        (void)m_context->SetScissor(part, false);
    }
    DrawView(first);
    m_context->PopScissor();
    m_context->PushScissor();
    part = picture;
    if (cut) {
        if (sideBySide)
            part.left = split.x;
        else
            part.top = split.y;
        (void)m_context->SetScissor(part, false);
    }
    DrawView(1 - first);
    m_context->PopScissor();
}

void CKvOpenGLBlitter::DrawViewOverlays() {
    if (!m_context) return;
    if (ViewsRedrawn() && m_pictureValid) {
        BindPicture();
        m_context->ClearScissorStack();
        glDisable(GL_SCISSOR_TEST);
        const float dim = GetFadeLevel();
        if (dim > 0.001f) {
            // The fade: the back colour over the picture at the fade level.
            float back[4];
            ColourOf(GetBackColour(), back);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(back[0], back[1], back[2], dim);
            glRecti(0, 0, m_pictureSize.width, m_pictureSize.height);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    DrawEditorMarks();
    ShowPicture();
}

void CKvOpenGLBlitter::DrawEditorMarks() {
    if (!ViewsRedrawn() || !m_pictureValid) return;
    const CKvScreenLayout* layout = GetScreenLayout();
    const std::int32_t cell = layout ? layout->FindCell(layout->GetMasterPlayhead()) : 0;
    if (cell < 0 || std::uint32_t(cell) >= GetViewCount()) return;
    const View& view = GetView(std::uint32_t(cell));
    if (!view.source || IsPlaceholder(view.image)) return;
    const EditorMarks& marks = GetEditorMarks();
    if (!marks.marker.IsEmpty()) {
        DrawRectOutline(marks.marker, 0x80FFFFFF);
        if (marks.centreCross && marks.marker.Width() > 5 && marks.marker.Height() > 5) {
            const std::int32_t cx = (marks.marker.left + marks.marker.right) / 2;
            const std::int32_t cy = (marks.marker.top + marks.marker.bottom) / 2;
            glColor4f(1, 1, 1, 1);
            glRecti(cx - 2, cy, cx + 3, cy + 1);
            glRecti(cx, cy - 2, cx + 1, cy + 3);
        }
    }
    for (std::size_t i = 0; i < marks.trackingPoints.size(); ++i) {
        const CKvPoint& p = marks.trackingPoints[i];
        DrawRectOutline({p.x - 1, p.y - 1, p.x + 2, p.y + 2},
                        std::int32_t(i) == marks.selectedPoint ? 0xFF0000FF : 0xFFFFFFFF);
    }
    const std::size_t count = std::min(marks.vectorStarts.size(), marks.vectors.size());
    if (count == 0 || !view.image) return;
    // Vectors are in the frame's display pixels: scaled onto the view rectangle.
    const CKvRect& r = view.viewRect;
    const double sx = double(r.Width()) / std::max(1u, view.image->GetWidth());
    const double sy = double(r.Height()) / std::max(1u, view.image->GetHeight());
    glEnable(GL_LINE_SMOOTH);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = r.left + marks.vectorStarts[i][0] * sx, y = r.top + marks.vectorStarts[i][1] * sy;
        glColor4f(0, 1, 0, 1);
        glVertex2d(x - 3, y);
        glVertex2d(x + 3, y);
        glVertex2d(x, y - 3);
        glVertex2d(x, y + 3);
        glColor4f(1, 1, 1, 1);
        glVertex2d(x, y);
        glVertex2d(x + marks.vectors[i][0] * sx, y + marks.vectors[i][1] * sy);
    }
    glEnd();
    glDisable(GL_LINE_SMOOTH);
}

void CKvOpenGLBlitter::DrawSurface(CKvPainterSurface& surface, const CKvPoint& offset, const CKvRect& clip) {
    auto* painter = dynamic_cast<CKvOpenGLPainter*>(&surface);
    if (!painter || !m_context) return;
    EnsureContext();
    painter->Flush();
    if (!painter->GetTexture() || painter->GetTextureWidth() == 0) return;
    if (!clip.IsEmpty()) {
        m_context->PushScissor();
        if (m_context->SetScissor(clip, false)) {
            m_context->PopScissor();
            return;
        }
    }
    double scale = 1;
    CKvRect rect = surface.GetFlippedSurfaceRect(&scale);
    rect = {rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
    const CKvPoint scroll = surface.GetScrollPosition();
    const CKvSize buffer = surface.GetBufferSize();
    const CKvSize shown = surface.GetViewSize();
    const auto o = float(surface.GetOpacity()), s = float(scale) * o;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, painter->GetTexture());
    const GLint filter = rect.Width() == shown.width ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(s, s, s, o);
    // Rows are stored bottom first: buffer row y is texture row (height - 1 - y).
    const double s0 = scroll.x, s1 = scroll.x + shown.width;
    const double t0 = buffer.height - scroll.y, t1 = buffer.height - scroll.y - shown.height;
    TexturedQuad(rect, s0, t0, s1, t1);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    if (!clip.IsEmpty()) m_context->PopScissor();
}

void CKvOpenGLBlitter::FillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect& clip) {
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 0 || !m_context) return;
    EnsureContext();
    m_context->PushScissor();
    if (!clip.IsEmpty() && m_context->SetScissor(clip, false)) {
        m_context->PopScissor();
        return;
    }
    float rgba[4];
    ColourOf(colour, rgba);
    if (alpha == 255)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glColor4f(rgba[0] * rgba[3], rgba[1] * rgba[3], rgba[2] * rgba[3], rgba[3]);
    glRecti(rect.left, rect.top, rect.right, rect.bottom);
    glEnable(GL_BLEND);
    m_context->PopScissor();
}

bool CKvOpenGLBlitter::BindFalloffTexture(std::int32_t size, bool square) {
    if (size <= 0) return true;
    const auto key = std::pair{size, square};
    if (const auto found = m_falloffTextures.find(key); found != m_falloffTextures.end()) {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, found->second);
        return true;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    // Row r, column c: b = (r / (size - 1))^2, c = (c / (size - 1))^2; the square kind is b + c - b c, the round
    // one (1 - sqrt(b + c))^2, each held to 0..1. Rows padded to 4 bytes.
    const std::int32_t stride = (size + 3) & ~3;
    std::vector<std::uint8_t> texels(std::size_t(stride) * std::size_t(size));
    const double last = size > 1 ? size - 1 : 1;
    for (std::int32_t row = 0; row < size; ++row)
        for (std::int32_t column = 0; column < size; ++column) {
            const double b = (row / last) * (row / last), cc = (column / last) * (column / last);
            const double d = square ? std::clamp(b + cc - b * cc, 0.0, 1.0)
                                    : std::pow(std::clamp(1 - std::sqrt(b + cc), 0.0, 1.0), 2.0);
            texels[std::size_t(row) * std::size_t(stride) + std::size_t(column)] = std::uint8_t(std::lround(255 * d));
        }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_ALPHA8, size, size, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    m_falloffTextures[key] = name;
    return true;
}

void CKvOpenGLBlitter::DrawWindowShadow(CKvWindow& window, const CKvPoint& corner) {
    const EShadowMode mode = window.GetShadowMode();
    if (!m_context || mode == EShadowMode::None) return;
    const bool square = mode == EShadowMode::Surround;
    if (!BindFalloffTexture(window.GetShadowSize(), square)) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(0, 0, 0, window.GetShadowOpacity());  // black: premultiplied it is all alpha
    for (const CKvShadowPiece& piece : window.BuildShadowPieces()) {
        const CKvRect rect{corner.x + piece.destination.left, corner.y + piece.destination.top,
                           corner.x + piece.destination.right, corner.y + piece.destination.bottom};
        if (!piece.textured) {
            glRecti(rect.left, rect.top, rect.right, rect.bottom);
            continue;
        }
        // Ramp texels from the inner edge (0) to the outer (size - 1), sampled at their centres.
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        TexturedQuad(rect, piece.texture.left + 0.5, piece.texture.top + 0.5, piece.texture.right + 0.5,
                     piece.texture.bottom + 0.5);
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

void CKvOpenGLBlitter::ShadeWindow(CKvWindow& window) {
    if (!m_context) return;
    const CKvRect rect = window.GetFlipScreenRect();
    glEnable(GL_BLEND);
    glColor4f(0.25f, 0.2f, 0.2f, 0.25f);
    glRecti(rect.left, rect.top, rect.right, rect.bottom);
}

void CKvOpenGLBlitter::DrawRectOutline(const CKvRect& rect, std::uint32_t colour) {
    if (!m_context) return;
    const std::uint32_t alpha = colour >> 24;
    const float scale = float(alpha + 1) / 256.0f;
    float rgba[4];
    ColourOf(colour, rgba);
    glEnable(GL_BLEND);
    glColor4f(rgba[0] * scale, rgba[1] * scale, rgba[2] * scale, float(alpha) / 255.0f);
    // One-pixel edges as spans, so that no pixel is blended twice at the corners.
    const CKvRect edges[] = {{rect.left, rect.top, rect.right, rect.top + 1},
                             {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                             {rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1},
                             {rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}};
    for (const CKvRect& edge : edges)
        if (!edge.IsEmpty()) glRecti(edge.left, edge.top, edge.right, edge.bottom);
}

void CKvOpenGLBlitter::Present() {
    if (!m_context) return;
    EnsureContext();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    if (IsSdiRunning()) {
        // The board paces the picture; the window swaps only for the interface.
        if (ViewsRedrawn()) PresentToSdi();
        if (UiRedrawn()) m_context->SwapBuffers();
    } else if (ViewsRedrawn() || UiRedrawn()) {
        // The swap waits for the refresh itself when vertical sync is on; otherwise the timing sleeps.
        if (!m_timing.WantsVerticalSync() && ViewsRedrawn()) m_timing.WaitForRefresh();
        if (m_secondaryContext && ViewsRedrawn() && m_secondaryContext->MakeCurrent()) {
            m_secondaryContext->SwapBuffers();
            (void)m_context->MakeCurrent();
        }
        m_context->SwapBuffers();
        m_timing.NotePresented(CKvClock::Instance().Now());
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
