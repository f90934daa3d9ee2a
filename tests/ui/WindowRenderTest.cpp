#include <gtest/gtest.h>

#include "raster/RasterImage.h"
#include "raster/UIPreferences.h"
#include "support/ui/TestHost.h"
#include "ui/core/Window.h"
#include "ui/paint/PaintScope.h"

namespace {

CKvWindow* NewWindow(CKvWindowContainer* parent, const CKvRect& rect, bool visible = true, bool noSurface = false) {
    return new CKvWindow(parent, rect, {.visible = visible, .noSurface = noSurface}, CKvString("w"));
}

/// Restores a theme colour that a test changes.
struct ThemeColour {
    explicit ThemeColour(int number) : number(number), saved(CKvUIPreferences::Instance().GetThemeColour(number)) {}
    ~ThemeColour() { CKvUIPreferences::Instance().SetThemeColour(number, saved); }
    int number;
    std::uint32_t saved;
};

}  // namespace

TEST(WindowRender, RenderingPaintsOnlyWhatWasInvalidated) {
    TestHost host;
    CKvWindow* window = NewWindow(host.root.get(), {10, 20, 110, 70});
    RecordingSurface& surface = host.SurfaceOf(*window);
    EXPECT_TRUE(window->IsInvalid());
    EXPECT_TRUE(host.root->IsInvalid());
    host.root->RenderChildren(false);
    EXPECT_FALSE(host.root->IsInvalid());
    ASSERT_EQ(surface.clears.size(), 1u);
    EXPECT_EQ(surface.clears[0], window->GetBackground());
    EXPECT_TRUE(surface.IsVisible());
    EXPECT_EQ(surface.GetRect(), (CKvRect{10, 20, 110, 70}));
    host.root->RenderChildren(false);
    EXPECT_EQ(surface.clears.size(), 1u);
    window->SetVisible(false);
    window->Invalidate();
    host.root->RenderChildren(false);
    EXPECT_EQ(surface.clears.size(), 1u);
    EXPECT_FALSE(surface.IsVisible());
    window->Render(true);
    EXPECT_EQ(surface.clears.size(), 2u);
}

TEST(WindowRender, AControlDrawsItsPixelsIntoTheSurfaceItShares) {
    TestHost host;
    CKvWindow* panel = NewWindow(host.root.get(), {100, 100, 400, 300});
    panel->SetBorder({4, 6, 0, 0});
    CKvWindow* group = NewWindow(&panel->GetChildren(), {20, 30, 200, 150}, true, true);
    group->SetBackground(0);
    CKvWindow* control = NewWindow(&group->GetChildren(), {5, 7, 55, 27});
    control->InheritBackground();
    ASSERT_EQ(control->GetBlitTarget(), panel);
    EXPECT_EQ(control->GetBackground(), 0u);
    host.root->RenderChildren(false);
    const auto& draws = host.SurfaceOf(*panel).imageDraws;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].image, static_cast<const CKvFrameBuffer*>(host.SurfaceOf(*control).GetPixels()));
    // Its place in the panel, plus the panel's left and top border margins.
    EXPECT_EQ(draws[0].at, (CKvPoint{25 + 4, 37 + 6}));
    EXPECT_EQ(draws[0].alpha, 256);
    EXPECT_TRUE(draws[0].blend);
    // A control that repaints makes its target repaint too; a hidden one only asks for composition.
    control->Invalidate();
    EXPECT_TRUE(panel->IsInvalid());
    control->SetVisible(false);
    host.root->ClearRecomposeRequest();
    host.root->RenderChildren(true);  // forced: the hidden control paints, but only asks for composition
    EXPECT_EQ(draws.size(), 1u);
    EXPECT_TRUE(host.root->IsRecomposeRequested());
}

TEST(WindowRender, BackgroundsLayTheThemeColourOverTheAncestors) {
    TestHost host;
    ThemeColour theme(1);
    CKvWindow* opaque = NewWindow(host.root.get(), {0, 0, 100, 100});
    EXPECT_EQ(opaque->GetBackground(), 0xFF2D2D2Du);  // an opaque theme colour stands as it is
    opaque->SetBackground(0xFF000000u);
    CKvWindow* tinted = NewWindow(&opaque->GetChildren(), {0, 0, 50, 50});
    tinted->SetBackground(0x400000FFu);  // translucent red, skipped over by nobody
    CKvWindow* clear = NewWindow(&tinted->GetChildren(), {0, 0, 20, 20});
    clear->SetBackground(0);
    CKvUIPreferences::Instance().SetThemeColour(1, 0x80FFFFFFu);
    CKvWindow* child = NewWindow(&clear->GetChildren(), {0, 0, 10, 10});
    // Red over black with f = 65: 255 × 65 >> 8 = 64; alpha 64 + (192 × 255 >> 8) = 255. Then white with
    // f = 129: red 64 + (191 × 129 >> 8) = 160, green and blue 0 + (255 × 129 >> 8) = 128; alpha stays 255.
    EXPECT_EQ(child->GetBackground(), 0xFF8080A0u);

    host.composesAll = true;
    CKvWindow* composed = NewWindow(&clear->GetChildren(), {0, 0, 10, 10});
    EXPECT_EQ(composed->GetBackground(), 0x80FFFFFFu);
    composed->InheritBackground();
    EXPECT_EQ(composed->GetBackground(), 0u);
    EXPECT_EQ(composed->GetBlitTarget(), nullptr);
}

TEST(WindowRender, InheritingWithoutSurfacesTakesTheFirstOpaqueAncestorColour) {
    TestHost host;
    CKvWindow* frame = NewWindow(host.root.get(), {0, 0, 100, 100}, true, true);
    frame->SetBackground(0xFF112233u);
    CKvWindow* plain = NewWindow(&frame->GetChildren(), {0, 0, 50, 50}, true, true);
    plain->SetBackground(0);
    CKvWindow* control = NewWindow(&plain->GetChildren(), {0, 0, 10, 10});
    control->InheritBackground();
    EXPECT_EQ(control->GetBackground(), 0xFF112233u);
    EXPECT_EQ(control->GetBlitTarget(), nullptr);
}

TEST(WindowRender, RaisingTheTopOrLoweringTheBottomChangesNothing) {
    TestHost host;
    CKvWindow* bottom = NewWindow(host.root.get(), {0, 0, 10, 10});
    CKvWindow* top = NewWindow(host.root.get(), {0, 0, 10, 10});
    host.root->ClearRecomposeRequest();
    host.root->RaiseChild(top);
    host.root->LowerChild(bottom);
    EXPECT_FALSE(host.root->IsRecomposeRequested());
    bottom->BringToFront();
    EXPECT_TRUE(host.root->IsRecomposeRequested());
    EXPECT_EQ(host.root->GetChildren(), (std::vector<CKvWindow*>{top, bottom}));
    bottom->SendToBack();
    EXPECT_EQ(host.root->GetChildren(), (std::vector<CKvWindow*>{bottom, top}));
}

TEST(WindowRender, SurfaceMemoryCountsTheDirectChildrenOnly) {
    TestHost host;
    CKvWindow* a = NewWindow(host.root.get(), {0, 0, 10, 10});
    CKvWindow* b = NewWindow(host.root.get(), {0, 0, 10, 10});
    CKvWindow* inner = NewWindow(&a->GetChildren(), {0, 0, 5, 5});
    NewWindow(host.root.get(), {0, 0, 10, 10}, true, true);
    host.SurfaceOf(*a).memory = 400;
    host.SurfaceOf(*b).memory = 1000;
    host.SurfaceOf(*inner).memory = 77;
    EXPECT_EQ(host.root->GetSurfaceMemory(), 1400u);
}

TEST(WindowRender, DestroyingAWindowLeavesNoReferenceBehind) {
    TestHost host;
    CKvWindow* parent = NewWindow(host.root.get(), {0, 0, 100, 100});
    CKvWindow* child = NewWindow(&parent->GetChildren(), {0, 0, 10, 10});
    host.SetFocus(nullptr);
    child->SetCapture(true);
    host.timers.SetTimer(child, 3, 1.0);
    const std::size_t surfaces = host.surfaces.size();
    delete parent;  // takes the child with it
    EXPECT_EQ(host.GetCapture(), nullptr);
    EXPECT_FALSE(host.timers.HasTimer(child, 3));
    EXPECT_EQ(host.surfaces.size(), surfaces - 2);
    EXPECT_TRUE(host.root->GetChildren().empty());
    EXPECT_NE(std::find(host.forgotten.begin(), host.forgotten.end(), child), host.forgotten.end());
}

TEST(WindowRender, DropShadowPiecesLeaveTheWindowClear) {
    TestHost host;
    CKvWindow* window = NewWindow(host.root.get(), {0, 0, 100, 50});
    window->SetShadow(EShadowMode::Drop, 0.5f, 8, {4, 4, 4, 4});
    const auto& pieces = window->BuildShadowPieces();
    ASSERT_FALSE(pieces.empty());
    std::int64_t area = 0;
    for (const CKvShadowPiece& piece : pieces) {
        CKvRect overlap = piece.destination;
        EXPECT_FALSE(overlap.Intersect({0, 0, 100, 50})) << piece.destination.left << "," << piece.destination.top;
        area += std::int64_t{piece.destination.Width()} * piece.destination.Height();
    }
    // The shadow (4, 4, 104, 54) outside the window (0, 0, 100, 50): 100 × 50 − 96 × 46.
    EXPECT_EQ(area, 100 * 50 - 96 * 46);

    window->SetShadow(EShadowMode::Surround, 0.5f, 10, {20, 10, -20, -10});
    area = 0;
    for (const CKvShadowPiece& piece : window->BuildShadowPieces()) {
        CKvRect overlap = piece.destination;
        EXPECT_TRUE(overlap.Intersect({20, 10, 80, 40}) == false);  // the inside of the shadow rect stays clear
        area += std::int64_t{piece.destination.Width()} * piece.destination.Height();
    }
    EXPECT_EQ(area, 100 * 50 - 60 * 30);
    window->SetShadow(EShadowMode::None, 0, 0, {});
    EXPECT_TRUE(window->BuildShadowPieces().empty());
}

TEST(WindowRender, ASleepingWindowIsPassedByUntilItWakes) {
    TestHost host;
    CKvWindow* sleeper = NewWindow(host.root.get(), {0, 0, 10, 10});
    host.root->RenderChildren(false);
    sleeper->SetVisible(false);
    sleeper->GiveBackSurface();
    ASSERT_TRUE(sleeper->IsDormant());
    EXPECT_EQ(host.root->ChildAt({5, 5}, false), nullptr);
    // Hidden without a surface it has nothing to paint or compose: even a forced render asks nothing of it.
    host.root->ClearRecomposeRequest();
    host.root->RenderChildren(true);
    EXPECT_FALSE(host.root->IsRecomposeRequested());
    // A child wakes it: the child paints in a forced render.
    CKvWindow* child = NewWindow(&sleeper->GetChildren(), {0, 0, 5, 5});
    EXPECT_FALSE(sleeper->IsDormant());
    const std::size_t childClears = host.SurfaceOf(*child).clears.size();
    host.root->RenderChildren(true);
    EXPECT_GT(host.SurfaceOf(*child).clears.size(), childClears);
    delete child;
    EXPECT_TRUE(sleeper->IsDormant());
    // Shown again it is hit at once, takes a new surface and paints it whole.
    sleeper->SetVisible(true);
    EXPECT_FALSE(sleeper->IsDormant());
    EXPECT_EQ(host.root->ChildAt({5, 5}, false), sleeper);
    host.root->RenderChildren(false);
    EXPECT_EQ(host.SurfaceOf(*sleeper).clears.size(), 1u);
}
