// Every conversion between the colour formats (layout, precision, channel order, byte order, row order) and
// between the Intensity formats, checked against a plain per-pixel reference of the stored encodings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/HalfFloat.h"
#include "imaging/ImageBuffer.h"

namespace {

using L = EPixelLayout;
using P = EPixelPrecision;

// Reference decoding of the stored encodings, written straight from the format's description.
struct Reference {
    const CKvPixelFormat& f;
    std::uint32_t width, height;
    const std::uint8_t* data;

    std::uint32_t LineBytes() const { return f.LineBytes(width); }
    const std::uint8_t* Line(std::uint32_t y) const {
        return data + static_cast<std::size_t>(f.IsTopToBottom() ? y : height - 1 - y) * LineBytes();
    }
    std::uint64_t Unsigned(const std::uint8_t* p, int bytes) const {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const int shift = f.IsBigEndian() ? 8 * (bytes - 1 - i) : 8 * i;
            v |= static_cast<std::uint64_t>(p[i]) << shift;
        }
        return v;
    }
    // Sample c (memory order) of pixel x of picture line y, as a value 0..1 (or the float stored).
    double Sample(std::uint32_t x, std::uint32_t y, std::uint32_t c) const {
        const std::uint8_t* line = Line(y);
        const std::uint32_t n = f.ChannelCount();
        switch (f.GetPrecision()) {
            case P::Bits8:
                return line[x * n + c] / 255.0;
            case P::Int16:
                return Unsigned(line + 2 * (x * n + c), 2) / 65535.0;
            case P::Half:
                return HalfToFloat(static_cast<std::uint16_t>(Unsigned(line + 2 * (x * n + c), 2)));
            case P::Int32:
                return Unsigned(line + 4 * (x * n + c), 4) / 4294967296.0;
            case P::Float: {
                const auto bits = static_cast<std::uint32_t>(Unsigned(line + 4 * (x * n + c), 4));
                float v;
                std::memcpy(&v, &bits, 4);
                return v;
            }
            case P::Bits10Plus2:
            case P::Bits10:
                if (f.GetPrecision() == P::Bits10Plus2 || f.GetLayout() == L::Rgb) {
                    const std::uint64_t word = Unsigned(line + 4 * x, 4);
                    if (c == 3) return (word & 3) / 3.0;
                    return ((word >> (22 - 10 * c)) & 1023) / 1023.0;
                } else {
                    const std::uint64_t s = static_cast<std::uint64_t>(x) * n + c;
                    return ((Unsigned(line + s / 3 * 4, 4) >> (22 - 10 * (s % 3))) & 1023) / 1023.0;
                }
            default:
                return 0;
        }
    }
    void Rgba(std::uint32_t x, std::uint32_t y, double* out) const {
        if (f.IsIntensity()) {
            out[0] = out[1] = out[2] = Sample(x, y, 0);
            out[3] = 1;
            return;
        }
        const bool rgb = f.GetChannelOrder() == EChannelOrder::Rgb;
        out[0] = Sample(x, y, rgb ? 0 : 2);
        out[1] = Sample(x, y, 1);
        out[2] = Sample(x, y, rgb ? 2 : 0);
        out[3] = f.HasAlpha() ? Sample(x, y, 3) : 1.0;
    }
};

// The largest error one quantisation into the format may add to a value of 0..1.
double Step(const CKvPixelFormat& f) {
    switch (f.GetPrecision()) {
        case P::Bits8:
            return 1.0 / 255;
        case P::Bits10:
        case P::Bits10Plus2:
            return 1.0 / 1023;
        case P::Int16:
            return 1.0 / 65535;
        case P::Half:
            return 1.0 / 2048;
        case P::Int32:
            return 1e-7;
        default:
            return 1e-7;
    }
}

std::vector<CKvPixelFormat> Formats(bool intensity) {
    std::vector<CKvPixelFormat> formats;
    const P precisions[] = {P::Bits8, P::Bits10, P::Bits10Plus2, P::Int16, P::Half, P::Int32, P::Float};
    const L layouts[] = {L::Rgb, L::Rgba};
    for (const L layout : layouts) {
        if (intensity && layout != L::Rgb) continue;
        for (const P precision : precisions) {
            if (intensity && (precision == P::Bits10 || precision == P::Bits10Plus2)) continue;
            for (const bool big : {false, true}) {
                if (big && precision == P::Bits8) continue;
                for (const bool top : {true, false}) {
                    for (const EChannelOrder order : {EChannelOrder::Rgb, EChannelOrder::Bgr}) {
                        if (intensity && order == EChannelOrder::Bgr) continue;
                        formats.emplace_back(intensity ? L::Intensity : layout, precision,
                                             intensity ? EChannelOrder::None : order, big, top);
                    }
                }
            }
        }
    }
    return formats;
}

// A source picture whose every sample differs from its neighbours, so that swapped channels, lines or bytes
// show.
std::unique_ptr<CKvImageBuffer> Source(const CKvPixelFormat& format, std::uint32_t width, std::uint32_t height) {
    auto buffer = CKvImageBuffer::Create(width, height, format);
    std::vector<float> row(4 * width);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < 4; ++c)
                row[4 * x + c] = static_cast<float>((x * 7 + y * 13 + c * 5) % 17) / 16.0f;
        }
        EXPECT_TRUE(buffer->WriteRowRgbaF(y, 0, width, row.data(), false));
    }
    return buffer;
}

void ExpectConverted(const CKvImageBuffer& source, const CKvImageBuffer& target) {
    const std::uint32_t w = source.GetWidth(), h = source.GetHeight();
    ASSERT_EQ(target.GetWidth(), w);
    ASSERT_EQ(target.GetHeight(), h);
    const Reference from{source.GetFormat(), w, h, source.GetData()};
    const Reference to{target.GetFormat(), w, h, target.GetData()};
    const double tolerance = Step(target.GetFormat()) * 1.001 + 1e-6;
    const double alphaTolerance = target.GetFormat().GetPrecision() == P::Bits10Plus2 ? 1.0 / 3 * 1.001 : tolerance;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            double expected[4], actual[4];
            from.Rgba(x, y, expected);
            to.Rgba(x, y, actual);
            if (target.GetFormat().IsIntensity()) {
                const double luma = 0.2989 * expected[0] + 0.5866 * expected[1] + 0.1144 * expected[2];
                expected[0] = expected[1] = expected[2] = source.GetFormat().IsIntensity() ? expected[0] : luma;
            }
            if (!target.GetFormat().HasAlpha()) expected[3] = 1.0;
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(actual[c], expected[c], c == 3 ? alphaTolerance : tolerance)
                    << "pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(ConversionTable, EveryColourFormatToEveryOtherMatchesTheReference) {
    const auto formats = Formats(false);
    for (const auto& from : formats) {
        auto source = Source(from, 7, 3);
        ASSERT_TRUE(source);
        for (const auto& to : formats) {
            auto target = source->ConvertCopy(to);
            ASSERT_TRUE(target) << from.ToText().GetText() << " -> " << to.ToText().GetText();
            SCOPED_TRACE(std::string(from.ToText().GetText()) + " -> " + to.ToText().GetText());
            ExpectConverted(*source, *target);
        }
    }
}

TEST(ConversionTable, IntensityFormatsConvertAmongThemselvesOnly) {
    const auto formats = Formats(true);
    for (const auto& from : formats) {
        auto source = Source(from, 5, 3);
        for (const auto& to : formats) {
            auto target = source->ConvertCopy(to);
            ASSERT_TRUE(target);
            SCOPED_TRACE(std::string(from.ToText().GetText()) + " -> " + to.ToText().GetText());
            ExpectConverted(*source, *target);
        }
        EXPECT_FALSE(source->ConvertCopy(CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Rgb, false, true)));
    }
}

TEST(ConversionTable, InPlaceConversionsMatchTheReference) {
    const auto formats = Formats(false);
    for (const auto& from : formats) {
        auto original = Source(from, 9, 4);
        for (const auto& to : formats) {
            CKvImageBuffer copy(*original);
            ASSERT_TRUE(copy.ConvertInPlace(to));
            ASSERT_EQ(copy.GetFormat(), to);
            SCOPED_TRACE(std::string(from.ToText().GetText()) + " -> " + to.ToText().GetText());
            ExpectConverted(*original, copy);
        }
    }
}

TEST(ConversionTable, TenBitRoundTripsAreLossless) {
    const CKvPixelFormat tenBit(L::Rgb, P::Bits10, EChannelOrder::Rgb, true, true);
    auto source = CKvImageBuffer::Create(1024, 1, tenBit);
    ASSERT_TRUE(source);
    std::uint8_t* line = source->GetWritableData();
    for (std::uint32_t v = 0; v < 1024; ++v) {
        const std::uint32_t word = (v << 22) | ((1023 - v) << 12) | (((v * 37) % 1024) << 2);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                       static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
        std::memcpy(line + 4 * v, bytes, 4);
    }
    const CKvPixelFormat wider[] = {
        CKvPixelFormat(L::Rgb, P::Int16, EChannelOrder::Rgb, false, true),
        CKvPixelFormat(L::Rgba, P::Int16, EChannelOrder::Bgr, true, false),
        CKvPixelFormat(L::Rgb, P::Float, EChannelOrder::Rgb, false, true),
        CKvPixelFormat(L::Rgba, P::Bits10, EChannelOrder::Rgb, false, true),
        CKvPixelFormat(L::Rgb, P::Bits10, EChannelOrder::Bgr, false, false),
        CKvPixelFormat(L::Rgb, P::Int32, EChannelOrder::Rgb, false, true),
    };
    for (const auto& format : wider) {
        auto there = source->ConvertCopy(format);
        ASSERT_TRUE(there);
        auto back = there->ConvertCopy(tenBit);
        ASSERT_TRUE(back);
        EXPECT_EQ(0, std::memcmp(back->GetData(), source->GetData(), 4096)) << format.ToText().GetText();
    }
}

}  // namespace
