// Pixel import: decoders' source rows, in one of the layouts of `EImportKind`, converted row by row into the
// planes of a planar image. Every row runs through the same short series of stages on two work rows: byte
// swap, unpack into one value per sample position, lookup table, chroma expansion, scaling, reordering into the
// image's arrangement and the conversion into the image's sample type.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/HalfFloat.h"
#include "imaging/PixelImport.h"
#include "imaging/PlanarImage.h"
#include "imaging/SampleConvert.h"
#include "imaging/SampleIo.h"

namespace {

using K = EImportKind;
using S = EPlanarSample;
using M = EColourModel;

enum class EUnpack {
    Samples,        // plain samples of the source type, `positions` per pixel
    Chroma422,      // (chroma, luma) per pixel of the source type
    Hls8,           // 8-bit RGBA into hue, lightness, saturation
    ChromaHalf,     // 8-bit chroma at half width
    Words12,        // 12-bit from the low bit of 32-bit words
    Msb12,          // 12-bit, high bits first
    Lsb12,          // 12-bit, low bits first
    Msb10,          // 10-bit, high bits first, `positions` samples per pixel
    Lsb10,          // 10-bit, low bits first
    Msb10Pairs422,  // 10-bit Cb Y Cr Y, high bits first
    V210,           // six pixels in four words
    Words422,       // one word per pixel, chroma then luma from bit 31
    WordsA,         // three 10-bit samples a word from bit 31, as a stream of `positions` per pixel
    WordsB,         // the same from bit 29
};

enum class ETarget { Any, Planar, Interleaved, ModelAtLeastGreyAlpha };

// The layout of one import kind: how it unpacks, how many bytes a pixel takes (as a fraction), the granule a
// source row is rounded up to, and what the image must be.
struct KindLayout {
    EUnpack unpack;
    std::uint32_t positions;                         // samples per pixel produced by the unpacker
    S fixedType;                                     // None: the spec's or the image's
    std::uint32_t bytesNumerator, bytesDenominator;  // 0/0: from the sample size and the positions
    std::uint32_t granule;
    ETarget target;
    M model;  // None: any model that the target allows
    // Source position of each model channel for the fixed layouts (255: not present, filled).
    std::uint8_t channelAt[4];
    bool chromaExpansion;
};

constexpr std::uint8_t kNo = 255;
constexpr KindLayout kKinds[] = {
    /* 0 */ {EUnpack::Samples, 0, S::None, 0, 0, 1, ETarget::Any, M::None, {0, 1, 2, 3}, false},
    /* 1 */ {EUnpack::Samples, 1, S::None, 0, 0, 1, ETarget::Planar, M::None, {0, kNo, kNo, kNo}, false},
    /* 2 */ {EUnpack::Samples, 3, S::None, 0, 0, 1, ETarget::Interleaved, M::None, {0, 1, 2, kNo}, false},
    /* 3 */ {EUnpack::Samples, 4, S::None, 0, 0, 1, ETarget::Interleaved, M::None, {0, 1, 2, 3}, false},
    /* 4 */ {EUnpack::Chroma422, 4, S::None, 0, 0, 1, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, kNo}, true},
    /* 5 */ {EUnpack::Hls8, 4, S::UInt8, 4, 1, 1, ETarget::Interleaved, M::None, {0, 1, 2, 3}, false},
    /* 6 */ {EUnpack::ChromaHalf, 1, S::UInt8, 1, 2, 1, ETarget::Any, M::None, {0, kNo, kNo, kNo}, false},
    /* 7 */ {EUnpack::ChromaHalf, 1, S::UInt8, 1, 2, 1, ETarget::Any, M::None, {0, kNo, kNo, kNo}, false},
    /* 8 */
    {EUnpack::Samples, 1, S::UInt16, 2, 1, 1, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 9 */
    {EUnpack::Words12, 1, S::Bits12, 3, 2, 4, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 10 */
    {EUnpack::Msb12, 1, S::Bits12, 3, 2, 3, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 11 */
    {EUnpack::Lsb12, 1, S::Bits12, 3, 2, 3, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 12 */
    {EUnpack::Msb10, 1, S::Bits10, 5, 4, 5, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 13 */
    {EUnpack::Lsb10, 1, S::Bits10, 5, 4, 5, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 14 */ {EUnpack::Msb10, 2, S::Bits10, 5, 2, 5, ETarget::ModelAtLeastGreyAlpha, M::None, {0, 1, kNo, kNo}, false},
    /* 15 */ {EUnpack::Lsb10, 2, S::Bits10, 5, 2, 5, ETarget::ModelAtLeastGreyAlpha, M::None, {0, 1, kNo, kNo}, false},
    /* 16 */ {EUnpack::Msb10, 2, S::Bits10, 5, 2, 5, ETarget::ModelAtLeastGreyAlpha, M::None, {1, 0, kNo, kNo}, false},
    /* 17 */ {EUnpack::Lsb10, 2, S::Bits10, 5, 2, 5, ETarget::ModelAtLeastGreyAlpha, M::None, {1, 0, kNo, kNo}, false},
    /* 18 */ {EUnpack::Msb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Rgba, {0, 1, 2, 3}, false},
    /* 19 */ {EUnpack::Lsb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Rgba, {0, 1, 2, 3}, false},
    /* 20 */ {EUnpack::Msb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Matrix444Alpha, {1, 0, 2, 3}, false},
    /* 21 */ {EUnpack::Lsb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Matrix444Alpha, {1, 0, 2, 3}, false},
    /* 22 */ {EUnpack::Msb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, 3}, true},
    /* 23 */ {EUnpack::Lsb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, 3}, true},
    /* 24 */ {EUnpack::Msb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Matrix422Alpha, {0, 2, 1, 3}, true},
    /* 25 */
    {EUnpack::Msb10Pairs422, 4, S::Bits10, 5, 2, 5, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, 3}, true},
    /* 26 */ {EUnpack::V210, 4, S::Bits10, 16, 6, 8, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, kNo}, true},
    /* 27 */ {EUnpack::V210, 4, S::Bits10, 16, 6, 8, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, kNo}, true},
    /* 28 */ {EUnpack::Words422, 4, S::Bits10, 4, 1, 1, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, kNo}, true},
    /* 29 */ {EUnpack::WordsA, 3, S::Bits10, 4, 1, 1, ETarget::Interleaved, M::Matrix444Alpha, {0, 1, 2, kNo}, false},
    /* 30 */ {EUnpack::WordsA, 3, S::Bits10, 4, 1, 1, ETarget::Interleaved, M::Rgba, {0, 1, 2, kNo}, false},
    /* 31 */ {EUnpack::WordsA, 4, S::Bits10, 16, 3, 16, ETarget::Interleaved, M::Rgba, {0, 1, 2, 3}, false},
    /* 32 */ {EUnpack::WordsB, 4, S::Bits10, 16, 3, 16, ETarget::Interleaved, M::Rgba, {0, 1, 2, 3}, false},
    /* 33 */
    {EUnpack::WordsA, 1, S::Bits10, 4, 3, 4, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 34 */
    {EUnpack::WordsB, 1, S::Bits10, 4, 3, 4, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 35 */
    {EUnpack::Msb12, 1, S::UInt16, 3, 2, 3, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 36 */
    {EUnpack::Words12, 1, S::Bits12, 3, 2, 4, ETarget::ModelAtLeastGreyAlpha, M::None, {0, kNo, kNo, kNo}, false},
    /* 37 */ {EUnpack::Msb10, 4, S::Bits10, 5, 1, 1, ETarget::Interleaved, M::Matrix422Alpha, {0, 1, 2, 3}, true},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);

const KindLayout* LayoutOf(K kind) {
    const auto index = static_cast<int>(kind);
    return index >= 0 && index < kKindCount ? &kKinds[index] : nullptr;
}

bool IsIntegerType(S type) {
    return type == S::UInt8 || (type >= S::UInt16 && type <= S::Bits9);
}

std::uint32_t BitsMsb(const std::uint8_t* data, std::uint64_t bit, std::uint32_t count) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < count; ++i, ++bit) value = (value << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
    return value;
}

std::uint32_t BitsLsb(const std::uint8_t* data, std::uint64_t bit, std::uint32_t count) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < count; ++i, ++bit) value |= ((data[bit >> 3] >> (bit & 7)) & 1u) << i;
    return value;
}

std::uint32_t Word(const std::uint8_t* data, std::uint64_t index) {
    return sampleio::Load<std::uint32_t>(data + 4 * index, false);
}

// One row of values, four sample positions per pixel. Integer values are exact in a float; `integerType`
// says whether they are integers of that sample type or real values (float domain).
struct WorkRow {
    std::vector<float> values;
    S integerType = S::None;  // None: float domain
};

void SwapUnits(std::vector<std::uint8_t>& bytes, std::uint32_t unit, std::uint64_t count) {
    std::uint8_t* p = bytes.data();
    switch (unit) {
        case 2:
            for (std::uint64_t i = 0; i + 2 <= count; i += 2)
                sampleio::Store(p + i, sampleio::Load<std::uint16_t>(p + i, true), false);
            break;
        case 4:
            for (std::uint64_t i = 0; i + 4 <= count; i += 4)
                sampleio::Store(p + i, sampleio::Load<std::uint32_t>(p + i, true), false);
            break;
        default:  // 5: 64-bit units
            for (std::uint64_t i = 0; i + 8 <= count; i += 8)
                sampleio::Store(p + i, sampleio::Load<std::uint64_t>(p + i, true), false);
            break;
    }
}

struct ImportPlan {
    const KindLayout* layout;
    S sourceType;
    S afterTable;
    std::uint32_t width;
    std::uint64_t sourceRowBytes;
    std::array<std::uint8_t, 4> sourceOrder;  // channel at each source position (generic kinds)
};

// Unpacks one source row into `row` in source position order.
void Unpack(const ImportPlan& plan, const std::uint8_t* src, WorkRow& row) {
    const KindLayout& k = *plan.layout;
    const std::uint32_t w = plan.width;
    std::vector<float>& v = row.values;
    row.integerType = IsIntegerType(plan.sourceType) ? plan.sourceType : S::None;
    const auto put = [&v](std::uint64_t pixel, std::uint32_t position, float value) {
        v[4 * pixel + position] = value;
    };
    switch (k.unpack) {
        case EUnpack::Samples: {
            const std::uint32_t n = k.positions;
            // A container of fewer significant bits keeps only those: stray high bits would pass the full value.
            const std::uint32_t significant = IsIntegerType(plan.sourceType) ? SampleMaxValue(plan.sourceType) : 0xFFFF;
            std::uint64_t i = 0;
            for (std::uint64_t x = 0; x < w; ++x) {
                for (std::uint32_t position = 0; position < n; ++position, ++i) {
                    float value;
                    switch (plan.sourceType) {
                        case S::UInt8:
                            value = src[i];
                            break;
                        case S::Float:
                            value = sampleio::LoadFloat(src + 4 * i, false);
                            break;
                        case S::Half:
                            value = HalfToFloat(sampleio::Load<std::uint16_t>(src + 2 * i, false));
                            break;
                        default:
                            value = static_cast<float>(sampleio::Load<std::uint16_t>(src + 2 * i, false) & significant);
                            break;
                    }
                    put(x, position, value);
                }
            }
            break;
        }
        case EUnpack::Chroma422:
            for (std::uint64_t x = 0; x < w; ++x) {
                const float chroma = plan.sourceType == S::UInt8 ? src[2 * x]
                                     : plan.sourceType == S::Half
                                         ? HalfToFloat(sampleio::Load<std::uint16_t>(src + 4 * x, false))
                                     : plan.sourceType == S::Float ? sampleio::LoadFloat(src + 8 * x, false)
                                                                   : sampleio::Load<std::uint16_t>(src + 4 * x, false);
                const float luma =
                    plan.sourceType == S::UInt8   ? src[2 * x + 1]
                    : plan.sourceType == S::Half  ? HalfToFloat(sampleio::Load<std::uint16_t>(src + 4 * x + 2, false))
                    : plan.sourceType == S::Float ? sampleio::LoadFloat(src + 8 * x + 4, false)
                                                  : sampleio::Load<std::uint16_t>(src + 4 * x + 2, false);
                put(x, 0, luma);
                put(x & ~1ull, (x & 1) ? 2 : 1, chroma);  // Cb on the even pixel, Cr on the odd one
            }
            break;
        case EUnpack::Hls8:
            row.integerType = S::None;
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint8_t* p = src + 4 * x;
                float hls[3] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
                RgbToHls(hls[0], hls[1], hls[2]);
                for (int c = 0; c < 3; ++c) put(x, c, hls[c]);
                put(x, 3, p[3] / 255.0f);
            }
            break;
        case EUnpack::ChromaHalf:
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint64_t k0 = x / 2, k1 = std::min<std::uint64_t>(k0 + 1, (w - 1) / 2);
                // Chroma is sited on the even pixels; odd ones take the mean of their two neighbours.
                put(x, 0, (x & 1) ? std::floor((src[k0] + src[k1] + 1) / 2.0f) : src[k0]);
            }
            break;
        case EUnpack::Words12:
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint64_t bit = x * 12, word = bit / 32, at = bit % 32;
                std::uint64_t pair = Word(src, word);
                if (at > 20) pair |= static_cast<std::uint64_t>(Word(src, word + 1)) << 32;
                put(x, 0, static_cast<float>((pair >> at) & 0xFFF));
            }
            break;
        case EUnpack::Msb12:
        case EUnpack::Lsb12:
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint8_t* p = src + x / 2 * 3;
                std::uint32_t s;
                if (k.unpack == EUnpack::Msb12) {
                    s = (x & 1) ? ((p[1] & 0xFu) << 8) | p[2] : (static_cast<std::uint32_t>(p[0]) << 4) | (p[1] >> 4);
                } else {
                    s = (x & 1) ? (p[1] >> 4) | (static_cast<std::uint32_t>(p[2]) << 4) : p[0] | ((p[1] & 0xFu) << 8);
                }
                put(x, 0, static_cast<float>(plan.sourceType == S::UInt16 ? RescaleSample(s, 12, 16) : s));
            }
            break;
        case EUnpack::Msb10:
        case EUnpack::Lsb10: {
            const std::uint32_t n = k.positions;
            for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(w) * n; ++i) {
                const std::uint32_t s =
                    k.unpack == EUnpack::Msb10 ? BitsMsb(src, 10 * i, 10) : BitsLsb(src, 10 * i, 10);
                put(i / n, static_cast<std::uint32_t>(i % n), static_cast<float>(s));
            }
            break;
        }
        case EUnpack::Msb10Pairs422:
            for (std::uint64_t x = 0; x < w; ++x) {
                put(x, 0, static_cast<float>(BitsMsb(src, 20 * x + 10, 10)));
                put(x & ~1ull, (x & 1) ? 2 : 1, static_cast<float>(BitsMsb(src, 20 * x, 10)));
            }
            break;
        case EUnpack::V210: {
            // Per group of four words: Cb0 Y0 Cr0 | Y1 Cb2 Y2 | Cr2 Y3 Cb4 | Y4 Cr4 Y5, from the low bit.
            static constexpr std::uint8_t kPixel[12] = {0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5};
            static constexpr std::uint8_t kPosition[12] = {1, 0, 2, 0, 1, 0, 2, 0, 1, 0, 2, 0};
            for (std::uint64_t group = 0; group * 6 < w; ++group) {
                for (int s = 0; s < 12; ++s) {
                    const std::uint64_t x = group * 6 + kPixel[s];
                    if (x >= w) continue;
                    const std::uint32_t word = Word(src, group * 4 + s / 3);
                    put(x, kPosition[s], static_cast<float>((word >> (10 * (s % 3))) & 0x3FF));
                }
            }
            break;
        }
        case EUnpack::Words422:
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint32_t word = Word(src, x);
                put(x, 0, static_cast<float>((word >> 12) & 0x3FF));
                put(x & ~1ull, (x & 1) ? 2 : 1, static_cast<float>(word >> 22));
            }
            break;
        case EUnpack::WordsA:
        case EUnpack::WordsB: {
            const std::uint32_t n = k.positions, top = k.unpack == EUnpack::WordsA ? 22 : 20;
            std::uint64_t i = 0;
            for (std::uint64_t x = 0; x < w; ++x) {
                for (std::uint32_t position = 0; position < n; ++position, ++i) {
                    const std::uint32_t word = Word(src, i / 3);
                    put(x, position, static_cast<float>((word >> (top - 10 * (i % 3))) & 0x3FF));
                }
            }
            break;
        }
    }
}

// Fills the chroma of the odd pixels of a 4:2:2 row (model order: luma, Cb, Cr) from their even neighbours.
void ExpandChroma(WorkRow& row, std::uint32_t width) {
    std::vector<float>& v = row.values;
    const bool integer = row.integerType != S::None;
    for (std::uint64_t x = 1; x < width; x += 2) {
        const std::uint64_t left = x - 1, right = x + 1 < width ? x + 1 : x - 1;
        for (int c = 1; c <= 2; ++c) {
            const float mean = (v[4 * left + c] + v[4 * right + c]) / 2;
            v[4 * x + c] = integer ? std::floor(mean + 0.5f) : mean;
        }
    }
}

float FullValue(S type) {
    return IsIntegerType(type) ? static_cast<float>(SampleMaxValue(type)) : 1.0f;
}

// Writes `count` values into every `step`-th sample of `out` in the image's sample type; `from` is the integer
// type of the values, or None for real values.
void StoreRow(const float* values, std::uint64_t count, std::uint32_t step, std::uint8_t* out, S to, S from) {
    if (from != S::None && IsIntegerType(to)) {
        // Widening repeats the high bits below (at most twice the source's width); narrowing drops low bits.
        const std::uint32_t fromBits = SampleBits(from), toBits = SampleBits(to);
        const int up = static_cast<int>(toBits) - static_cast<int>(fromBits);
        const int fill = static_cast<int>(2 * fromBits) - static_cast<int>(toBits);
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint32_t>(values[i]);
            const std::uint32_t sample = up <= 0 ? v >> -up : (v << up) | (fill >= 0 ? v >> fill : v << -fill);
            if (to == S::UInt8) {
                out[i * step] = static_cast<std::uint8_t>(sample);
            } else {
                sampleio::Store(out + 2 * i * step, static_cast<std::uint16_t>(sample), false);
            }
        }
        return;
    }
    const float toUnit = from != S::None ? 1.0f / static_cast<float>(SampleMaxValue(from)) : 1.0f;
    switch (to) {
        case S::Float:
            for (std::uint64_t i = 0; i < count; ++i)
                sampleio::StoreFloat(out + 4 * i * step, values[i] * toUnit, false);
            break;
        case S::Half:
            for (std::uint64_t i = 0; i < count; ++i) {
                const float real = values[i] * toUnit;
                sampleio::Store(out + 2 * i * step,
                                from != S::None ? FloatToHalfNoDenormals(real) : HalfFromFloat(real), false);
            }
            break;
        case S::UInt8:
            for (std::uint64_t i = 0; i < count; ++i) {
                out[i * step] = static_cast<std::uint8_t>(sampleio::ClampUnit(values[i] * toUnit) * 255.0f + 0.5f);
            }
            break;
        default: {
            const auto full = static_cast<float>(SampleMaxValue(to));
            for (std::uint64_t i = 0; i < count; ++i) {
                sampleio::Store(out + 2 * i * step,
                                static_cast<std::uint16_t>(sampleio::ClampUnit(values[i] * toUnit) * full + 0.5f),
                                false);
            }
            break;
        }
    }
}

// The type of the source samples: the kind's own, the spec's or the image's; None when the import refuses it.
S SourceSampleType(const CKvPixelImportSpec& spec, const KindLayout& layout, S imageType) {
    S sourceType = layout.fixedType;
    if (spec.kind == K::Words16) {
        sourceType = spec.sourceSampleType == S::None ? S::UInt16 : spec.sourceSampleType;
        if (sourceType < S::UInt16 || sourceType > S::Bits9) return S::None;
    } else if (sourceType == S::None) {
        sourceType = spec.sourceSampleType == S::None ? imageType : spec.sourceSampleType;
    }
    if (spec.kind == K::ImageLayout) sourceType = imageType;
    if (sourceType < S::UInt8 || sourceType > S::Bits9) return S::None;
    return sourceType;
}

constexpr std::uint32_t kBadSwapUnit = ~0u;

// The unit of the byte swap of a source in the other byte order: the spec's, else by the sample size and kind
// (0: nothing to swap); kBadSwapUnit for a unit that does not exist.
std::uint32_t SwapUnit(const CKvPixelImportSpec& spec, S sourceType) {
    auto unit = static_cast<std::uint32_t>(spec.swapWidth);
    if (unit == 0) {
        const std::uint32_t bytes = BytesPerSample(sourceType);
        if (bytes == 4 || spec.kind >= K::V210) {
            unit = 4;
        } else if (bytes == 2) {
            unit = spec.sourceArrangement == 24 ? 5 : 2;
        }
    }
    return unit == 0 || unit == 2 || unit == 4 || unit == 5 ? unit : kBadSwapUnit;
}

// Maps the samples of `row` through the import's table (by value, or by the bits of a half); nothing for real
// values of another type.
void MapThroughTable(const std::uint16_t* table, S sourceType, S afterTable, WorkRow& row) {
    if (row.integerType != S::None) {
        for (float& value : row.values) value = table[static_cast<std::uint32_t>(value)];
    } else if (sourceType == S::Half) {
        for (float& value : row.values) value = table[HalfFromFloat(value)];
    } else {
        return;
    }
    row.integerType = IsIntegerType(afterTable) ? afterTable : S::None;
    if (afterTable == S::Half) {
        for (float& value : row.values) value = HalfToFloat(static_cast<std::uint16_t>(value));
    }
}

// Scales the samples of image row `r` (see `CKvPixelImportSpec::scaleMode`); they become real values.
void ApplyScales(const CKvPixelImportSpec& spec, std::uint32_t r, std::uint32_t width, WorkRow& row) {
    constexpr std::int32_t kMosaicGains = 2;
    const float toUnit = row.integerType != S::None ? 1.0f / static_cast<float>(SampleMaxValue(row.integerType)) : 1.0f;
    for (std::uint64_t x = 0; x < width; ++x) {
        for (std::uint32_t p = 0; p < 4; ++p) {
            const float scale = spec.scaleMode == kMosaicGains ? spec.scales[((r & 1) << 1) | (x & 1)] : spec.scales[p];
            row.values[4 * x + p] *= toUnit * scale;
        }
    }
    row.integerType = S::None;
}

// Puts the samples of `row` into model channel order in `model4`: channel c from source position channelAt[c],
// missing channels the full value (alpha) or 0. Returns the full value.
float ToModelOrder(const WorkRow& row, const std::array<std::uint8_t, 4>& channelAt, std::uint32_t width,
                   std::vector<float>& model4) {
    const float full = row.integerType != S::None ? FullValue(row.integerType) : 1.0f;
    for (std::uint64_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t at = channelAt[c];
            model4[4 * x + c] = at < 4 ? row.values[4 * x + at] : (c == 3 ? full : 0.0f);
        }
    }
    return full;
}

}  // namespace

std::uint64_t RowBytesForKind(EImportKind kind, std::uint32_t width, std::uint32_t sampleBytes) {
    const KindLayout* k = LayoutOf(kind);
    if (!k) return 0;
    std::uint64_t numerator = k->bytesNumerator, denominator = k->bytesDenominator;
    if (denominator == 0) {
        numerator = static_cast<std::uint64_t>(sampleBytes) * (k->positions ? k->positions : 1);
        if (kind == K::Chroma422Pairs) numerator = 2ull * sampleBytes;
        denominator = 1;
    }
    const std::uint64_t bytes = (static_cast<std::uint64_t>(width) * numerator + denominator - 1) / denominator;
    return (bytes + k->granule - 1) / k->granule * k->granule;
}

bool CKvPlanarImage::ImportPixels(const CKvPixelImportSpec& spec) {
    if (m_state != EState::Planes) return false;
    const KindLayout* layout = LayoutOf(spec.kind);
    if (!layout) return false;
    const bool chromaPlane = spec.kind == K::ChromaPlaneHalfWidth || spec.kind == K::ChromaPlaneHalfSize;

    // The target plane, and the channel of the model it carries.
    std::uint32_t plane = 0, channel = 0;
    if (m_planar) {
        // Only plain samples go into one plane: not the packed 4:2:2 and 10-bit word kinds, nor those of
        // several samples a pixel.
        if ((spec.kind >= K::Packed422Msb && spec.kind <= K::Rgba10WordsB) ||
            (spec.kind < K::ChromaPlaneHalfWidth && spec.kind != K::OneSample))
            return false;
        bool found = false;
        for (std::uint32_t i = 0; i < m_planeCount && !found; ++i) {
            if ((m_planeMasks[i] & spec.channelMask) || (spec.channelMask == 0 && m_planeCount == 1)) {
                plane = channel = i;
                found = true;
            }
        }
        if (!found) return false;
    } else if (chromaPlane) {
        if (spec.channelMask != channelmask::kChromaBlue && spec.channelMask != channelmask::kChromaRed) return false;
        channel = spec.channelMask == channelmask::kChromaBlue ? 1 : 2;
    } else if (spec.channelMask != 0) {
        return false;
    }

    const std::uint32_t lastRow = std::min(spec.lastRow, m_height - 1);
    if (lastRow < spec.firstRow) return false;
    if (spec.halfWidth && (spec.rowPointers || (m_width & 1))) return false;
    if (spec.rowPointers ? spec.data != nullptr : spec.data == nullptr) return false;

    // Already in place: the decoder read the pixels straight into the plane.
    const bool allRows = spec.firstRow == 0 && lastRow == m_height - 1;
    if (spec.data == GetPlaneData(plane) && spec.rowBytes == m_lineStride && !spec.lookupTable && spec.scaleMode == 0 &&
        !spec.halfWidth && !spec.swapBytes &&
        (spec.sourceArrangement == 0 || spec.sourceArrangement == m_arrangement) && allRows &&
        (spec.sourceSampleType == S::None || spec.sourceSampleType == m_sampleType)) {
        if (spec.kind == K::ImageLayout) return true;
        if (spec.kind == K::OneSample && m_channelCount == 1) return true;
        if (spec.kind == K::FourSamples && m_channelCount == 4 && !m_planar) return true;
    }

    // The kind against the image.
    switch (layout->target) {
        case ETarget::Planar:
            if (!m_planar) return false;
            break;
        case ETarget::Interleaved:
            if (m_planar) return false;
            break;
        case ETarget::ModelAtLeastGreyAlpha:
            if (m_model < M::GreyAlpha) return false;
            break;
        case ETarget::Any:
            break;
    }
    if (layout->model != M::None && m_model != layout->model) return false;
    if (spec.kind == K::ChromaPlaneHalfWidth &&
        !((m_planar && m_model == M::Matrix422) || (!m_planar && m_model == M::Matrix422Alpha))) {
        return false;
    }
    if (spec.kind == K::ChromaPlaneHalfSize &&
        !((m_planar && m_model == M::Matrix420) || (!m_planar && m_model == M::Matrix420Alpha))) {
        return false;
    }
    if (chromaPlane && m_planar && spec.channelMask != channelmask::kChromaBlue &&
        spec.channelMask != channelmask::kChromaRed) {
        return false;
    }

    const S sourceType = SourceSampleType(spec, *layout, m_sampleType);
    if (sourceType == S::None) return false;
    S afterTable = sourceType;
    if (spec.lookupTable) {
        if (sourceType < S::Half || spec.tableSampleType < S::Half || spec.tableSampleType > S::Bits9) return false;
        afterTable = spec.tableSampleType;
    }

    ImportPlan plan{layout, sourceType, afterTable, spec.halfWidth ? m_width / 2 : m_width, 0, {0, 1, 2, 3}};
    KindLayout generic = *layout;
    if (spec.kind == K::ImageLayout) {
        generic.positions = m_planar ? 1 : 4;
        plan.layout = &generic;
    }
    const std::uint32_t positions = plan.layout->positions;
    plan.sourceRowBytes = RowBytesForKind(spec.kind, plan.width, BytesPerSample(sourceType));
    if (spec.kind == K::ImageLayout) plan.sourceRowBytes = static_cast<std::uint64_t>(plan.width) * m_bytesPerPixel;

    // Which model channel each source position holds.
    const bool genericOrder = layout->unpack == EUnpack::Samples && positions > 1;
    std::array<std::uint8_t, 4> channelAt;  // model channel -> source position
    for (int c = 0; c < 4; ++c) channelAt[c] = plan.layout->channelAt[c];
    if (genericOrder && spec.sourceArrangement != 0) {
        std::array<std::uint8_t, 4> order;
        const std::uint32_t count = ChannelArrangementOrder(spec.sourceArrangement, order);
        if (count == 0 || count > positions) return false;
        channelAt = {kNo, kNo, kNo, kNo};
        for (std::uint32_t p = 0; p < count; ++p) channelAt[order[p]] = static_cast<std::uint8_t>(p);
    }

    std::uint32_t swapUnit = spec.swapBytes ? SwapUnit(spec, sourceType) : 0;
    if (swapUnit == kBadSwapUnit) return false;
    // These kinds store their 32-bit words most significant byte first: swapped here, so that `swapBytes` on
    // top of them means the other order again.
    if (spec.kind == K::V210Swapped || spec.kind == K::Packed12WordsSwapped) swapUnit = swapUnit == 4 ? 0 : 4;

    // Every refusal is behind us: rows are processed now and the import does not fail.
    if (!MakePlanesUnique()) return false;
    if (spec.kind == K::ChromaPlaneHalfSize && m_planar) ClearOddRows(plane, spec.firstRow, lastRow);

    std::array<std::uint8_t, 4> imageOrder;
    ChannelArrangementOrder(m_planar ? arrangement::kRgba : m_arrangement, imageOrder);
    std::vector<std::uint8_t> padded(plan.sourceRowBytes + 16, 0);
    WorkRow row;
    row.values.assign(4 * static_cast<std::size_t>(plan.width), 0.0f);
    std::vector<float> model4(4 * static_cast<std::size_t>(plan.width)), ordered(model4.size()), single(plan.width);
    const std::uint32_t sampleBytes = m_bytesPerSample;
    std::uint64_t sourceIndex = 0;
    for (std::uint32_t r = spec.firstRow; r <= lastRow; ++r) {
        if (spec.kind == K::ChromaPlaneHalfSize && (r & 1)) continue;
        const std::uint8_t* src = spec.rowPointers
                                      ? spec.rowPointers[r]
                                      : spec.data + sourceIndex * static_cast<std::uint64_t>(spec.rowBytes);
        ++sourceIndex;
        // The unpackers read whole words and groups: they work on a copy padded with zeros past the row.
        std::copy(src, src + plan.sourceRowBytes, padded.begin());
        if (swapUnit) SwapUnits(padded, swapUnit, plan.sourceRowBytes);
        src = padded.data();
        Unpack(plan, src, row);

        if (spec.lookupTable) MapThroughTable(spec.lookupTable, sourceType, afterTable, row);
        if (layout->chromaExpansion) ExpandChroma(row, plan.width);
        if (spec.scaleMode != 0) ApplyScales(spec, r, plan.width, row);
        const float full = ToModelOrder(row, channelAt, plan.width, model4);

        std::uint8_t* target = GetRow(plane, r);
        if (m_planar || chromaPlane) {
            // One model channel into one plane, or into one sample position of interleaved pixels.
            const int c = positions == 1 || chromaPlane ? 0 : static_cast<int>(channel);
            std::uint32_t position = 0;
            for (std::uint32_t q = 0; q < 4 && chromaPlane && !m_planar; ++q) {
                if (imageOrder[q] == channel) position = q;
            }
            for (std::uint64_t x = 0; x < plan.width; ++x) single[x] = model4[4 * x + c];
            StoreRow(single.data(), plan.width, m_planar ? 1 : 4, target + position * sampleBytes, m_sampleType,
                     row.integerType);
        } else {
            for (std::uint64_t x = 0; x < plan.width; ++x) {
                for (int q = 0; q < 4; ++q) {
                    const std::uint8_t c = imageOrder[q];
                    ordered[4 * x + q] = c < 4 ? model4[4 * x + c] : full;
                }
            }
            StoreRow(ordered.data(), 4ull * plan.width, 1, target, m_sampleType, row.integerType);
        }
    }
    return true;
}
