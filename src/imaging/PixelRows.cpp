#include "imaging/PixelRows.h"

#include <array>
#include <bit>
#include <cstring>

#include "imaging/HalfFloat.h"
#include "imaging/QuantiseKernels.h"
#include "imaging/SampleIo.h"

namespace {

constexpr float kLumaRed = 0.2989f;
constexpr float kLumaGreen = 0.5866f;
constexpr float kLumaBlue = 0.1144f;

using sampleio::ClampUnit;
using sampleio::Load;
using sampleio::LoadFloat;
using sampleio::SetStreamSample;
using sampleio::Store;
using sampleio::StoreFloat;
using sampleio::StreamSample;

// Clamped to 0..1, scaled and rounded to nearest: the 10- and 16-bit integer encodings.
std::uint32_t Quantise(float value, float full) {
    return static_cast<std::uint32_t>(ClampUnit(value) * full + 0.5f);
}

// The 32-bit encoding needs double precision for the half that rounds; 1.0 is limited to the largest code.
std::uint32_t QuantiseWord(float value) {
    const double scaled = static_cast<double>(ClampUnit(value)) * 4294967296.0 + 0.5;
    return scaled >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(scaled);
}

// sample / 1023 from a table of the 1024 codes: the same values without a division per sample.
float TenBit(std::uint32_t sample) {
    static const auto table = [] {
        std::array<float, 1024> codes{};
        for (std::uint32_t code = 0; code < codes.size(); ++code) codes[code] = static_cast<float>(code) / 1023.0f;
        return codes;
    }();
    return table[sample & 0x3FF];
}

struct Positions {
    int red;   // channel index in memory of red
    int blue;  // and of blue
};

Positions PositionsOf(const CKvPixelFormat& format) {
    return format.GetChannelOrder() == EChannelOrder::Rgb ? Positions{0, 2} : Positions{2, 0};
}

// Reads `channels` samples per pixel through `load` (one sample to float) into RGBA.
template <typename Load>
void ReadSamples(std::uint32_t channels, Positions at, std::uint32_t count, float* rgba, Load load) {
    if (channels == 1) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const float v = load(i);
            rgba[4 * i] = v;
            rgba[4 * i + 1] = v;
            rgba[4 * i + 2] = v;
            rgba[4 * i + 3] = 1.0f;
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t s = static_cast<std::uint64_t>(i) * channels;
        rgba[4 * i] = load(s + at.red);
        rgba[4 * i + 1] = load(s + 1);
        rgba[4 * i + 2] = load(s + at.blue);
        rgba[4 * i + 3] = channels == 4 ? load(s + 3) : 1.0f;
    }
}

template <typename Store>
void WriteSamples(std::uint32_t channels, Positions at, std::uint32_t count, const float* rgba, bool clamp,
                  EIntensitySource intensity, Store store) {
    if (channels == 1) {
        for (std::uint32_t i = 0; i < count; ++i) {
            float r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
            if (clamp) {
                r = ClampUnit(r);
                g = ClampUnit(g);
                b = ClampUnit(b);
            }
            store(i, intensity == EIntensitySource::Red ? r : kLumaRed * r + kLumaGreen * g + kLumaBlue * b);
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t s = static_cast<std::uint64_t>(i) * channels;
        store(s + at.red, rgba[4 * i]);
        store(s + 1, rgba[4 * i + 1]);
        store(s + at.blue, rgba[4 * i + 2]);
        if (channels == 4) store(s + 3, rgba[4 * i + 3]);
    }
}

void ReadTenBitWords(const CKvPixelFormat& format, const std::uint8_t* words, std::uint32_t count, float* rgba) {
    const bool swap = format.IsBigEndian();
    const Positions at = PositionsOf(format);
    const bool intensity = format.IsIntensity();
    const bool alpha = format.GetPrecision() == EPixelPrecision::Bits10Plus2 && format.HasAlpha();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t word = Load<std::uint32_t>(words + 4 * i, swap);
        const float c[3] = {TenBit(word >> 22), TenBit((word >> 12) & 0x3FF), TenBit((word >> 2) & 0x3FF)};
        rgba[4 * i] = intensity ? c[0] : c[at.red];
        rgba[4 * i + 1] = intensity ? c[0] : c[1];
        rgba[4 * i + 2] = intensity ? c[0] : c[at.blue];
        rgba[4 * i + 3] = alpha ? static_cast<float>(word & 3) / 3.0f : 1.0f;
    }
}

void WriteTenBitWords(const CKvPixelFormat& format, std::uint8_t* words, std::uint32_t count, const float* rgba) {
    const bool swap = format.IsBigEndian();
    const Positions at = PositionsOf(format);
    const bool intensity = format.IsIntensity();
    const bool alpha = format.GetPrecision() == EPixelPrecision::Bits10Plus2 && format.HasAlpha();
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* p = rgba + 4 * i;
        std::uint32_t c0, c1, c2;
        if (intensity) {
            const float luma = kLumaRed * ClampUnit(p[0]) + kLumaGreen * ClampUnit(p[1]) + kLumaBlue * ClampUnit(p[2]);
            c0 = c1 = c2 = Quantise(luma, 1023.0f);
        } else {
            c0 = Quantise(p[at.red == 0 ? 0 : 2], 1023.0f);
            c1 = Quantise(p[1], 1023.0f);
            c2 = Quantise(p[at.red == 0 ? 2 : 0], 1023.0f);
        }
        std::uint32_t word = (c0 << 22) | (c1 << 12) | (c2 << 2);
        if (alpha) word |= static_cast<std::uint32_t>(ClampUnit(p[3]) * 3.0f);
        Store(words + 4 * i, word, swap);
    }
}

}  // namespace

// Little-endian RGBA in RGB order: the layout of the working pictures, where rows are copied as they lie.
bool IsPlainRgba(const CKvPixelFormat& format) {
    return format.GetLayout() == EPixelLayout::Rgba && format.GetChannelOrder() == EChannelOrder::Rgb &&
           !format.IsBigEndian();
}

void ReadPixelsRgbaF(const CKvPixelFormat& format, const std::uint8_t* line, std::uint32_t x, std::uint32_t count,
                     float* rgba) {
    const std::uint32_t channels = format.ChannelCount();
    const Positions at = PositionsOf(format);
    const bool swap = format.IsBigEndian();
    if (format.GetPrecision() == EPixelPrecision::Float && IsPlainRgba(format)) {
        std::memcpy(rgba, line + std::uint64_t{x} * 16, std::size_t{count} * 16);
        return;
    }
    switch (format.GetPrecision()) {
        case EPixelPrecision::Bits8: {
            const std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels;
            ReadSamples(channels, at, count, rgba, [p](std::uint64_t s) { return static_cast<float>(p[s]) / 255.0f; });
            break;
        }
        case EPixelPrecision::Bits10:
            if (format.GetLayout() == EPixelLayout::Rgb) {
                ReadTenBitWords(format, line + static_cast<std::uint64_t>(x) * 4, count, rgba);
            } else {
                const std::uint64_t first = static_cast<std::uint64_t>(x) * channels;
                ReadSamples(channels, at, count, rgba,
                            [=](std::uint64_t s) { return TenBit(StreamSample(line, first + s, swap)); });
            }
            break;
        case EPixelPrecision::Bits10Plus2:
            ReadTenBitWords(format, line + static_cast<std::uint64_t>(x) * 4, count, rgba);
            break;
        case EPixelPrecision::Int16: {
            const std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 2;
            ReadSamples(channels, at, count, rgba, [=](std::uint64_t s) {
                return static_cast<float>(Load<std::uint16_t>(p + 2 * s, swap)) / 65535.0f;
            });
            break;
        }
        case EPixelPrecision::Half: {
            const std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 2;
            const float* table = HalfDecodeTable();
            ReadSamples(channels, at, count, rgba,
                        [=](std::uint64_t s) { return table[Load<std::uint16_t>(p + 2 * s, swap)]; });
            break;
        }
        case EPixelPrecision::Int32: {
            const std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 4;
            ReadSamples(channels, at, count, rgba, [=](std::uint64_t s) {
                return static_cast<float>(Load<std::uint32_t>(p + 4 * s, swap)) * 0x1p-32f;
            });
            break;
        }
        case EPixelPrecision::Float: {
            const std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 4;
            ReadSamples(channels, at, count, rgba, [=](std::uint64_t s) { return LoadFloat(p + 4 * s, swap); });
            break;
        }
        default:
            for (std::uint32_t i = 0; i < 4 * count; ++i) rgba[i] = (i & 3) == 3 ? 1.0f : 0.0f;
            break;
    }
}

void WritePixelsRgbaF(const CKvPixelFormat& format, std::uint8_t* line, std::uint32_t x, std::uint32_t count,
                      const float* rgba, EByteRounding rounding, EIntensitySource intensity) {
    const std::uint32_t channels = format.ChannelCount();
    const Positions at = PositionsOf(format);
    const bool swap = format.IsBigEndian();
    switch (format.GetPrecision()) {
        case EPixelPrecision::Bits8: {
            std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels;
            if (channels == 1) {
                WriteSamples(1, at, count, rgba, true, intensity, [p](std::uint64_t s, float luma) {
                    p[s] = static_cast<std::uint8_t>(luma * 255.0f + 0.5f);
                });
            } else if (rounding == EByteRounding::Nearest) {
                WriteSamples(channels, at, count, rgba, true, intensity,
                             [p](std::uint64_t s, float v) { p[s] = static_cast<std::uint8_t>(Quantise(v, 255.0f)); });
            } else {
                WriteSamples(channels, at, count, rgba, true, intensity, [p](std::uint64_t s, float v) {
                    p[s] = static_cast<std::uint8_t>(ClampUnit(v) * 255.0f);
                });
            }
            break;
        }
        case EPixelPrecision::Bits10:
            if (format.GetLayout() == EPixelLayout::Rgb) {
                WriteTenBitWords(format, line + static_cast<std::uint64_t>(x) * 4, count, rgba);
            } else {
                const std::uint64_t first = static_cast<std::uint64_t>(x) * channels;
                WriteSamples(channels, at, count, rgba, true, intensity, [=](std::uint64_t s, float v) {
                    SetStreamSample(line, first + s, Quantise(v, 1023.0f), swap);
                });
            }
            break;
        case EPixelPrecision::Bits10Plus2:
            WriteTenBitWords(format, line + static_cast<std::uint64_t>(x) * 4, count, rgba);
            break;
        case EPixelPrecision::Int16: {
            std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 2;
            if (IsPlainRgba(format)) {
                QuantiseRgba16(rgba, reinterpret_cast<std::uint16_t*>(p), std::size_t{count} * 4);
                break;
            }
            WriteSamples(channels, at, count, rgba, true, intensity, [=](std::uint64_t s, float v) {
                Store(p + 2 * s, static_cast<std::uint16_t>(Quantise(v, 65535.0f)), swap);
            });
            break;
        }
        case EPixelPrecision::Half: {
            std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 2;
            WriteSamples(channels, at, count, rgba, false, intensity,
                         [=](std::uint64_t s, float v) { Store(p + 2 * s, HalfFromFloat(v), swap); });
            break;
        }
        case EPixelPrecision::Int32: {
            std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 4;
            WriteSamples(channels, at, count, rgba, true, intensity,
                         [=](std::uint64_t s, float v) { Store(p + 4 * s, QuantiseWord(v), swap); });
            break;
        }
        case EPixelPrecision::Float: {
            std::uint8_t* p = line + static_cast<std::uint64_t>(x) * channels * 4;
            if (IsPlainRgba(format)) {
                std::memcpy(p, rgba, std::size_t{count} * 16);
                break;
            }
            WriteSamples(channels, at, count, rgba, false, intensity,
                         [=](std::uint64_t s, float v) { StoreFloat(p + 4 * s, v, swap); });
            break;
        }
        default:
            break;
    }
}

bool ReadIntensityPixels(const CKvPixelFormat& format, const std::uint8_t* line, std::uint32_t x, std::uint32_t count,
                         float* values) {
    if (!format.IsIntensity()) return false;
    const bool little = !format.IsBigEndian();
    switch (format.GetPrecision()) {
        case EPixelPrecision::Float:
            if (!little) return false;
            std::memcpy(values, line + static_cast<std::uint64_t>(x) * 4, static_cast<std::size_t>(count) * 4);
            return true;
        case EPixelPrecision::Half: {
            if (!little) return false;
            const float* table = HalfDecodeTable();
            const std::uint8_t* p = line + static_cast<std::uint64_t>(x) * 2;
            for (std::uint32_t i = 0; i < count; ++i) values[i] = table[Load<std::uint16_t>(p + 2 * i, false)];
            return true;
        }
        case EPixelPrecision::Bits8: {
            const std::uint8_t* p = line + x;
            for (std::uint32_t i = 0; i < count; ++i) values[i] = p[i] * (1.0f / 255.0f);
            return true;
        }
        default:
            return false;
    }
}
