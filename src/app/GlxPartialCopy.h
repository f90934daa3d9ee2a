#pragma once

#include <vector>

#include "core/Rect.h"

/// Copies parts of a GLX window's back buffer to what it shows, through GLX_MESA_copy_sub_buffer: on a software
/// rasteriser a present that copies the few hundred rows that changed instead of the whole window. Main thread, with
/// the window's context current.
class CKvGlxPartialCopy {
public:
    /// Whether the current context is a GLX one on a drawable, on a driver that offers the extension (asked once).
    /// False for an EGL context, say.
    [[nodiscard]] bool IsAvailable();
    /// Copies `parts` (window pixels, y down) of the current drawable, `height` pixels high; each copy flushes.
    void Copy(const std::vector<CKvRect>& parts, int height) const;

private:
    using CopyFunction = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
    enum class EState { Unknown, Offered, Missing } m_state = EState::Unknown;
    CopyFunction m_copy = nullptr;
};
