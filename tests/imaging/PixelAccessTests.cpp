#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "imaging/QuantiseKernels.h"
#include "imaging/RowReversal.h"

namespace {

using L = EPixelLayout;
using P = EPixelPrecision;

std::unique_ptr<CKvImageBuffer> Make(L layout, P precision, std::uint32_t width = 4, bool big = false,
                                     EChannelOrder order = EChannelOrder::Rgb) {
    auto buffer = CKvImageBuffer::Create(width, 2, CKvPixelFormat(layout, precision, order, big, true));
    EXPECT_TRUE(buffer);
    if (buffer) std::memset(buffer->GetWritableData(), 0, buffer->GetImageBytes());
    return buffer;
}

TEST(PixelAccess, WritesQuantiseAsStored) {
    const float white[4] = {1, 1, 1, 1}, nearWhite[4] = {0.999f, 0.999f, 0.999f, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
    auto word = Make(L::Rgb, P::Int32);
    word->WritePixelRgbaF(0, 0, white);
    std::uint32_t stored[3];
    std::memcpy(stored, word->GetData(), 12);
    EXPECT_EQ(stored[0], 4294967295u);
    EXPECT_EQ(stored[2], 4294967295u);

    const struct {
        L layout;
        const float* value;
        std::uint8_t stored;
    } bytes[] = {{L::Rgb, white, 255},
                 {L::Rgb, nearWhite, 254},
                 {L::Intensity, nearWhite, 255},
                 {L::Rgb, grey, 127},
                 {L::Intensity, grey, 127}};
    for (const auto& c : bytes) {
        auto buffer = Make(c.layout, P::Bits8);
        buffer->WritePixelRgbaF(1, 1, c.value);
        EXPECT_EQ(buffer->GetRows()[1][buffer->GetFormat().ChannelCount()], c.stored) << c.value[0];
    }
}

TEST(PixelAccess, ReadsDecodeEveryEncoding) {
    // Pixel 0 of each buffer as stored bytes, and the RGBA it must read as.
    const struct {
        L layout;
        P precision;
        bool big;
        EChannelOrder order;
        std::uint8_t bytes[16];
        float rgba[4];
    } cases[] = {
        {L::Rgb, P::Bits8, false, EChannelOrder::Bgr, {255, 0, 51}, {0.2f, 0, 1, 1}},
        {L::Rgb, P::Half, false, EChannelOrder::Rgb, {0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C}, {1, 1, 1, 1}},
        {L::Rgb, P::Half, true, EChannelOrder::Rgb, {0x3C, 0x00, 0x3C, 0x00, 0x3C, 0x00}, {1, 1, 1, 1}},
        {L::Rgb,
         P::Float,
         true,
         EChannelOrder::Rgb,
         {0x3F, 0x00, 0, 0, 0x3E, 0x80, 0, 0, 0, 0, 0, 0},
         {0.5f, 0.25f, 0, 1}},
        // 10-bit word: 1023 in bits 31-22, 0 in 21-12, 511 in 11-2 (little endian 0xFFC007FC).
        {L::Rgb, P::Bits10, false, EChannelOrder::Rgb, {0xFC, 0x07, 0xC0, 0xFF}, {1, 0, 511.0f / 1023, 1}},
        {L::Rgba, P::Bits10Plus2, true, EChannelOrder::Rgb, {0xFF, 0xC0, 0x07, 0xFE}, {1, 0, 511.0f / 1023, 2.0f / 3}},
        {L::Intensity, P::Int16, true, EChannelOrder::None, {0xFF, 0xFF}, {1, 1, 1, 1}},
        {L::Rgba,
         P::Int32,
         false,
         EChannelOrder::Rgb,
         {0, 0, 0, 0x80, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0},
         {0.5f, 0.25f, 0, 0}},
    };
    for (const auto& c : cases) {
        auto buffer = Make(c.layout, c.precision, 4, c.big, c.order);
        std::memcpy(buffer->GetWritableData(), c.bytes, buffer->GetFormat().BytesPerPixel());
        float rgba[4];
        buffer->ReadPixelRgbaF(0, 0, rgba);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << buffer->GetFormat().ToText().GetText() << i;
    }
}

TEST(PixelAccess, PackedTenBitRgbaKeepsItsNeighbours) {
    auto buffer = Make(L::Rgba, P::Bits10, 3);
    std::memset(buffer->GetWritableData(), 0xFF, buffer->GetLineStride());
    const float pixel[4] = {0, 0.5f, 0, 1};
    buffer->WritePixelRgbaF(1, 0, pixel);  // samples 4 to 7 span words 1 and 2
    float rgba[12];
    buffer->ReadRowRgbaF(0, 0, 3, rgba);
    const float expected[12] = {1, 1, 1, 1, 0, 512.0f / 1023, 0, 1, 1, 1, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(rgba[i], expected[i]) << i;
}

TEST(PixelAccess, FloatRowsSwapRedAndBlueForBgr) {
    auto buffer = Make(L::Rgb, P::Float, 2, false, EChannelOrder::Bgr);
    const float memory[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    std::memcpy(buffer->GetWritableData(), memory, sizeof memory);
    float rgba[8];
    buffer->ReadRowRgbaF(0, 0, 2, rgba);
    const float expected[8] = {0.3f, 0.2f, 0.1f, 1, 0.6f, 0.5f, 0.4f, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rgba[i], expected[i]);
    std::memset(buffer->GetWritableData(), 0, sizeof memory);
    ASSERT_TRUE(buffer->WriteRowRgbaF(0, 0, 2, rgba, false));
    EXPECT_EQ(0, std::memcmp(buffer->GetData(), memory, sizeof memory));
}

TEST(PixelAccess, BytesClampAndNanGivesZero) {
    auto buffer = Make(L::Rgba, P::Float);
    const float pixel[4] = {1.5f, -0.2f, NAN, 0.5f};
    buffer->WritePixelRgbaF(0, 0, pixel);
    std::uint8_t r, g, b, a;
    buffer->GetPixelRgba8(0, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 127);
}

TEST(PixelAccess, IntensityRows) {
    auto buffer = Make(L::Intensity, P::Bits8);
    buffer->GetWritableData()[1] = 51;
    float values[2];
    ASSERT_TRUE(buffer->ReadIntensityRow(0, 0, 2, values));
    EXPECT_FLOAT_EQ(values[1], 0.2f);
    EXPECT_FALSE(Make(L::Intensity, P::Int16)->ReadIntensityRow(0, 0, 2, values));
    EXPECT_FALSE(Make(L::Rgb, P::Float)->ReadIntensityRow(0, 0, 2, values));
}

TEST(PixelAccess, MirrorHorizontally) {
    auto buffer = Make(L::Rgb, P::Bits8, 3);
    std::uint8_t* row = buffer->GetWritableRows()[0];
    const std::uint8_t line[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(row, line, 9);
    ASSERT_TRUE(buffer->MirrorHorizontally());
    const std::uint8_t mirrored[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(buffer->GetRows()[0], mirrored, 9));
    EXPECT_TRUE(Make(L::Rgb, P::Bits8, 1)->MirrorHorizontally());
    EXPECT_FALSE(Make(L::Rgba, P::Bits10)->MirrorHorizontally());
}

TEST(PixelAccess, BlendFromMixesTheOverlap) {
    auto dest = Make(L::Rgba, P::Bits8, 4);
    auto source = Make(L::Rgb, P::Bits8, 2);
    std::memset(source->GetWritableData(), 200, source->GetImageBytes());
    dest->BlendFrom(*source, 3, 1, nullptr, 0.5f);  // only pixel (3, 1) overlaps
    const std::uint8_t* row = dest->GetRows()[1];
    EXPECT_EQ(row[12], 100);  // 0 + ((128 × 200) >> 8)
    EXPECT_EQ(row[15], 127);  // alpha moves toward 255
    EXPECT_EQ(row[8], 0);
    EXPECT_EQ(dest->GetRows()[0][12], 0);

    auto floats = Make(L::Rgba, P::Float, 2);
    auto half = Make(L::Rgba, P::Half, 2);
    const float one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(half->WriteRowRgbaF(0, 0, 2, one, false));
    const CKvRect clip{0, 0, 1, 1};
    floats->BlendFrom(*half, 0, 0, &clip, 0.25f);
    float rgba[8];
    floats->ReadRowRgbaF(0, 0, 2, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.25f);
    EXPECT_FLOAT_EQ(rgba[4], 0.0f);  // outside the clip
}

TEST(PixelAccess, PasteCentredCropsOrLeavesMargins) {
    auto small = Make(L::Rgb, P::Bits8, 2);
    std::memset(small->GetWritableData(), 90, small->GetImageBytes());
    auto large = Make(L::Rgba, P::Float, 6);
    small->PasteCentred(*large);
    float rgba[4];
    large->ReadPixelRgbaF(2, 0, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 90.0f / 255);
    large->ReadPixelRgbaF(1, 0, rgba);
    EXPECT_EQ(rgba[0], 0.0f);
    large->PasteCentred(*small);  // 6 wide into 2: columns 2 and 3
    EXPECT_EQ(small->GetData()[0], 90);
}

}  // namespace

TEST(QuantiseKernels, SixteenBitCodesInEveryForm) {
    // Codes by hand: clamp to [0, 1] with NaN as 0, then v x 65535 + 0.5 truncated.
    const struct {
        float value;
        std::uint16_t code;
    } cases[] = {{0.0f, 0},     {-1.0f, 0},     {NAN, 0},      {-INFINITY, 0},     {INFINITY, 65535},
                 {1.0f, 65535}, {2.5f, 65535},  {0.5f, 32768}, {1.0f / 65535, 1},  {0.25f, 16384},
                 {3e-39f, 0},   {0.75f, 49151}, {0.1f, 6554},  {0.999999f, 65535}, {0.2f, 13107}};
    // Thirty-one samples: past a whole vector and into the tail of each form.
    std::vector<float> in;
    std::vector<std::uint16_t> expected;
    for (int i = 0; i < 31; ++i) {
        in.push_back(cases[i % std::size(cases)].value);
        expected.push_back(cases[i % std::size(cases)].code);
    }
    std::vector<std::uint16_t> plain(in.size()), chosen(in.size());
    QuantiseRgba16Base(in.data(), plain.data(), in.size());
    QuantiseRgba16(in.data(), chosen.data(), in.size());
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(chosen, expected);
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: only the plain form runs";
    std::vector<std::uint16_t> wide(in.size());
    QuantiseRgba16Avx2(in.data(), wide.data(), in.size());
    EXPECT_EQ(wide, expected);
}

TEST(RowReversal, EveryPixelSizeAndCountKeepsEachPixelWhole) {
    // Pixel i of the row, byte b, holds 16 i + b; reversed, position i holds pixel count - 1 - i.
    for (std::size_t bytes = 1; bytes <= 16; ++bytes)
        for (const std::size_t count : {0, 1, 2, 5, 8}) {
            std::vector<std::uint8_t> row(count * bytes);
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t b = 0; b < bytes; ++b) row[i * bytes + b] = static_cast<std::uint8_t>(16 * i + b);
            ASSERT_TRUE(ReversePixels(row.data(), count, bytes));
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t b = 0; b < bytes; ++b)
                    ASSERT_EQ(row[i * bytes + b], 16 * (count - 1 - i) + b)
                        << bytes << " bytes, " << count << " pixels";
        }
    std::uint8_t row[34] = {};
    EXPECT_FALSE(ReversePixels(row, 2, 17));
    EXPECT_FALSE(ReversePixels(row, 2, 0));
}
