#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlanarTestImage.h"
#include "imaging/PlanarImage.h"
#include "imaging/RowKernel.h"

namespace {

using S = EPlanarSample;
using M = EColourModel;

std::unique_ptr<CKvPlanarImage> Image(std::uint32_t width, std::uint32_t height, bool planar, S type, M model,
                                      std::uint32_t arrangement) {
    return MakePlanarImage(width, height, planar, type, model, arrangement, 0);
}

template <typename T>
T At(const CKvPlanarImage& image, std::uint32_t plane, std::uint32_t row, std::uint32_t sample) {
    T value;
    std::memcpy(&value, image.GetRow(plane, row) + sample * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
void Set(CKvPlanarImage& image, std::uint32_t plane, std::uint32_t row, std::uint32_t sample, T value) {
    std::memcpy(image.GetRow(plane, row) + sample * sizeof(T), &value, sizeof(T));
}

TEST(PlanarConversion, SampleTypesRoundTripWithoutLoss) {
    auto image = Image(1024, 1, true, S::Bits10, M::Grey, 33);
    for (std::uint16_t v = 0; v < 1024; ++v) Set<std::uint16_t>(*image, 0, 0, v, v);
    const std::uint8_t* before = image->GetPlaneData(0);
    ASSERT_TRUE(image->ConvertSampleType(S::Bits10));
    EXPECT_EQ(image->GetPlaneData(0), before);
    ASSERT_TRUE(image->ConvertSampleType(S::UInt16));
    EXPECT_EQ(At<std::uint16_t>(*image, 0, 0, 1023), 65535);
    EXPECT_EQ(At<std::uint16_t>(*image, 0, 0, 512), 32800);  // 512 << 6 with the top bits repeated below
    ASSERT_TRUE(image->ConvertSampleType(S::Float));
    EXPECT_EQ(image->GetLineStride() % 128, 0u);
    ASSERT_TRUE(image->ConvertSampleType(S::Bits10));
    for (std::uint16_t v = 0; v < 1024; ++v) ASSERT_EQ(At<std::uint16_t>(*image, 0, 0, v), v);

    auto bytes = Image(256, 1, true, S::UInt8, M::Grey, 33);
    for (int v = 0; v < 256; ++v) bytes->GetPlaneData(0)[v] = static_cast<std::uint8_t>(v);
    ASSERT_TRUE(bytes->ConvertSampleType(S::Half));
    EXPECT_EQ(At<std::uint16_t>(*bytes, 0, 0, 255), 0x3C00);
    ASSERT_TRUE(bytes->ConvertSampleType(S::UInt8));
    EXPECT_EQ(bytes->GetPlaneData(0)[255], 255);  // back through the truncating table
}

TEST(PlanarConversion, PlanarRgbToInterleavedSixteenBitGetsOpaqueAlpha) {
    auto image = Image(2, 1, true, S::UInt8, M::Rgb, 25);
    for (std::uint32_t p = 0; p < 3; ++p) image->GetPlaneData(p)[1] = static_cast<std::uint8_t>(10 * (p + 1));
    ASSERT_TRUE(image->ConvertFormat(S::UInt16, M::Rgba, 1, false));
    EXPECT_FALSE(image->IsPlanar());
    EXPECT_EQ(image->GetColourModel(), M::Rgba);
    EXPECT_EQ(At<std::uint16_t>(*image, 0, 0, 4), 10 * 257);
    EXPECT_EQ(At<std::uint16_t>(*image, 0, 0, 6), 30 * 257);
    EXPECT_EQ(At<std::uint16_t>(*image, 0, 0, 7), 65535);
    EXPECT_FALSE(image->ConvertFormat(S::UInt8, M::Rgb, 25, false));

    auto bgr = Image(1, 1, true, S::Float, M::Rgb, 25);
    Set<float>(*bgr, 0, 0, 0, 0.25f);
    Set<float>(*bgr, 2, 0, 0, 0.75f);
    ASSERT_TRUE(bgr->ConvertFormat(S::UInt8, M::Rgba, 6, false));
    EXPECT_EQ(bgr->GetPlaneData(0)[0], 191);  // blue first
    EXPECT_EQ(bgr->GetPlaneData(0)[2], 64);
    EXPECT_EQ(bgr->GetPlaneData(0)[3], 255);
}

TEST(PlanarConversion, ColourModels) {
    auto rgba = Image(1, 1, true, S::UInt8, M::Rgba, 1);
    for (std::uint32_t p = 0; p < 4; ++p) rgba->GetPlaneData(p)[0] = static_cast<std::uint8_t>(p + 1);
    ASSERT_TRUE(rgba->ConvertColourModel(M::Grey));
    EXPECT_EQ(rgba->GetPlaneCount(), 1u);
    EXPECT_EQ(rgba->GetPlaneData(0)[0], 1);  // the red plane without a channel of interest
    EXPECT_EQ(rgba->GetPlaneMask(0), channelmask::kGrey);

    auto interleaved = Image(1, 1, false, S::Float, M::Rgba, 1);
    CKvColourMatrix swap;
    swap.values = {0, 0, 1, 0, 0, 1, 0, 0.5, 1, 0, 0, 0};
    ASSERT_TRUE(interleaved->SetColourMatrix(swap, false));
    const float pixel[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    std::memcpy(interleaved->GetPlaneData(0), pixel, 16);
    ASSERT_TRUE(interleaved->ConvertColourModel(M::Matrix444Alpha));
    EXPECT_EQ(interleaved->GetPlaneMask(0), 64u | 128 | 256 | 1024);
    EXPECT_FLOAT_EQ(At<float>(*interleaved, 0, 0, 0), 0.3f);
    EXPECT_FLOAT_EQ(At<float>(*interleaved, 0, 0, 1), 0.7f);
    EXPECT_FLOAT_EQ(At<float>(*interleaved, 0, 0, 3), 0.9f);

    auto grey = Image(2, 1, true, S::UInt8, M::Grey, 33);
    grey->GetPlaneData(0)[0] = 99;
    ASSERT_TRUE(grey->ConvertColourModel(M::Rgba));
    EXPECT_EQ(grey->GetPlaneCount(), 4u);
    EXPECT_EQ(grey->GetPlaneData(2)[0], 99);
    EXPECT_EQ(grey->GetPlaneData(3)[0], 255);

    auto hls = Image(1, 1, true, S::Float, M::Rgb, 25);
    Set<float>(*hls, 0, 0, 0, 1.0f);  // pure red: hue 0, lightness 0.5, saturation 1
    ASSERT_TRUE(hls->ConvertColourModel(M::Hls));
    EXPECT_FLOAT_EQ(At<float>(*hls, 0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(At<float>(*hls, 1, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(At<float>(*hls, 2, 0, 0), 1.0f);
}

TEST(PlanarConversion, FillsAndDefaults) {
    auto rgba = Image(3, 2, false, S::Float, M::Rgba, 6);
    ASSERT_TRUE(rgba->FillChannels(15, {0.5f, 0.5f, 0.5f, 0.5f}));
    ASSERT_TRUE(rgba->ClearToDefault());
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(At<float>(*rgba, 0, 1, i), i % 4 == 3 ? 1.0f : 0.0f);
    ASSERT_TRUE(rgba->FillChannels(4, {0, 0, 0.25f, 0}));  // channel 2 (blue) sits at position 0 of BGRA
    EXPECT_EQ(At<float>(*rgba, 0, 0, 0), 0.25f);
    EXPECT_EQ(At<float>(*rgba, 0, 0, 2), 0.0f);

    auto alpha = Image(2, 1, true, S::Half, M::Alpha, 33);
    ASSERT_TRUE(alpha->ClearToDefault());
    EXPECT_EQ(At<std::uint16_t>(*alpha, 0, 0, 1), 0x3C00);

    auto tenBit = Image(2, 1, true, S::Bits10, M::Rgb, 25);
    ASSERT_TRUE(tenBit->SetChannelsFromMask(2));
    EXPECT_EQ(At<std::uint16_t>(*tenBit, 1, 0, 0), 1023);
}

TEST(PlanarConversion, PlanarAndInterleavedRoundTrip) {
    auto image = Image(3, 2, false, S::UInt16, M::Rgba, 6);
    for (std::uint16_t i = 0; i < 12; ++i) Set<std::uint16_t>(*image, 0, 1, i, static_cast<std::uint16_t>(100 + i));
    ASSERT_TRUE(image->SetPlanar(true));
    EXPECT_EQ(image->GetPlaneCount(), 4u);
    EXPECT_EQ(At<std::uint16_t>(*image, 2, 1, 0), 100);  // position 0 of BGRA is blue: plane 2
    EXPECT_EQ(At<std::uint16_t>(*image, 3, 1, 2), 111);
    ASSERT_TRUE(image->SetPlanar(false));
    for (std::uint16_t i = 0; i < 12; ++i) EXPECT_EQ(At<std::uint16_t>(*image, 0, 1, i), 100 + i);
}

TEST(PlanarConversion, SubsampledChromaToRgb) {
    // 4:2:2 luma/chroma with a matrix that takes luma to red, Cb to green and Cr to blue.
    auto image = Image(3, 1, false, S::Float, M::Matrix422Alpha, 1);
    const float pixels[12] = {0.5f, 0.2f, 0.4f, 1, 0.6f, 0, 0, 1, 0.7f, 0.6f, 0.8f, 1};
    std::memcpy(image->GetPlaneData(0), pixels, sizeof pixels);
    CKvColourMatrix identity;
    ASSERT_TRUE(image->SetColourMatrix(identity, true));
    ASSERT_TRUE(image->ConvertFormat(S::Float, M::Rgba, 6, false));
    EXPECT_EQ(image->GetColourModel(), M::Rgba);
    const float expected[12] = {0.4f, 0.2f, 0.5f, 1, 0.6f, 0.4f, 0.6f, 1, 0.8f, 0.6f, 0.7f, 1};
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(At<float>(*image, 0, 0, i), expected[i]) << i;
}

TEST(PlanarConversion, BayerMosaicFromColourPlanes) {
    auto image = Image(2, 2, true, S::UInt8, M::Rgb, 25);
    for (std::uint32_t p = 0; p < 3; ++p)
        std::memset(image->GetPlaneData(p), static_cast<int>(10 * (p + 1)), image->GetPlaneBytes());
    ASSERT_TRUE(image->ToBayerMosaic(EBayerPattern::Rggb, true, false));
    EXPECT_EQ(image->GetColourModel(), M::Grey);
    EXPECT_EQ(image->GetBayerPattern(), EBayerPattern::Rggb);
    EXPECT_EQ(image->GetRow(0, 0)[0], 10);
    EXPECT_EQ(image->GetRow(0, 0)[1], 20);
    EXPECT_EQ(image->GetRow(0, 1)[0], 20);
    EXPECT_EQ(image->GetRow(0, 1)[1], 30);
    EXPECT_FALSE(image->ToBayerMosaic(EBayerPattern::Gbrg, true, false));
    EXPECT_TRUE(image->ToBayerMosaic(EBayerPattern::Rggb, true, false));
}

TEST(PlanarConversion, RowKernelChain) {
    auto image = Image(4, 2, true, S::UInt8, M::Grey, 33);
    std::memset(image->GetPlaneData(0), 100, image->GetPlaneBytes());
    auto invert = std::make_shared<CKvRowKernel>([](std::uint8_t* d, const std::uint8_t* s, std::uint64_t units) {
        const auto* in = reinterpret_cast<const float*>(s);
        auto* out = reinterpret_cast<float*>(d);
        for (std::uint64_t i = 0; i < units * 4; ++i) out[i] = 1.0f - in[i];
    });
    ASSERT_TRUE(image->ApplyFloatKernel(invert, M::Grey, false));
    EXPECT_EQ(image->GetRow(0, 1)[3], 155);
    ASSERT_TRUE(image->ApplyFloatKernel(invert, M::Grey, true));
    EXPECT_EQ(image->GetSampleType(), S::Float);
    EXPECT_FLOAT_EQ(At<float>(*image, 0, 1, 3), 100.0f / 255);

    CKvRowKernelChain chain(image.get(), image.get(), nullptr, 1);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(chain.AddStage(0, 0, invert));
    EXPECT_FALSE(chain.AddStage(0, 0, invert));
    EXPECT_FALSE(chain.Run());
}

}  // namespace
