// The viewer's zoom actions on a display that keeps the picture's size on screen (dynamic zoom).
#include <gtest/gtest.h>

#include <memory>

#include "app/QuietDisplay.h"
#include "app/actions/ActionRig.h"
#include "composition/ScreenLayout.h"
#include "imaging/ImageBuffer.h"
#include "support/TestCompositionSource.h"

namespace {

// Dynamic zoom holds a picture at the size it had on screen, so that a shot of another size does not jump; a zoom
// the colourist asks for starts that size again rather than being held back to it.
TEST(ViewerActions, AZoomAskedForStartsTheDynamicZoomsSizeAgain) {
    ActionRig a;
    a.rig.AddSpan(0, 10);
    CKvScreenLayout layout;
    layout.SetPlayheadCount(1, false);
    CTestCompositionSource source;
    const auto image = CKvImageBuffer::Create(
        1000, 500, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false, true));
    source.inputs = {{"A", image.get()}};
    source.composition = "A";
    QuietDisplay display;
    display.size = {1920, 1080};
    display.SetLayout(&layout);
    display.SetDynamicZoom(1);
    display.SetViewSources({&source});
    a.actions.GetContext().display = &display;
    // What the player hands the display at every draw.
    const auto draw = [&] {
        display.SetViewTransform(false, false, a.Engine().GetViewZoom(), a.Engine().GetViewZoom(), 0, 0, false);
        display.UpdateLayout();
        return display.GetZoomX();
    };
    a.Engine().SetViewZoom(1.0, 0);
    ASSERT_DOUBLE_EQ(draw(), 1.0);
    const struct {
        const char* action;
        double zoom;
    } cases[] = {{"Zoom_and_Pan.ZoomPlus", 2.0},
                 {"Zoom_and_Pan.ZoomMinusMainOnly", 1.0},
                 {"Zoom_and_Pan.ZoomMinus", 0.75},
                 {"Zoom_and_Pan.ZoomTo100", 1.0}};
    for (const auto& c : cases) {
        a.Run(c.action);
        EXPECT_DOUBLE_EQ(draw(), c.zoom) << c.action;
    }
    // Without a new reference the display holds the picture at its size: a zoom set behind the actions does not show.
    a.Engine().SetViewZoom(3.0, 0);
    EXPECT_DOUBLE_EQ(draw(), 1.0);
}

}  // namespace
