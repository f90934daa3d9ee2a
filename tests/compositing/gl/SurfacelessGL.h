#pragma once

// A compatibility OpenGL context without a window (Mesa's surfaceless EGL platform), current on the creating
// thread for the fixture's life, with core's driver table filled from it.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <memory>
#include <string>

#include "compositing/gl/GLContext.h"

class CSurfacelessGL final : public IKvGLNativeContext {
public:
    CSurfacelessGL();
    ~CSurfacelessGL() override;
    CSurfacelessGL(const CSurfacelessGL&) = delete;
    CSurfacelessGL& operator=(const CSurfacelessGL&) = delete;

    /// Empty when the context works; else why it could not be made.
    [[nodiscard]] const std::string& GetFailure() const { return m_failure; }
    [[nodiscard]] bool MakeCurrent() override;
    [[nodiscard]] CKvGLContext& GetContext() { return *m_context; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_eglContext = EGL_NO_CONTEXT;
    std::unique_ptr<CKvGLContext> m_context;
    std::string m_failure;
};
