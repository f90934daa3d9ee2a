#pragma once

#include <cstdint>

#include "compositing/gl/GLApi.h"
#include "core/Rect.h"

// Small drawing steps that the OpenGL display's files share. The context must be current.
namespace kvdisplay {

/// 0xAABBGGRR as four floats in 0..1, red first.
inline void ColourOf(std::uint32_t colour, float rgba[4]) {
    for (int k = 0; k < 4; ++k) rgba[k] = float((colour >> (8 * k)) & 0xFF) / 255.0f;
}

/// One quad over `rect` (window pixels) with texture coordinates (s0, t0) at its top-left corner and (s1, t1) at
/// its bottom-right.
inline void TexturedQuad(const CKvRect& rect, double s0, double t0, double s1, double t1) {
    glBegin(GL_QUADS);
    glTexCoord2d(s0, t0);
    glVertex2i(rect.left, rect.top);
    glTexCoord2d(s1, t0);
    glVertex2i(rect.right, rect.top);
    glTexCoord2d(s1, t1);
    glVertex2i(rect.right, rect.bottom);
    glTexCoord2d(s0, t1);
    glVertex2i(rect.left, rect.bottom);
    glEnd();
}

}  // namespace kvdisplay
