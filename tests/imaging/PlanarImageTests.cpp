#include <gtest/gtest.h>

#include <cstring>

#include "imaging/ImageBuffer.h"
#include "imaging/PlanarImage.h"

namespace {

using S = EPlanarSample;
using M = EColourModel;
using State = CKvPlanarImage::EState;

TEST(PlanarFormat, ArrangementHelpers) {
    std::array<std::uint8_t, 4> order;
    EXPECT_EQ(ChannelArrangementOrder(6, order), 4u);
    EXPECT_EQ(order, (std::array<std::uint8_t, 4>{2, 1, 0, 3}));
    EXPECT_EQ(ChannelArrangementOrder(30, order), 3u);
    EXPECT_EQ(ArrangementFromOrder({2, 1, 0, 3}, 4), 6u);
    EXPECT_EQ(ArrangementFromOrder({3, 3, 0, 1}, 4), 0u);
    const struct {
        std::uint32_t from, count, to;
    } widths[] = {{6, 3, 30}, {30, 4, 6}, {10, 3, 25}, {24, 3, 30}, {1, 1, 33}, {33, 4, 1}};
    for (const auto& c : widths) EXPECT_EQ(ArrangementWithChannels(c.from, c.count), c.to) << c.from;
    EXPECT_EQ(ArrangementSwizzle(6, 1), 6u);  // BGRA to RGBA takes positions 2, 1, 0, 3
    EXPECT_EQ(ArrangementSwizzle(1, 1), 1u);
    EXPECT_EQ(ArrangementSwizzle(4, 1), 5u);  // 2013 -> 0123 gathers 1, 2, 0, 3
    EXPECT_EQ(ArrangementSwizzle(1, 25), 0u);
    EXPECT_TRUE(IsValidArrangement(M::Rgba, 24));
    EXPECT_FALSE(IsValidArrangement(M::Rgba, 25));
    EXPECT_FALSE(IsValidArrangement(M::Rgb, 1));
    EXPECT_TRUE(IsValidArrangement(M::Grey, 33));
    EXPECT_EQ(InterleavedModel(M::Rgb), M::Rgba);
    EXPECT_EQ(InterleavedModel(M::Grey), M::Matrix444Alpha);
    EXPECT_EQ(SampleMaxValue(S::Bits10), 1023u);
    EXPECT_EQ(SampleMaxValue(S::Bits15), 32767u);
    EXPECT_EQ(SampleMaxValue(S::Float), 0u);
}

TEST(PlanarImage, SetFormatDerivesTheGeometryAndRefusesBadFormats) {
    CKvPlanarImage image;
    ASSERT_TRUE(image.SetFormat(10, 4, false, S::UInt8, M::Rgba, 1, false, false));
    EXPECT_EQ(image.GetBytesPerPixel(), 4u);
    EXPECT_EQ(image.GetRowBytes(), 40u);
    EXPECT_EQ(image.GetLineStride(), 64u);
    EXPECT_EQ(image.GetPlaneMask(0), 1u | 2 | 4 | 1024);
    ASSERT_TRUE(image.SetFormat(10, 4, false, S::Float, M::Rgba, 1, false, false));
    EXPECT_EQ(image.GetBytesPerPixel(), 16u);
    EXPECT_EQ(image.GetLineStride(), 256u);
    ASSERT_TRUE(image.SetFormat(1048574, 1, true, S::UInt8, M::Grey, 33, false, false));

    const struct {
        std::uint32_t width, height;
        bool planar;
        M model;
        std::uint32_t arrangement;
    } refused[] = {{1048575, 1, true, M::Grey, 33},     {0, 1, true, M::Grey, 33}, {8, 8, false, M::Rgb, 25},
                   {8, 8, false, M::Rgba, 25},          {8, 8, true, M::Rgb, 1},   {8, 8, true, M::Rgb, 0},
                   {1048574, 1048574, true, M::Rgba, 1}};  // planes above 32 GiB
    for (const auto& c : refused) {
        CKvPlanarImage fresh;
        EXPECT_FALSE(fresh.SetFormat(c.width, c.height, c.planar, S::UInt8, c.model, c.arrangement, false, false))
            << c.width << " " << static_cast<int>(c.model);
    }
}

TEST(PlanarImage, PlanesAllocateAttachAndShare) {
    CKvPlanarImage image(8, 2, true, S::Half, M::Rgba, 1, false, false);
    ASSERT_EQ(image.GetState(), State::Format);
    ASSERT_TRUE(image.AllocatePlanes());
    ASSERT_TRUE(image.AllocatePlane(3, 1024, true));
    std::uint16_t alpha;
    std::memcpy(&alpha, image.GetPlaneData(3), 2);
    EXPECT_EQ(alpha, 0x3C00);
    EXPECT_EQ(image.GetChannelData(4), image.GetPlaneData(2));

    auto shared = image.Clone(CKvPlanarImage::ECloneMode::SharePlanes);
    EXPECT_EQ(image.GetPlane(0)->GetRefCount(), 2);
    auto copied = image.Clone(CKvPlanarImage::ECloneMode::CopyPlanes);
    EXPECT_NE(copied->GetPlaneData(0), image.GetPlaneData(0));
    ASSERT_TRUE(shared->MakePlanesUnique());
    EXPECT_EQ(image.GetPlane(0)->GetRefCount(), 1);
    EXPECT_EQ(CKvPlanarImage().Clone(CKvPlanarImage::ECloneMode::CopyPlanes)->GetState(), State::Empty);

    for (const auto& [type, full] : {std::pair{S::UInt8, 255u}, {S::UInt16, 65535u}, {S::Bits10, 1023u}}) {
        CKvPlanarImage grey(4, 1, true, type, M::GreyAlpha, 31, false, false);
        ASSERT_TRUE(grey.AllocatePlanes());
        ASSERT_TRUE(grey.AllocatePlane(1, 0, true));
        std::uint32_t value = 0;
        std::memcpy(&value, grey.GetPlaneData(1), BytesPerSample(type));
        EXPECT_EQ(value, full);
    }

    CKvPlanarImage target(8, 2, false, S::UInt8, M::Rgba, 1, false, false);
    const std::uint64_t plane = target.GetPlaneBytes();
    auto fits = MakeRef<CKvSharedBuffer>(plane);
    auto large = MakeRef<CKvSharedBuffer>(2 * plane);
    EXPECT_FALSE(target.AttachPlanes(large.Get()));
    EXPECT_FALSE(target.AttachPlanes(fits.Get(), fits.Get()));
    ASSERT_TRUE(target.AttachPlanes(fits.Get()));
    EXPECT_EQ(fits->GetRefCount(), 2);
    EXPECT_EQ(target.Release(), State::Format);
    EXPECT_EQ(fits->GetRefCount(), 1);
}

TEST(PlanarImage, AttributesAndSwap) {
    CKvPlanarImage rgb(4, 4, true, S::UInt8, M::Rgb, 25, false, false);
    EXPECT_FALSE(rgb.SetBayerPattern(EBayerPattern::Rggb));
    EXPECT_EQ(rgb.GetBayerPattern(), EBayerPattern::None);
    EXPECT_TRUE(rgb.SetChannelOfInterest(2));
    EXPECT_FALSE(rgb.SetChannelOfInterest(1024));
    CKvPlanarImage raw(4, 4, true, S::Bits12, M::Grey, 33, false, false);
    EXPECT_TRUE(raw.SetBayerPattern(EBayerPattern::Gbrg));
    raw.Swap(raw);
    EXPECT_EQ(raw.GetBayerPattern(), EBayerPattern::Gbrg);
    raw.Swap(rgb);
    EXPECT_EQ(rgb.GetColourModel(), M::Grey);
    EXPECT_EQ(raw.GetChannelOfInterest(), 2u);
}

TEST(PlanarImage, ReallocateKeepsTheOldContentsAside) {
    CKvPlanarImage image(4, 2, true, S::UInt8, M::Grey, 33, false, false);
    ASSERT_TRUE(image.AllocatePlanes());
    ASSERT_TRUE(image.SetBayerPattern(EBayerPattern::Bggr));
    image.GetPlaneData(0)[0] = 77;
    auto old = image.Reallocate(4, 2, true, S::Float, M::Grey, 33, false, false);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetPlaneData(0)[0], 77);
    EXPECT_EQ(image.GetSampleType(), S::Float);
    EXPECT_EQ(image.GetBayerPattern(), EBayerPattern::Bggr);
    EXPECT_FALSE(image.Reallocate(0, 2, true, S::Float, M::Grey, 33, false, false));
    EXPECT_EQ(image.GetState(), State::Planes);
    EXPECT_EQ(image.GetWidth(), 4u);
}

TEST(PlanarImage, ToFrameBufferSharesPlaneZero) {
    CKvPlanarImage image(3, 2, false, S::UInt16, M::Rgba, 6, true, false);
    ASSERT_TRUE(image.AllocatePlanes());
    auto buffer = image.ToFrameBuffer(false);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetData(), image.GetPlaneData(0));
    EXPECT_EQ(image.GetPlane(0)->GetRefCount(), 2);
    EXPECT_EQ(buffer->GetFormat(), CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Bgr, false,
                                                  false, 0, image.GetLineStride()));

    CKvPlanarImage tenBit(3, 2, true, S::Bits10, M::Grey, 33, false, false);
    ASSERT_TRUE(tenBit.AllocatePlanes());
    EXPECT_FALSE(tenBit.ToFrameBuffer(true));
    CKvPlanarImage planarRgb(3, 2, true, S::UInt8, M::Rgb, 25, false, false);
    ASSERT_TRUE(planarRgb.AllocatePlanes());
    EXPECT_FALSE(planarRgb.ToFrameBuffer(true));
}

TEST(PlanarImage, NormalisingReordersAndTheFormatFollows) {
    // Arrangement 4 holds B R G A at positions 0 to 3; normalising reorders to R G B A, and the buffer must say
    // RGB order, else red and blue come out exchanged.
    CKvPlanarImage image(2, 1, false, S::UInt8, M::Rgba, 4, false, false);
    ASSERT_TRUE(image.AllocatePlanes());
    const std::uint8_t pixels[8] = {30, 10, 20, 40, 31, 11, 21, 41};
    std::memcpy(image.GetPlaneData(0), pixels, 8);
    EXPECT_FALSE(image.ToFrameBuffer(false));
    auto buffer = image.ToFrameBuffer(true);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(image.GetArrangement(), 1u);
    float rgba[4];
    buffer->ReadPixelRgbaF(1, 0, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 11 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[1], 21 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], 31 / 255.0f);
}

TEST(PlanarImage, NormalisingMirrorsARawMosaicBack) {
    CKvPlanarImage raw(3, 1, true, S::UInt8, M::Grey, 33, false, true);
    ASSERT_TRUE(raw.AllocatePlanes());
    ASSERT_TRUE(raw.SetBayerPattern(EBayerPattern::Gbrg));
    const std::uint8_t row[3] = {1, 2, 3};
    std::memcpy(raw.GetPlaneData(0), row, 3);
    EXPECT_FALSE(raw.ToFrameBuffer(false));
    auto buffer = raw.ToFrameBuffer(true);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(raw.IsMirrored());
    EXPECT_EQ(buffer->GetData()[0], 3);
    EXPECT_EQ(buffer->GetData()[2], 1);
    EXPECT_TRUE(buffer->Attributes().isBayer);
    EXPECT_EQ(buffer->Attributes().bayerPattern, EBayerPattern::Gbrg);
}

TEST(PlanarImage, AttachFrameBufferSharesOnlyWhatStartsAtTheBlock) {
    CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, false);
    format.AlignStride(5);
    auto buffer = CKvImageBuffer::Create(5, 3, format);
    ASSERT_TRUE(buffer);
    CKvPlanarImage image;
    ASSERT_TRUE(image.AttachFrameBuffer(*buffer));
    EXPECT_EQ(image.GetPlaneData(0), buffer->GetData());
    EXPECT_TRUE(image.IsBottomUp());
    EXPECT_EQ(image.GetArrangement(), 1u);

    // A cropped buffer starts inside its block: sharing the block would show the wrong pixels.
    const float white[4] = {1, 1, 1, 1};
    std::memset(buffer->GetWritableData(), 0, buffer->GetImageBytes());
    buffer->Crop({1, 1, 5, 3});
    buffer->WritePixelRgbaF(0, 0, white);
    CKvPlanarImage cropped;
    EXPECT_FALSE(cropped.AttachFrameBuffer(*buffer));
    CKvPlanarImage copied;
    ASSERT_TRUE(copied.CopyFromFrameBuffer(*buffer));
    EXPECT_EQ(copied.GetWidth(), 4u);
    auto back = copied.ToFrameBuffer(false);
    ASSERT_TRUE(back);
    float rgba[4];
    back->ReadPixelRgbaF(0, 0, rgba);
    EXPECT_EQ(rgba[0], 1.0f);
    back->ReadPixelRgbaF(1, 0, rgba);
    EXPECT_EQ(rgba[0], 0.0f);

    auto rgb = CKvImageBuffer::Create(
        2, 2, CKvPixelFormat(EPixelLayout::Rgb, EPixelPrecision::Bits10, EChannelOrder::Rgb, true, true));
    CKvPlanarImage fromTenBit;
    ASSERT_TRUE(fromTenBit.CopyFromFrameBuffer(*rgb));
    EXPECT_EQ(fromTenBit.GetSampleType(), S::UInt16);
    EXPECT_FALSE(fromTenBit.CopyFromFrameBuffer(*rgb));  // only into an empty image
}

TEST(PlanarImage, FlipMovesOrRelabels) {
    CKvPlanarImage image(2, 3, true, S::UInt8, M::Grey, 33, false, false);
    ASSERT_TRUE(image.AllocatePlanes());
    for (std::uint32_t row = 0; row < 3; ++row) {
        image.GetRow(0, row)[0] = static_cast<std::uint8_t>(10 * row);
        image.GetRow(0, row)[1] = static_cast<std::uint8_t>(10 * row + 1);
    }
    ASSERT_TRUE(image.Flip(3, 0));
    EXPECT_TRUE(image.IsBottomUp());
    EXPECT_EQ(image.GetRow(0, 0)[0], 20);
    EXPECT_EQ(image.GetRow(0, 1)[0], 10);  // the middle row stays
    ASSERT_TRUE(image.Flip(1, 2));
    EXPECT_FALSE(image.IsBottomUp());
    EXPECT_FALSE(image.IsMirrored());
    EXPECT_EQ(image.GetRow(0, 0)[0], 21);
    EXPECT_EQ(image.GetRow(0, 1)[0], 11);
}

TEST(PlanarImage, SetChannelArrangementSwapsSamples) {
    CKvPlanarImage image(1, 1, false, S::Float, M::Rgba, 6, false, false);
    ASSERT_TRUE(image.AllocatePlanes());
    const float bgra[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(image.GetPlaneData(0), bgra, 16);
    ASSERT_TRUE(image.SetChannelArrangement(1));
    float rgba[4];
    std::memcpy(rgba, image.GetPlaneData(0), 16);
    EXPECT_EQ(rgba[0], 0.3f);
    EXPECT_EQ(rgba[2], 0.1f);
    EXPECT_EQ(rgba[3], 0.4f);
}

}  // namespace
