#include "playback/display/OpenGLBlitter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "compositing/CompositingEngine.h"
#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLRenderTarget.h"
#include "compositing/gl/PixelBufferObject.h"
#include "core/Clock.h"
#include "core/Environment.h"
#include "core/GlExtensions.h"
#include "core/Logger.h"
#include "core/settings/ObservableSettings.h"
#include "grading/BurnIn.h"
#include "playback/display/OpenGLDrawing.h"
#include "playback/display/OpenGLPainter.h"
#include "playback/display/SdiDevice.h"
#include "playback/display/SdiOutput.h"
#include "playback/display/SurfaceAtlas.h"
#include "ui/core/WindowContainer.h"

// The blitter's life, what the driver can do, and each frame's start and end: the picture target kept between frames,
// its showing on the outputs and the swap. Views are drawn in OpenGLViews.cpp, frames uploaded in
// OpenGLFrameUpload.cpp, window surfaces composed in OpenGLWindowSurfaces.cpp and the SDI board fed in
// OpenGLSdiHandOver.cpp.

using kvdisplay::ColourOf;
using kvdisplay::TexturedQuad;

namespace {

CKvObservableSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

/// Whether the current context's renderer is one of Mesa's software rasterisers, whose buffers and textures all
/// lie in main memory.
bool RendersInMainMemory() {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (text == nullptr) return false;
    const std::string_view renderer(text);
    for (const std::string_view name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

}  // namespace

CKvOpenGLBlitter::CKvOpenGLBlitter(std::uint32_t stereoMode)
    : m_stereoMode(std::min(stereoMode, 10u)), m_quadBuffer(m_stereoMode == 2) {
    auto& settings = CKvEnvironment::Instance().GetUserSettings();
    const std::uint32_t filtering = settings.GetOrInitUInt("Application.OpenGLBlitter.Filtering", 1);
    m_filteringOn = filtering >= 1;
    m_filteringAlways = filtering > 1;
    m_partialUpdates = settings.GetOrInitBool("Application.OpenGLBlitter.PartialWindowUpdates", true);
    // The key is spelled so in every settings file.
    SetSourceResolutionRendering(settings.GetOrInitBool("Application.OpenGLBlitter.SourceResoultionRendering", false));
}

CKvOpenGLBlitter::~CKvOpenGLBlitter() {
    m_secondaryContext.reset();
    if (m_context && m_context->MakeCurrent()) {
        DestroyCompositingEngine();
        m_pixelBuffer.Reset();  // after the engine, which borrows it
        m_sdi.reset();          // its targets and queries belong to this context
        m_picture.reset();
        m_frame.reset();
        m_rightPicture.reset();
        m_secondEyePicture.reset();
        for (const auto& [mode, name] : m_interleavePrograms) kvgl::DeletePrograms(1, &name);
        ResetViews();
        SetBurnIn(nullptr);   // its surfaces are textures of this context
        SetOverlay(nullptr);  // and so are those of the notes drawn over the views
        if (m_displayTexture) glDeleteTextures(1, &m_displayTexture);
        for (const auto& [key, name] : m_falloffTextures) glDeleteTextures(1, &name);
        if (m_stretchTexture) glDeleteTextures(1, &m_stretchTexture);
        m_atlas.reset();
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
    // A pixel buffer lets a graphics card fetch the frame while drawing goes on. A software rasteriser has nothing
    // to gain: it copies the frame into the buffer and again out of it into the texture, where the frame's own
    // memory needs one copy, and at 1080p that second copy costs the drawing thread milliseconds a frame.
    if (Settings().GetOrInitBool("Application.OpenGLBlitter.UsePixelBufferObject", true) &&
        (m_pixelBufferInMainMemory || !RendersInMainMemory())) {
        m_pixelBuffer = CKvRef<CKvPixelBufferObject>::Adopt(new CKvPixelBufferObject(true));
        if (!m_pixelBuffer->HasBuffer()) m_pixelBuffer.Reset();
    }
    // The renderers' default state on the new context; the compositing engine sets what its passes need for
    // each render itself.
    ResetGlState();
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
    // Without a board the setting stays as it is, for the machine that has one.
    if (m_sdi->IsHardwareAvailable() && Settings().GetBool("Application.OpenGLBlitter.SDI.Enable", false)) {
        CKvString error;
        if (!ApplySdiSettings(Settings(), error))
            CKvEnvironment::Instance().GetLogger().Log("SDIOut", "%s", error.GetText());
    }
    return true;
}

bool CKvOpenGLBlitter::AttachSecondaryDisplay(IKvDisplayWindow* window) {
    if (!m_context) return false;
    if (window == m_secondary) return true;
    if (window && IsSdiRunning()) {
        // A secondary display and SDI output exclude each other: the output goes, also for the next start.
        EnsureContext();
        m_sdi->Close();
        Settings().Set("Application.OpenGLBlitter.SDI.Enable", false);
    }
    m_secondaryContext.reset();
    m_secondary = nullptr;
    m_secondaryViewportSize = {-1, -1};
    bool ok = true;
    if (window) {
        auto context = std::make_unique<CKvGLContext>(&window->GetNativeContext(), m_context.get());
        if (context->MakeCurrent()) {
            ResetGlState();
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
    return m_stereoMode != 0 || (IsSdiRunning() && m_sdi->HasSecondStream());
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
    m_swapPacing = {};  // learnt again for the new device's swaps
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
    auto* engine = new CKvGLCompositingEngine(m_context.get(), m_pixelBuffer.Get());
    // What the display cannot draw as graded is never shown as if it were: a program the driver refuses, or a
    // shader that is missing, draws the checker pattern, and its report waits for the program to show.
    engine->EnableErrorReport(true);
    return engine;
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

CKvSurfaceAtlas& CKvOpenGLBlitter::GetSurfaceAtlas() {
    if (!m_atlas) m_atlas = std::make_unique<CKvSurfaceAtlas>();
    return *m_atlas;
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
    // A frame that failed half-way left its recording: what this one draws into the picture is drawn, not recorded.
    m_recording = false;
    m_lastPipelines.clear();
    m_lastRenderSizes.clear();
    if (!m_context) return;
    const CKvSize size = m_window->GetClientSize();
    EnsureContext();
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    m_context->ClearScissorStack();
    glDisable(GL_SCISSOR_TEST);
    m_window->GetNativeContext().PrepareFrame();
    if (size != m_viewportSize) {
        SetProjection(size);
        m_viewportSize = size;
    }
    if (!ViewsRedrawn()) return;
    m_pictureDrawn = CKvRect::Empty();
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
    if (IsQuadBufferMode() || IsSdiDual()) {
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
    (m_drawingRight && m_rightPicture ? *m_rightPicture : m_drawingSecondEye ? *m_secondEyePicture : *m_picture).Bind();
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
        // Colour only: the depth is used by the masks' composite alone, which clears it for itself.
        glClear(GL_COLOR_BUFFER_BIT);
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

void CKvOpenGLBlitter::DrawPicture(CKvGLRenderTarget& picture, const CKvSize& size, bool bottomUp) {
    FlushQuads();
    glDisable(GL_BLEND);
    picture.BindTexture(0, false);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The picture's texture row 0 is its top.
    const double top = bottomUp ? size.height : 0, bottom = bottomUp ? 0 : size.height;
    TexturedQuad({0, 0, size.width, size.height}, 0, top, size.width, bottom, m_drawCut);
    if (InKeptPart()) return;
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    picture.UnbindTexture();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void CKvOpenGLBlitter::Present() {
    if (!m_context) return;
    EnsureContext();
    if (m_recording) {
        PresentKeptFrame();
    } else {
        m_frameValid = false;  // drawn whole into the window: the kept frame no longer holds what shows
        m_lastRedrawn = {GetViewRect(false)};
        m_presentParts = false;
        m_backHoldsFrame = false;
        m_partPresentsSinceSwap = 0;
    }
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
        if (m_presentParts) {
            m_context->PresentParts(m_unshown);
        } else {
            m_context->SwapBuffers();
            if (ViewsRedrawn() && m_timing.WantsVerticalSync()) NotePictureSwap();
        }
        m_unshown.clear();
        m_timing.NotePresented(CKvClock::Instance().Now());
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void CKvOpenGLBlitter::NotePictureSwap() {
    // A paced swap ends a refresh after the last one at the soonest; a few in a row at under half of that cannot be.
    constexpr int kQuickSwapsUnpaced = 8;
    const std::uint64_t now = CKvClock::Instance().Now(), period = m_timing.GetPeriod();
    SwapPacing& pacing = m_swapPacing;
    const bool quick =
        m_timing.IsMeasured() && pacing.lastSwap != 0 && period > 0 && now - pacing.lastSwap < period / 2;
    pacing.quickInARow = quick ? pacing.quickInARow + 1 : 0;
    pacing.lastSwap = now;
    if (pacing.quickInARow >= kQuickSwapsUnpaced) pacing.pacesNothing = true;
}
