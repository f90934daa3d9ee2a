#include "SurfacelessGL.h"

#include <GL/gl.h>

#include "compositing/gl/GLApi.h"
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

CSurfacelessGL::CSurfacelessGL() {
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
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    m_eglContext = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (m_eglContext == EGL_NO_CONTEXT) {
        m_failure = "no compatibility context";
        return;
    }
    if (!MakeCurrent()) {
        m_failure = "the context cannot be made current";
        return;
    }
    SetGlDriver({&GetString, &GetError, &GetProcAddress});
    // The state stays the driver's default: the engine sets what its passes need for itself.
    LoadGlEntryPoints();
    if (!kvgl::HasEngineEntryPoints()) {
        m_failure = "the driver lacks fragment programs, rectangle textures or frame buffer objects";
        return;
    }
    m_context = std::make_unique<CKvGLContext>(this);
    (void)m_context->MakeCurrent();
}

CSurfacelessGL::~CSurfacelessGL() {
    m_context.reset();
    if (m_eglContext != EGL_NO_CONTEXT) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_eglContext);
    }
    if (m_display != EGL_NO_DISPLAY) eglTerminate(m_display);
    SetGlDriver({});
}

bool CSurfacelessGL::MakeCurrent() {
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_eglContext) == EGL_TRUE;
}
