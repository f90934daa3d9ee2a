#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "support/TempFolder.h"

namespace {

/// A flat colour sampled through an RGGB cell (red top left), as one float channel stored in either row order.
std::unique_ptr<CKvImageBuffer> RggbMosaic(std::uint32_t width, std::uint32_t height, const Pixel& colour,
                                           bool topToBottom) {
    const CKvPixelFormat format(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false,
                                topToBottom);
    auto mosaic = CKvImageBuffer::Create(width, height, format);
    constexpr int kCell[4] = {0, 1, 1, 2};
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<float*>(mosaic->GetWritableRows()[y]);  // picture line y from the top
        for (std::uint32_t x = 0; x < width; ++x) row[x] = colour[kCell[(y % 2) * 2 + x % 2]];
    }
    mosaic->Attributes().isBayer = true;
    mosaic->Attributes().bayerPattern = EBayerPattern::Rggb;
    return mosaic;
}

}  // namespace

TEST(RawInput, IsBalancedAndInterpolatedInEitherRowOrder) {
    TempFolder folder;
    constexpr std::int32_t kWidth = 16, kHeight = 12;
    const Pixel colour{0.3f, 0.5f, 0.7f, 1};
    for (const bool topToBottom : {true, false})
        for (const bool balanced : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (topToBottom ? "top down" : "bottom up") << (balanced ? ", red gain 2" : ""));
            auto mosaic = RggbMosaic(kWidth, kHeight, colour, topToBottom);
            if (balanced) mosaic->GetMetadata().Add(CKvString("Internal.Format.BayerWB.Red"), CKvString("2"));
            CTestCompositionSource source;
            source.inputs["raw"] = mosaic.get();
            CKvSoftwareCompositingEngine engine;
            const CRenderResult result = RenderString(engine, source, CKvString("raw"), kWidth, kHeight);
            ASSERT_TRUE(result.ok) << result.error;
            const Pixel want{balanced ? 0.6f : 0.3f, 0.5f, 0.7f, 1};
            // Away from the edges, where the interpolation's taps clamp.
            for (std::int32_t y = 3; y + 3 < kHeight; ++y)
                for (std::int32_t x = 3; x + 3 < kWidth; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(result.pixels[y * kWidth + x][c], want[c], 1e-5) << x << "," << y << " " << c;
        }
}

TEST(RawInput, EncodesALogCFrameWithTheExposureIndexOfItsMetadata) {
    TempFolder folder;
    // At exposure index 800 mid grey lies 0.005 above the black signal 16/4095, and the program adds 0.0039063096
    // first; grey is encoded at 400/1023. At the nominal 5600 K the white balance leaves the channels alone.
    const float grey = static_cast<float>(0.005 + 16.0 / 4095.0 - 0.0039063096);
    auto frame = MakePicture(3, 1, {{grey, grey, grey, 1}, {grey, grey, grey, 0.5f}, {0, 0, 0, 1}});
    frame->Attributes().isLogC = true;
    frame->GetMetadata().Add(CKvString("Src.Alexa.ISO"), CKvString("800"));
    frame->GetMetadata().Add(CKvString("Src.Alexa.CCT"), CKvString("5600"));
    CTestCompositionSource source;
    source.inputs["logc"] = frame.get();
    CKvSoftwareCompositingEngine engine;
    const CRenderResult result = RenderString(engine, source, CKvString("logc"), 3, 1);
    ASSERT_TRUE(result.ok) << result.error;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(result.pixels[0][c], 400.0 / 1023.0, 2e-5) << c;
        EXPECT_NEAR(result.pixels[1][c], 400.0 / 1023.0, 2e-5) << c;
    }
    EXPECT_NEAR(result.pixels[1][3], 0.5f, 1e-6);  // alpha passes
    EXPECT_LT(result.pixels[2][0], result.pixels[0][0]);
    EXPECT_TRUE(frame->Attributes().isLogC);  // the frame itself is not touched
}
