#include "playback/display/QuadBatch.h"

#include "compositing/gl/GLApi.h"
#include "playback/display/OpenGLDrawing.h"

namespace {

constexpr std::int64_t kSmallQuad = 16384;

}  // namespace

void CKvQuadBatch::Add(std::uint32_t texture, EBlend blend, const CKvRect& rect, double s0, double t0, double s1,
                       double t1, const float rgba[4], const CKvRect& cut) {
    const CKvRect part = kvdisplay::CutTo(rect, cut);
    if (part.IsEmpty()) return;
    kvdisplay::CutCoordinates(rect, part, s0, t0, s1, t1);
    // Blending reads every pixel under the quad: past some pixels that costs more than the driver's set-up for a
    // draw of its own without it.
    const bool small = std::int64_t(part.Width()) * part.Height() <= kSmallQuad;
    const bool on = blend == EBlend::Either && m_applied && small ? m_blend : blend == EBlend::On;
    if (!m_applied || texture != m_texture || on != m_blend) {
        Flush();
        Apply(texture, on);
    }
    // The coordinates go to the driver as floats, as glTexCoord2d and glVertex2i hand them on.
    const float x0 = float(part.left), x1 = float(part.right), y0 = float(part.top), y1 = float(part.bottom);
    const float corners[4][4] = {{x0, y0, float(s0), float(t0)},
                                 {x1, y0, float(s1), float(t0)},
                                 {x1, y1, float(s1), float(t1)},
                                 {x0, y1, float(s0), float(t1)}};
    for (const auto& corner : corners) {
        m_vertices.insert(m_vertices.end(), corner, corner + 4);
        m_vertices.insert(m_vertices.end(), rgba, rgba + 4);
    }
}

void CKvQuadBatch::Apply(std::uint32_t texture, bool blend) {
    if (!m_applied) {
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (!m_applied || texture != m_texture) glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    if (!m_applied || blend != m_blend) {
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    m_applied = true;
    m_texture = texture;
    m_blend = blend;
}

void CKvQuadBatch::Flush() {
    if (m_vertices.empty()) return;
    constexpr GLsizei kStride = 8 * sizeof(float);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, kStride, m_vertices.data());
    glTexCoordPointer(2, GL_FLOAT, kStride, m_vertices.data() + 2);
    glColorPointer(4, GL_FLOAT, kStride, m_vertices.data() + 4);
    glDrawArrays(GL_QUADS, 0, GLsizei(m_vertices.size() / 8));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    m_vertices.clear();
    ++m_draws;
}

void CKvQuadBatch::Forget() {
    Flush();
    m_applied = false;
}
