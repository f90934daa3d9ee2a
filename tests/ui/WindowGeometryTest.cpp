#include <gtest/gtest.h>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "raster/UIPreferences.h"
#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"
#include "ui/core/WindowScrollBar.h"

namespace {

/// A window whose content has a fixed size, recording the rects its content size is asked for.
class Content : public CKvWindow {
public:
    Content(CKvWindowContainer* parent, const CKvRect& rect, CKvSize content)
        : CKvWindow(parent, rect, {}, CKvString("content")), content(content) {
        SetGeometry(rect, true);  // the base cannot ask a subclass for its content while it is built
    }
    CKvSize GetContentSize(const CKvRect& rect) override {
        queries.push_back(rect);
        return content;
    }
    CKvSize content;
    std::vector<CKvRect> queries;
};

CKvWindow* NewWindow(CKvWindowContainer* parent, const CKvRect& rect) {
    return new CKvWindow(parent, rect, {}, CKvString("w"));
}

}  // namespace

TEST(WindowGeometry, DegenerateFixedAndMinimumSizes) {
    TestHost host;
    CKvWindow window(host.root.get(), {10, 10, 20, 20}, {}, CKvString("w"));
    window.SetGeometry({50, 60, 40, 60}, true);
    EXPECT_EQ(window.GetRect(), (CKvRect{50, 60, 51, 61}));
    window.SetMinimumSize({30, 0});
    EXPECT_EQ(window.GetRect(), (CKvRect{50, 60, 80, 61}));
    window.SetFixedSize({100, 0});
    window.SetGeometry({0, 0, 10, 10}, true);
    EXPECT_EQ(window.GetRect(), (CKvRect{0, 0, 100, 10}));
    EXPECT_EQ(window.GetSurfaceSize(), (CKvSize{100, 10}));
}

TEST(WindowGeometry, ScrollBarsComeWithContentThatDoesNotFit) {
    TestHost host;
    Content window(host.root.get(), {0, 0, 200, 300}, {100, 400});
    ASSERT_TRUE(window.IsVerticalScrollBarShown());
    EXPECT_FALSE(window.IsHorizontalScrollBarShown());
    EXPECT_EQ(window.GetVerticalScrollBar()->GetRect(), (CKvRect{185, 0, 200, 300}));
    EXPECT_EQ(window.queries.back().Width(), 185);                           // asked again for the narrower area
    EXPECT_EQ(window.GetVerticalScrollBar()->GetParent(), host.root.get());  // a sibling
    EXPECT_EQ(window.GetVerticalScrollBar()->GetTotal(), 400u);
    EXPECT_EQ(window.GetVerticalScrollBar()->GetPage(), 300u);
    EXPECT_EQ(window.GetSurfaceSize(), (CKvSize{185, 400}));

    window.content = {190, 400};
    window.SetGeometry({0, 0, 200, 301}, true);
    ASSERT_TRUE(window.IsHorizontalScrollBarShown());
    EXPECT_TRUE(window.IsVerticalScrollBarShown());
    EXPECT_EQ(window.GetHorizontalScrollBar()->GetRect(), (CKvRect{0, 286, 185, 301}));
    EXPECT_EQ(window.GetVerticalScrollBar()->GetRect(), (CKvRect{185, 0, 200, 301}));
}

TEST(WindowGeometry, OnePixelTooNarrowBringsBothBars) {
    TestHost host;
    Content exact(host.root.get(), {0, 0, 200, 100}, {200, 100});
    EXPECT_FALSE(exact.IsHorizontalScrollBarShown());
    EXPECT_FALSE(exact.IsVerticalScrollBarShown());
    exact.SetGeometry({0, 0, 199, 100}, true);
    EXPECT_TRUE(exact.IsHorizontalScrollBarShown());
    EXPECT_TRUE(exact.IsVerticalScrollBarShown());  // the horizontal bar took 15 pixels of the height
    exact.SetGeometry({0, 0, 300, 200}, true);
    EXPECT_FALSE(exact.IsHorizontalScrollBarShown());
    EXPECT_FALSE(exact.GetHorizontalScrollBar()->IsVisible());  // kept, hidden

    Content resizable(host.root.get(), {0, 0, 50, 50}, {500, 500});
    ASSERT_TRUE(resizable.IsVerticalScrollBarShown());
    resizable.SetResizable(true);
    EXPECT_FALSE(resizable.IsVerticalScrollBarShown());
    resizable.SetGeometry({0, 0, 60, 60}, true);
    EXPECT_FALSE(resizable.IsVerticalScrollBarShown());
    EXPECT_FALSE(resizable.IsHorizontalScrollBarShown());
}

TEST(WindowGeometry, TheWheelScrollsTheContentAndStopsAtZero) {
    TestHost host;
    Content window(host.root.get(), {0, 0, 200, 300}, {185, 1000});
    CKvWindow* child = NewWindow(&window.GetChildren(), {0, 500, 50, 520});
    auto wheel = [&](int delta) {
        auto event = std::make_unique<CKvMouseEvent>(nullptr, EMouseKind::Wheel, 20, 20);
        event->wheelDelta = delta;
        host.Deliver(std::move(event));
    };
    wheel(240);
    EXPECT_EQ(window.GetScrollOffset(), (CKvPoint{0, 240}));
    EXPECT_EQ(child->GetRect().top, 260);  // children move against the content
    EXPECT_EQ(host.SurfaceOf(window).GetScrollPosition(), (CKvPoint{0, 240}));
    wheel(-360);
    EXPECT_EQ(window.GetScrollOffset(), (CKvPoint{0, 0}));
    EXPECT_EQ(child->GetRect().top, 500);
    wheel(5000);
    EXPECT_EQ(window.GetScrollOffset(), (CKvPoint{0, 700}));  // the end of the content
    const int recompositions = host.root->IsRecomposeRequested();
    host.root->ClearRecomposeRequest();
    window.ScrollTo({0, 700});
    EXPECT_FALSE(host.root->IsRecomposeRequested());
    (void)recompositions;
    window.ScrollTo({0, 100});
    EXPECT_EQ(window.GetVerticalScrollBar()->GetPosition(), 100u);
    EXPECT_EQ(child->GetRect().top, 400);
}

TEST(WindowGeometry, ShiftTurnsTheWheelSidewaysAndControlLeavesItToOthers) {
    struct Case {
        const char* name;
        CKvSize content;  // 1000 x 1000 brings both bars, 100 x 1000 the vertical one alone
        bool shift, control;
        CKvPoint offset;
        bool handled;
    };
    const Case cases[] = {
        {"plain", {1000, 1000}, false, false, {0, 120}, true},
        {"shift", {1000, 1000}, true, false, {120, 0}, true},
        {"shift, no horizontal bar", {100, 1000}, true, false, {0, 120}, true},
        {"control", {1000, 1000}, false, true, {0, 0}, false},
        {"no bars", {100, 100}, false, false, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        Content window(host.root.get(), {0, 0, 200, 300}, c.content);
        CKvMouseEvent wheel(nullptr, EMouseKind::Wheel, 20, 20);
        wheel.wheelDelta = 120;
        wheel.shift = c.shift;
        wheel.control = c.control;
        EXPECT_EQ(window.HandleEvent(wheel), c.handled);
        EXPECT_EQ(window.GetScrollOffset(), c.offset);
    }
}

TEST(WindowGeometry, SideDockedWindowsShareTheParentInOrder) {
    TestHost host;
    CKvWindow parent(host.root.get(), {0, 0, 500, 300}, {}, CKvString("parent"));
    CKvWindow* first = NewWindow(&parent.GetChildren(), {0, 0, 100, 10});
    CKvWindow* fill = NewWindow(&parent.GetChildren(), {0, 0, 10, 10});
    CKvWindow* second = NewWindow(&parent.GetChildren(), {0, 0, 100, 10});
    CKvWindow* bottom = NewWindow(&parent.GetChildren(), {0, 0, 10, 40});
    first->SetDockSide(EDockSide::Left);
    fill->SetDockSide(EDockSide::Fill);
    second->SetDockSide(EDockSide::Left);  // goes before the fill window
    bottom->SetDockSide(EDockSide::Bottom);
    EXPECT_EQ(first->GetAllowedResizeEdges(), EWindowEdge::Right);
    EXPECT_EQ(bottom->GetAllowedResizeEdges(), EWindowEdge::Top);
    EXPECT_EQ(fill->GetAllowedResizeEdges(), 0u);
    const CKvRect free = parent.GetChildren().LayoutChildren({0, 0, 500, 300});
    EXPECT_EQ(first->GetRect(), (CKvRect{0, 0, 100, 300}));
    EXPECT_EQ(second->GetRect(), (CKvRect{100, 0, 200, 300}));
    EXPECT_EQ(bottom->GetRect(), (CKvRect{200, 260, 500, 300}));
    EXPECT_EQ(fill->GetRect(), (CKvRect{200, 0, 500, 260}));
    EXPECT_EQ(free, (CKvRect{200, 0, 500, 260}));

    // A docked window that does not fit is hidden at surface level, not squeezed.
    first->SetMinimumSize({0, 400});
    parent.GetChildren().LayoutChildren({0, 0, 500, 300});
    EXPECT_FALSE(first->IsSurfaceVisible());
    EXPECT_TRUE(first->IsVisible());
    first->SetDockSide(EDockSide::Floating);
    EXPECT_EQ(first->GetAllowedResizeEdges(), EWindowEdge::All);
    EXPECT_EQ(parent.GetChildren().GetDockedChildren().size(), 3u);
}

TEST(WindowGeometry, AFloatingWindowReservesAnEdgeOfTheFreeArea) {
    TestHost host;
    CKvWindow parent(host.root.get(), {0, 0, 500, 300}, {}, CKvString("parent"));
    CKvWindow* bar = NewWindow(&parent.GetChildren(), {0, 0, 500, 30});
    CKvWindow* fill = NewWindow(&parent.GetChildren(), {0, 0, 10, 10});
    bar->SetReservedEdge(EDockSide::Top);
    fill->SetDockSide(EDockSide::Fill);
    parent.GetChildren().LayoutChildren({0, 0, 500, 300});
    EXPECT_EQ(fill->GetRect(), (CKvRect{0, 30, 500, 300}));
}

TEST(WindowGeometry, AReservedSideNarrowsOnlyTheDockedWindowsBesideIt) {
    // A column down the right from row 30 to row 260: the bar docked along the bottom (rows 270 to 300) and the
    // strip docked along the top (rows 0 to 30) keep the whole width; the panel above the bar and the fill beside
    // the column stop at its left edge.
    TestHost host;
    CKvWindow parent(host.root.get(), {0, 0, 500, 300}, {}, CKvString("parent"));
    CKvWindow* column = NewWindow(&parent.GetChildren(), {400, 30, 500, 260});
    CKvWindow* bar = NewWindow(&parent.GetChildren(), {0, 0, 10, 30});
    CKvWindow* panel = NewWindow(&parent.GetChildren(), {0, 0, 10, 40});
    CKvWindow* strip = NewWindow(&parent.GetChildren(), {0, 0, 10, 30});
    CKvWindow* fill = NewWindow(&parent.GetChildren(), {0, 0, 10, 10});
    column->SetReservedEdge(EDockSide::Right);
    bar->SetDockSide(EDockSide::Bottom);
    panel->SetDockSide(EDockSide::Bottom);
    strip->SetDockSide(EDockSide::Top);
    fill->SetDockSide(EDockSide::Fill);
    EXPECT_EQ(parent.GetChildren().LayoutChildren({0, 0, 500, 300}), (CKvRect{0, 30, 400, 230}));
    EXPECT_EQ(bar->GetRect(), (CKvRect{0, 270, 500, 300}));
    EXPECT_EQ(panel->GetRect(), (CKvRect{0, 230, 400, 270}));
    EXPECT_EQ(strip->GetRect(), (CKvRect{0, 0, 500, 30}));
    EXPECT_EQ(fill->GetRect(), (CKvRect{0, 30, 400, 230}));
    // Hidden, the column reserves nothing.
    column->SetVisible(false);
    parent.GetChildren().LayoutChildren({0, 0, 500, 300});
    EXPECT_EQ(panel->GetRect(), (CKvRect{0, 230, 500, 270}));
}

TEST(WindowGeometry, AModalDialogIsCentredOnTheStoredPointInsideTheView) {
    TestHost host;
    CKvWindow dialog(host.root.get(), {0, 0, 400, 200}, {}, CKvString("dialog"));
    dialog.SetModal(true);
    host.root->LayoutChildren(host.view);
    EXPECT_EQ(dialog.GetRect(), (CKvRect{760, 440, 1160, 640}));  // the view's centre by default
    CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Application.ModalDialogPosition"), CKvPoint{1900, 50});
    host.root->LayoutChildren(host.view);
    EXPECT_EQ(dialog.GetRect(), (CKvRect{1520, 0, 1920, 200}));
    CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Application.ModalDialogPosition"), CKvPoint{960, 540});
}

TEST(WindowGeometry, SavedPositionsRestoreAndAnEmptyOneIsIgnored) {
    TestHost host;
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    CKvWindow fixed(host.root.get(), {10, 20, 110, 70}, {}, CKvString("fixed"));
    settings.Set(CKvString("Test.Fixed.Position"), CKvRect{300, 400, 900, 900});
    settings.Set(CKvString("Test.Fixed.Locked"), true);
    fixed.SetPositionSettingsKey(CKvString("Test.Fixed"));
    EXPECT_EQ(fixed.GetRect(), (CKvRect{300, 400, 400, 450}));  // not resizable: only moved
    EXPECT_TRUE(fixed.IsLocked());

    CKvWindow sized(host.root.get(), {10, 20, 110, 70}, {}, CKvString("sized"));
    sized.SetResizable(true);
    settings.Set(CKvString("Test.Sized.Position"), CKvRect{0, 0, 0, 0});
    sized.RestorePosition(settings, CKvString("Test.Sized"));
    EXPECT_EQ(sized.GetRect(), (CKvRect{10, 20, 110, 70}));
    settings.Set(CKvString("Test.Sized.Position"), CKvRect{1800, 100, 2100, 300});
    sized.RestorePosition(settings, CKvString("Test.Sized"));
    EXPECT_EQ(sized.GetRect(), (CKvRect{1620, 100, 1920, 300}));  // taken whole, then kept on the screen

    sized.Move({5, 6});
    sized.SavePosition(settings, CKvString("Test.Saved"));
    EXPECT_EQ(settings.GetRect(CKvString("Test.Saved.Position"), CKvRect{}), (CKvRect{5, 6, 305, 206}));
    EXPECT_FALSE(settings.GetBool(CKvString("Test.Saved.Locked"), true));

    // Stored on a 1920 x 1080 screen, restored on a 1280 x 720 one: whole on the screen, no smaller than allowed.
    host.view = {0, 0, 1280, 720};
    sized.SetMinimumSize({900, 500});
    const struct {
        CKvRect saved, restored;
    } smaller[] = {
        {{600, 400, 1880, 1040}, {0, 80, 1280, 720}},     // as wide as the screen
        {{100, 100, 1700, 1000}, {0, 0, 1280, 720}},      // larger than the screen
        {{1500, 900, 1600, 950}, {380, 220, 1280, 720}},  // smaller than its minimum
    };
    for (const auto& [saved, restored] : smaller) {
        settings.Set(CKvString("Test.Sized.Position"), saved);
        sized.RestorePosition(settings, CKvString("Test.Sized"));
        EXPECT_EQ(sized.GetRect(), restored);
    }
}

TEST(WindowGeometry, AMoveOnlyMovesTheSurfaceAndTheChildrenFollow) {
    TestHost host;
    CKvWindow parent(host.root.get(), {100, 100, 300, 300}, {}, CKvString("parent"));
    CKvWindow* child = NewWindow(&parent.GetChildren(), {10, 10, 20, 20});
    parent.Render(true);
    RecordingSurface& surface = host.SurfaceOf(parent);
    const int begins = surface.begins;
    parent.Move({150, 120});
    EXPECT_EQ(parent.GetRect(), (CKvRect{150, 120, 350, 320}));
    EXPECT_EQ(child->GetAbsolutePosition(), (CKvPoint{160, 130}));
    EXPECT_FALSE(parent.IsInvalid());
    parent.Render(false);
    EXPECT_EQ(surface.begins, begins);  // no repaint
    EXPECT_EQ(surface.GetPosition(), (CKvPoint{150, 120}));
    parent.Move({350, 320}, 1, 4);  // bottom-right corner at the point
    EXPECT_EQ(parent.GetRect(), (CKvRect{150, 120, 350, 320}));
}

TEST(WindowGeometry, AContainerThatGoesDeletesItsWindowsButLeavesTheirBarsToThem) {
    auto host = std::make_unique<TestHost>();
    auto* window = new Content(host->root.get(), {0, 0, 100, 100}, {500, 500});
    ASSERT_TRUE(window->IsVerticalScrollBarShown() && window->IsHorizontalScrollBarShown());
    window->BringToFront();  // the bars are the top two children now
    ASSERT_EQ(host->root->GetChildren().size(), 3u);
    EXPECT_NE(host->root->GetChildren().back(), window);
    host.reset();  // deletes the window, which deletes its bars; nothing twice
}

TEST(WindowGeometry, AWindowWithAPositionKeySavesItsPlaceWhenItGoes) {
    TestHost host;
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    {
        CKvWindow window(host.root.get(), {40, 50, 240, 150}, {}, CKvString("kept"));
        window.SetPositionSettingsKey(CKvString("Test.Kept"));  // nothing stored yet: stays where it is
        EXPECT_EQ(window.GetRect(), (CKvRect{40, 50, 240, 150}));
        window.Move({70, 80});
        window.SetLocked(true);
    }
    EXPECT_EQ(settings.GetRect(CKvString("Test.Kept.Position"), CKvRect{}), (CKvRect{70, 80, 270, 180}));
    EXPECT_TRUE(settings.GetBool(CKvString("Test.Kept.Locked"), false));
}
