// The software painter's picture operations: images with an alpha, scaled images, image shadows, framed images
// and soft drop shadows.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/RasterImage.h"
#include "raster/SpanKernels.h"
#include "ui/paint/SoftwarePainter.h"

namespace {

/// Image alpha at and above this draws at full strength.
constexpr std::uint16_t kFullAlpha = 256;

/// d += ((s − d) × α) >> 8 with an arithmetic shift of the signed difference.
std::uint8_t Lerp(std::uint8_t d, int s, int alpha) {
    return static_cast<std::uint8_t>(d + (((s - d) * alpha) >> 8));
}

}  // namespace

void CKvSoftwarePainter::DrawImageAt(const CKvFrameBuffer& image, const CKvPoint& destination, std::uint16_t alpha,
                                     bool blend) {
    const CKvRect whole{0, 0, static_cast<std::int32_t>(image.GetWidth()),
                        static_cast<std::int32_t>(image.GetHeight())};
    DrawImage(image, whole, destination, alpha, blend);
}

void CKvSoftwarePainter::DrawImage(const CKvFrameBuffer& image, const CKvRect& sourceRect, const CKvPoint& destination,
                                   std::uint16_t alpha, bool blend) {
    const std::uint32_t bytes = image.GetBytesPerPixel();
    if (!GetPixels() || (bytes != 3 && bytes != 4) || !image.GetRows()) return;
    CKvRect source = sourceRect;
    if (!source.Intersect(
            {0, 0, static_cast<std::int32_t>(image.GetWidth()), static_cast<std::int32_t>(image.GetHeight())}))
        return;
    CKvRect target{destination.x, destination.y, destination.x + source.Width(), destination.y + source.Height()};
    if (target.left < 0) {
        source.left -= target.left;
        target.left = 0;
    }
    if (target.top < 0) {
        source.top -= target.top;
        target.top = 0;
    }
    if (target.right > PixelWidth()) {
        source.right -= target.right - PixelWidth();
        target.right = PixelWidth();
    }
    if (target.bottom > PixelHeight()) {
        source.bottom -= target.bottom - PixelHeight();
        target.bottom = PixelHeight();
    }
    if (target.IsEmpty() || source.IsEmpty()) return;
    MarkDirty(target);
    const auto count = std::size_t(target.Width());
    const bool full = alpha >= kFullAlpha;
    if (!full && alpha < 2) return;
    for (std::int32_t row = 0; row < target.Height(); ++row) {
        const std::uint8_t* s = image.GetRows()[source.top + row] + std::size_t(source.left) * bytes;
        std::uint8_t* d = Pixel(target.left, target.top + row);
        if (bytes == 3) {
            if (full) {
                for (std::size_t i = 0; i < count; ++i) {
                    std::memcpy(d + i * 4, s + i * 3, 3);
                    d[i * 4 + 3] = 255;
                }
            } else {
                LerpSpan3To4(d, s, count, alpha);
            }
        } else if (blend) {
            if (full) {
                BlendPremultipliedSpan(d, s, count);
            } else {
                BlendSpanWithAlpha(d, s, count, alpha);
            }
        } else if (full) {
            std::memcpy(d, s, count * 4);
        } else {
            for (std::size_t i = 0; i < count * 4; ++i) d[i] = Lerp(d[i], s[i], alpha);
        }
    }
}

void CKvSoftwarePainter::DrawImageScaled(const CKvFrameBuffer& image, const CKvRect& destination, const CKvRect& source,
                                         bool mirrorHorizontally, bool mirrorVertically) {
    if (!GetPixels() || !image.IsKindOf<CKvRasterImage>()) return;
    GetPixels()->ScaleBlit(static_cast<const CKvRasterImage&>(image), &destination, nullptr, &source,
                           mirrorHorizontally, mirrorVertically, 255);
    CKvRect drawn{std::min(destination.left, destination.right), std::min(destination.top, destination.bottom),
                  std::max(destination.left, destination.right), std::max(destination.top, destination.bottom)};
    if (drawn.Intersect(BufferRect())) MarkDirty(drawn);
}

void CKvSoftwarePainter::DrawImageShadow(const CKvFrameBuffer& image, const CKvPoint& destination,
                                         std::uint16_t alpha) {
    if (!GetPixels() || !image.GetRows()) return;
    const auto width = static_cast<std::int32_t>(image.GetWidth());
    const auto height = static_cast<std::int32_t>(image.GetHeight());
    if (image.GetBytesPerPixel() != 4) {
        const std::uint32_t a = alpha >= kFullAlpha ? 255u : alpha == 0 ? 0u : std::uint32_t(alpha - 1);
        BlendFillRect({destination.x, destination.y, destination.x + width, destination.y + height}, a << 24, true);
        return;
    }
    CKvRect target{destination.x, destination.y, destination.x + width, destination.y + height};
    CKvRect visible = target;
    if (!visible.Intersect(BufferRect())) return;
    MarkDirty(visible);
    for (std::int32_t y = visible.top; y < visible.bottom; ++y) {
        const std::uint8_t* s = image.GetRows()[y - target.top] + std::size_t(visible.left - target.left) * 4;
        std::uint8_t* d = Pixel(visible.left, y);
        for (std::int32_t x = visible.left; x < visible.right; ++x, s += 4, d += 4) {
            const int sourceAlpha = s[3];
            if (alpha >= kFullAlpha) {
                for (int i = 0; i < 3; ++i) d[i] = static_cast<std::uint8_t>((d[i] * (256 - sourceAlpha)) >> 8);
                d[3] = static_cast<std::uint8_t>(((d[3] * (256 - sourceAlpha)) >> 8) + sourceAlpha);
            } else {
                const int h = 65535 - alpha * sourceAlpha;
                for (int i = 0; i < 3; ++i) d[i] = static_cast<std::uint8_t>((d[i] * h) >> 16);
                d[3] = static_cast<std::uint8_t>(((d[3] * h) >> 16) + ((alpha * sourceAlpha) >> 8));
            }
        }
    }
}

void CKvSoftwarePainter::DrawImageFrame(const CKvFrameBuffer& image, const CKvRect& r, const CKvPoint& p,
                                        const CKvRect& d, CKvFrameEdges edges, bool blend) {
    if (!GetPixels()) return;
    // A cell that lies outside the image (a frame drawn from a smaller stand-in picture) reads as transparent.
    const auto colourAt = [&](std::int32_t x, std::int32_t y) {
        std::uint8_t red = 0, green = 0, blue = 0, a = 0;
        if (x < 0 || y < 0 || std::uint32_t(x) >= image.GetWidth() || std::uint32_t(y) >= image.GetHeight()) return 0u;
        image.GetPixelRgba8(std::uint32_t(x), std::uint32_t(y), red, green, blue, a);
        return std::uint32_t{red} | std::uint32_t{green} << 8 | std::uint32_t{blue} << 16 | std::uint32_t{a} << 24;
    };
    const std::int32_t wl = p.x - r.left;
    const std::int32_t wr = r.right - p.x - 1;
    const std::int32_t ht = p.y - r.top;
    const std::int32_t hb = r.bottom - p.y - 1;
    CKvRect w = d;
    const auto strip = [&](std::int32_t firstColumn, std::int32_t lastColumn, std::int32_t atX,
                           const CKvRect& topCorner, const CKvRect& bottomCorner) {
        std::int32_t top = d.top;
        std::int32_t bottom = d.bottom;
        if (edges.top) {
            DrawImage(image, topCorner, {atX, d.top}, kFullAlpha, blend);
            top += ht;
        }
        if (edges.bottom) {
            DrawImage(image, bottomCorner, {atX, d.bottom - hb}, kFullAlpha, blend);
            bottom -= hb;
        }
        if (d.right <= d.left || bottom <= top) return;
        for (std::int32_t x = firstColumn; x < lastColumn; ++x) {
            const CKvPoint at{atX + (x - firstColumn), top};
            if (blend) {
                BlendVLine(at, bottom - top, colourAt(x, p.y), false);
            } else {
                DrawVLine(at, bottom - top, colourAt(x, p.y), false);
            }
        }
    };
    if (edges.left) {
        strip(r.left, p.x, d.left, {r.left, r.top, p.x, p.y}, {r.left, p.y + 1, p.x, r.bottom});
        w.left = d.left + wl;
    }
    if (edges.right) {
        strip(p.x + 1, r.right, d.right - wr, {p.x + 1, r.top, r.right, p.y}, {p.x + 1, p.y + 1, r.right, r.bottom});
        w.right = d.right - wr;
    }
    if (w.IsEmpty()) return;
    const auto row = [&](std::int32_t y, std::int32_t atY) {
        if (blend) {
            BlendHLine({w.left, atY}, w.right - w.left, colourAt(p.x, y), false);
        } else {
            DrawHLine({w.left, atY}, w.right - w.left, colourAt(p.x, y), false);
        }
    };
    if (edges.top) {
        for (std::int32_t y = r.top; y < p.y; ++y) row(y, d.top + (y - r.top));
        w.top = d.top + ht;
    }
    if (edges.bottom) {
        for (std::int32_t y = p.y + 1; y < r.bottom; ++y) row(y, d.bottom - hb + (y - p.y - 1));
        w.bottom = d.bottom - hb;
    }
    if (blend) {
        BlendFillRect(w, colourAt(p.x, p.y), false);
    } else {
        FillRect(w, colourAt(p.x, p.y), false);
    }
}

// ---- Drop shadows ----------------------------------------------------------------------------------------------

void CKvSoftwarePainter::BuildShadowTable(std::int32_t radius, std::uint32_t colour) {
    if (radius == m_shadowRadius && colour == m_shadowColour) return;
    if (radius != 0) {
        for (std::int32_t i = 0; i < radius; ++i) {
            for (std::int32_t j = 0; j < radius; ++j) {
                const double f = 1.0 - std::sqrt(double(i * i + j * j)) / radius;
                std::uint32_t entry = 0;
                if (f > 0) {
                    for (int b = 0; b < 4; ++b) {
                        const auto byte = static_cast<double>((colour >> (8 * b)) & 0xFF);
                        entry |= (static_cast<std::uint32_t>(byte * f * f) & 0xFF) << (8 * b);
                    }
                }
                m_shadowTable[std::size_t(i) * kShadowTableSize + std::size_t(j)] = entry;
            }
        }
    }
    m_shadowRadius = radius;
    m_shadowColour = colour;
}

void CKvSoftwarePainter::DropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour,
                                    std::int32_t radius, std::int32_t spread, bool blend) {
    if (!GetPixels() || rect.IsEmpty()) return;
    const std::int32_t n = radius >= 0 && radius <= kShadowTableSize ? radius : kShadowTableSize;
    BuildShadowTable(n, colour);
    const CKvRect s{rect.left + offset.x - spread, rect.top + offset.y - spread, rect.right + offset.x + spread,
                    rect.bottom + offset.y + spread};
    CKvRect visible = s;
    if (!visible.Intersect(BufferRect())) return;
    MarkDirty(visible);
    // Bands of n rows (columns) at each side; a shadow narrower than 2n splits its rows between the two.
    const auto bands = [n](std::int32_t low, std::int32_t high, std::int32_t& firstEnd, std::int32_t& secondStart) {
        const std::int32_t extent = high - low;
        const std::int32_t first = extent < 2 * n ? extent / 2 : n;
        firstEnd = low + first;
        secondStart = extent < 2 * n ? firstEnd : high - n;
    };
    std::int32_t topEnd = 0, bottomStart = 0, leftEnd = 0, rightStart = 0;
    bands(s.top, s.bottom, topEnd, bottomStart);
    bands(s.left, s.right, leftEnd, rightStart);
    const auto index = [n](std::int32_t v, std::int32_t low, std::int32_t firstEnd, std::int32_t secondStart) {
        if (v < firstEnd) return n - 1 - (v - low);
        if (v >= secondStart) return v - secondStart;
        return 0;
    };
    if (n > 0) {
        for (std::int32_t y = visible.top; y < visible.bottom; ++y) {
            const bool rowBand = y < topEnd || y >= bottomStart;
            const std::int32_t i = index(y, s.top, topEnd, bottomStart);
            for (std::int32_t x = visible.left; x < visible.right; ++x) {
                const bool columnBand = x < leftEnd || x >= rightStart;
                if (!rowBand && !columnBand) continue;
                const std::int32_t j = index(x, s.left, leftEnd, rightStart);
                const std::uint32_t entry = m_shadowTable[std::size_t(i) * kShadowTableSize + std::size_t(j)];
                std::uint8_t* pixel = GetPixels()->GetWritableRows()[y] + std::size_t(x) * 4;
                if (blend) {
                    BlendPremultipliedSpan(pixel, reinterpret_cast<const std::uint8_t*>(&entry), 1);
                } else {
                    std::memcpy(pixel, &entry, 4);
                }
            }
        }
    }
    const CKvRect centre{s.left + n, s.top + n, s.right - n, s.bottom - n};
    if (centre.IsEmpty()) return;
    if (blend) {
        BlendFillRect(centre, colour, true);
    } else {
        FillRect(centre, colour, true);
    }
}

void CKvSoftwarePainter::DrawDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour,
                                        std::int32_t radius, std::int32_t spread) {
    DropShadow(rect, offset, colour, radius, spread, false);
}

void CKvSoftwarePainter::BlendDropShadow(const CKvRect& rect, const CKvPoint& offset, std::uint32_t colour,
                                         std::int32_t radius, std::int32_t spread) {
    DropShadow(rect, offset, colour, radius, spread, true);
}
