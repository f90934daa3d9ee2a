#include "raster/SpanKernels.h"

#include <algorithm>
#include <cstdlib>

#include "core/CpuFeatures.h"
#include "core/MemoryOps.h"

namespace {

// One pixel of each kernel. The scalar forms call these one pixel at a time; the wider forms call them over a
// fixed group so that the compiler lays the group out in vector registers of the form's instruction set.
inline std::uint8_t Sat(std::uint32_t value) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255));
}

inline void PremultiplyPixel(std::uint8_t* p) {
    const std::uint32_t k = p[3] + 1u;
    for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((p[i] * k) >> 8);
}

inline void BlendColourPixel(std::uint8_t* p, const std::uint8_t* c, std::uint32_t inverse) {
    for (int i = 0; i < 4; ++i) p[i] = Sat(c[i] + ((p[i] * inverse) >> 8));
}

inline void BlendPremultipliedPixel(std::uint8_t* d, const std::uint8_t* s) {
    const std::uint32_t inverse = 256u - s[3];
    for (int i = 0; i < 4; ++i) d[i] = Sat(s[i] + ((d[i] * inverse) >> 8));
}

inline void BlendWithAlphaPixel(std::uint8_t* d, const std::uint8_t* s, std::uint32_t alpha) {
    const std::uint32_t k = 256u - ((alpha * s[3]) >> 8);
    for (int i = 0; i < 4; ++i) d[i] = Sat((alpha * s[i] + d[i] * k) >> 8);
}

inline void GlyphPixel(std::uint8_t* d, std::uint32_t v, const std::uint8_t* c) {
    const std::uint32_t k = ((v + 1) * c[3]) >> 8;
    for (int i = 0; i < 3; ++i) d[i] = Sat((c[i] * (v + 1) + d[i] * (256u - k)) >> 8);
    d[3] = Sat((k * (255u - d[3]) + 256u * d[3]) >> 8);
}

inline void ColourBytes(std::uint32_t colour, std::uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(colour >> (8 * i));
}

// Group bodies: `groups` runs of `Step` pixels.
template <std::size_t Step>
[[gnu::always_inline]] inline void PremultiplyGroups(std::uint8_t* p, std::size_t groups) {
    for (std::size_t g = 0; g < groups; ++g, p += 4 * Step)
        for (std::size_t i = 0; i < Step; ++i) PremultiplyPixel(p + 4 * i);
}

template <std::size_t Step>
[[gnu::always_inline]] inline void BlendColourGroups(std::uint8_t* p, std::uint32_t colour, std::size_t groups) {
    std::uint8_t c[4];
    ColourBytes(colour, c);
    const std::uint32_t inverse = 256u - c[3];
    for (std::size_t g = 0; g < groups; ++g, p += 4 * Step)
        for (std::size_t i = 0; i < Step; ++i) BlendColourPixel(p + 4 * i, c, inverse);
}

template <std::size_t Step>
[[gnu::always_inline]] inline void BlendPremultipliedGroups(std::uint8_t* d, const std::uint8_t* s,
                                                            std::size_t groups) {
    for (std::size_t g = 0; g < groups; ++g, d += 4 * Step, s += 4 * Step)
        for (std::size_t i = 0; i < Step; ++i) BlendPremultipliedPixel(d + 4 * i, s + 4 * i);
}

template <std::size_t Step>
[[gnu::always_inline]] inline void BlendWithAlphaGroups(std::uint8_t* d, const std::uint8_t* s, std::size_t groups,
                                                        std::uint32_t alpha) {
    for (std::size_t g = 0; g < groups; ++g, d += 4 * Step, s += 4 * Step)
        for (std::size_t i = 0; i < Step; ++i) BlendWithAlphaPixel(d + 4 * i, s + 4 * i, alpha);
}

template <std::size_t Step>
[[gnu::always_inline]] inline void BlendColumnGroups(std::uint8_t* p, std::uint32_t colour, std::size_t groups,
                                                     std::ptrdiff_t step) {
    std::uint8_t c[4];
    ColourBytes(colour, c);
    const std::uint32_t inverse = 256u - c[3];
    for (std::size_t g = 0; g < groups * Step; ++g, p += step) BlendColourPixel(p, c, inverse);
}

/// One row in pairs of pixels after the first pixel of an odd width.
[[gnu::always_inline]] inline void GlyphRowPairs(std::uint8_t* d, const std::uint8_t* v, std::int32_t width,
                                                 const std::uint8_t* c) {
    std::int32_t x = 0;
    if (width & 1) {
        GlyphPixel(d, v[0], c);
        x = 1;
    }
    for (; x < width; x += 2) {
        GlyphPixel(d + 4 * x, v[x], c);
        GlyphPixel(d + 4 * x + 4, v[x + 1], c);
    }
}

[[gnu::always_inline]] inline void GlyphBlock(std::uint8_t* d, const std::uint8_t* v, std::int32_t width,
                                              const CKvGlyphBlock& block) {
    std::uint8_t c[4];
    ColourBytes(block.colour, c);
    for (std::int32_t row = 0; row < block.rows; ++row, d += block.destinationStep, v += block.coverageStep)
        GlyphRowPairs(d, v, width, c);
}

// The wider forms, one function per kernel and instruction set.
#define KV_FORM(isa) __attribute__((target(isa)))

KV_FORM("sse2") void PremultiplySse2(std::uint8_t* p, std::size_t groups) {
    PremultiplyGroups<4>(p, groups);
}
KV_FORM("ssse3") void PremultiplySsse3(std::uint8_t* p, std::size_t groups) {
    PremultiplyGroups<4>(p, groups);
}

KV_FORM("sse2") void BlendColourSse2(std::uint8_t* p, std::uint32_t c, std::size_t groups) {
    BlendColourGroups<8>(p, c, groups);
}
KV_FORM("sse4.1") void BlendColourSse41(std::uint8_t* p, std::uint32_t c, std::size_t groups) {
    BlendColourGroups<8>(p, c, groups);
}

KV_FORM("sse2") void BlendPremultipliedSse2(std::uint8_t* d, const std::uint8_t* s, std::size_t groups) {
    BlendPremultipliedGroups<4>(d, s, groups);
}
KV_FORM("ssse3") void BlendPremultipliedSsse3(std::uint8_t* d, const std::uint8_t* s, std::size_t groups) {
    BlendPremultipliedGroups<4>(d, s, groups);
}

KV_FORM("sse2") void BlendWithAlphaSse2(std::uint8_t* d, const std::uint8_t* s, std::size_t groups, std::uint32_t a) {
    BlendWithAlphaGroups<4>(d, s, groups, a);
}
KV_FORM("sse4.1")
void BlendWithAlphaSse41(std::uint8_t* d, const std::uint8_t* s, std::size_t groups, std::uint32_t a) {
    BlendWithAlphaGroups<4>(d, s, groups, a);
}

KV_FORM("sse2") void BlendColumnSse2(std::uint8_t* p, std::uint32_t c, std::size_t groups, std::ptrdiff_t step) {
    BlendColumnGroups<4>(p, c, groups, step);
}
KV_FORM("sse4.1") void BlendColumnSse41(std::uint8_t* p, std::uint32_t c, std::size_t groups, std::ptrdiff_t step) {
    BlendColumnGroups<4>(p, c, groups, step);
}

KV_FORM("sse2") void GlyphSse2(std::uint8_t* d, const std::uint8_t* v, std::int32_t w, const CKvGlyphBlock& b) {
    GlyphBlock(d, v, w, b);
}
KV_FORM("ssse3") void GlyphSsse3(std::uint8_t* d, const std::uint8_t* v, std::int32_t w, const CKvGlyphBlock& b) {
    GlyphBlock(d, v, w, b);
}
KV_FORM("sse4.1") void GlyphSse41(std::uint8_t* d, const std::uint8_t* v, std::int32_t w, const CKvGlyphBlock& b) {
    GlyphBlock(d, v, w, b);
}

#undef KV_FORM

/// The group form of each kernel, chosen once per process.
struct Table {
    CKvSpanKernelChoice choice;
};

const Table& ActiveTable() {
    // Built on the first kernel call; a function-local static makes concurrent first calls wait for one choice.
    static const Table table{ChooseSpanKernels(CKvCpuFeatures::Instance())};
    return table;
}

void PremultiplyGroupsIn(EKernelForm form, std::uint8_t* p, std::size_t groups) {
    if (form == EKernelForm::Sse2)
        PremultiplySse2(p, groups);
    else
        PremultiplySsse3(p, groups);
}
void BlendColourGroupsIn(EKernelForm form, std::uint8_t* p, std::uint32_t c, std::size_t groups) {
    if (form == EKernelForm::Sse41)
        BlendColourSse41(p, c, groups);
    else
        BlendColourSse2(p, c, groups);
}
void BlendPremultipliedGroupsIn(EKernelForm form, std::uint8_t* d, const std::uint8_t* s, std::size_t groups) {
    if (form == EKernelForm::Sse2)
        BlendPremultipliedSse2(d, s, groups);
    else
        BlendPremultipliedSsse3(d, s, groups);
}
void BlendWithAlphaGroupsIn(EKernelForm form, std::uint8_t* d, const std::uint8_t* s, std::size_t groups,
                            std::uint32_t a) {
    if (form == EKernelForm::Sse41)
        BlendWithAlphaSse41(d, s, groups, a);
    else
        BlendWithAlphaSse2(d, s, groups, a);
}
void BlendColumnGroupsIn(EKernelForm form, std::uint8_t* p, std::uint32_t c, std::size_t groups, std::ptrdiff_t step) {
    if (form == EKernelForm::Sse41)
        BlendColumnSse41(p, c, groups, step);
    else
        BlendColumnSse2(p, c, groups, step);
}

}  // namespace

namespace kvspan {

void PremultiplyScalar(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) PremultiplyPixel(pixels + 4 * i);
}

void BlendColourScalar(std::uint8_t* pixels, std::uint32_t colour, std::size_t count) {
    std::uint8_t c[4];
    ColourBytes(colour, c);
    for (std::size_t i = 0; i < count; ++i) BlendColourPixel(pixels + 4 * i, c, 256u - c[3]);
}

void BlendPremultipliedScalar(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) BlendPremultipliedPixel(destination + 4 * i, source + 4 * i);
}

void BlendWithAlphaScalar(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                          std::uint16_t alpha) {
    if (alpha < 2) return;
    for (std::size_t i = 0; i < count; ++i) BlendWithAlphaPixel(destination + 4 * i, source + 4 * i, alpha);
}

void BlendColourColumnScalar(std::uint8_t* first, std::uint32_t colour, std::size_t count, std::ptrdiff_t step) {
    std::uint8_t c[4];
    ColourBytes(colour, c);
    if (c[3] == 0) return;  // as the span blend: a clear colour leaves the pixels
    for (std::size_t i = 0; i < count; ++i, first += step) {
        if (c[3] == 255)
            std::copy(c, c + 4, first);
        else
            BlendColourPixel(first, c, 256u - c[3]);
    }
}

void BlendGlyphRowsScalar(std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                          const CKvGlyphBlock& block) {
    std::uint8_t c[4];
    ColourBytes(block.colour, c);
    for (std::int32_t row = 0; row < block.rows; ++row) {
        std::uint8_t* d = destination + row * block.destinationStep;
        const std::uint8_t* v = coverage + row * block.coverageStep;
        for (std::int32_t x = 0; x < width; ++x) GlyphPixel(d + 4 * x, v[x], c);
    }
}

void PremultiplyIn(EKernelForm form, std::uint8_t* pixels, std::size_t count) {
    std::size_t done = 0;
    if (count > 3 && reinterpret_cast<std::uintptr_t>(pixels) % 16 == 0) {
        PremultiplyGroupsIn(form, pixels, count / 4);
        done = count & ~std::size_t{3};
    }
    PremultiplyScalar(pixels + 4 * done, count - done);
}

void BlendColourIn(EKernelForm form, std::uint8_t* pixels, std::uint32_t colour, std::size_t count) {
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 0) return;
    if (alpha == 255) {
        if (count >= 32) {
            FastFill32(pixels, colour, count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                for (int b = 0; b < 4; ++b) pixels[4 * i + b] = static_cast<std::uint8_t>(colour >> (8 * b));
        }
        return;
    }
    std::size_t done = 0;
    if (count > 7) {
        BlendColourGroupsIn(form, pixels, colour, count / 8);
        done = count & ~std::size_t{7};
    }
    BlendColourScalar(pixels + 4 * done, colour, count - done);
}

void BlendPremultipliedIn(EKernelForm form, std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
    std::size_t done = 0;
    if (count > 3) {
        BlendPremultipliedGroupsIn(form, destination, source, count / 4);
        done = count & ~std::size_t{3};
    }
    BlendPremultipliedScalar(destination + 4 * done, source + 4 * done, count - done);
}

void BlendWithAlphaIn(EKernelForm form, std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                      std::uint16_t alpha) {
    if (alpha < 2) return;
    std::size_t done = 0;
    if (count > 3) {
        BlendWithAlphaGroupsIn(form, destination, source, count / 4, alpha);
        done = count & ~std::size_t{3};
    }
    BlendWithAlphaScalar(destination + 4 * done, source + 4 * done, count - done, alpha);
}

void BlendColourColumnIn(EKernelForm form, std::uint8_t* first, std::uint32_t colour, std::size_t count,
                         std::ptrdiff_t step) {
    if ((colour >> 24) == 0) return;
    if ((colour >> 24) == 255 || count <= 3) {
        BlendColourColumnScalar(first, colour, count, step);
        return;
    }
    BlendColumnGroupsIn(form, first, colour, count / 4, step);
    const std::size_t done = count & ~std::size_t{3};
    BlendColourColumnScalar(first + static_cast<std::ptrdiff_t>(done) * step, colour, count - done, step);
}

void BlendGlyphRowsIn(EKernelForm form, std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                      const CKvGlyphBlock& block) {
    if (width < 1 || block.rows < 1) return;
    switch (form) {
        case EKernelForm::Sse41:
            GlyphSse41(destination, coverage, width, block);
            break;
        case EKernelForm::Ssse3:
            GlyphSsse3(destination, coverage, width, block);
            break;
        default:
            GlyphSse2(destination, coverage, width, block);
            break;
    }
}

}  // namespace kvspan

CKvSpanKernelChoice ChooseSpanKernels(const CKvCpuFeatures& features) {
    const bool sse41 = features.IsEnabled(ECpuFeature::SSE41);
    const bool ssse3 = features.IsEnabled(ECpuFeature::SSSE3);
    const EKernelForm sse41OrSse2 = sse41 ? EKernelForm::Sse41 : EKernelForm::Sse2;
    const EKernelForm ssse3OrSse2 = ssse3 ? EKernelForm::Ssse3 : EKernelForm::Sse2;
    CKvSpanKernelChoice choice;
    choice.blendColourSpan = sse41OrSse2;
    choice.blendGlyphRows = sse41 ? EKernelForm::Sse41 : ssse3OrSse2;
    choice.premultiplySpan = ssse3OrSse2;
    choice.blendPremultipliedSpan = ssse3OrSse2;
    choice.blendSpanWithAlpha = sse41OrSse2;
    choice.blendColourColumn = sse41OrSse2;
    return choice;
}

CKvSpanKernelChoice ActiveSpanKernels() {
    return ActiveTable().choice;
}

void PremultiplySpan(std::uint8_t* pixels, std::size_t count) {
    kvspan::PremultiplyIn(ActiveTable().choice.premultiplySpan, pixels, count);
}

void BlendColourSpan(std::uint8_t* pixels, std::uint32_t colour, std::size_t count) {
    kvspan::BlendColourIn(ActiveTable().choice.blendColourSpan, pixels, colour, count);
}

void BlendPremultipliedSpan(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
    kvspan::BlendPremultipliedIn(ActiveTable().choice.blendPremultipliedSpan, destination, source, count);
}

void BlendSpanWithAlpha(std::uint8_t* destination, const std::uint8_t* source, std::size_t count, std::uint16_t alpha) {
    kvspan::BlendWithAlphaIn(ActiveTable().choice.blendSpanWithAlpha, destination, source, count, alpha);
}

void BlendColourColumn(std::uint8_t* first, std::uint32_t colour, std::size_t count, std::ptrdiff_t step) {
    kvspan::BlendColourColumnIn(ActiveTable().choice.blendColourColumn, first, colour, count, step);
}

void BlendGlyphRows(std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                    const CKvGlyphBlock& block) {
    kvspan::BlendGlyphRowsIn(ActiveTable().choice.blendGlyphRows, destination, coverage, width, block);
}

void BlendColourSpan3(std::uint8_t* pixels, std::uint32_t colour, std::size_t count) {
    BlendColourColumn3(pixels, colour, count, 3);
}

void BlendColourColumn3(std::uint8_t* first, std::uint32_t colour, std::size_t count, std::ptrdiff_t step) {
    std::uint8_t c[4];
    ColourBytes(colour, c);
    if (c[3] == 0) return;
    const std::uint32_t inverse = 256u - c[3];
    for (std::size_t i = 0; i < count; ++i, first += step) {
        for (int b = 0; b < 3; ++b) first[b] = c[3] == 255 ? c[b] : Sat(c[b] + ((first[b] * inverse) >> 8));
    }
}

void BlendGlyphRows3(std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                     const CKvGlyphBlock& block) {
    std::uint8_t c[4];
    ColourBytes(block.colour, c);
    for (std::int32_t row = 0; row < block.rows; ++row) {
        std::uint8_t* d = destination + row * block.destinationStep;
        const std::uint8_t* v = coverage + row * block.coverageStep;
        for (std::int32_t x = 0; x < width; ++x, d += 3) {
            if (v[x] == 0) continue;
            const std::uint32_t k = ((v[x] + 1u) * c[3]) >> 8;
            for (int b = 0; b < 3; ++b) d[b] = Sat((c[b] * (v[x] + 1u) + d[b] * (256u - k)) >> 8);
        }
    }
}

void FillSpan3(std::uint8_t* pixels, std::uint32_t colour, std::size_t count) {
    std::uint8_t c[4];
    ColourBytes(colour, c);
    std::size_t done = 0;
    if (count >= 32) {
        // 16 pixels make the 48-byte pattern; each block writes 32 pixels.
        std::uint8_t pattern[48];
        for (int i = 0; i < 16; ++i) std::copy(c, c + 3, pattern + 3 * i);
        FillRepeat48(pixels, pattern, count / 32);
        done = count & ~std::size_t{31};
    }
    for (std::size_t i = done; i < count; ++i) std::copy(c, c + 3, pixels + 3 * i);
}

void LerpSpan3To4(std::uint8_t* destination, const std::uint8_t* source, std::size_t count, std::uint16_t alpha) {
    if (alpha < 2) return;
    for (std::size_t i = 0; i < count; ++i, destination += 4, source += 3) {
        for (int b = 0; b < 3; ++b) {
            const int d = destination[b];
            destination[b] = static_cast<std::uint8_t>(d + (((source[b] - d) * alpha) >> 8));
        }
        const int d = destination[3];
        destination[3] = static_cast<std::uint8_t>(d + (((255 - d) * alpha) >> 8));
    }
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t magnitude =
        (std::llabs(product) + std::llabs(static_cast<std::int64_t>(c)) / 2) / std::llabs(static_cast<std::int64_t>(c));
    return static_cast<std::int32_t>(((product < 0) != (c < 0)) ? -magnitude : magnitude);
}

namespace {
int OutCode(const CKvPoint& p, const CKvRect& box) {
    int code = 0;
    if (p.x < box.left) code |= 1;
    if (p.x > box.right) code |= 2;
    if (p.y < box.top) code |= 4;
    if (p.y > box.bottom) code |= 8;
    return code;
}
}  // namespace

bool ClipLineMulDiv(CKvPoint& a, CKvPoint& b, const CKvRect& box) {
    int codeA = OutCode(a, box);
    int codeB = OutCode(b, box);
    while (codeA != 0 || codeB != 0) {
        if ((codeA & codeB) != 0) return false;
        const bool moveA = codeA != 0;
        CKvPoint& p = moveA ? a : b;
        const int code = moveA ? codeA : codeB;
        // Interpolate from the segment as it stands now (both ends), as the clipper always has.
        const CKvPoint p0 = a, p1 = b;
        if (code & 1) {
            p = {box.left, p0.y + MulDiv(p1.y - p0.y, box.left - p0.x, p1.x - p0.x)};
        } else if (code & 2) {
            p = {box.right, p0.y + MulDiv(p1.y - p0.y, box.right - p0.x, p1.x - p0.x)};
        } else {
            const std::int32_t y = (code & 4) ? box.top : box.bottom;
            p = {p0.x + MulDiv(p1.x - p0.x, y - p0.y, p1.y - p0.y), y};
        }
        (moveA ? codeA : codeB) = OutCode(p, box);
    }
    return true;
}
