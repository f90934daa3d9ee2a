#include <gtest/gtest.h>

#include "imaging/PixelFormat.h"

namespace {

using L = EPixelLayout;
using P = EPixelPrecision;

CKvPixelFormat Format(L layout, P precision, EChannelOrder order = EChannelOrder::Rgb, bool big = false,
                      bool top = true, std::uint32_t stride = 0) {
    return CKvPixelFormat(layout, precision, order, big, top, 0, stride);
}

TEST(PixelFormat, BytesAndLineBytesFollowThePacking) {
    const struct {
        L layout;
        P precision;
        std::uint32_t width, bytesPerPixel, lineBytes;
    } cases[] = {
        {L::Rgb, P::Bits10, 5, 4, 20},      {L::Intensity, P::Bits10Plus2, 5, 4, 20},
        {L::Intensity, P::Bits10, 5, 0, 8}, {L::Rgba, P::Bits10, 5, 0, 28},
        {L::Rgb, P::Bits8, 3, 3, 12},       {L::Intensity, P::Bits8, 3, 1, 4},
        {L::Rgba, P::Half, 3, 8, 24},       {L::Rgb, P::Int16, 3, 6, 20},
        {L::Rgb, P::Float, 1, 12, 12},      {L::Rgba, P::Int32, 2, 16, 32},
    };
    for (const auto& c : cases) {
        const CKvPixelFormat f = Format(c.layout, c.precision);
        EXPECT_EQ(f.BytesPerPixel(), c.bytesPerPixel) << f.ToText().GetText();
        EXPECT_EQ(f.LineBytes(c.width), c.lineBytes) << f.ToText().GetText();
    }
    EXPECT_EQ(Format(L::Rgb, P::Bits8, EChannelOrder::Rgb, false, true, 64).LineBytes(3), 64u);
    EXPECT_EQ(Format(L::Intensity, P::Bits8, EChannelOrder::Rgb, false, true, 64).LineBytes(3), 64u);
}

TEST(PixelFormat, SizesFromAHeaderDoNotWrap) {
    // 0x60000000 RGBA float pixels make a line of 24 GiB: 32-bit arithmetic would give 0.
    const CKvPixelFormat f = Format(L::Rgba, P::Float);
    EXPECT_EQ(f.LineBytes64(0x60000000u), 0x600000000ull);
    EXPECT_EQ(f.LineBytes(0x60000000u), 0xFFFFFFFFu);
    EXPECT_EQ(Format(L::Rgb, P::Bits8).ImageBytes(65536, 65536), 3ull * 65536 * 65536);
    // Lines of 2^34 bytes times 2^30 of them make 2^64, which 64-bit arithmetic would give as 0.
    EXPECT_EQ(f.ImageBytes(1u << 30, 1u << 30), CKvPixelFormat::kNoImageBytes);
    EXPECT_EQ(f.ImageBytes(0xFFFFFFFFu, 0xFFFFFFFFu), CKvPixelFormat::kNoImageBytes);
    EXPECT_EQ(f.ImageBytes(1u << 30, 0), 0u);
}

TEST(PixelFormat, AlignStridePadsForTheVectorKernels) {
    const struct {
        L layout;
        P precision;
        std::uint32_t width, stride;
    } cases[] = {{L::Rgb, P::Bits8, 1000, 3008}, {L::Rgba, P::Bits8, 1000, 4032},  {L::Rgb, P::Float, 1000, 12032},
                 {L::Rgb, P::Int32, 1000, 0},    {L::Rgba, P::Float, 1920, 30720}, {L::Rgb, P::Bits10, 1000, 0}};
    for (const auto& c : cases) {
        CKvPixelFormat f = Format(c.layout, c.precision);
        f.AlignStride(c.width);
        EXPECT_EQ(f.GetLineStride(), c.stride) << c.width;
    }
}

TEST(PixelFormat, EqualityIgnoresWhatDoesNotShow) {
    const CKvPixelFormat base(L::Rgb, P::Bits8, EChannelOrder::Bgr, false, false, 0, 0);
    EXPECT_EQ(base, CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Bgr, false, false, 4096, 0));
    EXPECT_EQ(base, CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Bgr, true, false, 0, 0));
    EXPECT_EQ(CKvPixelFormat(L::Intensity, P::Int16, EChannelOrder::Rgb, false, false),
              CKvPixelFormat(L::Intensity, P::Int16, EChannelOrder::None, false, false));
    EXPECT_FALSE(base == CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Bgr, false, true, 0, 0));
    EXPECT_FALSE(base == CKvPixelFormat(L::Rgb, P::Bits8, EChannelOrder::Bgr, false, false, 0, 64));
    EXPECT_FALSE(CKvPixelFormat(L::Rgb, P::Int16, EChannelOrder::Bgr, false, false) ==
                 CKvPixelFormat(L::Rgb, P::Int16, EChannelOrder::Bgr, true, false));
}

TEST(PixelFormat, TextForm) {
    const struct {
        CKvPixelFormat format;
        const char* text;
    } cases[] = {
        {CKvPixelFormat(), "Format: Type = RGB, Precision = 8 bits, Channel order =  BGR(A), Bottom to top"},
        {CKvPixelFormat(L::Intensity, P::Int16, EChannelOrder::Rgb, true, true),
         "Format: Type = Intensity, Precision = 16 bit int, Big Endian, Top to bottom"},
        {CKvPixelFormat(L::Rgba, P::None, EChannelOrder::None, false, false, 100, 64),
         "Format: Type = RGBA, Precision = Invalid, Channel order =  None (error), Little Endian, Bottom to top, "
         "Buffer size = 100, Line stride = 64"},
        {CKvPixelFormat(static_cast<L>(512), P::Float, static_cast<EChannelOrder>(5), false, true),
         "Format: Type = Invalid, Precision = 32 bit float, Channel order =  Invalid, Little Endian, Top to bottom"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.format.ToText().GetText(), c.text);
        CKvString appended("x");
        c.format.Describe()->AppendTo(appended);
        EXPECT_EQ(appended, CKvString("x") + c.text);
    }
}

}  // namespace
