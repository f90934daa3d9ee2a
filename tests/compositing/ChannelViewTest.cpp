#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "support/TempFolder.h"

namespace {

/// One pixel through "*channelview<index>".
Pixel View(int index, const Pixel& colour) {
    CKvSoftwareCompositingEngine engine;
    auto picture = MakePicture(1, 1, {colour});
    CTestCompositionSource source;
    source.inputs["A"] = picture.get();
    const CRenderResult result =
        RenderString(engine, source, CKvString("A|*channelview") + CKvString::FromInt(index), 1, 1);
    EXPECT_TRUE(result.ok) << index;
    return result.pixels.front();
}

}  // namespace

// Expected values worked out by hand from the formulas of each view, for the colour (0.6, 0.3, 0.15) with alpha
// 0.8: largest 0.6, smallest 0.15, chroma 0.45, red the largest channel.
TEST(ChannelViews, ShowTheirFormulas) {
    TempFolder folder;
    const Pixel c{0.6f, 0.3f, 0.15f, 0.8f};
    const float hue = 0.15f / 0.45f / 6.0f;
    const float x = 0.38180925f, y = 0.35297595f, z = 0.18989235f;
    const float l = 0.65979707f, la = 0.51880805f, lb = 0.58584216f;
    const float luma = 0.37248f, u = 0.3743f, v = 0.66215f, i = 0.6905015f, q = 0.515939f;
    const struct {
        int index;
        Pixel expected;
    } cases[] = {
        {1, {0.6f, 0.6f, 0.6f, 0.6f}},
        {2, {0.3f, 0.3f, 0.3f, 0.3f}},
        {3, {0.15f, 0.15f, 0.15f, 0.15f}},
        {4, {0.6f, 0, 0, 0.8f}},
        {5, {0, 0.3f, 0, 0.8f}},
        {6, {0, 0, 0.15f, 0.8f}},
        {7, {0, 0.3f, 0.15f, 0.8f}},
        {8, {0.6f, 0, 0.15f, 0.8f}},
        {9, {0.6f, 0.3f, 0, 0.8f}},
        {10, {0.8f, 0.8f, 0.8f, 0.8f}},
        {11, {0.792f, 0.18f, 0.09f, 0.8f}},
        {12, {0.648f, 0.27f, 0.135f, 0.8f}},
        {13, {hue, hue, hue, hue}},
        {14, {0.75f, 0.75f, 0.75f, 0.75f}},
        {15, {0.6f, 0.6f, 0.6f, 0.6f}},
        {16, {hue, hue, hue, hue}},
        {17, {0.375f, 0.375f, 0.375f, 0.375f}},
        {18, {0.6f, 0.6f, 0.6f, 0.6f}},
        {19, {x, x, x, x}},
        {20, {y, y, y, y}},
        {21, {z, z, z, z}},
        {22, {l, l, l, l}},
        {23, {la, la, la, la}},
        {24, {lb, lb, lb, lb}},
        {25, {luma, luma, luma, luma}},
        {26, {u, u, u, u}},
        {27, {v, v, v, v}},
        {28, c},  // legal: unchanged
        {29, {luma, luma, luma, luma}},
        {30, {i, i, i, i}},
        {31, {q, q, q, q}},
        {32, c},
        {33, {hue, 0.75f, 0.6f, 0.8f}},
        {34, {hue, 0.6f, 0.375f, 0.8f}},
        {35, {x, y, z, 0.8f}},
        {36, {l, la, lb, 0.8f}},
        {37, {luma, u, v, 0.8f}},
        {38, {luma, i, q, 0.8f}},
    };
    for (const auto& [index, expected] : cases) {
        const Pixel got = View(index, c);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(got[ch], expected[ch], 2e-5) << "view " << index << " channel " << ch;
    }
}

TEST(ChannelViews, FindTheHueOfPrimariesAndGreyAndFlagOnlyIllegalSignals) {
    TempFolder folder;
    // Green wins ties, so grey shows the hue of green.
    const struct {
        Pixel colour;
        float hue;
    } hues[] = {
        {{1, 0, 0, 1}, 0.0f}, {{0, 1, 0, 1}, 1.0f / 3}, {{0, 0, 1, 1}, 2.0f / 3}, {{0.4f, 0.4f, 0.4f, 1}, 1.0f / 3}};
    for (const auto& [colour, hue] : hues) EXPECT_NEAR(View(13, colour)[0], hue, 1e-6);

    // White has no chroma: V is 0.5 + 0 and the signal checks leave it alone.
    const Pixel white{1, 1, 1, 1};
    EXPECT_NEAR(View(27, white)[0], 0.5f, 1e-6);
    EXPECT_NEAR(View(37, white)[2], 0.5f, 1e-6);
    EXPECT_EQ(View(28, white), white);
    // Far above white (Y 1.707, chroma 0.561) the signal is past both limits: red.
    EXPECT_EQ(View(28, Pixel{1.5f, 2.0f, 0.75f, 1}), (Pixel{1, 0, 0, 1}));
    // A pale yellow past the legal top (Y + a about 113%) but within the valid one (about 130%): green.
    EXPECT_EQ(View(28, Pixel{0.9f, 0.85f, 0.2f, 1}), (Pixel{0, 1, 0, 1}));
}

TEST(ChannelViews, BlackAndWhatClampsToItHaveNoSaturation) {
    // The saturations divide by the largest channel or by the sum of the largest and smallest, both 0 for black
    // and for a negative colour, which clamps to black: 0, not the quotient's NaN.
    const struct {
        int index;
        int channel;
    } saturations[] = {{14, 0}, {18, 0}, {33, 1}, {34, 1}};
    for (const Pixel& colour : {Pixel{0, 0, 0, 1}, Pixel{-0.25f, -0.1f, -0.5f, 1}})
        for (const auto& [index, channel] : saturations)
            EXPECT_EQ(View(index, colour)[channel], 0.0f) << "view " << index << " of " << colour[0];
    // A grey just above black keeps the formula: no chroma.
    EXPECT_NEAR(View(14, Pixel{0.01f, 0.01f, 0.01f, 1})[0], 0.0f, 1e-6);
}
