#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include "imaging/ImageBuffer.h"
#include "imaging/PixelConverter.h"

namespace {

using L = EPixelLayout;
using P = EPixelPrecision;

CKvPixelFormat Format(L layout, P precision, EChannelOrder order = EChannelOrder::Rgb, bool big = false) {
    return CKvPixelFormat(layout, precision, order, big, true);
}

CKvString LogOf(const CKvFrameBuffer& buffer) {
    CKvString text;
    buffer.GetPipeline().Describe(text);
    return text;
}

TEST(PixelConverters, TheFirstThatAcceptsIsChosen) {
    const CKvPixelFormat rgb8 = Format(L::Rgb, P::Bits8);
    const struct {
        CKvPixelFormat from, to;
        const std::type_info* chosen;  // null: none
    } cases[] = {
        {rgb8, Format(L::Rgba, P::Float), &typeid(CKvPrecisionConverter)},
        {rgb8, Format(L::Rgba, P::Bits8), &typeid(CKvGeneralPixelConverter)},
        {rgb8, Format(L::Rgb, P::Bits8, EChannelOrder::Bgr), &typeid(CKvGeneralPixelConverter)},
        {rgb8, Format(L::Intensity, P::Bits8), nullptr},
        {Format(L::Intensity, P::Int16), Format(L::Intensity, P::Bits8), &typeid(CKvIntensity16To8Converter)},
        {Format(L::Intensity, P::Int16, EChannelOrder::Rgb, true), Format(L::Intensity, P::Bits8),
         &typeid(CKvGeneralPixelConverter)},
        {Format(L::Rgb, P::Int16, EChannelOrder::Rgb, true), Format(L::Rgb, P::Bits8),
         &typeid(CKvGeneralPixelConverter)},
        {Format(L::Rgb, P::Half, EChannelOrder::Rgb, true), Format(L::Rgb, P::Float),
         &typeid(CKvGeneralPixelConverter)},
        {Format(L::Rgb, P::Float), Format(L::Rgb, P::Half), &typeid(CKvGeneralPixelConverter)},
        {rgb8, Format(L::Rgba, P::Bits10Plus2), &typeid(CKvGeneralPixelConverter)},
        {Format(L::Rgba, P::Bits10Plus2), Format(L::Rgb, P::Half), &typeid(CKvPrecisionConverter)},
    };
    for (const auto& c : cases) {
        const CKvPixelConverter* converter = FindPixelConverter(c.from, c.to);
        if (!c.chosen) {
            EXPECT_EQ(converter, nullptr) << c.to.ToText().GetText();
            continue;
        }
        ASSERT_NE(converter, nullptr) << c.to.ToText().GetText();
        EXPECT_EQ(typeid(*converter), *c.chosen) << c.from.ToText().GetText() << " -> " << c.to.ToText().GetText();
    }
}

TEST(ImageConversion, CopyConversionLogsAndEqualFormatsShare) {
    auto source = CKvImageBuffer::Create(4, 2, Format(L::Rgb, P::Bits8));
    ASSERT_TRUE(source);
    source->GetMetadata().Add("Src.FileFormat", "DPX");
    auto same = source->ConvertCopy(Format(L::Rgb, P::Bits8, EChannelOrder::Rgb, true));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetBlock(), source->GetBlock());
    EXPECT_TRUE(LogOf(*same).EndsWith("Constructed as a copy (see pipeline above)\n"));

    auto converted = source->ConvertCopy(Format(L::Rgba, P::Half));
    ASSERT_TRUE(converted);
    CKvString expected = LogOf(*source);
    expected += CKvString("Copy conversion\n") + Format(L::Rgba, P::Half).ToText() + "\n";
    EXPECT_EQ(LogOf(*converted), expected);
    EXPECT_EQ(converted->GetMetadata().GetString("Src.FileFormat"), "DPX");
}

TEST(ImageConversion, InPlaceWhereLinesFitElseThroughACopy) {
    auto rgba = CKvImageBuffer::Create(100, 2, Format(L::Rgba, P::Bits8));
    ASSERT_TRUE(rgba);
    // 300-byte lines are below 400 / 1.3: no converter works in place.
    ASSERT_TRUE(rgba->ConvertInPlace(Format(L::Rgb, P::Bits8)));
    EXPECT_TRUE(LogOf(*rgba).EndsWith("Copy conversion was invoked from in-place (in-place failed)\n"));
    EXPECT_EQ(rgba->GetFormat().GetLayout(), L::Rgb);

    auto rgb = CKvImageBuffer::Create(100, 2, Format(L::Rgb, P::Bits8, EChannelOrder::Bgr));
    std::memset(rgb->GetWritableData(), 0, rgb->GetImageBytes());
    rgb->GetWritableData()[0] = 9;
    const CKvSharedBuffer* block = rgb->GetBlock();
    CKvImageBuffer other(*rgb);
    ASSERT_TRUE(rgb->ConvertInPlace(Format(L::Rgb, P::Bits8)));
    const CKvString log = LogOf(*rgb);
    EXPECT_GE(log.Find("In-place conversion\n"), 0);
    EXPECT_EQ(rgb->GetFormat().GetChannelOrder(), EChannelOrder::Rgb);
    EXPECT_EQ(rgb->GetData()[2], 9);
    // The other holder of the block keeps its pixels: the converted buffer took its own copy first.
    EXPECT_EQ(other.GetBlock(), block);
    EXPECT_EQ(other.GetData()[0], 9);
    EXPECT_EQ(other.GetData()[2], 0);
}

TEST(ImageConversion, CopyPixelsToSharesOwnedBlocksAndCopiesIntoViews) {
    auto source = CKvImageBuffer::Create(3, 2, Format(L::Rgba, P::Bits8));
    std::memset(source->GetWritableData(), 5, source->GetImageBytes());
    auto destination = CKvImageBuffer::Create(3, 2, Format(L::Rgba, P::Bits8));
    ASSERT_TRUE(source->CopyPixelsTo(*destination));
    EXPECT_EQ(destination->GetBlock(), source->GetBlock());
    EXPECT_EQ(source->GetBlock()->GetRefCount(), 2);

    // A destination that is not an image buffer is written through a view: lines are copied, never shared.
    CKvImageBuffer backing;
    ASSERT_TRUE(static_cast<CKvFrameBuffer&>(backing).Allocate(3, 2, 4, true, 0));
    CKvImageBuffer view(static_cast<CKvFrameBuffer&>(backing));
    ASSERT_TRUE(source->CopyPixelsTo(view));
    EXPECT_NE(view.GetBlock(), source->GetBlock());
    EXPECT_EQ(backing.GetData()[5], 5);

    auto floats = CKvImageBuffer::Create(3, 2, Format(L::Rgb, P::Float));
    ASSERT_TRUE(source->CopyPixelsTo(*floats));
    float rgba[4];
    floats->ReadPixelRgbaF(2, 1, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 5.0f / 255);
    EXPECT_FALSE(source->CopyPixelsTo(*CKvImageBuffer::Create(3, 2, Format(L::Intensity, P::Bits8))));
}

TEST(ImageConversion, StripAlphaCompactsInsideTheBlock) {
    // 8 bits, width 10: the padded RGB line (64 bytes) is longer than the RGBA line (40), so compaction with
    // padding would write past the block.
    const struct {
        P precision;
        std::uint32_t width, height;
    } cases[] = {{P::Bits8, 10, 4}, {P::Bits8, 64, 3}, {P::Int16, 7, 3}, {P::Half, 32, 2},
                 {P::Float, 5, 3},  {P::Int32, 3, 2},  {P::Bits10, 7, 3}};
    for (const auto& c : cases) {
        auto buffer = CKvImageBuffer::Create(c.width, c.height, Format(L::Rgba, c.precision, EChannelOrder::Bgr, true));
        std::vector<float> row(4 * c.width);
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t i = 0; i < row.size(); ++i) row[i] = static_cast<float>((i * 3 + y) % 11) / 10.0f;
            ASSERT_TRUE(buffer->WriteRowRgbaF(y, 0, c.width, row.data(), false));
        }
        CKvImageBuffer holder(*buffer);
        buffer->StripAlpha();
        EXPECT_EQ(buffer->GetFormat().GetLayout(), L::Rgb);
        EXPECT_LE(buffer->GetImageBytes(), holder.GetImageBytes());
        EXPECT_TRUE(LogOf(*buffer).EndsWith("Alpha channel stripped\n"));
        for (std::uint32_t y = 0; y < c.height; ++y) {
            std::vector<float> before(row.size()), after(row.size());
            holder.ReadRowRgbaF(y, 0, c.width, before.data());
            buffer->ReadRowRgbaF(y, 0, c.width, after.data());
            for (std::uint32_t i = 0; i < row.size(); ++i) {
                ASSERT_EQ(after[i], i % 4 == 3 ? 1.0f : before[i]) << c.width << " line " << y << " sample " << i;
            }
        }
        float alpha[4];
        holder.ReadPixelRgbaF(0, 0, alpha);
        EXPECT_NE(alpha[3], 1.0f);  // the other holder still has its alpha
    }
}

TEST(ImageConversion, AddAlpha) {
    auto buffer = CKvImageBuffer::Create(3, 2, Format(L::Rgb, P::Bits8));
    buffer->GetWritableData()[3] = 42;
    ASSERT_TRUE(buffer->AddAlpha(1.5f));
    EXPECT_EQ(buffer->GetFormat().GetLayout(), L::Rgba);
    EXPECT_EQ(buffer->GetData()[3], 255);
    EXPECT_EQ(buffer->GetData()[4], 42);
    EXPECT_TRUE(LogOf(*buffer).EndsWith("Alpha channel added, value: 1\n"));

    auto tenBit = CKvImageBuffer::Create(2, 1, Format(L::Rgb, P::Bits10, EChannelOrder::Rgb, true));
    const float pixels[8] = {1, 0, 0.5f, 1, 0, 1, 0, 1};
    ASSERT_TRUE(tenBit->WriteRowRgbaF(0, 0, 2, pixels, false));
    ASSERT_TRUE(tenBit->AddAlpha(0.25f));
    float rgba[8];
    tenBit->ReadRowRgbaF(0, 0, 2, rgba);
    const float expected[8] = {1, 0, 512.0f / 1023, 255.0f / 1023, 0, 1, 0, 255.0f / 1023};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(rgba[i], expected[i]) << i;
    EXPECT_TRUE(LogOf(*tenBit).EndsWith("Alpha channel added, value: 0.25\n"));

    EXPECT_FALSE(CKvImageBuffer::Create(2, 1, Format(L::Rgb, P::Float))->AddAlpha(1));
    EXPECT_FALSE(CKvImageBuffer::Create(2, 1, Format(L::Intensity, P::Bits8))->AddAlpha(1));
}

TEST(ImageConversion, OpenGlUploadFormats) {
    std::uint32_t internal = 0, format = 0, type = 0;
    auto half = CKvImageBuffer::Create(1, 1, Format(L::Rgba, P::Half));
    EXPECT_FALSE(half->GetGLTextureFormat(internal, format, type, true, false));
    auto int16 = CKvImageBuffer::Create(1, 1, Format(L::Rgb, P::Int16, EChannelOrder::Bgr));
    ASSERT_TRUE(int16->GetGLTextureFormat(internal, format, type, true, true));
    EXPECT_EQ(internal, 0x881Bu);
    EXPECT_EQ(format, 0x80E0u);
    EXPECT_EQ(type, 0x1403u);
    ASSERT_TRUE(int16->GetGLTextureFormat(internal, format, type, false, true));
    EXPECT_EQ(internal, 0x8051u);
    EXPECT_FALSE(CKvImageBuffer::Create(1, 1, Format(L::Rgb, P::Bits10))
                     ->GetGLTextureFormat(internal, format, type, true, true));
    EXPECT_FALSE(CKvImageBuffer::Create(1, 1, Format(L::Rgb, P::Float, EChannelOrder::Rgb, true))
                     ->GetGLTextureFormat(internal, format, type, true, true));
}

}  // namespace
