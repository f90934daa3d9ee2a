#include "ui/paint/SoftwarePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/MemoryOps.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "raster/SpanKernels.h"

namespace {

void Store(std::uint8_t* pixel, std::uint32_t value) {
    std::memcpy(pixel, &value, 4);
}

std::uint32_t Load(const std::uint8_t* pixel) {
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, 4);
    return value;
}

CKvRect Normalised(const CKvRect& rect) {
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
            std::max(rect.top, rect.bottom)};
}

}  // namespace

CKvSoftwarePainter::CKvSoftwarePainter(const CKvRect& rect, bool visible) : CKvPainterSurface(rect, visible) {}

CKvSoftwarePainter::~CKvSoftwarePainter() = default;

std::int32_t CKvSoftwarePainter::PixelWidth() const {
    return GetPixels() ? static_cast<std::int32_t>(GetPixels()->GetWidth()) : 0;
}

std::int32_t CKvSoftwarePainter::PixelHeight() const {
    return GetPixels() ? static_cast<std::int32_t>(GetPixels()->GetHeight()) : 0;
}

std::uint8_t* CKvSoftwarePainter::Pixel(std::int32_t x, std::int32_t y) const {
    return GetPixels()->GetWritableRows()[y] + std::size_t(x) * 4;
}

std::ptrdiff_t CKvSoftwarePainter::RowStep() const {
    return GetPixels()->RowStep();
}

// ---- Pixels ----------------------------------------------------------------------------------------------------

void CKvSoftwarePainter::Clear(std::uint32_t colour) {
    if (!GetPixels()) return;
    const std::uint32_t value = PremultiplyColour(colour);
    for (std::int32_t y = 0; y < PixelHeight(); ++y) FastFill32(Pixel(0, y), value, std::size_t(PixelWidth()));
    Invalidate(nullptr);
}

void CKvSoftwarePainter::SetPixel(const CKvPoint& point, std::uint32_t colour) {
    if (point.x < 0 || point.y < 0 || point.x >= PixelWidth() || point.y >= PixelHeight()) return;
    Store(Pixel(point.x, point.y), PremultiplyColour(colour));
    IncludePixel(point.x, point.y);
}

void CKvSoftwarePainter::BlendPixel(const CKvPoint& point, std::uint32_t colour) {
    if (point.x < 0 || point.y < 0 || point.x >= PixelWidth() || point.y >= PixelHeight()) return;
    BlendColourSpan(Pixel(point.x, point.y), PremultiplyColour(colour), 1);
    IncludePixel(point.x, point.y);
}

bool CKvSoftwarePainter::GetPixel(const CKvPoint& point, std::uint32_t& colour) {
    if (point.x < 0 || point.y < 0 || point.x >= PixelWidth() || point.y >= PixelHeight()) return false;
    colour = Load(Pixel(point.x, point.y));
    return true;
}

// ---- Lines -----------------------------------------------------------------------------------------------------

void CKvSoftwarePainter::DrawLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) {
    Line(from, to, colour, false);
}

void CKvSoftwarePainter::BlendLine(const CKvPoint& from, const CKvPoint& to, std::uint32_t colour) {
    Line(from, to, colour, true);
}

void CKvSoftwarePainter::Line(CKvPoint a, CKvPoint b, std::uint32_t colour, bool blend) {
    if (!GetPixels()) return;
    const std::uint32_t value = PremultiplyColour(colour);
    if (!ClipLineMulDiv(a, b, {0, 0, PixelWidth() - 1, PixelHeight() - 1})) return;
    IncludePixel(a.x, a.y);
    IncludePixel(b.x, b.y);
    const auto put = [&](std::int32_t x, std::int32_t y) {
        if (blend) {
            BlendColourSpan(Pixel(x, y), value, 1);
        } else {
            Store(Pixel(x, y), value);
        }
    };
    std::int32_t dx = b.x - a.x;
    std::int32_t dy = b.y - a.y;
    if (dx == 0) {
        const std::int32_t top = std::min(a.y, b.y);
        const auto count = std::size_t(std::abs(dy)) + 1;
        if (blend) {
            BlendColourColumn(Pixel(a.x, top), value, count, RowStep());
        } else {
            for (std::size_t i = 0; i < count; ++i) Store(Pixel(a.x, top + std::int32_t(i)), value);
        }
        return;
    }
    const std::int32_t stepX = dx < 0 ? -1 : 1;
    dx = std::abs(dx);
    if (dy == 0) {
        const std::int32_t left = std::min(a.x, b.x);
        if (blend) {
            BlendColourSpan(Pixel(left, a.y), value, std::size_t(dx) + 1);
        } else {
            FastFill32(Pixel(left, a.y), value, std::size_t(dx) + 1);
        }
        return;
    }
    const std::int32_t stepY = dy < 0 ? -1 : 1;
    dy = std::abs(dy);
    std::int32_t x = a.x;
    std::int32_t y = a.y;
    if (dy < dx) {
        std::int32_t err = dx >> 1;
        for (std::int32_t i = 0; i < dx; ++i) {
            put(x, y);
            err += dy;
            x += stepX;
            if (err > dx) {
                y += stepY;
                err -= dx;
            }
        }
    } else {
        std::int32_t err = dy >> 1;
        for (std::int32_t i = 0; i < dy; ++i) {
            put(x, y);
            err += dx;
            y += stepY;
            if (err > dy) {
                x += stepX;
                err -= dy;
            }
        }
    }
    put(b.x, b.y);
}

void CKvSoftwarePainter::DrawLineSubpixel(const double from[2], const double to[2], std::uint32_t colour,
                                          double width) {
    if (!GetPixels()) return;
    GetPixels()->DrawLineAntialiased(from, to, colour, width, nullptr);
    const double reach = width / 2 + 1;
    const auto lo = [&](double a, double b) { return static_cast<std::int32_t>(std::floor(std::min(a, b) - reach)); };
    const auto hi = [&](double a, double b) {
        return static_cast<std::int32_t>(std::ceil(std::max(a, b) + reach)) + 1;
    };
    if (!std::isfinite(from[0] + from[1] + to[0] + to[1] + width)) return;
    const double limit = 1e9;
    if (std::abs(from[0]) > limit || std::abs(from[1]) > limit || std::abs(to[0]) > limit || std::abs(to[1]) > limit)
        return;
    MarkDirty({lo(from[0], to[0]), lo(from[1], to[1]), hi(from[0], to[0]), hi(from[1], to[1])});
}

// ---- Runs ------------------------------------------------------------------------------------------------------

bool CKvSoftwarePainter::ClipRun(std::int32_t& start, std::int32_t& length, std::int32_t limit) const {
    if (length < 0) {
        start = start + length + 1;
        length = -length;
    }
    if (start < 0) {
        length += start;
        start = 0;
    }
    if (start + length > limit) length = limit - start;
    return length > 0;
}

void CKvSoftwarePainter::HRun(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply,
                              bool blend) {
    if (!GetPixels() || point.y < 0 || point.y >= PixelHeight()) return;
    std::int32_t x = point.x;
    if (!ClipRun(x, length, PixelWidth())) return;
    const std::uint32_t value = premultiply ? PremultiplyColour(colour) : colour;
    IncludePixel(x, point.y);
    IncludePixel(x + length - 1, point.y);
    if (blend) {
        BlendColourSpan(Pixel(x, point.y), value, std::size_t(length));
    } else {
        FastFill32(Pixel(x, point.y), value, std::size_t(length));
    }
}

void CKvSoftwarePainter::VRun(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply,
                              bool blend) {
    if (!GetPixels() || point.x < 0 || point.x >= PixelWidth()) return;
    std::int32_t y = point.y;
    if (!ClipRun(y, length, PixelHeight())) return;
    const std::uint32_t value = premultiply ? PremultiplyColour(colour) : colour;
    IncludePixel(point.x, y);
    IncludePixel(point.x, y + length - 1);
    if (blend) {
        BlendColourColumn(Pixel(point.x, y), value, std::size_t(length), RowStep());
    } else {
        for (std::int32_t i = 0; i < length; ++i) Store(Pixel(point.x, y + i), value);
    }
}

void CKvSoftwarePainter::DrawHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) {
    HRun(point, length, colour, premultiply, false);
}

void CKvSoftwarePainter::BlendHLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour,
                                    bool premultiply) {
    HRun(point, length, colour, premultiply, true);
}

void CKvSoftwarePainter::DrawVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour, bool premultiply) {
    VRun(point, length, colour, premultiply, false);
}

void CKvSoftwarePainter::BlendVLine(const CKvPoint& point, std::int32_t length, std::uint32_t colour,
                                    bool premultiply) {
    VRun(point, length, colour, premultiply, true);
}

void CKvSoftwarePainter::DrawHLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                                       std::uint32_t colourA, std::uint32_t colourB, bool premultiply) {
    DrawHLine(a, lengthA, colourA, premultiply);
    DrawHLine(b, lengthB, colourB, premultiply);
}

void CKvSoftwarePainter::DrawVLinePair(const CKvPoint& a, const CKvPoint& b, std::int32_t lengthA, std::int32_t lengthB,
                                       std::uint32_t colourA, std::uint32_t colourB, bool premultiply) {
    DrawVLine(a, lengthA, colourA, premultiply);
    DrawVLine(b, lengthB, colourB, premultiply);
}

namespace {

/// The pattern's colours premultiplied, as pixels of the surface (whose channel order is that of the colours).
std::vector<std::uint8_t> PatternPixels(const std::uint32_t* colours, std::int32_t count) {
    std::vector<std::uint8_t> pixels(std::size_t(count) * 4);
    std::memcpy(pixels.data(), colours, pixels.size());
    PremultiplySpan(pixels.data(), std::size_t(count));
    return pixels;
}

}  // namespace

void CKvSoftwarePainter::DrawHLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours,
                                          std::int32_t count, bool blend) {
    if (!GetPixels() || !colours || count <= 0 || point.y < 0 || point.y >= PixelHeight()) return;
    std::int32_t x = point.x;
    if (!ClipRun(x, length, PixelWidth())) return;
    const std::vector<std::uint8_t> pattern = PatternPixels(colours, count);
    IncludePixel(x, point.y);
    IncludePixel(x + length - 1, point.y);
    std::uint8_t* out = Pixel(x, point.y);
    for (std::int32_t done = 0; done < length; done += count) {
        const auto piece = std::size_t(std::min(count, length - done));
        if (blend) {
            BlendPremultipliedSpan(out + std::size_t(done) * 4, pattern.data(), piece);
        } else {
            FastCopy(out + std::size_t(done) * 4, pattern.data(), piece * 4);
        }
    }
}

void CKvSoftwarePainter::DrawVLinePattern(const CKvPoint& point, std::int32_t length, const std::uint32_t* colours,
                                          std::int32_t count, bool blend) {
    if (!GetPixels() || !colours || count <= 0 || point.x < 0 || point.x >= PixelWidth()) return;
    std::int32_t y = point.y;
    if (!ClipRun(y, length, PixelHeight())) return;
    const std::vector<std::uint8_t> pattern = PatternPixels(colours, count);
    IncludePixel(point.x, y);
    IncludePixel(point.x, y + length - 1);
    for (std::int32_t i = 0; i < std::min(count, length); ++i) {
        const std::uint32_t value = Load(pattern.data() + std::size_t(i) * 4);
        const auto pixels = std::size_t((length - 1 - i) / count + 1);
        if (blend) {
            BlendColourColumn(Pixel(point.x, y + i), value, pixels, RowStep() * count);
        } else {
            for (std::size_t k = 0; k < pixels; ++k) Store(Pixel(point.x, y + i + std::int32_t(k) * count), value);
        }
    }
}

// ---- Outlines and fills ----------------------------------------------------------------------------------------

void CKvSoftwarePainter::Outline(const CKvRect& rect, std::uint32_t value, bool blend) {
    CKvRect clip = rect;
    if (!GetPixels() || !clip.Intersect(BufferRect())) return;
    MarkDirty(clip);
    const auto row = [&](std::int32_t y) {
        if (blend) {
            BlendColourSpan(Pixel(clip.left, y), value, std::size_t(clip.Width()));
        } else {
            FastFill32(Pixel(clip.left, y), value, std::size_t(clip.Width()));
        }
    };
    const std::int32_t height = PixelHeight();
    const std::int32_t width = PixelWidth();
    // A rect one row high (or one column wide) has its two edges on the same pixels: they are drawn once, so that
    // a blended outline is not blended twice there.
    if (rect.top >= 0 && rect.top < height) row(rect.top);
    if (rect.bottom > 0 && rect.bottom <= height && rect.bottom - 1 != rect.top) row(rect.bottom - 1);
    if (clip.Height() < 3) return;
    const auto column = [&](std::int32_t x) {
        const auto count = std::size_t(clip.Height() - 2);
        if (blend) {
            BlendColourColumn(Pixel(x, clip.top + 1), value, count, RowStep());
        } else {
            for (std::int32_t y = clip.top + 1; y < clip.bottom - 1; ++y) Store(Pixel(x, y), value);
        }
    };
    if (rect.left >= 0 && rect.left < width) column(rect.left);
    if (rect.right >= 1 && rect.right <= width && rect.right - 1 != rect.left) column(rect.right - 1);
}

void CKvSoftwarePainter::DrawRect(const CKvRect& rect, std::uint32_t colour) {
    Outline(rect, PremultiplyColour(colour), false);
}

void CKvSoftwarePainter::BlendRect(const CKvRect& rect, std::uint32_t colour) {
    Outline(rect, PremultiplyColour(colour), true);
}

void CKvSoftwarePainter::DrawRoundedRect(const CKvRect& rect, std::uint32_t colour) {
    CKvRect clip = rect;
    if (!GetPixels() || !clip.Intersect(BufferRect())) return;
    MarkDirty(clip);
    CKvRect rows{rect.left + 1, rect.top, rect.right - 1, rect.bottom};
    if (rows.Intersect(BufferRect())) {
        if (rect.top >= 0 && rect.top < PixelHeight()) {
            FastFill32(Pixel(rows.left, rect.top), colour, std::size_t(rows.Width()));
        }
        if (rect.bottom > 0 && rect.bottom <= PixelHeight()) {
            FastFill32(Pixel(rows.left, rect.bottom - 1), colour, std::size_t(rows.Width()));
        }
    }
    if (clip.Height() < 3) return;
    for (std::int32_t x : {rect.left, rect.right - 1}) {
        if (x < 0 || x >= PixelWidth()) continue;
        for (std::int32_t y = clip.top + 1; y < clip.bottom - 1; ++y) Store(Pixel(x, y), colour);
    }
}

void CKvSoftwarePainter::DrawRectPattern(const CKvRect& rect, const std::uint32_t* colours, std::int32_t count,
                                         bool blend) {
    DrawHLinePattern({rect.left, rect.top}, rect.right - rect.left, colours, count, blend);
    DrawHLinePattern({rect.left, rect.bottom}, rect.right - rect.left, colours, count, blend);
    DrawVLinePattern({rect.left, rect.top}, rect.bottom - rect.top, colours, count, blend);
    DrawVLinePattern({rect.right, rect.top}, rect.bottom - rect.top, colours, count, blend);
}

void CKvSoftwarePainter::DrawEtchedRect(const CKvRect& rect, std::uint32_t frameColour, std::uint32_t lineColour) {
    DrawRect(rect, frameColour);
    DrawHLine({rect.left + 1, rect.top + 1}, rect.right - rect.left - 2, lineColour, true);
    DrawHLine({rect.left, rect.bottom}, rect.right - rect.left, lineColour, true);
}

void CKvSoftwarePainter::Fill(const CKvRect& rect, std::uint32_t colour, bool premultiply, bool blend) {
    CKvRect area = Normalised(rect);
    if (!GetPixels() || !area.Intersect(BufferRect())) return;
    MarkDirty(area);
    const std::uint32_t value = premultiply ? PremultiplyColour(colour) : colour;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        if (blend) {
            BlendColourSpan(Pixel(area.left, y), value, std::size_t(area.Width()));
        } else {
            FastFill32(Pixel(area.left, y), value, std::size_t(area.Width()));
        }
    }
}

void CKvSoftwarePainter::FillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) {
    Fill(rect, colour, premultiply, false);
}

void CKvSoftwarePainter::BlendFillRect(const CKvRect& rect, std::uint32_t colour, bool premultiply) {
    Fill(rect, colour, premultiply, true);
}

void CKvSoftwarePainter::XorRect(const CKvRect& rect, std::uint32_t mask) {
    CKvRect area = Normalised(rect);
    if (!GetPixels() || !area.Intersect(BufferRect())) return;
    MarkDirty(area);
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        for (std::int32_t x = area.left; x < area.right; ++x) Store(Pixel(x, y), Load(Pixel(x, y)) ^ mask);
    }
}

// ---- Text ------------------------------------------------------------------------------------------------------

void CKvSoftwarePainter::DrawText(const char* text, const CKvPoint& point, CKvFont& font, float size,
                                  std::uint32_t colour) {
    if (!GetPixels() || !text) return;
    CKvRect drawn = CKvRect::Empty();
    font.DrawText(*GetPixels(), text, point, BufferRect(), size, colour, 0, 3, &drawn, nullptr);
    if (!drawn.IsEmpty()) MarkDirty(drawn);
}

void CKvSoftwarePainter::DrawTextClipped(const char* text, const CKvPoint& point, const CKvRect& clip, CKvFont& font,
                                         float size, std::uint32_t colour, std::int32_t horizontalAlignment,
                                         std::int32_t verticalAlignment, std::int32_t* previousGlyph) {
    if (!GetPixels() || !text) return;
    const CKvRect box{std::max(0, clip.left), std::max(0, clip.top), std::min(PixelWidth(), clip.right),
                      std::min(PixelHeight(), clip.bottom)};
    if (box.IsEmpty()) return;
    CKvRect drawn = CKvRect::Empty();
    font.DrawText(*GetPixels(), text, point, box, size, colour, horizontalAlignment, verticalAlignment, &drawn,
                  previousGlyph);
    if (!drawn.IsEmpty()) MarkDirty(drawn);
}
