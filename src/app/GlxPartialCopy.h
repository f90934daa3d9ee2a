#pragma once

#include <vector>

#include "core/Rect.h"

/// Copies parts of a GLX window's back buffer to what it shows, through GLX_MESA_copy_sub_buffer: on a software
/// rasteriser a present that copies the few hundred rows that changed instead of the whole window. Main thread, with
/// the window's context current.
class CKvGlxPartialCopy {
public:
    /// Takes the current context's display and drawable and the driver's entry point. False where there is no
    /// current GLX context (an EGL one, say) or the driver lacks the extension.
    [[nodiscard]] bool Bind();
    /// Copies `parts` (window pixels, y down) of a window `height` pixels high, each flushed by the copy itself.
    void Copy(const std::vector<CKvRect>& parts, int height) const;

private:
    using CopyFunction = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
    void* m_display = nullptr;
    unsigned long m_drawable = 0;
    CopyFunction m_copy = nullptr;
};
