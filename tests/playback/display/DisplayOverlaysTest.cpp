// The HUD and the LTC status window, and the window composition of the OpenGL display: where the toolkit's
// surfaces land over the picture, read back from a pbuffer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DisplayHost.h"
#include "OpenGLBlitterFixture.h"
#include "PbufferWindow.h"
#include "ShownDisplay.h"
#include "SoftwareSdiBoard.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "playback/display/Hud.h"
#include "playback/display/LtcStatusOverlay.h"
#include "playback/display/OpenGLBlitter.h"
#include "playback/display/OpenGLPainter.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "support/ui/TestHost.h"
#include "ui/core/Event.h"
#include "ui/core/Window.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Slider.h"

namespace {

IKvSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

class DisplayOverlays : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_window.GetFailure(), "");
        ASSERT_TRUE(m_blitter.Initialize(&m_window));
        m_blitter.SetBackColour(0xFF000000);
        m_blitter.SetRootContainer(m_host.root.get());
    }

    CPbufferWindow m_window{16, 8};
    CKvOpenGLBlitter m_blitter{0};
    DisplayHost m_host{m_blitter};
};

/// A display of its own over `window`, on a black picture, for a test that changes the settings first.
struct OwnDisplay {
    explicit OwnDisplay(CPbufferWindow& window) : usable(blitter.Initialize(&window)) {
        blitter.SetBackColour(0xFF000000);
        blitter.SetRootContainer(host.root.get());
    }
    CKvOpenGLBlitter blitter{0};
    DisplayHost host{blitter};
    bool usable;
};

TEST_F(DisplayOverlays, WindowSurfacesLandWhereTheToolkitPutsThemAndOverlaysOnTop) {
    auto* below = new CKvWindow(m_host.root.get(), {1, 1, 9, 5}, {}, "below");
    below->SetBackground(0xFF00FF00);  // green
    auto* child = new CKvWindow(&below->GetChildren(), {2, 1, 4, 3}, {}, "child");
    child->SetBackground(0xFFFF0000);  // blue
    auto* above = new CKvWindow(m_host.root.get(), {6, 3, 12, 7}, {}, "above");
    above->SetBackground(0x800000FF);  // red at half alpha
    above->SetOverlay(true);
    m_host.root->RenderChildren(true);
    m_blitter.Update(true);
    const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 1), 0x00FF00u);
    EXPECT_EQ(at(5, 4), 0x00FF00u);
    EXPECT_EQ(at(9, 1), 0u);
    // The child's rect is in its parent's content coordinates: (1 + 2, 1 + 1) to (1 + 4, 1 + 3).
    EXPECT_EQ(at(2, 1), 0x00FF00u);
    EXPECT_EQ(at(3, 2), 0xFF0000u);
    EXPECT_EQ(at(4, 3), 0xFF0000u);
    EXPECT_EQ(at(5, 3), 0x00FF00u);
    // The overlay lies over the child: half red premultiplied over green, and over the black picture beyond.
    const std::uint32_t over = at(7, 4), alone = at(10, 5);
    EXPECT_NEAR(double(over & 0xFF), 128, 2);
    EXPECT_NEAR(double((over >> 8) & 0xFF), 127, 2);
    EXPECT_NEAR(double(alone & 0xFF), 128, 2);
    EXPECT_EQ(alone >> 8, 0u);
    EXPECT_EQ(at(12, 7), 0u);
    // A new picture alone, the windows unchanged: they are composed over it again.
    m_blitter.MarkPictureDirty();
    (void)m_blitter.Update(false);
    EXPECT_EQ(at(1, 1), 0x00FF00u);
    EXPECT_EQ(at(3, 2), 0xFF0000u);
    delete above;
    delete below;
}

TEST_F(DisplayOverlays, ADisabledChildIsGreyedOnlyWhereItsParentShowsIt) {
    // The child reaches past its parent's right edge (screen x 9): neither its pixels nor its grey lie beyond.
    auto* parent = new CKvWindow(m_host.root.get(), {1, 1, 9, 5}, {}, "parent");
    parent->SetBackground(0xFF00FF00);  // green
    auto* child = new CKvWindow(&parent->GetChildren(), {5, 1, 12, 3}, {}, "child");
    child->SetBackground(0xFFFF0000);  // blue
    child->SetEnabled(false);
    m_host.root->RenderChildren(true);
    m_blitter.Update(true);
    const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
    const std::uint32_t shaded = at(7, 2);
    EXPECT_NE(shaded, 0xFF0000u) << "the disabled child is greyed";
    EXPECT_GT(shaded >> 16, 0x80u) << "its own colour shows under the grey";
    for (const auto& [x, y] : {std::pair{9, 2}, {10, 3}, {12, 2}}) EXPECT_EQ(at(x, y), 0u) << x << ", " << y;
    EXPECT_EQ(at(7, 4), 0x00FF00u);
    delete parent;
}

TEST_F(DisplayOverlays, TheSecondaryDisplaysWindowsGoOutWithThePictureAndTheOthersStayOnTheMainWindow) {
    CPbufferWindow secondary{8, 4, 60.0, &m_window};
    ASSERT_EQ(secondary.GetFailure(), "");
    ASSERT_TRUE(m_blitter.AttachSecondaryDisplay(&secondary));
    m_host.secondaryActive = true;
    auto* main = new CKvWindow(m_host.root.get(), {0, 0, 2, 2}, {}, "main");
    main->SetBackground(0xFF00FF00);  // green
    auto* out = new CKvWindow(m_host.root.get(), {4, 1, 6, 3}, {}, "out");
    out->SetOnSecondaryDisplay(true);
    out->SetBackground(0xFF0000FF);  // red
    m_host.root->RenderChildren(true);
    m_blitter.Update(true);
    const auto on = [](CPbufferWindow& window, std::int32_t x, std::int32_t y) {
        return window.PixelAt(x, y) & 0x00FFFFFF;
    };
    EXPECT_EQ(on(secondary, 4, 1), 0x0000FFu);
    EXPECT_EQ(on(secondary, 5, 2), 0x0000FFu);
    EXPECT_EQ(on(secondary, 0, 0), 0u) << "the main window's own stay off the output";
    EXPECT_EQ(on(m_window, 0, 0), 0x00FF00u);
    EXPECT_EQ(on(m_window, 4, 1), 0u);
    // A change of that window alone reaches the output.
    const int swaps = secondary.GetSwapCount();
    out->SetBackground(0xFFFF0000);  // blue
    out->Invalidate();
    m_blitter.Update(false);
    EXPECT_EQ(secondary.GetSwapCount(), swaps + 1);
    EXPECT_EQ(on(secondary, 4, 1), 0xFF0000u);
    // Without that interface shown, the window is the main window's like any other.
    m_host.secondaryActive = false;
    ASSERT_TRUE(m_blitter.AttachSecondaryDisplay(nullptr));
    m_host.root->RenderChildren(true);
    m_blitter.Update(true);
    EXPECT_EQ(on(m_window, 4, 1), 0xFF0000u);
    delete main;
    delete out;
}

TEST_F(DisplayOverlays, AShadowDarkensTheRampAroundAWindow) {
    m_blitter.SetBackColour(0xFFFFFFFF);
    auto* window = new CKvWindow(m_host.root.get(), {4, 2, 10, 6}, {}, "shadowed");
    window->SetBackground(0xFF00FF00);
    window->SetShadow(EShadowMode::Drop, 1.0f, 2, {0, 0, 2, 2});  // a drop shadow 2 pixels down and right
    m_host.root->RenderChildren(true);
    m_blitter.Update(true);
    const auto grey = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0xFF; };
    EXPECT_EQ(grey(2, 2), 255u) << "far from the window";
    EXPECT_EQ(m_window.PixelAt(5, 3) & 0x00FFFFFF, 0x00FF00u) << "the window itself";
    EXPECT_LT(grey(10, 5), 255u) << "inside the shadow, beside the window";
    EXPECT_LT(grey(10, 5), grey(11, 5)) << "darker nearer the window";
    EXPECT_GT(m_blitter.GetMemoryUsage(), 6u * 4u * 4u) << "the window's texture counts";
    delete window;
}

TEST_F(DisplayOverlays, AWindowsShadowShowsOnlyWhereItsParentShowsIt) {
    // A panel (1, 1)-(9, 7) holds a child whose right edge is the panel's and whose drop shadow falls 2 pixels down
    // and right: to the right it would lie beyond the panel, below it the panel's last row still takes it.
    m_blitter.SetBackColour(0xFFFFFFFF);
    auto* panel = new CKvWindow(m_host.root.get(), {1, 1, 9, 7}, {}, "panel");
    panel->SetBackground(0xFF00FF00);
    auto* child = new CKvWindow(&panel->GetChildren(), {2, 1, 8, 5}, {}, "child");
    child->SetBackground(0xFFFF0000);
    child->SetShadow(EShadowMode::Drop, 1.0f, 2, {0, 0, 2, 2});
    m_host.root->RenderChildren(true);
    m_blitter.Update(true);
    const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
    for (const auto& [x, y] : {std::pair{9, 4}, {10, 4}, {10, 6}, {9, 7}, {5, 7}})
        EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << ", " << y << ": beyond the panel the picture stays as it was";
    EXPECT_LT(at(5, 6) >> 8 & 0xFF, 0xFFu) << "the panel's own last row is in the shadow";
    EXPECT_EQ(at(5, 6) & 0xFF, 0u) << "over the green panel";
    delete panel;
}

TEST_F(DisplayOverlays, BorderBarsLieInsideTheNamedEdgesUnlessTheLayoutIsLocked) {
    // A heavy style (non-zero low byte) along the top and left of a painted window; a light one along the bottom
    // and right of a filled one, whose side bar stops at the bottom bar.
    auto* painted = new CKvWindow(m_host.root.get(), {0, 0, 8, 6}, {}, "painted");
    painted->SetBackground(0xFF00FF00);
    painted->SetBorderBars({0x1, CKvBorderBars::Top | CKvBorderBars::Left});
    CKvWindowFlags noSurface;
    noSurface.noSurface = true;
    auto* filled = new CKvWindow(m_host.root.get(), {9, 1, 15, 7}, noSurface, "filled");
    filled->SetBackground(0xFFFF0000);
    filled->SetBorderBars({0x100, CKvBorderBars::Bottom | CKvBorderBars::Right});
    m_host.root->RenderChildren(true);
    const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
    constexpr std::uint32_t kHeavy = 0x404040, kLight = 0x202020, kGreen = 0x00FF00, kBlue = 0xFF0000;
    const struct {
        std::int32_t x, y;
        std::uint32_t colour;
    } pixels[] = {
        {4, 0, kHeavy},  {4, 2, kHeavy},  {4, 3, kGreen},  {0, 5, kHeavy},  {2, 4, kHeavy},
        {3, 4, kGreen},  {7, 5, kGreen},  {12, 6, kLight}, {12, 5, kLight}, {12, 4, kBlue},
        {14, 1, kLight}, {13, 4, kLight}, {12, 2, kBlue},  {9, 1, kBlue},
    };
    m_blitter.Update(true);
    for (const auto& p : pixels) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << ", " << p.y;
    CKvUIPreferences::Instance().SetWindowLayoutLocked(true);
    painted->RequestRecompose();  // as the windows do when they hear of the lock
    m_blitter.Update(true);
    EXPECT_EQ(at(4, 0), kGreen) << "a locked layout shows no bars";
    EXPECT_EQ(at(12, 6), kBlue);
    CKvUIPreferences::Instance().SetWindowLayoutLocked(false);
    delete filled;
    delete painted;
}

/// A red 6 x 3 message window shown over a black picture. Made anywhere, without a container: the display places it.
struct MessageOverPicture {
    explicit MessageOverPicture(CKvOpenGLBlitter& blitter) : host(blitter) {
        blitter.SetBackColour(0xFF000000);
        blitter.SetRootContainer(host.root.get());
        message.SetBackground(0xFF0000FF);
        blitter.SetMessageWindow(&message);
        blitter.Update(true);
    }
    DisplayHost host;
    CKvWindow message{nullptr, {0, 0, 6, 3}, {}, "message"};
};

TEST(DisplayMessageWindow, ShowsCentredTenPixelsBelowTheTopOfTheOutputUntilRemoved) {
    CPbufferWindow window{20, 16};
    ASSERT_EQ(window.GetFailure(), "");
    CKvOpenGLBlitter blitter{0};
    ASSERT_TRUE(blitter.Initialize(&window));
    MessageOverPicture shown(blitter);
    DisplayHost& host = shown.host;
    CKvWindow& message = shown.message;
    EXPECT_EQ(message.GetRect(), (CKvRect{7, 10, 13, 13}));
    const auto at = [&](std::int32_t x, std::int32_t y) { return window.PixelAt(x, y) & 0x00FFFFFF; };
    for (const auto& [x, y] : {std::pair{7, 10}, {12, 12}, {9, 11}}) EXPECT_EQ(at(x, y), 0x0000FFu) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{6, 10}, {13, 12}, {9, 9}, {9, 13}}) EXPECT_EQ(at(x, y), 0u) << x << ", " << y;
    // Only the interface changes: the kept picture comes back with the message over it.
    host.root->RequestRecompose();
    blitter.Update(false);
    EXPECT_EQ(at(9, 11), 0x0000FFu) << "the message stays";
    // With a secondary display the message goes with the picture, centred on that output.
    CPbufferWindow secondary{24, 16, 60.0, &window};
    ASSERT_EQ(secondary.GetFailure(), "");
    ASSERT_TRUE(blitter.AttachSecondaryDisplay(&secondary));
    blitter.Update(true);
    EXPECT_EQ(message.GetRect(), (CKvRect{9, 10, 15, 13}));
    EXPECT_EQ(secondary.PixelAt(9, 10) & 0x00FFFFFF, 0x0000FFu);
    EXPECT_EQ(secondary.PixelAt(14, 12) & 0x00FFFFFF, 0x0000FFu);
    EXPECT_EQ(at(10, 11), 0u) << "the main window keeps the interface alone";
    ASSERT_TRUE(blitter.AttachSecondaryDisplay(nullptr));
    blitter.SetMessageWindow(nullptr);
    blitter.Update(true);
    EXPECT_EQ(at(9, 11), 0u);
}

TEST(DisplayMessageWindow, GoesOutWithThePictureOnBothStreamsOfAnSdiDualLink) {
    Settings().Set("Application.OpenGLBlitter.SDI.Enable", true);
    Settings().Set("Application.OpenGLBlitter.SDI.SignalFormat", 22);  // 720p 24
    Settings().Set("Application.OpenGLBlitter.SDI.DataFormat", 12);    // dual link
    CPbufferWindow window{16, 8};
    ASSERT_EQ(window.GetFailure(), "");
    CKvOpenGLBlitter blitter{0};
    auto device = std::make_unique<CSoftwareSdiBoard>();
    CSoftwareSdiBoard& board = *device;
    // The message lies at (637, 10) to (643, 13) of the 1280 x 720 output: rows 709 to 707 of the board's, which
    // count from the bottom; row 705 lies below it.
    board.probes = {{640, 708}, {640, 705}};
    blitter.SetSdiDevice(std::move(device));
    ASSERT_TRUE(blitter.Initialize(&window));
    ASSERT_TRUE(blitter.IsSdiRunning());
    MessageOverPicture shown(blitter);
    CKvWindow& message = shown.message;
    EXPECT_EQ(message.GetRect(), (CKvRect{637, 10, 643, 13}));
    ASSERT_EQ(board.shown.size(), 1u);
    EXPECT_EQ(board.shown[0].probed, (std::vector<std::uint32_t>{0x0000FF, 0}));
    EXPECT_EQ(board.shown[0].probedSecond, (std::vector<std::uint32_t>{0x0000FF, 0}));
    blitter.SetMessageWindow(nullptr);
    Settings().Set("Application.OpenGLBlitter.SDI.Enable", false);
    Settings().Set("Application.OpenGLBlitter.SDI.SignalFormat", 12);
    Settings().Set("Application.OpenGLBlitter.SDI.DataFormat", 0);
}

TEST_F(DisplayOverlays, APresentDrawsAgainOnlyWhereAWindowChangedAndTheRestStaysAsItWas) {
    for (const bool partial : {true, false}) {
        Settings().Set("Application.OpenGLBlitter.PartialWindowUpdates", partial);
        OwnDisplay display(m_window);
        ASSERT_TRUE(display.usable);
        auto& [blitter, host, usable] = display;
        auto* left = new CKvWindow(host.root.get(), {1, 1, 5, 4}, {}, "left");
        left->SetBackground(0xFF00FF00);  // green
        auto* right = new CKvWindow(host.root.get(), {9, 2, 13, 6}, {}, "right");
        right->SetBackground(0xFFFF0000);  // blue
        auto* over = new CKvWindow(host.root.get(), {3, 3, 11, 5}, {}, "over");
        over->SetBackground(0x800000FF);  // red at half alpha, over both
        const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
        const auto present = [&] {
            host.root->RenderChildren(false);
            (void)blitter.Update(false);
        };
        const std::vector<CKvRect> whole{{0, 0, 16, 8}};
        host.root->RenderChildren(true);
        (void)blitter.Update(true);
        EXPECT_EQ(blitter.GetLastRedrawnParts(), whole);
        const std::uint32_t greenUnder = at(4, 3);

        // One window repainted: its place alone, the half-red window still blended over it once.
        left->SetBackground(0xFFFFFFFF);
        left->Invalidate();
        present();
        const std::vector<CKvRect> leftOnly{{1, 1, 5, 4}};
        EXPECT_EQ(blitter.GetLastRedrawnParts(), partial ? leftOnly : whole);
        EXPECT_EQ(at(1, 1), 0xFFFFFFu);
        EXPECT_EQ(at(12, 2), 0xFF0000u);
        EXPECT_NE(at(4, 3), greenUnder);
        EXPECT_NEAR(double(at(4, 3) & 0xFF), 255, 1);
        EXPECT_NEAR(double((at(4, 3) >> 8) & 0xFF), 127, 2);
        const std::uint32_t blueUnder = at(10, 4);

        // A window moved: its old place shows what lies under it, the new one the window, under the half red.
        right->SetGeometry({10, 4, 14, 8}, true);
        present();
        if (partial) {
            ASSERT_EQ(blitter.GetLastRedrawnParts().size(), 1u);
            EXPECT_EQ(blitter.GetLastRedrawnParts()[0], (CKvRect{9, 2, 14, 8}));
        }
        EXPECT_EQ(at(9, 2), 0u);
        EXPECT_EQ(at(12, 7), 0xFF0000u);
        EXPECT_EQ(at(10, 4), blueUnder);
        EXPECT_EQ(at(12, 3), 0u);

        // A window hidden: the picture where it was, the others untouched.
        over->SetVisible(false);
        present();
        EXPECT_EQ(at(4, 3), 0xFFFFFFu);
        EXPECT_EQ(at(10, 4), 0xFF0000u);
        EXPECT_EQ(at(7, 4), 0u);
        EXPECT_EQ(at(1, 1), 0xFFFFFFu);
        delete over;
        delete right;
        delete left;
    }
    Settings().Set("Application.OpenGLBlitter.PartialWindowUpdates", true);
}

TEST(DisplayPresent, ShowingOnlyTheChangedPartsShowsWhatAWholeSwapShows) {
    // The same steps shown by whole swaps (partial updates off) and by the parts that changed; a swap leaves the back
    // buffer magenta, so a part shown but not drawn again shows. The last step is swapped whole from the kept frame,
    // so that a drawing that went outside the parts drawn before shows too.
    std::vector<std::vector<std::uint32_t>> shownWhole;
    for (const bool partial : {false, true}) {
        ShownDisplay display(24, 12, partial, 0xFF202020);
        ASSERT_TRUE(display.usable) << display.window.GetFailure();
        auto& [partialUpdates, window, blitter, host, usable] = display;
        auto* left = new CKvWindow(host.root.get(), {1, 1, 7, 6}, {}, "left");
        left->SetBackground(0xFF00FF00);
        auto* right = new CKvWindow(host.root.get(), {14, 2, 20, 9}, {}, "right");
        right->SetBackground(0xFFFF0000);
        // What the parts cut through, each of which must keep inside them: a painted window with bars and a drop
        // shadow, a greyed child that its parent cuts, and a see-through fill with bars of its own.
        auto* framed = new CKvWindow(host.root.get(), {5, 0, 12, 5}, {}, "framed");
        framed->SetBackground(0xFF008080);
        framed->SetBorderBars({0x1, CKvBorderBars::Top | CKvBorderBars::Left});
        framed->SetShadow(EShadowMode::Drop, 0.5f, 2, {0, 0, 2, 2});
        auto* greyed = new CKvWindow(&framed->GetChildren(), {-3, 1, 10, 3}, {}, "greyed");
        greyed->SetBackground(0xFFFF00FF);
        greyed->SetEnabled(false);
        CKvWindowFlags noSurface;
        noSurface.noSurface = true;
        auto* filled = new CKvWindow(host.root.get(), {17, 1, 23, 6}, noSurface, "filled");
        filled->SetBackground(0x80FFFFFF);
        filled->SetBorderBars({0x100, CKvBorderBars::Bottom | CKvBorderBars::Right});
        auto* over = new CKvWindow(host.root.get(), {4, 4, 17, 8}, {}, "over");
        over->SetBackground(0x800000FF);  // blended over both
        const std::function<void()> steps[] = {
            [&] {
                left->SetBackground(0xFFFFFFFF);
                left->Invalidate();
            },
            [&] {
                right->SetGeometry({16, 5, 23, 12}, true);
            },
            [&] { over->SetVisible(false); },
            [&] {
                // Two parts far apart, in one present.
                left->SetGeometry({0, 6, 5, 12}, true);
                right->SetBackground(0xFF00FFFF);
                right->Invalidate();
            },
            [&] {
                window.RefuseParts(true);
                left->SetBackground(0xFF808080);
                left->Invalidate();
            },
        };
        std::vector<std::vector<std::uint32_t>> shown = display.Show(steps);
        if (partial) {
            EXPECT_EQ(window.GetSwapCount(), 2);  // the first frame and the last, whole
            EXPECT_EQ(window.GetPartPresentCount(), int(std::size(steps)) - 1);
            ASSERT_EQ(shown.size(), shownWhole.size());
            for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], shownWhole[i]) << "step " << i;
        } else {
            EXPECT_EQ(window.GetPartPresentCount(), 0);
            shownWhole = std::move(shown);
        }
        delete over;
        delete filled;
        delete framed;
        delete right;
        delete left;
    }
}

// Paints its face whole once, and after that only the spot it is given, so that the surface takes a part upload.
class SpotWindow final : public CKvWindow {
public:
    SpotWindow(CKvWindowContainer* parent, const CKvRect& rect, std::uint32_t face)
        : CKvWindow(parent, rect, {}, "spot"), m_face(face) {}
    void PaintSpot(const CKvRect& spot, std::uint32_t colour) {
        m_spot = spot;
        m_colour = colour;
        m_painted = true;
        Invalidate();
    }

protected:
    void Paint(CKvPaintScope& scope, const CKvRect&) override {
        if (m_painted)
            scope.FillRect(m_spot, m_colour, false);
        else
            scope.Clear(m_face);
    }

private:
    std::uint32_t m_face;
    CKvRect m_spot;
    std::uint32_t m_colour = 0;
    bool m_painted = false;
};

TEST_F(DisplayOverlays, WhatAnOpaqueWindowHidesIsNotDrawnAndAWindowThatTurnsSeeThroughInPartShowsWhatLiesUnder) {
    for (const bool partial : {true, false}) {
        Settings().Set("Application.OpenGLBlitter.PartialWindowUpdates", partial);
        OwnDisplay display(m_window);
        ASSERT_TRUE(display.usable);
        auto& [blitter, host, usable] = display;
        auto* back = new CKvWindow(host.root.get(), {0, 0, 16, 8}, {}, "back");
        back->SetBackground(0xFF00FF00);  // green
        auto* half = new CKvWindow(host.root.get(), {1, 1, 9, 7}, {}, "half");
        half->SetBackground(0x800000FF);                                            // red at half alpha
        auto* opaque = new SpotWindow(host.root.get(), {5, 2, 12, 6}, 0xFFFF0000);  // blue, over part of the red
        auto* clear = new SpotWindow(host.root.get(), {12, 0, 16, 8}, 0);           // nothing, over the green
        const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
        const auto present = [&] {
            host.root->RenderChildren(false);
            (void)blitter.Update(false);
        };
        host.root->RenderChildren(true);
        (void)blitter.Update(true);
        const std::uint32_t redOverGreen = at(2, 2);
        EXPECT_NEAR(double(redOverGreen & 0xFF), 128, 2) << partial;
        EXPECT_NEAR(double((redOverGreen >> 8) & 0xFF), 127, 2) << partial;
        const struct {
            std::int32_t x, y;
            std::uint32_t shown;
        } first[] = {{0, 0, 0x00FF00u}, {2, 6, redOverGreen}, {4, 3, redOverGreen}, {5, 2, 0xFF0000u},
                     {8, 5, 0xFF0000u}, {11, 3, 0xFF0000u},   {9, 6, 0x00FF00u},    {13, 4, 0x00FF00u}};
        for (const auto& [x, y, shown] : first) EXPECT_EQ(at(x, y), shown) << x << ", " << y << " " << partial;

        // A clear spot in the opaque window: what lies under it shows there again, red over green and green.
        opaque->PaintSpot({3, 1, 5, 3}, 0);
        // Ink in the clear window: it shows.
        clear->PaintSpot({1, 2, 2, 3}, 0xFF0000FF);
        present();
        const struct {
            std::int32_t x, y;
            std::uint32_t shown;
        } second[] = {{8, 3, redOverGreen}, {9, 4, 0x00FF00u},  {7, 3, 0xFF0000u},  {10, 3, 0xFF0000u},
                      {8, 5, 0xFF0000u},    {13, 2, 0x0000FFu}, {14, 2, 0x00FF00u}, {13, 3, 0x00FF00u}};
        for (const auto& [x, y, shown] : second) EXPECT_EQ(at(x, y), shown) << x << ", " << y << " " << partial;
        delete clear;
        delete opaque;
        delete half;
        delete back;
    }
    Settings().Set("Application.OpenGLBlitter.PartialWindowUpdates", true);
}

TEST_F(DisplayOverlays, AControlRepaintedInsideALargerWindowDrawsAgainOnlyItsOwnPlace) {
    // A wheel inside the grading panel draws into the panel's surface, which spans the screen's width.
    OwnDisplay display(m_window);
    ASSERT_TRUE(display.usable);
    auto& [blitter, host, usable] = display;
    auto* panel = new CKvWindow(host.root.get(), {0, 2, 16, 8}, {}, "panel");
    panel->SetBackground(0xFF00FF00);  // green
    auto* wheel = new CKvWindow(&panel->GetChildren(), {2, 1, 5, 4}, {.visible = true, .noSurface = true}, "wheel");
    wheel->SetBackground(0xFFFF0000);  // blue
    const auto at = [&](std::int32_t x, std::int32_t y) { return m_window.PixelAt(x, y) & 0x00FFFFFF; };
    host.root->RenderChildren(true);
    (void)blitter.Update(true);
    EXPECT_EQ(at(3, 4), 0xFF0000u);

    wheel->SetBackground(0xFFFFFFFF);
    wheel->Invalidate();
    host.root->RenderChildren(false);
    (void)blitter.Update(false);
    EXPECT_EQ(blitter.GetLastRedrawnParts(), (std::vector<CKvRect>{{2, 3, 5, 6}}));
    EXPECT_EQ(at(3, 4), 0xFFFFFFu);
    EXPECT_EQ(at(10, 4), 0x00FF00u);
    // Moved, the panel changes as a whole again.
    panel->SetGeometry({0, 1, 16, 7}, true);
    host.root->RenderChildren(false);
    (void)blitter.Update(false);
    EXPECT_EQ(blitter.GetLastRedrawnParts(), (std::vector<CKvRect>{{0, 1, 16, 8}}));
    EXPECT_EQ(at(10, 7), 0u);
    EXPECT_EQ(at(3, 3), 0xFFFFFFu);
    delete panel;
}

TEST_F(DisplayOverlays, APainterUploadsOnlyWhatChangedUnlessPartialUpdatesAreOff) {
    for (const bool partial : {true, false}) {
        Settings().Set("Application.OpenGLBlitter.PartialWindowUpdates", partial);
        CKvOpenGLBlitter blitter{0};
        ASSERT_TRUE(blitter.Initialize(&m_window));
        auto surface = blitter.CreatePainter({0, 0, 300, 200}, true);
        auto& painter = dynamic_cast<CKvOpenGLPainter&>(*surface);
        painter.BeginPaint(false);
        painter.Clear(0xFF000000);
        painter.EndPaint();
        ASSERT_NE(painter.GetTexture(), 0u);
        EXPECT_EQ(painter.GetLastUploadTexels(), 300u * 200u);
        EXPECT_EQ(painter.GetSurfaceMemory(), 300u * 200u * 4u);
        painter.BeginPaint(true);
        painter.SetPixel({10, 20}, 0xFFFFFFFF);
        painter.EndPaint();
        EXPECT_EQ(painter.GetLastUploadTexels(), partial ? 1u : 300u * 200u) << partial;
        // Nothing dirty: a flush moves nothing.
        painter.Flush();
        EXPECT_EQ(painter.GetLastUploadTexels(), partial ? 1u : 300u * 200u);
    }
    Settings().Set("Application.OpenGLBlitter.PartialWindowUpdates", true);
}

TEST_F(DisplayOverlays, TheHudShowsByItsModeSizesItselfAndFadesOut) {
    Settings().Set("HUD.Display.Mode", 0u);
    {
        CKvHud hud(m_host.root.get(), m_blitter, &m_host.clock);
        hud.SetVisible(false);
        hud.SetEntry("Gain", "1.25");
        EXPECT_FALSE(hud.IsVisible()) << "mode 0 never shows on a change";
        EXPECT_EQ(hud.GetValue(), "1.25");
        CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
        const std::int32_t w = std::max(font.MeasureText("Gain", 14).width, font.MeasureText("1.25", 30).width);
        EXPECT_EQ(hud.Width(), 2 * 3 + w + 60);
        EXPECT_EQ(hud.Height(), 70);
        hud.SetEntry("", "");
        hud.SetVisible(true);
        EXPECT_FALSE(hud.IsVisible()) << "empty texts keep it hidden";
    }
    EXPECT_EQ(Settings().GetString("HUD.Title", "x"), "");

    Settings().Set("HUD.Display.Mode", 1u);
    CKvHud hud(m_host.root.get(), m_blitter, &m_host.clock);
    hud.SetVisible(false);
    const auto advance = [&](double ms) {
        for (double t = 0; t < ms; t += 50) {
            m_host.clock.AdvanceMs(50);
            m_host.timers.RunDue();
            m_host.Dispatch();
        }
    };
    hud.SetEntry("Gain", "1.25");
    EXPECT_TRUE(hud.IsVisible());
    advance(500);
    hud.SetEntry("Gain", "1.30");
    advance(900);
    EXPECT_TRUE(hud.IsVisible()) << "less than a second since the last change";
    EXPECT_FALSE(hud.IsAnimating());
    advance(400);
    EXPECT_TRUE(hud.IsAnimating()) << "fading";
    advance(1200);
    EXPECT_FALSE(hud.IsVisible()) << "hidden at the fade's end";

    // A slider with the HUD attached shows its label and value there when its value is shown.
    CKvSlider slider(
        m_host.root.get(), {0, 0, 200, 20},
        {.value = 1, .defaultValue = 1, .rangeStart = 0, .rangeEnd = 4, .name = CKvString("lift"), .hud = &hud});
    slider.SetLabel(CKvString("Lift"), false);
    slider.SetValue(0.5, false, true);
    EXPECT_EQ(hud.GetTitle(), "Lift");
    EXPECT_EQ(hud.GetValue(), "0.50");
    EXPECT_TRUE(hud.IsVisible());
    slider.SetValue(0.75, false, false);  // a change that is not shown leaves the HUD alone
    EXPECT_EQ(hud.GetValue(), "0.50");
}

TEST_F(DisplayOverlays, AnotherWindowsFadeLeavesAStandingHudUp) {
    // A slider's value overlay ends its fade with the HUD's own message: that end is the overlay's.
    // The slider lies under the HUD: the HUD hears the message first.
    CKvSlider slider(m_host.root.get(), {0, 0, 200, 20},
                     {.value = 1, .defaultValue = 1, .rangeStart = 0, .rangeEnd = 4, .name = CKvString("gain")});
    Settings().Set("HUD.Display.Mode", 2u);
    CKvHud hud(m_host.root.get(), m_blitter, &m_host.clock);
    hud.SetEntry("Saturation", "1.25");
    hud.SetVisible(true);
    ASSERT_TRUE(hud.IsVisible());
    slider.SetValue(0.5, false, true);
    for (int step = 0; step < 60; ++step) {
        m_host.clock.AdvanceMs(50);
        m_host.timers.RunDue();
        m_host.Dispatch();
    }
    EXPECT_TRUE(hud.IsVisible());
    Settings().Set("HUD.Display.Mode", 0u);
}

TEST_F(DisplayOverlays, TheLtcStatusLinesFollowTheReaderAndTheCapture) {
    using Lines = std::vector<std::pair<CKvString, CKvString>>;
    CKvLtcStatus status;
    EXPECT_EQ(LtcStatusLines(status), (Lines{{"LTC synchronization is disabled", ""}}));

    status.reader.emplace();
    status.reader->weakSignalThreshold = 0.05;
    status.reader->state = 2;
    status.recorder = {48000, 1200, 96000, 0, 5000, 10, 3};
    const Lines capture = {{"", ""},
                           {"Sound recording parameters:", ""},
                           {"  Sampling frequency", "48000 Hz"},
                           {"  Driver position", "1200"},
                           {"  Corrected position", "97200"},
                           {"  Recorded samples", "5000"},
                           {"  Position errors (reset after 10)", "3"}};
    Lines expected = {{"LTC synchronization is running", ""},
                      {"  Weak signal threshold", "0.05 (linear)"},
                      {"  Signal quality", "uneven bit pattern"},
                      {"  No time code was received yet", ""}};
    expected.insert(expected.end(), capture.begin(), capture.end());
    EXPECT_EQ(LtcStatusLines(status), expected);

    status.reader->decodedOnce = true;
    status.reader->lastTimeCode = CKvTimeCode::FromFrames(25 * 3600 + 25 * 61 + 3, 25.0, false);
    status.reader->lastTimeCodeSample = 97000;
    status.reader->moving = true;
    status.reader->forward = false;
    status.reader->predicted = CKvTimeCode::FromFrames(25 * 3600 + 25 * 61 + 5, 25.0, false);
    status.reader->state = 4;
    status.multiplier = 2;
    Lines lines = LtcStatusLines(status);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[2].second, "good");
    EXPECT_EQ(lines[3], (std::pair<CKvString, CKvString>{"  Last received TC", "01:01:01:03"}));
    EXPECT_EQ(lines[4].second, "01:01:01:05");
    EXPECT_EQ(lines[5].second, "200");
    EXPECT_EQ(lines[6].second, "25 FPS");
    EXPECT_EQ(lines[7].second, "2");
    EXPECT_EQ(lines[8].second, "playing (reverse)");
    // A weak signal shows no count; an unknown rate reads as 24.
    status.reader->state = 1;
    status.reader->lastTimeCode = CKvTimeCode();
    lines = LtcStatusLines(status);
    EXPECT_EQ(lines[5].second, "-");
    EXPECT_EQ(lines[6].second, "24 FPS");
}

}  // namespace

TEST(DisplayPresent, PlayingUnpacedShowsWhatAWholeSwapShowsUnderAndAroundTheWindows) {
    // On the internal timer, or where the swap waits for no refresh, the frames go out as parts once a few have been
    // swapped; where it waits, they stay swaps. A panel docked over the picture, shown and hidden while it plays, must
    // cover it and then give it back, never leave a frame behind on the screen.
    using blitter_test::Picture;
    std::vector<std::unique_ptr<CKvImageBuffer>> frames;
    for (std::uint32_t f = 0; f < 4; ++f) {
        std::vector<std::uint32_t> colours(16 * 8);
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = blitter_test::Rgba(40 * f + 10, std::uint32_t(i % 16) * 12, std::uint32_t(i / 16) * 25);
        frames.push_back(Picture(16, 8, colours));
    }
    const struct {
        const char* device;
        bool pacedSwaps;
    } cases[] = {{"Internal", false}, {"OpenGL", false}, {"OpenGL", true}};
    for (const auto& [device, pacedSwaps] : cases) {
        std::vector<std::vector<std::uint32_t>> shownWhole;
        for (const bool partial : {false, true}) {
            // Swaps that wait for nothing are told apart from paced ones by coming at under half a refresh: at one
            // refresh a second, every step does, however slow the machine, and a paced swap never can.
            ShownDisplay display(24, 12, partial, 0xFF202020, pacedSwaps ? 60.0 : 1.0);
            ASSERT_TRUE(display.usable) << display.window.GetFailure();
            auto& [partialUpdates, window, blitter, host, usable] = display;
            if (pacedSwaps) window.PaceSwaps();
            ASSERT_TRUE(blitter.SelectSyncDevice(device));
            blitter.SetFallbackRate(1000.0);
            CKvScreenLayout layout;
            layout.SetPlayheadCount(1, false);
            blitter.SetLayout(&layout);
            CTestCompositionSource source;
            for (std::size_t f = 0; f < frames.size(); ++f) source.inputs["F" + std::to_string(f)] = frames[f].get();
            source.composition = "F0";
            blitter.SetViewSources({&source});
            blitter.SetNotPlaying(false);
            struct : IKvPictureArea {
                CKvRect rect{0, 0, 24, 9};
                bool IsPictureAreaVisible() const override { return true; }
                CKvRect GetPictureAreaRect() const override { return rect; }
            } area;
            blitter.SetPictureArea(&area);
            auto* timeline = new CKvWindow(host.root.get(), {0, 9, 24, 12}, {}, "timeline");
            timeline->SetBackground(0xFF406080);
            auto* panel = new CKvWindow(host.root.get(), {0, 6, 24, 9}, {}, "panel");
            panel->SetBackground(0xFF804020);
            panel->SetVisible(false);
            int frame = 0;
            const auto play = [&] {
                source.composition = CKvString("F") + CKvString(std::to_string(++frame % 4).c_str());
                blitter.SetViewSources({&source});
            };
            std::vector<std::function<void()>> steps(10, play);
            steps.push_back([&] {
                play();
                panel->SetVisible(true);
                area.rect.bottom = 6;
            });
            steps.insert(steps.end(), 5, play);
            steps.push_back([&] {
                play();
                panel->SetVisible(false);
                area.rect.bottom = 9;
            });
            steps.insert(steps.end(), 4, play);
            std::vector<std::vector<std::uint32_t>> shown = display.Show(steps);
            if (partial) {
                // A swap that waits for the refresh paces the picture and stays one.
                if (pacedSwaps)
                    EXPECT_EQ(window.GetPartPresentCount(), 0);
                else
                    EXPECT_GT(window.GetPartPresentCount(), 5) << device;
                ASSERT_EQ(shown.size(), shownWhole.size());
                for (std::size_t i = 0; i < shown.size(); ++i)
                    EXPECT_EQ(shown[i], shownWhole[i]) << device << ", step " << i;
            } else {
                shownWhole = std::move(shown);
            }
            blitter.SetViewSources({});
            blitter.SetLayout(nullptr);
            blitter.SetPictureArea(nullptr);
            delete panel;
            delete timeline;
        }
    }
}
