#include <gtest/gtest.h>

#include <vector>

#include "app/FakeDisplayModes.h"
#include "app/MainWindowPlacement.h"
#include "core/settings/Settings.h"

namespace {

struct Placement : ::testing::Test {
    std::unique_ptr<CKvMainWindowPlacement> Make() {
        return std::make_unique<CKvMainWindowPlacement>(settings, modes, nullptr, CKvRect{0, 0, 1919, 1049});
    }
    void Set(const char* key, std::uint32_t value) { settings.Set(CKvString(key), value); }
    CKvSettings settings{CKvString(), CKvString("values"), false};
    FakeModes modes;
};

}  // namespace

TEST_F(Placement, FindsTheLargestOrTheAskedModeLastMatchWinning) {
    CKvVideoModeList list(modes, nullptr, nullptr);
    ASSERT_TRUE(list.Enumerate());
    EXPECT_EQ(list.GetCurrentMode(), 1u);
    const struct {
        std::int64_t w, h, bpp, hz;
        std::int32_t index;
    } cases[] = {{-1, -1, -1, -1, 2}, {1920, 1080, 32, -1, 2}, {1920, 1200, 0, 0, -1},
                 {0, 0, 0, 0, 1},     {1280, -1, -1, -1, 3},   {1024, 768, 0, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(list.FindMode(c.w, c.h, c.bpp, c.hz), c.index) << c.w << "x" << c.h;
    EXPECT_EQ(list.FindModeByText(CKvString("1920 x 1080, 32 bpp, 75 hz")), 2);
    // Size alone: the largest depth at the current rate, which 1280 x 1024 does not have.
    EXPECT_EQ(list.FindModeByText(CKvString("1920 X 1080")), 1);
    EXPECT_EQ(list.FindModeByText(CKvString("1280 x 1024")), -1);
    EXPECT_EQ(list.FindModeByText(CKvString("wide")), -1);
    CKvString text;
    ASSERT_TRUE(list.GetMode(3, &text, nullptr));
    EXPECT_EQ(text, CKvString("1280 x 1024, 32 bpp, 85 Hz"));
    EXPECT_FALSE(list.GetMode(4, &text, nullptr));
}

TEST_F(Placement, ReadsItsSettingsMendingWhatIsOutOfRange) {
    Set("Application.MainWindow.WindowState", 7);
    Set("Application.MainWindow.Fullscreen.Mode", 5);
    settings.Set(CKvString("Application.MainWindow.Position"), CKvRect{500, 400, 100, 50});
    auto placement = Make();
    EXPECT_EQ(placement->GetState(), CKvMainWindowPlacement::Normal);
    EXPECT_EQ(placement->GetFullScreenMode(), CKvMainWindowPlacement::WholeDesktop);
    EXPECT_EQ(placement->GetNormalRect(), (CKvRect{100, 50, 500, 400}));
    EXPECT_EQ(placement->GetFullScreenRect(), (CKvRect{0, 0, 1920, 1080}));
    // Written back at once, the chosen mode with it.
    EXPECT_EQ(settings.GetUInt(CKvString("Application.MainWindow.WindowState"), 0), 1u);
    EXPECT_EQ(settings.GetUInt(CKvString("Application.MainWindow.Fullscreen.Hz"), 0), 60u);
}

TEST_F(Placement, FirstStartIsMaximisedOverTheAvailableArea) {
    auto placement = Make();
    EXPECT_EQ(placement->GetState(), CKvMainWindowPlacement::Maximised);
    EXPECT_EQ(placement->GetNormalRect(), (CKvRect{0, 0, 1919, 1049}));
}

TEST_F(Placement, LeavingFullScreenReturnsToTheStateBeforeIt) {
    auto placement = Make();
    ASSERT_EQ(placement->GetState(), CKvMainWindowPlacement::Maximised);
    ASSERT_TRUE(placement->ToggleFullScreen());
    EXPECT_EQ(placement->GetState(), CKvMainWindowPlacement::FullScreen);
    placement->SetNormal();  // no effect in full screen
    placement->SetMaximised();
    EXPECT_EQ(placement->GetState(), CKvMainWindowPlacement::FullScreen);
    ASSERT_TRUE(placement->ToggleFullScreen());
    EXPECT_EQ(placement->GetState(), CKvMainWindowPlacement::Maximised);
    placement->SetNormal();
    placement->StoreGeometry({10, 20, 810, 620});
    EXPECT_EQ(placement->GetNormalRect(), (CKvRect{10, 20, 810, 620}));
}

TEST_F(Placement, AVideoModeThatCannotBeSetLeavesTheWindowAsItWas) {
    Set("Application.MainWindow.Fullscreen.Mode", 2);
    Set("Application.MainWindow.Fullscreen.Width", 1024);
    Set("Application.MainWindow.Fullscreen.Height", 768);
    modes.canSwitch = false;
    auto placement = Make();
    EXPECT_EQ(placement->GetFullScreenRect(), (CKvRect{0, 0, 1024, 768}));
    EXPECT_FALSE(placement->ToggleFullScreen());
    EXPECT_EQ(placement->GetState(), CKvMainWindowPlacement::Maximised);
    modes.canSwitch = true;
    ASSERT_TRUE(placement->ToggleFullScreen());
    EXPECT_EQ(modes.current, (SKvVideoMode{1024, 768, 32, 60}));
    ASSERT_TRUE(placement->ToggleFullScreen());
    EXPECT_EQ(modes.restores, 1);
}

TEST_F(Placement, AConfiguredModeThatIsGoneFallsBackStepByStep) {
    const struct {
        std::uint32_t w, h, bpp, hz;
        std::int32_t chosen;
    } cases[] = {{1920, 1080, 32, 50, 1},   // the same size and depth at the current rate
                 {1024, 768, 16, 60, 0},    // the same size at the current depth and rate
                 {1600, 1200, 32, 60, 1}};  // the current mode
    for (const auto& c : cases) {
        Set("Application.MainWindow.Fullscreen.Width", c.w);
        Set("Application.MainWindow.Fullscreen.Height", c.h);
        Set("Application.MainWindow.Fullscreen.Bpp", c.bpp);
        Set("Application.MainWindow.Fullscreen.Hz", c.hz);
        EXPECT_EQ(Make()->GetChosenMode(), c.chosen) << c.w << "x" << c.h << "@" << c.hz;
    }
}

TEST_F(Placement, SwitchingWhileTheDisplayIsChangedReportsSuccessWithoutSwitching) {
    CKvVideoModeList list(modes, nullptr, nullptr);
    ASSERT_TRUE(list.Enumerate());
    ASSERT_TRUE(list.SetVideoMode(0));
    EXPECT_TRUE(list.SetVideoMode(3));
    EXPECT_EQ(modes.changes, 1);
    EXPECT_EQ(list.GetActiveMode(), 0u);
    EXPECT_FALSE(list.SetVideoMode(9));
}

TEST_F(Placement, ChoosingAWidthKeepsDepthAndRateWhereAModeHasThem) {
    auto placement = Make();
    ASSERT_EQ(placement->GetChosenMode(), 1);
    placement->SetModeWidth(1280);
    EXPECT_EQ(placement->GetChosenMode(), 3);  // 1280 x 1024 has no 60 Hz: the rate of the first one stays
    placement->SetModeWidth(1920);
    EXPECT_EQ(placement->GetChosenMode(), 1);
    placement->SetModeHz(75);
    EXPECT_EQ(placement->GetChosenMode(), 2);
    placement->SetModeHz(100);  // none: the chosen mode stays
    EXPECT_EQ(placement->GetChosenMode(), 2);
}
