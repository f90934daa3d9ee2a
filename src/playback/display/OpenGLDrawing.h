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

/// What of `rect` a drawing cut to `cut` covers: all of it when `cut` is empty, else their overlap (empty when
/// they do not meet).
inline CKvRect CutTo(CKvRect rect, const CKvRect& cut) {
    if (!cut.IsEmpty() && !rect.Intersect(cut)) return CKvRect::Empty();
    return rect;
}

/// The texture coordinates of a quad over `rect` (s0, t0 at its top-left corner, s1, t1 at its bottom-right) turned
/// into those of its `part`.
inline void CutCoordinates(const CKvRect& rect, const CKvRect& part, double& s0, double& t0, double& s1, double& t1) {
    if (part == rect) return;
    // The coordinates run linearly over the quad: at a whole pixel of a quad drawn one texel a pixel they stay
    // whole, so the cut part samples the texels that the whole quad did.
    const double ds = (s1 - s0) / rect.Width(), dt = (t1 - t0) / rect.Height();
    const double cs0 = s0 + (part.left - rect.left) * ds, cs1 = s0 + (part.right - rect.left) * ds;
    const double ct0 = t0 + (part.top - rect.top) * dt, ct1 = t0 + (part.bottom - rect.top) * dt;
    s0 = cs0, s1 = cs1, t0 = ct0, t1 = ct1;
}

/// One quad over `rect` (window pixels) with texture coordinates (s0, t0) at its top-left corner and (s1, t1) at
/// its bottom-right; only the part inside `cut` when that is given, with the coordinates it has there. The scissor
/// alone is not enough: a software driver shades a large quad over every tile it spans, however little of it the
/// scissor lets through, so a part of the window drawn again would cost as much as the whole quad.
inline void TexturedQuad(const CKvRect& rect, double s0, double t0, double s1, double t1,
                         const CKvRect& cut = CKvRect::Empty()) {
    const CKvRect part = CutTo(rect, cut);
    if (part.IsEmpty()) return;
    CutCoordinates(rect, part, s0, t0, s1, t1);
    glBegin(GL_QUADS);
    glTexCoord2d(s0, t0);
    glVertex2i(part.left, part.top);
    glTexCoord2d(s1, t0);
    glVertex2i(part.right, part.top);
    glTexCoord2d(s1, t1);
    glVertex2i(part.right, part.bottom);
    glTexCoord2d(s0, t1);
    glVertex2i(part.left, part.bottom);
    glEnd();
}

/// Binds `texture` and gives it `width` x `height` texels of RGBA, undefined, sampled nearest and clamped to the
/// edge; false when the driver refused it.
inline bool DefineRectangleTexture(GLuint texture, GLsizei width, GLsizei height) {
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return glGetError() == GL_NO_ERROR;
}

/// `rect` filled with the current colour, only inside `cut` when that is given (see `TexturedQuad`).
inline void FilledRect(const CKvRect& rect, const CKvRect& cut = CKvRect::Empty()) {
    const CKvRect part = CutTo(rect, cut);
    if (!part.IsEmpty()) glRecti(part.left, part.top, part.right, part.bottom);
}

}  // namespace kvdisplay
