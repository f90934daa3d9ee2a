#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Point.h"
#include "core/Rect.h"

class CKvCpuFeatures;

// The per-pixel work of the raster image, the fonts and the painters. Pixels are 4 bytes, premultiplied, byte 3
// the alpha; a colour's byte i goes into pixel byte i. Every kernel has a scalar form, which defines the result,
// and wider forms compiled for SSE2, SSSE3 or SSE4.1 that process groups of pixels and give the same bytes. The
// form is chosen once per process from the enabled processor features. All kernels are pure functions of their
// arguments; results saturate at 255 so that even pixels that break the premultiplied rule give equal bytes in
// every form.

/// The rows of glyph coverage that one `BlendGlyphRows` call blends.
struct CKvGlyphBlock {
    std::int32_t rows = 0;
    /// Premultiplied, in the destination's channel order.
    std::uint32_t colour = 0;
    /// Bytes from one destination row to the next (negative for bottom-up images).
    std::ptrdiff_t destinationStep = 0;
    /// Bytes from one coverage row to the next.
    std::ptrdiff_t coverageStep = 0;
};

/// Each colour byte c becomes (c × (a + 1)) >> 8; alpha unchanged.
void PremultiplySpan(std::uint8_t* pixels, std::size_t count);
/// Alpha 255 stores the colour, alpha 0 leaves the pixels, else each byte d = c + ((d × (256 − a)) >> 8).
void BlendColourSpan(std::uint8_t* pixels, std::uint32_t colour, std::size_t count);
/// Each byte d = s + ((d × (256 − source alpha)) >> 8).
void BlendPremultipliedSpan(std::uint8_t* destination, const std::uint8_t* source, std::size_t count);
/// Nothing when alpha < 2; else k = 256 − ((alpha × source alpha) >> 8) and each byte d = (alpha × s + d × k) >> 8.
void BlendSpanWithAlpha(std::uint8_t* destination, const std::uint8_t* source, std::size_t count, std::uint16_t alpha);
/// `BlendColourSpan` down a column of pixels `step` bytes apart.
void BlendColourColumn(std::uint8_t* first, std::uint32_t colour, std::size_t count, std::ptrdiff_t step);
/// Coverage v per pixel: k = ((v + 1) × a) >> 8; colour bytes d = (c × (v + 1) + d × (256 − k)) >> 8; the alpha
/// byte d = (k × (255 − d) + 256 × d) >> 8. Width and rows at least 1.
void BlendGlyphRows(std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                    const CKvGlyphBlock& block);

// 3-byte pixels (no alpha byte), scalar only.
/// Alpha 255 stores the three colour bytes, 0 leaves the pixels, else each byte d = c + ((d × (256 − a)) >> 8).
void BlendColourSpan3(std::uint8_t* pixels, std::uint32_t colour, std::size_t count);
void BlendColourColumn3(std::uint8_t* first, std::uint32_t colour, std::size_t count, std::ptrdiff_t step);
/// The glyph blend without alpha; pixels of coverage 0 are skipped.
void BlendGlyphRows3(std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                     const CKvGlyphBlock& block);
/// The three low bytes of the colour into every pixel.
void FillSpan3(std::uint8_t* pixels, std::uint32_t colour, std::size_t count);
/// 4-byte pixels from 3-byte ones faded in by alpha (nothing when alpha < 2): colour bytes d += ((s − d) × alpha)
/// >> 8, the alpha byte d += ((255 − d) × alpha) >> 8.
void LerpSpan3To4(std::uint8_t* destination, const std::uint8_t* source, std::size_t count, std::uint16_t alpha);

/// a × b / c over 64 bits, rounded to the nearest integer with halves away from zero; -1 when c is 0.
[[nodiscard]] std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);
/// Cohen–Sutherland clipping of the segment a–b to `box`, whose right and bottom are inclusive; the ends move
/// onto the box by MulDiv interpolation. False when nothing of the segment is inside.
[[nodiscard]] bool ClipLineMulDiv(CKvPoint& a, CKvPoint& b, const CKvRect& box);

/// Which form each kernel runs, for the log and the tests.
enum class EKernelForm : std::int32_t { Sse2 = 0, Ssse3 = 1, Sse41 = 2 };

struct CKvSpanKernelChoice {
    EKernelForm blendColourSpan = EKernelForm::Sse2;
    EKernelForm blendGlyphRows = EKernelForm::Sse2;
    EKernelForm premultiplySpan = EKernelForm::Sse2;
    EKernelForm blendPremultipliedSpan = EKernelForm::Sse2;
    EKernelForm blendSpanWithAlpha = EKernelForm::Sse2;
    EKernelForm blendColourColumn = EKernelForm::Sse2;
    friend bool operator==(const CKvSpanKernelChoice&, const CKvSpanKernelChoice&) = default;
};

/// The forms that a processor with these enabled features gets.
[[nodiscard]] CKvSpanKernelChoice ChooseSpanKernels(const CKvCpuFeatures& features);
/// The forms in use: chosen from `CKvCpuFeatures::Instance` on the first kernel call and kept.
[[nodiscard]] CKvSpanKernelChoice ActiveSpanKernels();

namespace kvspan {
/// The scalar forms: the definition of every result, run on the pixels that do not fill a group.
void PremultiplyScalar(std::uint8_t* pixels, std::size_t count);
void BlendColourScalar(std::uint8_t* pixels, std::uint32_t colour, std::size_t count);
void BlendPremultipliedScalar(std::uint8_t* destination, const std::uint8_t* source, std::size_t count);
void BlendWithAlphaScalar(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                          std::uint16_t alpha);
void BlendColourColumnScalar(std::uint8_t* first, std::uint32_t colour, std::size_t count, std::ptrdiff_t step);
void BlendGlyphRowsScalar(std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                          const CKvGlyphBlock& block);
/// Runs a kernel in the given form, whatever the processor enables (the tests check every form it can run).
void PremultiplyIn(EKernelForm form, std::uint8_t* pixels, std::size_t count);
void BlendColourIn(EKernelForm form, std::uint8_t* pixels, std::uint32_t colour, std::size_t count);
void BlendPremultipliedIn(EKernelForm form, std::uint8_t* destination, const std::uint8_t* source, std::size_t count);
void BlendWithAlphaIn(EKernelForm form, std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                      std::uint16_t alpha);
void BlendColourColumnIn(EKernelForm form, std::uint8_t* first, std::uint32_t colour, std::size_t count,
                         std::ptrdiff_t step);
void BlendGlyphRowsIn(EKernelForm form, std::uint8_t* destination, const std::uint8_t* coverage, std::int32_t width,
                      const CKvGlyphBlock& block);
}  // namespace kvspan
