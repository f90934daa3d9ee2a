#include "app/GlxPartialCopy.h"

// Only this file sees Xlib: its macros (None, Bool, Status) would clash with the toolkit's names elsewhere.
#include <GL/glx.h>

#include <algorithm>
#include <cstring>

bool CKvGlxPartialCopy::Bind() {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) return false;
    // A name the driver does not know still gets an address from glXGetProcAddress: the extension string decides.
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr) return false;
    auto* copy = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
    if (copy == nullptr) return false;
    m_display = display;
    m_drawable = drawable;
    m_copy = reinterpret_cast<CopyFunction>(copy);
    return true;
}

void CKvGlxPartialCopy::Copy(const std::vector<CKvRect>& parts, int height) const {
    if (m_copy == nullptr) return;
    for (const CKvRect& part : parts) {
        const int top = std::max(part.top, 0), bottom = std::min(part.bottom, height);
        if (part.IsEmpty() || bottom <= top) continue;
        m_copy(m_display, m_drawable, part.left, height - bottom, part.Width(), bottom - top);  // rows from the bottom
    }
}
