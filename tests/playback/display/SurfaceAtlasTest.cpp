// The surface atlas of the OpenGL display and the batch that draws a kept frame's windows from it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "DisplayHost.h"
#include "PbufferWindow.h"
#include "ShownDisplay.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/SurfaceAtlas.h"
#include "ui/core/Window.h"

namespace {

bool Overlap(const CKvSurfaceAtlas::Slot& a, const CKvSurfaceAtlas::Slot& b) {
    CKvRect both = a.rect;
    return a.texture == b.texture && both.Intersect(b.rect);
}

TEST(SurfaceAtlas, PlacesSurfacesApartReusesWhatIsGivenBackAndOpensAPageWhenOneIsFull) {
    CPbufferWindow window{8, 8};
    ASSERT_EQ(window.GetFailure(), "");
    CKvOpenGLBlitter blitter{0};
    ASSERT_TRUE(blitter.Initialize(&window));
    CKvSurfaceAtlas& atlas = blitter.GetSurfaceAtlas();
    const CKvSurfaceAtlas::Slot white{atlas.GetWhitePage(), {0, 0, 8, 8}};
    ASSERT_NE(white.texture, 0u);

    // Sizes of a timeline's controls, low ones sharing shelves, none over another or over the white block.
    const struct {
        std::int32_t width, height;
    } sizes[] = {{40, 23}, {1920, 131}, {22, 23}, {1904, 18}, {3, 3}, {999, 18}, {1000, 18}, {74, 19}, {2048, 8}};
    std::vector<CKvSurfaceAtlas::Slot> slots;
    for (const auto& [width, height] : sizes) {
        const CKvSurfaceAtlas::Slot slot = atlas.Allocate(width, height);
        ASSERT_FALSE(slot.IsEmpty()) << width << " x " << height;
        EXPECT_EQ(slot.rect.Width(), width);
        EXPECT_EQ(slot.rect.Height(), height);
        EXPECT_TRUE(slot.rect.left >= 0 && slot.rect.top >= 0 && slot.rect.right <= CKvSurfaceAtlas::kPageSize &&
                    slot.rect.bottom <= CKvSurfaceAtlas::kPageSize);
        EXPECT_FALSE(Overlap(slot, white)) << width << " x " << height;
        for (const CKvSurfaceAtlas::Slot& other : slots) EXPECT_FALSE(Overlap(slot, other)) << width << " x " << height;
        slots.push_back(slot);
    }
    EXPECT_EQ(atlas.GetPageCount(), 1u);

    // Given back, the room of two neighbours takes one surface as wide as both.
    atlas.Free(slots[5]);
    atlas.Free(slots[6]);
    const CKvSurfaceAtlas::Slot joined = atlas.Allocate(1999, 18);
    EXPECT_EQ(joined.rect.left, slots[5].rect.left);
    EXPECT_EQ(joined.rect.top, slots[5].rect.top);

    // Too large for a page's shelf: a texture of its own.
    EXPECT_TRUE(atlas.Allocate(CKvSurfaceAtlas::kPageSize + 1, 10).IsEmpty());
    EXPECT_TRUE(atlas.Allocate(10, CKvSurfaceAtlas::kTallest + 1).IsEmpty());
    EXPECT_TRUE(atlas.Allocate(0, 10).IsEmpty());

    // Full shelves of the tallest until the page has no rows left: the next goes to a second page.
    std::vector<CKvSurfaceAtlas::Slot> tall;
    while (atlas.GetPageCount() == 1) {
        tall.push_back(atlas.Allocate(CKvSurfaceAtlas::kPageSize, CKvSurfaceAtlas::kTallest));
        ASSERT_FALSE(tall.back().IsEmpty());
        ASSERT_LT(tall.size(), 9u);
    }
    EXPECT_NE(tall.back().texture, white.texture);
    EXPECT_EQ(atlas.GetWhitePage(), white.texture);
    for (std::size_t i = 0; i + 1 < tall.size(); ++i) EXPECT_EQ(tall[i].texture, white.texture);
}

TEST(SurfaceAtlas, AKeptFramesWindowsGoToTheDriverInAFewDrawsAndShowWhatTheyShowDrawnOneByOne) {
    // Windows of every kind a frame composes in turns, opaque and see-through, surfaces and fills, with bars, over a
    // surface too tall for the atlas: shown whole (partial updates off: each drawn by itself) and from the kept frame
    // (in the batch), the same at every step.
    std::vector<std::vector<std::uint32_t>> shownWhole;
    for (const bool partial : {false, true}) {
        ShownDisplay display(48, 300, partial, 0xFF000000);
        ASSERT_TRUE(display.usable) << display.window.GetFailure();
        auto& [partialUpdates, window, blitter, host, usable] = display;
        auto* back = new CKvWindow(host.root.get(), {0, 0, 48, 290}, {}, "back");
        back->SetBackground(0xFF00FF00);  // green
        CKvWindowFlags noSurface;
        noSurface.noSurface = true;
        std::vector<CKvWindow*> row;
        for (std::int32_t i = 0; i < 8; ++i) {
            const CKvRect rect{2 + 6 * i, 4, 6 + 6 * i, 12};
            auto* control = new CKvWindow(host.root.get(), rect, i % 4 < 2 ? CKvWindowFlags{} : noSurface, "control");
            control->SetBackground(i % 2 == 0 ? 0xFFFF0000 : 0x800000FF);  // blue, red at half alpha
            if (i % 3 == 0) control->SetBorderBars({0x1, CKvBorderBars::Top | CKvBorderBars::Right});
            row.push_back(control);
        }
        const std::uint64_t drawsBefore = blitter.GetBatchedDrawCount();
        std::vector<std::vector<std::uint32_t>> shown = display.Show({});
        if (partial) {
            // A texture of its own for the back, then the atlas in one draw without blending and one with.
            EXPECT_LE(blitter.GetBatchedDrawCount() - drawsBefore, 4u);
            EXPECT_GE(blitter.GetBatchedDrawCount() - drawsBefore, 2u);
        }
        const auto at = [&](std::int32_t x, std::int32_t y) {
            return shown.front()[std::size_t(y * 48 + x)] & 0xFFFFFF;
        };
        EXPECT_EQ(at(1, 20), 0x00FF00u);  // the back, from its own texture
        EXPECT_EQ(at(1, 295), 0u);        // the picture below it
        EXPECT_EQ(at(2, 8), 0xFF0000u);   // a surface from the atlas
        EXPECT_EQ(at(15, 8), 0xFF0000u);  // a fill from its white texels
        EXPECT_EQ(at(5, 4), 0x404040u);   // a bar
        EXPECT_EQ(at(2, 11), 0xFF0000u);  // no bar at the bottom or the left
        EXPECT_NEAR(double(at(9, 8) & 0xFF), 128, 2);
        EXPECT_NEAR(double((at(9, 8) >> 8) & 0xFF), 127, 2);
        const std::function<void()> steps[] = {
            [&] {
                row[1]->SetBackground(0xFFFFFFFF);
                row[1]->Invalidate();
            },
            [&] {
                row[0]->SetGeometry({20, 20, 30, 280}, true);
            },  // now too tall for the atlas
            [&] { row[4]->SetVisible(false); },
        };
        for (auto& frame : display.Show(steps)) shown.push_back(std::move(frame));
        if (partial) {
            ASSERT_EQ(shown.size(), shownWhole.size());
            for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], shownWhole[i]) << "step " << i;
        } else {
            shownWhole = std::move(shown);
        }
        for (CKvWindow* control : row) delete control;
        delete back;
    }
}

TEST(SurfaceAtlas, ASurfaceOfItsOwnKeepsItsTexelsWhenTheFirstPageIsMadeInTheMiddleOfTheBatch) {
    // Every surface too tall for the atlas, so that no page exists until the bars of the first ask for white texels:
    // making that page binds it, and the surface gathered before had to be drawn from its own texture still.
    for (const bool partial : {false, true}) {
        ShownDisplay display(48, 300, partial, 0xFF000000);
        ASSERT_TRUE(display.usable) << display.window.GetFailure();
        auto* back = new CKvWindow(display.host.root.get(), {0, 0, 48, 290}, {}, "back");
        back->SetBackground(0xFF00FF00);  // green
        back->SetBorderBars({0x1, CKvBorderBars::Top | CKvBorderBars::Left});
        const std::vector<std::uint32_t> shown = display.Show({}).front();
        const auto at = [&](std::int32_t x, std::int32_t y) { return shown[std::size_t(y * 48 + x)] & 0xFFFFFF; };
        EXPECT_EQ(at(20, 100), 0x00FF00u) << "partial " << partial;
        EXPECT_EQ(at(1, 100), 0x404040u) << "partial " << partial;
        EXPECT_EQ(at(20, 1), 0x404040u) << "partial " << partial;
        delete back;
    }
}

}  // namespace
