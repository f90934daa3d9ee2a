#include "PbufferWindow.h"

#include <EGL/eglext.h>
#include <GL/gl.h>

#include <string>
#include <thread>
#include <vector>

#include "compositing/gl/GLApi.h"
#include "core/GlExtensions.h"
#include "support/DriverModules.h"

namespace {

const char* GetString(std::uint32_t name) {
    return reinterpret_cast<const char*>(glGetString(name));
}
std::uint32_t GetError() {
    return glGetError();
}
void* GetProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace

CPbufferWindow::CPbufferWindow(std::int32_t width, std::int32_t height, double refreshRate, CPbufferWindow* shareWith)
    : m_width(width), m_height(height), m_rate(refreshRate), m_ownsDisplay(!shareWith) {
    const auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) {
        m_failure = "EGL has no eglGetPlatformDisplayEXT";
        return;
    }
    m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr)) {
        m_failure = "no surfaceless EGL display";
        return;
    }
    KvPinGraphicsDriverModules();
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_failure = "EGL cannot bind desktop OpenGL";
        return;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(m_display, configAttributes, &config, 1, &count) || count < 1) {
        m_failure = "no pbuffer configuration";
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, config, surfaceAttributes);
    if (m_surface == EGL_NO_SURFACE) {
        m_failure = "no pbuffer surface";
        return;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    m_context =
        eglCreateContext(m_display, config, shareWith ? shareWith->m_context : EGL_NO_CONTEXT, contextAttributes);
    if (m_context == EGL_NO_CONTEXT) {
        m_failure = "no compatibility context";
        return;
    }
    if (!MakeCurrent()) {
        m_failure = "the context cannot be made current";
        return;
    }
    KvPinGraphicsDriverModules();  // the first current context loads the rasteriser's own modules
    if (shareWith) {
        (void)shareWith->MakeCurrent();  // the first window's context stays the current one
        return;
    }
    SetGlDriver({&GetString, &GetError, &GetProcAddress});
    // The state stays the driver's default, as the program's window host leaves it: what the display needs it
    // sets for itself.
    LoadGlEntryPoints();
}

CPbufferWindow::~CPbufferWindow() {
    if (m_display == EGL_NO_DISPLAY) return;
    if (m_ownsDisplay) eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    if (!m_ownsDisplay) return;  // the first window's display lives on
    eglTerminate(m_display);
    SetGlDriver({});
}

bool CPbufferWindow::MakeCurrent() {
    return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
}

std::vector<std::uint32_t> CPbufferWindow::ReadPixels() {
    (void)MakeCurrent();
    std::vector<std::uint32_t> bottomUp(std::size_t(m_width) * std::size_t(m_height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint32_t> pixels(bottomUp.size());
    for (std::int32_t y = 0; y < m_height; ++y)
        std::copy_n(bottomUp.begin() + std::ptrdiff_t(m_height - 1 - y) * m_width, m_width,
                    pixels.begin() + std::ptrdiff_t(y) * m_width);
    return pixels;
}

std::uint32_t CPbufferWindow::PixelAt(std::int32_t x, std::int32_t y) {
    return ReadPixels()[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
}

void CPbufferWindow::KeepShownFrame() {
    m_keepsShown = true;
    m_shown.assign(std::size_t(m_width) * std::size_t(m_height), 0);
}

void CPbufferWindow::SwapBuffers() {
    ++m_swaps;
    if (m_paced && m_interval > 0) {
        const auto period = std::chrono::duration<double>(1.0 / m_rate);
        std::this_thread::sleep_until(m_lastSwap + std::chrono::duration_cast<std::chrono::nanoseconds>(period));
        m_lastSwap = std::chrono::steady_clock::now();
    }
    if (!m_keepsShown) return;
    m_shown = ReadPixels();
    // The back buffer after a swap holds nothing that may be relied on.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void CPbufferWindow::PresentParts(const std::vector<CKvRect>& parts) {
    ++m_partPresents;
    const std::vector<std::uint32_t> back = ReadPixels();
    for (const CKvRect& part : parts)
        for (std::int32_t y = std::max(part.top, 0); y < std::min(part.bottom, m_height); ++y)
            for (std::int32_t x = std::max(part.left, 0); x < std::min(part.right, m_width); ++x) {
                const std::size_t at = std::size_t(y) * std::size_t(m_width) + std::size_t(x);
                m_shown[at] = back[at];
            }
}
