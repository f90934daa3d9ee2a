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
