// The drawing operations of the raster image: lines, outlines, fills, image copies, scaling and text. Every
// operation clips to the image as well as to the caller's clip, so that a clip reaching outside the image is safe.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/MemoryOps.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/SpanKernels.h"

namespace {

void StorePixels(std::uint8_t* p, std::uint32_t colour, std::size_t count, std::uint32_t bpp) {
    if (bpp == 4 && count >= 32) {
        FastFill32(p, colour, count);
    } else if (bpp == 4) {
        for (std::size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, &colour, 4);
    } else {
        FillSpan3(p, colour, count);
    }
}

void BlendPixels(std::uint8_t* p, std::uint32_t colour, std::size_t count, std::uint32_t bpp) {
    if (bpp == 4)
        BlendColourSpan(p, colour, count);
    else
        BlendColourSpan3(p, colour, count);
}

void BlendColumn(std::uint8_t* p, std::uint32_t colour, std::size_t count, std::ptrdiff_t step, std::uint32_t bpp) {
    if (bpp == 4)
        BlendColourColumn(p, colour, count, step);
    else
        BlendColourColumn3(p, colour, count, step);
}

CKvRect Normalised(CKvRect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

}  // namespace

bool CKvRasterImage::ClipBox(const CKvRect* clip, CKvRect& box) const {
    if (Data() == nullptr || (m_bytesPerPixel != 3 && m_bytesPerPixel != 4)) return false;
    box = Bounds();
    if (clip != nullptr && !box.Intersect(*clip)) return false;
    return !box.IsEmpty();
}

void CKvRasterImage::LineImpl(CKvPoint from, CKvPoint to, std::uint32_t colour, const CKvRect* clip, bool blend) {
    CKvRect box;
    if (!ClipBox(clip, box)) return;
    const CKvRect inclusive{box.left, box.top, box.right - 1, box.bottom - 1};
    if (!ClipLineMulDiv(from, to, inclusive)) return;
    const std::uint32_t bpp = m_bytesPerPixel;
    const std::uint32_t value = blend ? BlendColour(colour) : StoredColour(colour);
    const auto pixel = [&](std::int32_t x, std::int32_t y) { return m_rows[y] + std::size_t(x) * bpp; };
    const std::int32_t dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0) {
        const std::int32_t top = std::min(from.y, to.y);
        const std::size_t count = std::size_t(std::abs(dy)) + 1;
        if (blend) {
            BlendColumn(pixel(from.x, top), value, count, RowStep(), bpp);
        } else {
            for (std::size_t i = 0; i < count; ++i) StorePixels(pixel(from.x, top + std::int32_t(i)), value, 1, bpp);
        }
        return;
    }
    if (dy == 0) {
        const std::int32_t left = std::min(from.x, to.x);
        const std::size_t count = std::size_t(std::abs(dx)) + 1;
        if (blend)
            BlendPixels(pixel(left, from.y), value, count, bpp);
        else
            StorePixels(pixel(left, from.y), value, count, bpp);
        return;
    }
    // Bresenham from the first end to the second, both included. The end pixel is drawn where it lies: a single
    // diagonal step (major and minor delta 1) never lets the error exceed the major delta.
    const std::int32_t adx = std::abs(dx), ady = std::abs(dy);
    const std::int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    const bool xMajor = adx >= ady;
    const std::int32_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const auto put = [&](std::int32_t px, std::int32_t py) {
        if (blend)
            BlendPixels(pixel(px, py), value, 1, bpp);
        else
            StorePixels(pixel(px, py), value, 1, bpp);
    };
    std::int32_t error = major / 2, x = from.x, y = from.y;
    for (std::int32_t i = 0; i < major; ++i) {
        put(x, y);
        error += minor;
        if (error > major) {
            error -= major;
            if (xMajor)
                y += sy;
            else
                x += sx;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
    put(to.x, to.y);
}

void CKvRasterImage::DrawLine(CKvPoint from, CKvPoint to, std::uint32_t colour, const CKvRect* clip) {
    LineImpl(from, to, colour, clip, false);
}

void CKvRasterImage::BlendLine(CKvPoint from, CKvPoint to, std::uint32_t colour, const CKvRect* clip) {
    LineImpl(from, to, colour, clip, true);
}

void CKvRasterImage::DrawLineAntialiased(const double from[2], const double to[2], std::uint32_t colour, double width,
                                         const CKvRect* clip) {
    CKvRect box;
    if (!ClipBox(clip, box)) return;
    const std::uint32_t value = BlendColour(colour);
    const double x0 = from[0], y0 = from[1], dx = to[0] - from[0], dy = to[1] - from[1];
    const bool yMajor = std::fabs(dy) > std::fabs(dx);
    const double h = width / 2, rIn = std::max(h - 0.5, 0.0), rOut = h + 0.5;
    if (rOut * rOut <= 1e-9 || !std::isfinite(x0 + y0 + dx + dy + width)) return;
    const double spread = rOut * 1.4142135623730951;
    const double major0 = yMajor ? y0 : x0, majorDelta = yMajor ? dy : dx;
    const double minor0 = yMajor ? x0 : y0, minorDelta = yMajor ? dx : dy;
    const std::int32_t majorLo = yMajor ? box.top : box.left, majorHi = (yMajor ? box.bottom : box.right) - 1;
    const std::int32_t minorLo = yMajor ? box.left : box.top, minorHi = (yMajor ? box.right : box.bottom) - 1;
    const auto clampTo = [](double v, std::int32_t lo, std::int32_t hi) {
        return static_cast<std::int32_t>(std::clamp(v, double(lo), double(hi)));
    };
    const double length2 = dx * dx + dy * dy;
    const std::int32_t iStart = clampTo(std::floor(std::min(major0, major0 + majorDelta) - spread), majorLo, majorHi);
    const std::int32_t iEnd = clampTo(std::ceil(std::max(major0, major0 + majorDelta) + spread), majorLo, majorHi);
    for (std::int32_t i = iStart; i <= iEnd; ++i) {
        const double u = std::fabs(majorDelta) <= 1e-9 ? minor0 : minor0 + (i - major0) / majorDelta * minorDelta;
        const std::int32_t jStart = clampTo(std::floor(u - spread), minorLo, minorHi);
        const std::int32_t jEnd = clampTo(std::ceil(u + spread), minorLo, minorHi);
        for (std::int32_t j = jStart; j <= jEnd; ++j) {
            const std::int32_t px = yMajor ? j : i, py = yMajor ? i : j;
            double t = length2 <= 1e-9 ? 0.0 : ((px - x0) * dx + (py - y0) * dy) / length2;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
            const double distance2 = ex * ex + ey * ey;
            std::uint8_t* p = m_rows[py] + std::size_t(px) * m_bytesPerPixel;
            if (distance2 <= rIn * rIn) {
                BlendPixels(p, value, 1, m_bytesPerPixel);
            } else if (distance2 < rOut * rOut) {
                const auto q = static_cast<std::uint32_t>(std::clamp((rOut - std::sqrt(distance2)) * 256, 0.0, 256.0));
                std::uint32_t scaled = 0;
                for (int b = 0; b < 4; ++b) scaled |= ((((value >> (8 * b)) & 0xFF) * q) >> 8) << (8 * b);
                BlendPixels(p, scaled, 1, m_bytesPerPixel);
            }
        }
    }
}

void CKvRasterImage::OutlineImpl(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip, bool blend) {
    CKvRect box;
    if (!ClipBox(clip, box)) return;
    CKvRect inside = rect;
    if (!inside.Intersect(box)) return;
    const std::uint32_t bpp = m_bytesPerPixel;
    const std::uint32_t value = blend ? BlendColour(colour) : StoredColour(colour);
    const auto row = [&](std::int32_t y) {
        std::uint8_t* p = m_rows[y] + std::size_t(inside.left) * bpp;
        if (blend)
            BlendPixels(p, value, std::size_t(inside.Width()), bpp);
        else
            StorePixels(p, value, std::size_t(inside.Width()), bpp);
    };
    if (rect.top >= box.top && rect.top < box.bottom) row(rect.top);
    if (rect.bottom > box.top && rect.bottom <= box.bottom && rect.bottom - 1 != rect.top) row(rect.bottom - 1);
    if (inside.Height() < 3) return;
    const auto column = [&](std::int32_t x) {
        for (std::int32_t y = inside.top + 1; y < inside.bottom - 1; ++y) {
            std::uint8_t* p = m_rows[y] + std::size_t(x) * bpp;
            if (blend)
                BlendPixels(p, value, 1, bpp);
            else
                StorePixels(p, value, 1, bpp);
        }
    };
    if (rect.left >= box.left && rect.left < box.right) column(rect.left);
    if (rect.right > box.left && rect.right <= box.right && rect.right - 1 != rect.left) column(rect.right - 1);
}

void CKvRasterImage::DrawRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip) {
    OutlineImpl(rect, colour, clip, false);
}

void CKvRasterImage::BlendRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip) {
    OutlineImpl(rect, colour, clip, true);
}

void CKvRasterImage::StoreOrBlendRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip, bool blend) {
    CKvRect box;
    if (!ClipBox(clip, box)) return;
    CKvRect area = Normalised(rect);
    if (!area.Intersect(box)) return;
    const std::uint32_t value = blend ? BlendColour(colour) : StoredColour(colour);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        std::uint8_t* p = m_rows[y] + std::size_t(area.left) * m_bytesPerPixel;
        const std::size_t count = std::size_t(area.Width());
        if (blend)
            BlendPixels(p, value, count, m_bytesPerPixel);
        else
            StorePixels(p, value, count, m_bytesPerPixel);
    }
    Touch();
}

void CKvRasterImage::FillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip) {
    StoreOrBlendRect(rect, colour, clip, false);
}

void CKvRasterImage::BlendFillRect(const CKvRect& rect, std::uint32_t colour, const CKvRect* clip) {
    StoreOrBlendRect(rect, colour, clip, true);
}

void CKvRasterImage::DrawImage(const CKvRasterImage& source, const CKvRect& sourceRect, CKvPoint point,
                               const CKvRect* clip, bool blend) {
    CKvRect box;
    if (!ClipBox(clip, box) || source.Data() == nullptr) return;
    const std::uint32_t sb = source.m_bytesPerPixel, db = m_bytesPerPixel;
    if (sb != 3 && sb != 4) return;
    CKvRect from = sourceRect;
    if (!from.Intersect(source.Bounds())) return;
    // Where the destination starts before the clip the source moves in; where it ends beyond it, it is cut.
    CKvRect to{point.x, point.y, point.x + from.Width(), point.y + from.Height()};
    if (to.left < box.left) from.left += box.left - to.left, to.left = box.left;
    if (to.top < box.top) from.top += box.top - to.top, to.top = box.top;
    if (to.right > box.right) from.right -= to.right - box.right, to.right = box.right;
    if (to.bottom > box.bottom) from.bottom -= to.bottom - box.bottom, to.bottom = box.bottom;
    if (from.IsEmpty() || to.IsEmpty()) return;
    const std::int32_t width = from.Width();
    for (std::int32_t y = 0; y < from.Height(); ++y) {
        const std::uint8_t* s = source.m_rows[from.top + y] + std::size_t(from.left) * sb;
        std::uint8_t* d = m_rows[to.top + y] + std::size_t(to.left) * db;
        if (sb == db && !(blend && sb == 4)) {
            std::memmove(d, s, std::size_t(width) * sb);
        } else if (sb == 4 && db == 4) {
            BlendPremultipliedSpan(d, s, std::size_t(width));
        } else {
            for (std::int32_t x = 0; x < width; ++x, s += sb, d += db) {
                if (sb == 3) {
                    std::memcpy(d, s, 3);
                    d[3] = 255;
                } else if (blend) {
                    const std::uint32_t inverse = 256u - s[3];
                    for (int b = 0; b < 3; ++b)
                        d[b] = static_cast<std::uint8_t>(std::min(255u, ((d[b] * inverse) >> 8) + s[b]));
                } else {
                    std::memcpy(d, s, 3);
                }
            }
        }
    }
    Touch();
}

void CKvRasterImage::DrawImageAt(const CKvRasterImage& source, CKvPoint point, const CKvRect* clip, bool blend) {
    DrawImage(source, source.Bounds(), point, clip, blend);
}

void CKvRasterImage::ScaleBlit(const CKvRasterImage& source, const CKvRect* destination, const CKvRect* clip,
                               const CKvRect* sourceRect, bool mirrorX, bool mirrorY, std::int32_t alphaFor3Byte) {
    CKvRect box;
    const CKvRect normalisedClip = clip != nullptr ? Normalised(*clip) : Bounds();
    if (!ClipBox(&normalisedClip, box) || source.Data() == nullptr) return;
    const std::uint32_t sb = source.m_bytesPerPixel, db = m_bytesPerPixel;
    if (sb != 3 && sb != 4) return;
    const CKvRect d = destination != nullptr ? *destination : Bounds();
    if (d.IsEmpty()) return;
    // The source rect is read, so it stays inside the source.
    CKvRect r = sourceRect != nullptr ? Normalised(*sourceRect) : source.Bounds();
    if (!r.Intersect(source.Bounds())) return;
    CKvRect visible = d;
    if (!visible.Intersect(box)) return;
    // Nearest neighbour: destination pixel i of D takes source offset floor(i × source extent / D's extent),
    // counted from the source's left (top), or from its right (bottom) when mirrored. That is the doubled-extent
    // DDA, and clipping D only picks which of its pixels are written.
    const std::int64_t dw = d.Width(), dh = d.Height(), rw = r.Width(), rh = r.Height();
    const std::uint8_t alpha = static_cast<std::uint8_t>(std::clamp(alphaFor3Byte, 0, 255));
    const bool wholeRows = rw == dw && !mirrorX;
    for (std::int32_t y = visible.top; y < visible.bottom; ++y) {
        const std::int64_t ty = (std::int64_t(y - d.top) * rh) / dh;
        const std::int32_t sy = static_cast<std::int32_t>(mirrorY ? r.bottom - 1 - ty : r.top + ty);
        const std::uint8_t* sRow = source.m_rows[sy];
        std::uint8_t* out = m_rows[y] + std::size_t(visible.left) * db;
        if (wholeRows && sb == db) {
            std::memmove(out, sRow + std::size_t(r.left + (visible.left - d.left)) * sb,
                         std::size_t(visible.Width()) * sb);
            continue;
        }
        for (std::int32_t x = visible.left; x < visible.right; ++x, out += db) {
            const std::int64_t tx = (std::int64_t(x - d.left) * rw) / dw;
            const std::int32_t sx = static_cast<std::int32_t>(mirrorX ? r.right - 1 - tx : r.left + tx);
            const std::uint8_t* s = sRow + std::size_t(sx) * sb;
            std::memcpy(out, s, std::min(sb, db));
            if (db == 4 && sb == 3) out[3] = alpha;
        }
    }
    Touch();
}

void CKvRasterImage::DrawText(const char* text, CKvPoint point, CKvFont& font, float size, std::uint32_t colour) {
    font.DrawText(*this, text, point, Bounds(), size, ColourInOrder(colour, m_channelOrder), 0, 3);
}

void CKvRasterImage::DrawTextClipped(const char* text, CKvPoint point, const CKvRect& clip, CKvFont& font, float size,
                                     std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical,
                                     std::int32_t* previousGlyph) {
    CKvRect box = clip;
    if (!box.Intersect(Bounds())) return;
    font.DrawText(*this, text, point, box, size, ColourInOrder(colour, m_channelOrder), horizontal, vertical, nullptr,
                  previousGlyph);
}
