#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "compositing/gl/GLApi.h"
#include "compositing/gl/GLContext.h"
#include "compositing/gl/GLRenderTarget.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLDrawing.h"

// The kept frame: a change of one button or of the picture draws that part of the frame again, not the whole
// window, which on a software driver costs as much as the rest of the frame together.

using kvdisplay::ColourOf;

namespace {

constexpr std::size_t kMostParts = 4;

/// Presents of parts in a row, after a swap, before the back buffer takes the whole frame to be drawn into.
constexpr int kPartPresentsBeforeStraight = 3;

std::int64_t Area(const CKvRect& rect) {
    return rect.IsEmpty() ? 0 : std::int64_t(rect.Width()) * rect.Height();
}

CKvRect United(CKvRect a, const CKvRect& b) {
    a.Unite(b);
    return a;
}

/// Where a surface's signature holds its upload serial (OpenGLWindowSurfaces.cpp).
constexpr std::size_t kUploadField = 2;

/// Two signatures of one surface at one place that differ only by its uploads.
bool OnlyUploadDiffers(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    if (a.size() != b.size() || a.size() <= kUploadField) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i != kUploadField && a[i] != b[i]) return false;
    return true;
}

/// The parts cut to `whole`, overlapping ones joined, and then the two whose union grows least joined until
/// at most `kMostParts` are left.
std::vector<CKvRect> MergeParts(std::vector<CKvRect> parts, const CKvRect& whole) {
    std::erase_if(parts, [&whole](CKvRect& part) { return !part.Intersect(whole); });
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < parts.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < parts.size() && !joined; ++j) {
                CKvRect overlap = parts[i];
                if (!overlap.Intersect(parts[j])) continue;
                parts[i].Unite(parts[j]);
                parts.erase(parts.begin() + std::ptrdiff_t(j));
                joined = true;
            }
    }
    while (parts.size() > kMostParts) {
        std::size_t bestI = 0, bestJ = 1;
        std::int64_t bestGrowth = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j) {
                const std::int64_t growth = Area(United(parts[i], parts[j])) - Area(parts[i]) - Area(parts[j]);
                if (growth < bestGrowth) bestGrowth = growth, bestI = i, bestJ = j;
            }
        parts[bestI].Unite(parts[bestJ]);
        parts.erase(parts.begin() + std::ptrdiff_t(bestJ));
        // A join may now overlap a third part: joined again by the next round's search at no growth.
    }
    return parts;
}

/// What of `rect` none of `covers` holds, as rectangles that do not overlap; the largest covers go first. Past
/// a few pieces the rest is kept whole: drawing more than is seen costs time, never pixels.
std::vector<CKvRect> Uncovered(const CKvRect& rect, std::vector<CKvRect> covers) {
    constexpr std::size_t kMostPieces = 12;
    std::sort(covers.begin(), covers.end(), [](const CKvRect& a, const CKvRect& b) { return Area(a) > Area(b); });
    std::vector<CKvRect> pieces{rect}, next;
    for (const CKvRect& cover : covers) {
        if (pieces.empty() || pieces.size() > kMostPieces) break;
        next.clear();
        for (const CKvRect& piece : pieces) {
            CKvRect inside = piece;
            if (!inside.Intersect(cover)) {
                next.push_back(piece);
                continue;
            }
            // The bands above and below the cover, then what lies left and right of it between them.
            const CKvRect around[] = {{piece.left, piece.top, piece.right, inside.top},
                                      {piece.left, inside.bottom, piece.right, piece.bottom},
                                      {piece.left, inside.top, inside.left, inside.bottom},
                                      {inside.right, inside.top, piece.right, inside.bottom}};
            for (const CKvRect& band : around)
                if (!band.IsEmpty()) next.push_back(band);
        }
        pieces.swap(next);
    }
    return pieces;
}

}  // namespace

bool CKvOpenGLBlitter::KeepsFrame() {
    if (!m_context || !m_window || !m_partialUpdates || IsSdiRunning() || m_secondaryContext || IsQuadBufferMode())
        return false;
    if (m_windowBits == 0) {
        // The frame is kept at 8 bits: a deeper window blends its windows at its own depth, as it always did.
        EnsureContext();
        GLint bits = 0;
        glGetIntegerv(GL_RED_BITS, &bits);
        m_windowBits = bits > 0 ? bits : 8;
    }
    return m_windowBits <= 8;
}

bool CKvOpenGLBlitter::RecordDrawing(std::vector<std::int64_t> signature, const CKvRect& bounds,
                                     std::function<void()> draw, std::function<CKvRect(std::int64_t)> changedSince,
                                     bool opaque) {
    if (!m_recording) return false;
    m_composed.push_back({std::move(signature), bounds, std::move(draw), opaque, std::move(changedSince)});
    return true;
}

void CKvOpenGLBlitter::NotePictureDrawing(const CKvRect& bounds) {
    if (ViewsRedrawn() && !bounds.IsEmpty()) m_pictureDrawn.Unite(bounds);
}

CKvRect CKvOpenGLBlitter::PictureBounds() const {
    const CKvRect whole{0, 0, m_pictureSize.width, m_pictureSize.height};
    // What is drawn over the picture without a rectangle of its own, and a fade (which rounds the back colour
    // around the views), change the whole of it.
    const EditorMarks& marks = GetEditorMarks();
    if (GetMaskOverlay() || GetGizmo() || !marks.marker.IsEmpty() || !marks.trackingPoints.empty() ||
        !marks.vectors.empty() || GetFadeLevel() > 0.001f)
        return whole;
    CKvRect bounds = m_pictureDrawn;
    if (!GetPictureRect().IsEmpty()) bounds.Unite(GetPictureRect());
    for (std::uint32_t v = 0; v < GetViewCount(); ++v) {
        const View& view = GetView(v);
        for (const CKvRect& rect : {view.viewRect, view.scaledRect, view.cellRect})
            if (!rect.IsEmpty()) bounds.Unite(rect);
    }
    return bounds;
}

void CKvOpenGLBlitter::PresentKeptFrame() {
    m_recording = false;
    const CKvSize size = m_window->GetClientSize();
    const CKvRect whole{0, 0, std::max(1, size.width), std::max(1, size.height)};
    std::vector<CKvRect> parts;
    if (ViewsRedrawn()) {
        const CKvRect bounds = PictureBounds();
        parts.push_back(bounds);
        parts.push_back(m_lastPictureBounds);
        m_lastPictureBounds = bounds;
        m_pictureDrawn = CKvRect::Empty();
    }
    // Each drawing against the one at its place in the last frame: where they differ, both places change. A
    // surface that only took uploads since changed where they went: a wheel redrawn inside the grading panel,
    // whose surface spans the screen, changes the wheel's place alone.
    const std::size_t common = std::min(m_composed.size(), m_lastComposed.size());
    for (std::size_t i = 0; i < common; ++i) {
        const ComposedDrawing& now = m_composed[i];
        const ComposedDrawing& last = m_lastComposed[i];
        if (now.signature == last.signature) continue;
        if (now.changedSince && OnlyUploadDiffers(now.signature, last.signature)) {
            parts.push_back(now.changedSince(last.signature[kUploadField]));
            continue;
        }
        parts.push_back(now.bounds);
        parts.push_back(last.bounds);
    }
    for (std::size_t i = common; i < m_composed.size(); ++i) parts.push_back(m_composed[i].bounds);
    for (std::size_t i = common; i < m_lastComposed.size(); ++i) parts.push_back(m_lastComposed[i].bounds);

    if (!m_frame) m_frame = std::make_unique<CKvGLRenderTarget>();
    const CKvSize frameSize{whole.right, whole.bottom};
    if (!m_frameValid || frameSize != m_frameSize) {
        m_frameValid = m_frame->Allocate(std::uint32_t(whole.right), std::uint32_t(whole.bottom), 8, false);
        m_frameSize = frameSize;
        parts = {whole};
        m_backHoldsFrame = false;
        m_frameLacks.clear();
        m_partPresentsSinceSwap = 0;
    }
    if (!m_frameValid) {
        // No target to keep it in: the frame is drawn whole into the window.
        ShowPicture();
        for (const ComposedDrawing& drawing : m_composed)
            if (drawing.draw) drawing.draw();
        m_presentParts = false;
        m_backHoldsFrame = false;
        m_partPresentsSinceSwap = 0;
        m_lastComposed.clear();
        m_lastRedrawn = {whole};
        return;
    }
    parts = MergeParts(std::move(parts), whole);
    // A swap that paces the picture to the refresh stays a swap; so does a frame that changed whole.
    const bool paced = ViewsRedrawn() && m_timing.WantsVerticalSync() && !m_swapPacing.pacesNothing;
    m_presentParts = !paced && !(parts.size() == 1 && parts[0] == whole) && m_context->CanPresentParts();
    // Between swaps the back buffer keeps the frame: the parts are drawn there, and the kept frame catches up on
    // them before the next swap, which leaves the back buffer undefined.
    const bool straight = m_presentParts && m_backHoldsFrame;
    // Drawn straight, the parts go to the window: not into the picture, which the labels over it left bound.
    if (CKvGLRenderTarget* bound = BoundRenderTarget()) bound->Unbind();
    if (straight) {
        m_frameLacks.insert(m_frameLacks.end(), parts.begin(), parts.end());
        m_frameLacks = MergeParts(std::move(m_frameLacks), whole);
    } else {
        parts.insert(parts.end(), m_frameLacks.begin(), m_frameLacks.end());
        parts = MergeParts(std::move(parts), whole);
        m_frameLacks.clear();
        m_frame->Bind();
    }
    DrawKeptParts(parts);
    if (!straight) m_frame->Unbind();
    ShowKeptParts(parts, whole, straight);
    m_lastComposed = std::move(m_composed);
    m_composed.clear();
    m_lastRedrawn = std::move(parts);
}

void CKvOpenGLBlitter::DrawKeptParts(const std::vector<CKvRect>& parts) {
    float back[4];
    ColourOf(GetBackColour(), back);
    std::vector<std::vector<CKvRect>> shownOf(m_composed.size());
    for (const CKvRect& part : parts) {
        // Each drawing where no opaque one above it covers it, found from the top down; the back colour and the
        // picture under them all.
        std::vector<CKvRect> covers;
        for (std::size_t i = m_composed.size(); i-- > 0;) {
            const ComposedDrawing& drawing = m_composed[i];
            CKvRect overlap = drawing.bounds;
            shownOf[i].clear();
            if (!drawing.draw || !overlap.Intersect(part)) continue;
            shownOf[i] = Uncovered(overlap, covers);
            if (drawing.opaque && !shownOf[i].empty()) covers.push_back(overlap);
        }
        for (const CKvRect& under : Uncovered(part, covers)) {
            FlushQuads();
            m_context->ClearScissorStack();
            (void)m_context->SetScissor(under, false);
            m_drawCut = under;
            glClearColor(back[0], back[1], back[2], 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0, 0, 0, 0);
            if (m_pictureValid) DrawPicture(*m_picture, m_pictureSize);
        }
        // Drawn in order, each keeps inside its piece by itself (see `m_drawCut`).
        m_intersectScissor = true;
        for (std::size_t i = 0; i < m_composed.size(); ++i)
            for (const CKvRect& shown : shownOf[i]) {
                m_context->ClearScissorStack();
                m_drawCut = shown;
                m_composed[i].draw();
            }
        m_intersectScissor = false;
    }
    EndKeptParts();
}

void CKvOpenGLBlitter::ShowKeptParts(const std::vector<CKvRect>& parts, const CKvRect& whole, bool straight) {
    const CKvSize frameSize{whole.right, whole.bottom};
    if (!m_presentParts) {
        // Copied whole: the window shows all of the frame after the swap, and the back buffer no longer holds it.
        DrawPicture(*m_frame, frameSize);
        m_unshown.clear();
        m_backHoldsFrame = false;
        m_partPresentsSinceSwap = 0;
        return;
    }
    // Parts drawn into the back buffer by a frame that was not presented are shown with this one's.
    m_unshown.insert(m_unshown.end(), parts.begin(), parts.end());
    m_unshown = MergeParts(std::move(m_unshown), whole);
    m_context->ClearScissorStack();
    if (!straight && ++m_partPresentsSinceSwap >= kPartPresentsBeforeStraight) {
        // Presents of parts alone for a while: the back buffer takes the whole frame once, and keeps it from then
        // on. While playing, where most presents are swaps, that copy would cost more than it saves.
        DrawPicture(*m_frame, frameSize);
        m_backHoldsFrame = true;
    } else if (!straight) {
        for (const CKvRect& part : m_unshown) {
            m_drawCut = part;
            DrawPicture(*m_frame, frameSize);
        }
    }
    EndKeptParts();
}

void CKvOpenGLBlitter::EndKeptParts() {
    FlushQuads();
    m_drawCut = CKvRect::Empty();
    m_context->ClearScissorStack();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}
