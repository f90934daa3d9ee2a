#include "app/GlxPartialCopy.h"

// Only this file sees Xlib: its macros (None, Bool, Status) would clash with the toolkit's names elsewhere.
#include <GL/glx.h>

#include <algorithm>
#include <cstring>

bool CKvGlxPartialCopy::IsAvailable() {
    // Read at each present: the toolkit may make the surface again, under another drawable.
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || glXGetCurrentDrawable() == 0) return false;
    if (m_state == EState::Unknown) {
        // A name the driver does not know still gets an address from glXGetProcAddress: the extension string decides.
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        const bool offered = extensions != nullptr && std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr;
        auto* copy = offered ? glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")) : nullptr;
        m_copy = reinterpret_cast<CopyFunction>(copy);
        m_state = m_copy != nullptr ? EState::Offered : EState::Missing;
    }
    return m_state == EState::Offered;
}

void CKvGlxPartialCopy::Copy(const std::vector<CKvRect>& parts, int height) const {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (m_copy == nullptr || display == nullptr || drawable == 0) return;
    for (const CKvRect& part : parts) {
        const int top = std::max(part.top, 0), bottom = std::min(part.bottom, height);
        if (part.IsEmpty() || bottom <= top) continue;
        m_copy(display, drawable, part.left, height - bottom, part.Width(), bottom - top);  // rows from the bottom
    }
}
