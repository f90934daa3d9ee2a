// The colour readout over the OpenGL display, read back from a pbuffer: its column, its swatches of the source
// and the rendered pixel, and its value texts.
#include <gtest/gtest.h>

#include "DisplayHost.h"
#include "PbufferWindow.h"
#include "composition/ScreenLayout.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/ColourReadout.h"
#include "playback/display/OpenGLBlitter.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "support/TestCompositionSource.h"
#include "support/ui/PixelHost.h"  // the staged bundle's fonts, for the value texts

namespace {

TEST(ColourReadout, ValuesPrintWithoutTheirLeadingZeroAndHueLightnessAndSaturationComeFromTheClampedColour) {
    const struct {
        double value;
        const char* text;
    } values[] = {{0.25, ".250"}, {1.0, "1.000"}, {1.5, "1.500"}, {0.0, ".000"}, {-0.25, "-0.250"}};
    for (const auto& v : values) EXPECT_STREQ(KvReadoutValueText(v.value).GetText(), v.text) << v.value;
    // Out-of-range channels are clamped first: 1.5, -1, 0 reads as pure red.
    const struct {
        double r, g, b;
        double hue, lightness, saturation;
    } colours[] = {{1, 0, 0, 0, 0.5, 1}, {0.5, 0.5, 0.5, 0, 0.5, 0}, {1.5, -1, 0, 0, 0.5, 1}, {2, 2, 2, 0, 1, 0}};
    for (const auto& c : colours) {
        const SKvHls hls = KvReadoutHls(c.r, c.g, c.b);
        EXPECT_NEAR(hls.hue, c.hue, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hls.lightness, c.lightness, 1e-9) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hls.saturation, c.saturation, 1e-9) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ColourReadout, ShowsOneCentredColumnWithTheSourceAndRenderedSwatchesAndHidesOffThePicture) {
    CPbufferWindow window{480, 140};
    ASSERT_EQ(window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
    CKvOpenGLBlitter blitter{0};
    ASSERT_TRUE(blitter.Initialize(&window));
    DisplayHost host{blitter};
    blitter.SetRootContainer(host.root.get());
    blitter.SetBackColour(0xFF000000);
    // A 4 x 2 picture of one colour, centred: (238, 69) to (242, 71).
    auto picture = CKvImageBuffer::Create(
        4, 2, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true));
    for (std::uint32_t y = 0; y < 2; ++y) {
        auto* row = reinterpret_cast<float*>(picture->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < 4; ++x) {
            row[4 * x] = 1.0f, row[4 * x + 1] = 0.5f, row[4 * x + 2] = 0.0f, row[4 * x + 3] = 1.0f;
        }
    }
    CTestCompositionSource source;
    source.inputs = {{"A", picture.get()}};
    source.composition = "A";
    CKvScreenLayout layout;
    layout.SetPlayheadCount(1, false);
    blitter.SetLayout(&layout);
    blitter.SetViewSources({&source});

    blitter.Update(true);  // the display learns its window's size
    auto* readout = new CKvColourReadout(host.root.get(), {300, 10, 762, 90}, blitter);
    readout->SetVisible(true);
    readout->SetValues({239, 69});
    blitter.Update(true);
    // Moved to the top centre: 462 wide from 240 - 231 = 9, at 24. One column of 231 shows centred, 115 on.
    EXPECT_EQ(readout->GetRect(), (CKvRect{9, 24, 471, 104}));
    ASSERT_TRUE(readout->GetSurface()->IsVisible());
    const auto at = [&window](std::int32_t x, std::int32_t y) { return window.PixelAt(x, y) & 0x00FFFFFFu; };
    const std::int32_t left = 9 + 115;
    EXPECT_EQ(at(left + 1, 24 + 78), 0xFFFFFFu) << "white: the point's view is the one shown";
    EXPECT_EQ(at(left - 2, 24 + 78), 0u) << "nothing left of the column";
    // The swatches beside the label box: the source colour, and 21 pixels lower the rendered one.
    EXPECT_EQ(at(left + 221, 24 + 26), 0x007FFFu);
    EXPECT_EQ(at(left + 221, 24 + 47), 0x007FFFu);

    // The fourth text column, the alpha, holds a value on each of its rows: the source's on rows 1 and 2, the
    // rendered one's on rows 3 and 4. Its values end at the text area's right edge, 205 of the column's 231.
    const std::int32_t pitch = CKvUIPreferences::Instance().GetRegularFont().LinePitch(10.0f);
    for (std::int32_t row = 1; row <= 4; ++row) {
        int inked = 0;  // dark pixels: the black text
        for (std::int32_t y = 24 + 6 + row * pitch; y < 24 + 6 + (row + 1) * pitch; ++y)
            for (std::int32_t x = left + 180; x < left + 205; ++x) inked += (at(x, y) & 0x808080u) == 0 ? 1 : 0;
        EXPECT_GT(inked, 5) << "no alpha value on row " << row;
    }

    // Off the picture the surface hides, the window stays.
    readout->SetValues({5, 5});
    blitter.Update(true);
    EXPECT_TRUE(readout->IsVisible());
    EXPECT_FALSE(readout->GetSurface()->IsVisible());
    EXPECT_EQ(at(left + 1, 24 + 78), 0u);
    delete readout;
}

}  // namespace
