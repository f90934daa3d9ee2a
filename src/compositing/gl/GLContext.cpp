#include "compositing/gl/GLContext.h"

#include <algorithm>
#include <cstdlib>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLRenderTarget.h"

namespace {

CKvGLContext*& CurrentContext() {
    static CKvGLContext* current = nullptr;
    return current;
}

}  // namespace

CKvGLRenderTarget*& BoundRenderTarget() {
    static CKvGLRenderTarget* bound = nullptr;
    return bound;
}

CKvGLContext::CKvGLContext(IKvGLNativeContext* native, CKvGLContext* shareWith)
    : m_native(native), m_shareWith(shareWith) {}

CKvGLContext::~CKvGLContext() {
    if (IsCurrent()) CurrentContext() = nullptr;
    m_scissors.clear();
}

bool CKvGLContext::MakeCurrent() {
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    if (!m_native->MakeCurrent()) return false;
    CurrentContext() = this;
    return true;
}

CKvGLContext* CKvGLContext::Current() {
    return CurrentContext();
}

void CKvGLContext::SetSwapInterval(int interval) {
    if (MakeCurrent()) m_native->SetSwapInterval(interval);
}

void CKvGLContext::SwapBuffers() {
    m_native->SwapBuffers();
}

void CKvGLContext::PushScissor() {
    SavedScissor saved;
    saved.enabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (saved.enabled) glGetIntegerv(GL_SCISSOR_BOX, saved.box);
    m_scissors.push_back(saved);
}

void CKvGLContext::PushScissorMarker() {
    SavedScissor marker;
    marker.marker = true;
    m_scissors.push_back(marker);
}

void CKvGLContext::Apply(const SavedScissor& saved) {
    if (saved.enabled) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(saved.box[0], saved.box[1], saved.box[2], saved.box[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void CKvGLContext::PopScissor() {
    while (!m_scissors.empty() && m_scissors.back().marker) m_scissors.pop_back();
    if (m_scissors.empty()) return;
    const SavedScissor saved = m_scissors.back();
    m_scissors.pop_back();
    Apply(saved);
}

void CKvGLContext::PopToMarker() {
    while (!m_scissors.empty()) {
        const SavedScissor saved = m_scissors.back();
        m_scissors.pop_back();
        if (saved.marker) return;
        Apply(saved);
    }
}

void CKvGLContext::ClearScissorStack() {
    m_scissors.clear();
    glDisable(GL_SCISSOR_TEST);
}

bool CKvGLContext::SetScissor(const CKvRect& rect, bool intersect) {
    std::int32_t left = rect.left, right = rect.right, bottom = rect.bottom, top = rect.top;
    const CKvGLRenderTarget* target = BoundRenderTarget();
    if (!target || target->IsFlippedY()) {
        // GL counts rows from the bottom; so does a target unless it is flipped.
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const std::int32_t height = viewport[3];
        top = height - rect.bottom;
        bottom = height - rect.top;
    }
    std::int32_t x0 = std::min(left, right), x1 = std::max(left, right);
    std::int32_t y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    const bool wasOn = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (wasOn && intersect) {
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        x0 = std::max(x0, box[0]);
        y0 = std::max(y0, box[1]);
        x1 = std::min(x1, box[0] + box[2]);
        y1 = std::min(y1, box[1] + box[3]);
    }
    if (!wasOn) glEnable(GL_SCISSOR_TEST);
    if (x1 <= x0 || y1 <= y0) {
        glScissor(0, 0, 0, 0);
        return true;
    }
    glScissor(x0, y0, x1 - x0, y1 - y0);
    return false;
}
