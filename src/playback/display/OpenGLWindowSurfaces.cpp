#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"
#include "playback/display/OpenGLPainter.h"
#include "playback/display/SurfaceAtlas.h"
#include "ui/core/Window.h"

// The toolkit's windows composed over the picture: painter surfaces as textures with premultiplied alpha, filled
// and outlined rectangles, and the shadows and shading of windows.

using kvdisplay::ColourOf;
using kvdisplay::CutTo;
using kvdisplay::FilledRect;
using kvdisplay::TexturedQuad;

namespace {

using Signature = std::vector<std::int64_t>;

void Add(Signature& signature, const CKvRect& rect) {
    signature.insert(signature.end(), {rect.left, rect.top, rect.right, rect.bottom});
}

void Add(Signature& signature, const CKvBorderBars& border) {
    signature.insert(signature.end(), {std::int64_t(border.style), std::int64_t(border.sides)});
}

std::int64_t Bits(double value) {
    return std::bit_cast<std::int64_t>(value);
}

std::int64_t Identity(const void* object) {
    return std::int64_t(reinterpret_cast<std::uintptr_t>(object));
}

/// What a drawing cut to `clip` (none when empty) may cover of `rect`.
CKvRect Clipped(CKvRect rect, const CKvRect& clip) {
    if (!clip.IsEmpty() && !rect.Intersect(clip)) return CKvRect::Empty();
    return rect;
}

}  // namespace

void CKvOpenGLBlitter::DrawSurface(CKvPainterSurface& surface, const CKvPoint& offset, const CKvRect& clip,
                                   const CKvBorderBars& border) {
    auto* painter = dynamic_cast<CKvOpenGLPainter*>(&surface);
    if (!painter || !m_context) return;
    EnsureContext();
    painter->Flush();
    if (!painter->GetTexture() || painter->GetTextureWidth() == 0) return;
    double scale = 1;
    CKvRect rect = surface.GetFlippedSurfaceRect(&scale);
    rect = {rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
    const CKvRect bounds = Clipped(rect, clip);
    const CKvPoint scroll = surface.GetScrollPosition();
    const CKvSize buffer = surface.GetBufferSize(), shown = surface.GetViewSize();
    // Shown as it lies (no scale, no scroll outside the buffer), a window pixel is a buffer pixel: what the
    // uploads held there says whether the surface hides what lies under it, or draws nothing at all.
    const CKvRect shownPart{scroll.x, scroll.y, scroll.x + shown.width, scroll.y + shown.height};
    const bool asItLies = scale == 1 && rect.Width() == shown.width && rect.Height() == shown.height &&
                          shownPart.left >= 0 && shownPart.top >= 0 && shownPart.right <= buffer.width &&
                          shownPart.bottom <= buffer.height;
    CKvRect translucent = painter->GetTranslucentBox(), ink = painter->GetInkBox();
    const bool opaque = asItLies && surface.GetOpacity() >= 1 && !translucent.Intersect(shownPart);
    if (asItLies && !border.IsShown() && !ink.Intersect(shownPart)) {
        // Clear: blending it changes no pixel. It is still recorded, so that the drawings after it keep their
        // places in the comparison with the last frame.
        if (m_recording && !bounds.IsEmpty())
            (void)RecordDrawing({0, Identity(painter), std::int64_t(painter->GetUploadSerial())}, bounds, {});
        return;
    }
    if (m_recording) {
        if (bounds.IsEmpty()) return;
        Signature signature{1,
                            Identity(painter),
                            std::int64_t(painter->GetUploadSerial()),
                            std::int64_t(painter->GetTexture()),
                            Bits(scale),
                            Bits(surface.GetOpacity()),
                            scroll.x,
                            scroll.y,
                            buffer.width,
                            buffer.height,
                            shown.width,
                            shown.height};
        Add(signature, rect);
        Add(signature, clip);
        Add(signature, border);
        std::function<CKvRect(std::int64_t)> changedSince;
        if (scale == 1 && scroll.x == 0 && scroll.y == 0 && buffer == shown && rect.Width() == shown.width &&
            rect.Height() == shown.height && !border.IsShown())
            changedSince = [painter, rect, bounds](std::int64_t serial) {
                CKvRect changed = painter->GetUploadedSince(std::uint64_t(serial));
                changed = {changed.left + rect.left, changed.top + rect.top, changed.right + rect.left,
                           changed.bottom + rect.top};
                return changed.Intersect(bounds) ? changed : CKvRect::Empty();
            };
        (void)RecordDrawing(
            std::move(signature), bounds,
            [this, painter, offset, clip, border, opaque] {
                DrawSurfaceTexture(*painter, offset, clip, border, opaque);
            },
            std::move(changedSince), opaque);
        return;
    }
    NotePictureDrawing(bounds);
    OverEachEye([&] { DrawSurfaceTexture(*painter, offset, clip, border, opaque); });
}

void CKvOpenGLBlitter::DrawSurfaceTexture(CKvOpenGLPainter& painter, const CKvPoint& offset, const CKvRect& clip,
                                          const CKvBorderBars& border, bool opaque) {
    CKvPainterSurface& surface = painter;
    double scale = 1;
    CKvRect rect = surface.GetFlippedSurfaceRect(&scale);
    rect = {rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
    const CKvPoint scroll = surface.GetScrollPosition();
    const CKvSize buffer = surface.GetBufferSize();
    const CKvSize shown = surface.GetViewSize();
    // Rows are stored bottom first: buffer row y is texture row (height - 1 - y), counted from the texels' origin.
    const CKvPoint origin = painter.GetTextureOrigin();
    const double s0 = origin.x + scroll.x, s1 = s0 + shown.width;
    const double t0 = origin.y + buffer.height - scroll.y, t1 = t0 - shown.height;
    const auto o = float(surface.GetOpacity()), s = float(scale) * o;
    const float rgba[4] = {s, s, s, o};
    // In a part of the kept frame, a surface drawn one texel a pixel from inside its buffer is cut to what it may
    // change there and joins the batch; a scaled one is filtered, its coordinates cut could round to other texels,
    // so it keeps inside by the scissor.
    const bool oneToOne = rect.Width() == shown.width && rect.Height() == shown.height;
    const bool asItLies = oneToOne && scroll.x >= 0 && scroll.y >= 0 && scroll.x + shown.width <= buffer.width &&
                          scroll.y + shown.height <= buffer.height;
    const bool cutAlone = InKeptPart() && asItLies;
    const CKvRect visible = CutTo(clip.IsEmpty() ? m_drawCut : clip, m_drawCut);
    if (cutAlone && visible.IsEmpty()) return;
    if (cutAlone) {
        // Opaque texels blended by (1, 1 - alpha) are the texels themselves: either blending gives them.
        m_batch.Add(painter.GetTexture(), opaque ? CKvQuadBatch::EBlend::Either : CKvQuadBatch::EBlend::On, rect, s0,
                    t0, s1, t1, rgba, visible);
        DrawBorderBars(rect, border, visible,
                       painter.IsInAtlas() ? painter.GetTexture() : GetSurfaceAtlas().GetWhitePage());
        return;
    }
    FlushQuads();
    const bool scissored = !clip.IsEmpty() || InKeptPart();
    if (scissored) {
        m_context->PushScissor();
        if (InKeptPart()) (void)m_context->SetScissor(m_drawCut, false);
        if (!clip.IsEmpty() && m_context->SetScissor(clip, m_intersectScissor)) {
            m_context->PopScissor();
            return;
        }
    }
    // Opaque texels blended by (1, 1 - alpha) are the texels themselves: the driver need not read what lies under.
    if (opaque)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    // A stretched surface is filtered, and one shown beyond its buffer is clamped to its edge: from the atlas,
    // whose neighbours both would reach, it is drawn from a copy of its own texels (an atlas page stays unfiltered).
    const bool filtered = rect.Width() != shown.width;
    const std::uint32_t texture = asItLies ? painter.GetTexture() : UnsharedTexture(painter);
    const CKvPoint shift = texture == painter.GetTexture() ? CKvPoint{0, 0} : origin;
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    const GLint filter = filtered ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
    TexturedQuad(rect, s0 - shift.x, t0 - shift.y, s1 - shift.x, t1 - shift.y);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glEnable(GL_BLEND);
    DrawBorderBars(rect, border, CKvRect::Empty());
    if (scissored) m_context->PopScissor();
}

std::uint32_t CKvOpenGLBlitter::UnsharedTexture(CKvOpenGLPainter& painter) {
    const CKvRasterImage* pixels = painter.GetPixels();
    if (!painter.IsInAtlas() || !pixels) return painter.GetTexture();
    if (!m_stretchTexture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        m_stretchTexture = name;
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_stretchTexture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pixels->GetLineStride() / 4));
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, GLsizei(pixels->GetWidth()), GLsizei(pixels->GetHeight()), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, pixels->GetData());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return m_stretchTexture;
}

void CKvOpenGLBlitter::FillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect& clip,
                                const CKvBorderBars& border) {
    const std::uint32_t alpha = colour >> 24;
    if ((alpha == 0 && !border.IsShown()) || !m_context) return;
    EnsureContext();
    const CKvRect bounds = Clipped(rect, clip);
    if (m_recording) {
        if (bounds.IsEmpty()) return;
        Signature signature{2, std::int64_t(colour)};
        Add(signature, rect);
        Add(signature, clip);
        Add(signature, border);
        (void)RecordDrawing(
            std::move(signature), bounds,
            [this, rect, colour, clip, border] { FillRectOnce(rect, colour, clip, border); }, {}, alpha == 255);
        return;
    }
    NotePictureDrawing(bounds);
    OverEachEye([&] { FillRectOnce(rect, colour, clip, border); });
}

bool CKvOpenGLBlitter::BatchFill(const CKvRect& rect, const float rgba[4], CKvQuadBatch::EBlend blend,
                                 std::uint32_t page) {
    if (!page) page = GetSurfaceAtlas().GetWhitePage();
    if (!page) return false;
    const double white = CKvSurfaceAtlas::WhiteTexel();
    m_batch.Add(page, blend, rect, white, white, white, white, rgba, m_drawCut);
    return true;
}

void CKvOpenGLBlitter::FillRectOnce(const CKvRect& rect, std::uint32_t colour, const CKvRect& clip,
                                    const CKvBorderBars& border) {
    const std::uint32_t alpha = colour >> 24;
    // A fill cut to what it may change needs no scissor: in a part of the kept frame it has none.
    const CKvRect visible = CutTo(clip.IsEmpty() ? m_drawCut : clip, m_drawCut);
    if (InKeptPart() && visible.IsEmpty()) return;
    float rgba[4];
    ColourOf(colour, rgba);
    const float premultiplied[4] = {rgba[0] * rgba[3], rgba[1] * rgba[3], rgba[2] * rgba[3], rgba[3]};
    if (InKeptPart()) {
        const std::uint32_t page = GetSurfaceAtlas().GetWhitePage();
        const CKvRect cut = CutTo(rect, visible);
        if (page && (alpha == 0 || cut.IsEmpty() ||
                     BatchFill(cut, premultiplied,
                               alpha == 255 ? CKvQuadBatch::EBlend::Either : CKvQuadBatch::EBlend::On, page))) {
            DrawBorderBars(rect, border, visible, page);
            return;
        }
    }
    FlushQuads();
    const bool scissored = !InKeptPart();
    if (scissored) {
        m_context->PushScissor();
        if (!clip.IsEmpty() && m_context->SetScissor(clip, m_intersectScissor)) {
            m_context->PopScissor();
            return;
        }
    }
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    if (alpha != 0) {
        if (alpha == 255)
            glDisable(GL_BLEND);
        else
            glEnable(GL_BLEND);
        glColor4f(premultiplied[0], premultiplied[1], premultiplied[2], premultiplied[3]);
        FilledRect(rect, scissored ? CKvRect::Empty() : visible);
        glEnable(GL_BLEND);
    }
    DrawBorderBars(rect, border, scissored ? CKvRect::Empty() : visible);
    if (scissored) m_context->PopScissor();
}

void CKvOpenGLBlitter::DrawBorderBars(const CKvRect& rect, const CKvBorderBars& border, const CKvRect& cut,
                                      std::uint32_t page) {
    if (!border.IsShown()) return;
    const bool heavy = (border.style & 0xFF) != 0;
    const float grey = heavy ? 0.25f : 0.125f;
    const std::int32_t thickness = heavy ? 3 : 2;
    const bool top = border.sides & CKvBorderBars::Top, bottom = border.sides & CKvBorderBars::Bottom;
    // The side bars run between the top and bottom ones.
    const std::int32_t innerTop = top ? rect.top + thickness : rect.top;
    const std::int32_t innerBottom = bottom ? rect.bottom - thickness : rect.bottom;
    CKvRect bars[4];
    std::size_t count = 0;
    if (top) bars[count++] = {rect.left, rect.top, rect.right, rect.top + thickness};
    if (bottom) bars[count++] = {rect.left, rect.bottom - thickness, rect.right, rect.bottom};
    if (border.sides & CKvBorderBars::Left) bars[count++] = {rect.left, innerTop, rect.left + thickness, innerBottom};
    if (border.sides & CKvBorderBars::Right)
        bars[count++] = {rect.right - thickness, innerTop, rect.right, innerBottom};
    const float rgba[4] = {grey, grey, grey, 1};
    if (page) {
        for (std::size_t i = 0; i < count; ++i)
            if (const CKvRect bar = CutTo(bars[i], cut); !bar.IsEmpty())
                (void)BatchFill(bar, rgba, CKvQuadBatch::EBlend::Either, page);
        return;
    }
    FlushQuads();
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
    for (std::size_t i = 0; i < count; ++i) FilledRect(bars[i], cut);
}

bool CKvOpenGLBlitter::BindFalloffTexture(std::int32_t size, bool square) {
    if (size <= 0) return true;
    const auto key = std::pair{size, square};
    if (const auto found = m_falloffTextures.find(key); found != m_falloffTextures.end()) {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, found->second);
        return true;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return false;
    // Row r, column c: b = (r / (size - 1))^2, c = (c / (size - 1))^2; the square kind is b + c - b c, the round
    // one (1 - sqrt(b + c))^2, each held to 0..1. Rows padded to 4 bytes.
    const std::int32_t stride = (size + 3) & ~3;
    std::vector<std::uint8_t> texels(std::size_t(stride) * std::size_t(size));
    const double last = size > 1 ? size - 1 : 1;
    for (std::int32_t row = 0; row < size; ++row)
        for (std::int32_t column = 0; column < size; ++column) {
            const double b = (row / last) * (row / last), cc = (column / last) * (column / last);
            const double d = square ? std::clamp(b + cc - b * cc, 0.0, 1.0)
                                    : std::pow(std::clamp(1 - std::sqrt(b + cc), 0.0, 1.0), 2.0);
            texels[std::size_t(row) * std::size_t(stride) + std::size_t(column)] = std::uint8_t(std::lround(255 * d));
        }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_ALPHA8, size, size, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
    m_falloffTextures[key] = name;
    return true;
}

void CKvOpenGLBlitter::DrawWindowShadow(CKvWindow& window, const CKvPoint& corner, const CKvRect& clip) {
    const EShadowMode mode = window.GetShadowMode();
    if (!m_context || mode == EShadowMode::None) return;
    const bool square = mode == EShadowMode::Surround;
    // The pieces on the display, cut to what the window's parents show: a window cut by its panel's edge casts no
    // shadow over what lies beyond the panel.
    std::vector<CKvShadowPiece> pieces;
    for (CKvShadowPiece piece : window.BuildShadowPieces()) {
        const CKvRect& at = piece.destination;
        piece.destination = {corner.x + at.left, corner.y + at.top, corner.x + at.right, corner.y + at.bottom};
        if (!piece.destination.IsEmpty() && (clip.IsEmpty() || piece.ClipTo(clip))) pieces.push_back(piece);
    }
    if (pieces.empty()) return;
    const std::int32_t size = window.GetShadowSize();
    const float opacity = window.GetShadowOpacity();
    if (m_recording) {
        Signature signature{3, Identity(&window), corner.x, corner.y, square ? 1 : 0, size, Bits(opacity)};
        CKvRect bounds = CKvRect::Empty();
        for (const CKvShadowPiece& piece : pieces) {
            Add(signature, piece.destination);
            Add(signature, piece.texture);
            signature.push_back(piece.textured ? 1 : 0);
            bounds.Unite(piece.destination);
        }
        (void)RecordDrawing(std::move(signature), bounds, [this, pieces = std::move(pieces), size, opacity, square] {
            DrawShadowOnce(pieces, size, opacity, square);
        });
        return;
    }
    OverEachEye([&] { DrawShadowOnce(pieces, size, opacity, square); });
}

void CKvOpenGLBlitter::DrawShadowOnce(const std::vector<CKvShadowPiece>& pieces, std::int32_t size, float opacity,
                                      bool square) {
    // Its ramps are stretched, and cut could round to other texels: in a part of the kept frame the scissor keeps
    // the shadow inside.
    FlushQuads();
    m_context->PushScissor();
    if (InKeptPart()) (void)m_context->SetScissor(m_drawCut, false);
    DrawShadowPieces(pieces, size, opacity, square);
    m_context->PopScissor();
}

void CKvOpenGLBlitter::DrawShadowPieces(const std::vector<CKvShadowPiece>& pieces, std::int32_t size, float opacity,
                                        bool square) {
    if (!BindFalloffTexture(size, square)) return;
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(0, 0, 0, opacity);  // black: premultiplied it is all alpha
    for (const CKvShadowPiece& piece : pieces) {
        const CKvRect& rect = piece.destination;
        if (!piece.textured) {
            glRecti(rect.left, rect.top, rect.right, rect.bottom);
            continue;
        }
        // Ramp texels from the inner edge (0) to the outer (size - 1), sampled at their centres.
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        TexturedQuad(rect, piece.texture.left + 0.5, piece.texture.top + 0.5, piece.texture.right + 0.5,
                     piece.texture.bottom + 0.5);
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
    }
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

void CKvOpenGLBlitter::ShadeWindow(CKvWindow& window, const CKvRect& clip) {
    if (!m_context) return;
    // Only the part of the window that its parents show is greyed: a control cut by its panel's edge must not
    // shade what lies beyond the panel.
    const CKvRect rect = Clipped(window.GetFlipScreenRect(), clip);
    const auto shade = [this, rect] {
        const float rgba[4] = {0.25f, 0.2f, 0.2f, 0.25f};
        if (InKeptPart() && BatchFill(rect, rgba, CKvQuadBatch::EBlend::On)) return;
        FlushQuads();
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
        glEnable(GL_BLEND);
        glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
        FilledRect(rect, m_drawCut);
    };
    Signature signature{4};
    Add(signature, rect);
    if (rect.IsEmpty() || RecordDrawing(std::move(signature), rect, shade)) return;
    OverEachEye(shade);
}

void CKvOpenGLBlitter::DrawRectOutline(const CKvRect& rect, std::uint32_t colour) {
    if (!m_context || rect.IsEmpty()) return;
    const auto outline = [this, rect, colour] {
        const std::uint32_t alpha = colour >> 24;
        const float scale = float(alpha + 1) / 256.0f;
        float rgba[4];
        ColourOf(colour, rgba);
        const float scaled[4] = {rgba[0] * scale, rgba[1] * scale, rgba[2] * scale, float(alpha) / 255.0f};
        // One-pixel edges as spans, so that no pixel is blended twice at the corners.
        const CKvRect edges[] = {{rect.left, rect.top, rect.right, rect.top + 1},
                                 {rect.left, rect.bottom - 1, rect.right, rect.bottom},
                                 {rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1},
                                 {rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}};
        if (InKeptPart() && GetSurfaceAtlas().GetWhitePage()) {
            for (const CKvRect& edge : edges) (void)BatchFill(edge, scaled, CKvQuadBatch::EBlend::On);
            return;
        }
        FlushQuads();
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
        glEnable(GL_BLEND);
        glColor4f(scaled[0], scaled[1], scaled[2], scaled[3]);
        for (const CKvRect& edge : edges) FilledRect(edge, m_drawCut);
    };
    Signature signature{5, std::int64_t(colour)};
    Add(signature, rect);
    if (RecordDrawing(std::move(signature), rect, outline)) return;
    NotePictureDrawing(rect);
    outline();
}
