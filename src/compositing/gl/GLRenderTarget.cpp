#include "compositing/gl/GLRenderTarget.h"

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"

CKvGLRenderTarget::~CKvGLRenderTarget() {
    Unbind();
    UnbindTexture();
    if (m_frameBuffer) kvgl::DeleteFramebuffers(1, &m_frameBuffer);
    const GLuint textures[2] = {m_colour, m_depth};
    if (m_colour || m_depth) glDeleteTextures(2, textures);
}

void CKvGLRenderTarget::Save(DrawingState& state) {
    glGetIntegerv(GL_VIEWPORT, state.viewport);
    state.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox);
    glGetDoublev(GL_MODELVIEW_MATRIX, state.modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, state.projection.data());
}

void CKvGLRenderTarget::Restore(const DrawingState& state) {
    glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    if (state.scissor)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    glScissor(state.scissorBox[0], state.scissorBox[1], state.scissorBox[2], state.scissorBox[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(state.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(state.modelView.data());
}

bool CKvGLRenderTarget::Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t bits, bool flipY) {
    if (m_width >= width && m_height >= height && m_bits == bits && m_width > 0) return true;
    Reset();
    if (!m_frameBuffer) {
        const GLuint old[2] = {m_colour, m_depth};
        if (m_colour || m_depth) glDeleteTextures(2, old);
        GLuint textures[2] = {};
        glGenTextures(2, textures);
        m_colour = textures[0];
        m_depth = textures[1];
        kvgl::GenFramebuffers(1, &m_frameBuffer);
    }
    if (!m_frameBuffer || !m_colour || !m_depth) return false;
    GLint internalFormat = GL_RGBA8;
    if (IsGlExtensionSupported("GL_ARB_texture_float")) {
        if (bits == 16) internalFormat = GL_RGBA16F_ARB;
        if (bits == 32) internalFormat = GL_RGBA32F_ARB;
    }
    const auto define = [&](GLuint texture, GLint format, GLenum pixelFormat, GLenum type) {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, format, GLsizei(width), GLsizei(height), 0, pixelFormat, type,
                     nullptr);
    };
    define(m_colour, internalFormat, GL_RGBA, GL_FLOAT);
    define(m_depth, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    kvgl::BindFramebuffer(m_frameBuffer);
    kvgl::FramebufferTexture(GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, m_colour);
    kvgl::FramebufferTexture(GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_RECTANGLE_ARB, m_depth);
    const GLenum status = kvgl::CheckFramebufferStatus();
    kvgl::BindFramebuffer(0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) return false;

    m_bits = bits;
    m_width = width;
    m_height = height;
    m_flipY = flipY;
    m_bytesPerPixel = bits / 8 * 4 + 4;
    m_ownState = {};
    m_ownState.viewport[2] = std::int32_t(width);
    m_ownState.viewport[3] = std::int32_t(height);
    m_ownState.scissorBox[2] = std::int32_t(width);
    m_ownState.scissorBox[3] = std::int32_t(height);
    // Identity model-view; an orthographic projection of the target's pixels, depth -1..1.
    m_ownState.modelView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double w = width, h = height;
    const double top = flipY ? 0.0 : h, bottom = flipY ? h : 0.0;
    m_ownState.projection = {
        2 / w, 0, 0, 0, 0, 2 / (top - bottom), 0, 0, 0, 0, -1, 0, -1, -(top + bottom) / (top - bottom), 0, 1};
    return true;
}

void CKvGLRenderTarget::Bind() {
    if (m_textureUnit >= 0) UnbindTexture();
    CKvGLRenderTarget*& bound = BoundRenderTarget();
    if (bound && bound != this) bound->Unbind();
    if (!m_bound) {
        Save(m_windowState);
        Restore(m_ownState);
        kvgl::BindFramebuffer(m_frameBuffer);
        m_bound = true;
        bound = this;
    }
    if (m_clearPending) {
        glClearColor(m_clearColour[0] / 255.0f, m_clearColour[1] / 255.0f, m_clearColour[2] / 255.0f, 0.0f);
        // Colour only: the depth is used by the masks' composite alone, which clears it for itself.
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        m_clearPending = false;
    }
}

void CKvGLRenderTarget::Unbind() {
    if (!m_bound) return;
    Save(m_ownState);
    Restore(m_windowState);
    kvgl::BindFramebuffer(0);
    m_bound = false;
    if (BoundRenderTarget() == this) BoundRenderTarget() = nullptr;
}

void CKvGLRenderTarget::Reset() {
    Unbind();
    m_width = 0;
    m_height = 0;
}

void CKvGLRenderTarget::BindTexture(std::uint32_t unit, bool linear) {
    if (!m_frameBuffer) return;
    kvgl::ActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_colour);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    kvgl::ActiveTexture(GL_TEXTURE0);
    m_textureUnit = int(unit);
}

void CKvGLRenderTarget::UnbindTexture() {
    if (m_textureUnit < 0) return;
    kvgl::ActiveTexture(GL_TEXTURE0 + GLenum(m_textureUnit));
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    kvgl::ActiveTexture(GL_TEXTURE0);
    m_textureUnit = -1;
}

void CKvGLRenderTarget::RequestClear(const std::array<std::uint8_t, 4>& rgba) {
    m_clearColour = rgba;
    m_clearPending = true;
}
