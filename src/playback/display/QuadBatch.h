#pragma once

#include <cstdint>
#include <vector>

#include "core/Rect.h"

/// Quads of one drawing state gathered and drawn by one call: a software driver sets itself up anew for each draw
/// after a change of state, which costs more than drawing a small quad, so the window composition goes to it as a
/// few long draws instead of one for each surface, fill and bar. Every quad is textured from a rectangle texture,
/// modulated by its colour (fills sample the white texels of the surface atlas) and blended by (1, 1 - alpha) when
/// blending is on.
///
/// The batch applies its state itself: drawing outside it must `Forget` first, which draws what is gathered and
/// makes the next quads apply their whole state again. The context must be current throughout. Main thread only.
class CKvQuadBatch {
public:
    /// Blending of a quad whose every texel and colour is opaque: either gives its pixels, so it keeps what is on.
    enum class EBlend : std::uint8_t { Off, On, Either };

    /// A quad over `rect` (window pixels) from (s0, t0) at its top-left corner to (s1, t1) at its bottom-right in
    /// `texture`, times `rgba`; only the part inside `cut` when that is given, with the coordinates it has there (see
    /// `kvdisplay::TexturedQuad`).
    void Add(std::uint32_t texture, EBlend blend, const CKvRect& rect, double s0, double t0, double s1, double t1,
             const float rgba[4], const CKvRect& cut);
    /// Draws what is gathered; the state stays applied.
    void Flush();
    /// Draws what is gathered and forgets the applied state: drawing outside the batch is about to change it.
    void Forget();
    /// The draw calls made so far (tests count them).
    [[nodiscard]] std::uint64_t GetDrawCount() const { return m_draws; }

private:
    void Apply(std::uint32_t texture, bool blend);

    std::vector<float> m_vertices;  ///< x, y, s, t, r, g, b, a for each corner
    bool m_applied = false;         ///< the GL state is `m_texture` and `m_blend` as the batch set them
    std::uint32_t m_texture = 0;
    bool m_blend = false;
    std::uint64_t m_draws = 0;
};
