#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "raster/RasterImage.h"
#include "support/ui/TestHost.h"
#include "ui/paint/PaintScope.h"

TEST(PainterSurface, TheFlippedRectTurnsItsEdgesAboutTheAxis) {
    RecordingSurface surface({50, 10, 150, 60}, true, nullptr);
    double scale = 0;
    EXPECT_EQ(surface.GetFlippedSurfaceRect(&scale), (CKvRect{50, 10, 150, 60}));
    EXPECT_EQ(scale, 1.0);
    surface.SetFlip(100, std::numbers::pi / 3);  // cos = 0.5
    EXPECT_EQ(surface.GetFlippedSurfaceRect(&scale), (CKvRect{75, 10, 125, 60}));
    EXPECT_NEAR(scale, 0.5, 1e-12);
    surface.SetFlip(100, std::numbers::pi);  // turned over: the edges swap sides
    EXPECT_EQ(surface.GetFlippedSurfaceRect(nullptr), (CKvRect{150, 10, 50, 60}));
}

TEST(PainterSurface, DirtyRectsAreCutToTheBuffer) {
    RecordingSurface surface({0, 0, 300, 200}, false, nullptr);
    EXPECT_TRUE(surface.GetDirtyRect().IsEmpty());
    surface.Invalidate(nullptr);
    EXPECT_EQ(surface.GetDirtyRect(), (CKvRect{0, 0, 300, 200}));
    surface.ClearDirtyRect();
    const CKvRect outside{290, -5, 400, 10};
    surface.Invalidate(&outside);
    EXPECT_EQ(surface.GetDirtyRect(), (CKvRect{290, 0, 300, 10}));
}

TEST(PainterSurface, ScrollingClampsAtTheFarEdgesAndDirtiesWhatComesIntoView) {
    RecordingSurface surface({10, 20, 110, 70}, true, nullptr);  // a view of 100 × 50
    surface.SetBufferSize({400, 50});
    surface.SetScrollPosition({40, 0});
    EXPECT_EQ(surface.GetScrollPosition(), (CKvPoint{40, 0}));
    EXPECT_EQ(surface.GetDirtyRect(), (CKvRect{40, 0, 140, 50}));  // the whole view at its new place
    surface.ClearDirtyRect();
    surface.SetScrollPosition({1000, 7});
    EXPECT_EQ(surface.GetScrollPosition(), (CKvPoint{300, 0}));
    surface.SetScrollPosition({-20, 0});  // no clamp at 0
    EXPECT_EQ(surface.GetScrollPosition().x, -20);
    // A smaller buffer shrinks the view and pulls the scroll position back.
    surface.SetScrollPosition({300, 0});
    surface.SetBufferSize({80, 30});
    EXPECT_EQ(surface.GetViewSize(), (CKvSize{80, 30}));
    EXPECT_EQ(surface.GetScrollPosition(), (CKvPoint{0, 0}));
    EXPECT_EQ(surface.GetPosition(), (CKvPoint{10, 20}));
    // A larger view grows the buffer.
    surface.SetRect({0, 0, 120, 90});
    EXPECT_EQ(surface.GetBufferSize(), (CKvSize{120, 90}));
}

TEST(PainterSurface, AScopeBeginsAndEndsPaintingOnceHoweverTheHandlerLeaves) {
    RecordingSurface surface({0, 0, 4, 3}, true, nullptr);
    const auto paint = [&](bool early) {
        CKvPaintScope scope(surface);
        EXPECT_TRUE(scope.IsPainting());
        if (early) return;
        scope.Clear(0x80FF8040u);
    };
    paint(true);
    EXPECT_EQ(surface.begins, 1);
    EXPECT_EQ(surface.ends, 1);
    EXPECT_FALSE(surface.IsPainting());
    paint(false);
    EXPECT_EQ(surface.begins, 2);
    EXPECT_EQ(surface.ends, 2);
    ASSERT_NE(surface.GetPixels(), nullptr);
    EXPECT_EQ(surface.GetPixels()->GetWidth(), 4u);
    EXPECT_FALSE(surface.GetPixels()->IsTopToBottom());  // surfaces keep the bottom row first
    EXPECT_TRUE(surface.GetDirtyRect().IsEmpty());
}

TEST(PainterSurface, KeepingContentsOverAResizeKeepsThePixelsAtTheTopLeft) {
    RecordingSurface surface({0, 0, 2, 2}, true, nullptr);
    surface.BeginPaint(true);
    surface.GetPixels()->Fill(0xFF0000FFu);
    surface.EndPaint();
    surface.SetBufferSize({3, 2});
    surface.BeginPaint(true);
    std::uint8_t r, g, b, a;
    surface.GetPixels()->GetPixelRgba8(1, 0, r, g, b, a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(a, 255);
    surface.GetPixels()->GetPixelRgba8(2, 0, r, g, b, a);  // the new column is transparent black
    EXPECT_EQ(a, 0);
    EXPECT_EQ(r, 0);
    surface.EndPaint();
}
