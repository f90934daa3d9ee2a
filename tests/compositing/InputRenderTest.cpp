#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"
#include "grading/Framing.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 5, kHeight = 3;

float Clamp(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

class InputRender : public ::testing::Test {
protected:
    InputRender() : picture(MakePicture(kWidth, kHeight, TestPixels())) { source.inputs["A"] = picture.get(); }
    static void ExpectEach(const CRenderResult& result, Pixel (*expected)(const Pixel&), float tolerance = 1e-5f) {
        ASSERT_TRUE(result.ok) << result.error;
        const std::vector<Pixel> in = TestPixels();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const Pixel want = expected(in[i]);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(result.pixels[i][c], want[c], tolerance) << "pixel " << i << " channel " << c;
        }
    }

    TempFolder folder;
    std::unique_ptr<CKvImageBuffer> picture;
    CTestCompositionSource source;
    CKvSoftwareCompositingEngine engine;
};

}  // namespace

TEST_F(InputRender, AppliesLutFilesNamedInTheString) {
    // Three inverted curves, and a cube that swaps red and blue (entries red fastest); both clamp their input,
    // and the interpolation stops 0.01 of an entry short of the last one (hence the tolerance).
    std::string curves = "LUT_1D_SIZE 101\n";
    for (int i = 0; i <= 100; ++i) {
        const std::string v = std::to_string(1.0 - i / 100.0);
        curves += v + " " + v + " " + v + "\n";
    }
    folder.WriteFile("invert.cube", curves);
    std::string cube = "LUT_3D_SIZE 17\n";
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r)
                cube +=
                    std::to_string(b / 16.0) + " " + std::to_string(g / 16.0) + " " + std::to_string(r / 16.0) + "\n";
    folder.WriteFile("swap.cube", cube);
    constexpr float kTolerance = 1e-3f;
    const CKvString invert = CKvString("A|") + CKvString(folder.File("invert.cube").c_str()) + CKvString("|*lut");
    ExpectEach(
        RenderString(engine, source, invert, kWidth, kHeight),
        [](const Pixel& p) {
            return Pixel{1 - Clamp(p[0]), 1 - Clamp(p[1]), 1 - Clamp(p[2]), p[3]};
        },
        kTolerance);
    const CKvString swap = CKvString("A|") + CKvString(folder.File("swap.cube").c_str()) + CKvString("|*lut");
    ExpectEach(
        RenderString(engine, source, swap, kWidth, kHeight),
        [](const Pixel& p) {
            return Pixel{Clamp(p[2]), Clamp(p[1]), Clamp(p[0]), p[3]};
        },
        kTolerance);
    // Rendered again from the engine's cache of LUTs.
    ExpectEach(
        RenderString(engine, source, swap, kWidth, kHeight),
        [](const Pixel& p) {
            return Pixel{Clamp(p[2]), Clamp(p[1]), Clamp(p[0]), p[3]};
        },
        kTolerance);
    EXPECT_EQ(
        RenderString(engine, source, CKvString("A|") + CKvString(folder.File("none.cube").c_str()) + CKvString("|*lut"),
                     kWidth, kHeight)
            .error,
        17u);
    folder.WriteFile("junk.cube", "not a table\n");
    EXPECT_EQ(
        RenderString(engine, source, CKvString("A|") + CKvString(folder.File("junk.cube").c_str()) + CKvString("|*lut"),
                     kWidth, kHeight)
            .error,
        15u);
}

TEST_F(InputRender, ConvertsAFramesColourMatrix) {
    // Rows R, G, B over (r, g, b, 1): red takes green plus 0.1, green takes red, blue doubles.
    picture->Attributes().hasColourMatrix = true;
    picture->Attributes().colourMatrix = {0, 1, 0, 0.1f, 1, 0, 0, 0, 0, 0, 2, 0};
    ExpectEach(RenderString(engine, source, CKvString("A"), kWidth, kHeight), [](const Pixel& p) {
        return Pixel{p[1] + 0.1f, p[0], 2 * p[2], p[3]};
    });
}

TEST_F(InputRender, StretchesPixelsByTheirAspect) {
    // Pixels twice as wide as high: the picture is drawn twice as wide about its centre, so output column x
    // shows source position (x + 0.5 - 2.5) / 2 + 2.5, sampled linearly.
    picture->Attributes().hasPixelAspect = true;
    picture->Attributes().pixelAspectX = 2.0;
    const CRenderResult result = RenderString(engine, source, CKvString("A"), kWidth, kHeight);
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<Pixel> in = TestPixels();
    for (int y = 0; y < kHeight; ++y) {
        const Pixel* row = &in[y * kWidth];
        const float weights[5][2] = {{1, 0}, {0.5f, 0.5f}, {1, 0}, {0.5f, 0.5f}, {1, 0}};
        const int left[5] = {1, 1, 2, 2, 3};
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(result.pixels[y * kWidth + x][c],
                            weights[x][0] * row[left[x]][c] + weights[x][1] * row[std::min(left[x] + 1, 4)][c], 1e-5)
                    << x << "," << y;
    }
}

TEST(InputFraming, ResamplesThePictureAboutItsCentre) {
    TempFolder folder;
    constexpr std::int32_t kW = 8, kH = 4;
    std::vector<Pixel> pixels;
    for (int i = 0; i < kW * kH; ++i) pixels.push_back({0.1f * (i % kW), 0.2f * (i / kW), 0.5f, 1});
    auto picture = MakePicture(kW, kH, pixels);
    CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
    framing->enabled = true;
    framing->resample.SetWidth(50, true);
    framing->resample.SetHeight(50, true);
    CTestCompositionSource source;
    source.inputs["A"] = picture.get();
    source.framing = framing.Get();
    CKvSoftwareCompositingEngine engine;
    const CRenderResult result = RenderString(engine, source, CKvString("A"), kW, kH);
    ASSERT_TRUE(result.ok) << result.error;
    // Half size about the centre: output (x, y) shows source ((x + 0.5 - 4) x 2 + 4, (y + 0.5 - 2) x 2 + 2), so
    // (3, 1) is the mean of the four source pixels around (3, 1) and the corner lies outside the picture.
    const auto at = [&](int x, int y) { return pixels[y * kW + x]; };
    for (int c = 0; c < 4; ++c) {
        const float mean = (at(2, 0)[c] + at(3, 0)[c] + at(2, 1)[c] + at(3, 1)[c]) / 4;
        EXPECT_NEAR(result.pixels[1 * kW + 3][c], mean, 1e-5) << c;
        EXPECT_NEAR(result.pixels[0][c], 0.0f, 1e-6) << c;
    }
}
