// The grading panel under the picture in the real Tintara, shown and hidden by the panel actions as a key, a
// remote script or a control panel sends them, and the render dialog on the desktop's Output tab, which takes the
// panel away while it shows.

#include <algorithm>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

/// The render dialog's left column and the band of its "Output" heading, below the desktop's tab row.
constexpr struct { int x, y, level; } kRenderDialog[] = {{100, 22 + 500, 36}, {880, 22 + 20, 55}};

struct TintaraPanels : TintaraScreenFixture {
    /// The top of the windows docked under the picture: the timeline window's, which the grading panel pushes up.
    [[nodiscard]] int Bottom(const char* keep = nullptr) const { return PictureAreaBottom(ScreenPicture(keep)); }
    [[nodiscard]] bool RenderDialogShows() const {
        const Picture screen = ScreenPicture();
        return !screen.Empty() && std::all_of(std::begin(kRenderDialog), std::end(kRenderDialog), [&](const auto& at) {
            const unsigned char* pixel = screen.At(at.x, at.y);
            return pixel[0] == at.level && pixel[1] == at.level && pixel[2] == at.level;
        });
    }
    /// Waits until the windows under the picture start at `bottom` (give or take a row).
    bool Settles(int bottom, const char* keep = nullptr) const {
        int seen = 0;
        const bool settled = WaitFor([&] { return std::abs((seen = Bottom()) - bottom) <= 1; });
        if (keep != nullptr) (void)Bottom(keep);
        if (!settled) ADD_FAILURE() << "the picture's room ends at " << seen << ", not " << bottom;
        return settled;
    }
};

}  // namespace

TEST_F(TintaraPanels, TogglePanelsHidesAndShowsTheGradingPanelAndTheOutputTabTakesItAway) {
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 2));
    // The program starts with the picture's room whole above the timeline window (the footage in it: on a slow
    // start two screens can agree before that window comes); P shows the panel, at least 295 rows high.
    const int bare = StartShown({shots + "/sample.1001.dpx"});
    ASSERT_GT(bare, 0);
    Xdotool("mousemove 960 300 key p");
    int raised = 0;
    ASSERT_TRUE(WaitFor([&] { return (raised = Bottom()) <= bare - 295; })) << raised << " against " << bare;
    ASSERT_TRUE(Settles(raised, "panels-shown.png"));

    // The toggle as any hotkey, remote script or control panel sends it: hidden, then shown again.
    ASSERT_EQ(LauncherCommand("User_Interface.TogglePanels"), 0);
    ASSERT_TRUE(Settles(bare, "panels-hidden.png"));
    ASSERT_EQ(LauncherCommand("User_Interface.TogglePanels"), 0);
    ASSERT_TRUE(Settles(raised));

    // Ctrl+R: the render dialog fills the Output tab and the panel goes; showing the panels goes back to the
    // Monitor first, with the panel.
    Xdotool("key ctrl+r");
    ASSERT_TRUE(WaitFor([&] { return RenderDialogShows(); })) << "no render dialog";
    (void)ScreenPicture("panels-output-tab.png");
    ASSERT_EQ(LauncherCommand("User_Interface.ShowPanels"), 0);
    ASSERT_TRUE(Settles(raised));
    EXPECT_FALSE(RenderDialogShows());

    // A command line sent with -hidegui opens its footage with the panel hidden.
    ASSERT_EQ(Launcher({"-hidegui", shots + "/sample.1001.dpx"}), 0) << ReadAll(folder.File("launcher.txt"));
    ASSERT_TRUE(Settles(bare));
    EXPECT_NE(Log().find("Command line received"), std::string::npos) << Log();
}

// The transport toolbar along the bottom of the 1920 x 1080 window: the grading panel's toggle left of centre, the
// Screen Layout button at the right end, both centred on row 1064.
TEST_F(TintaraPanels, TheToolbarsPanelToggleShowsAndHidesThePanelAndScreenLayoutOnlyShowsIt) {
    constexpr int kToolbarY = 1064, kContextUI = 420, kScreenLayout = 1896;
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 2));
    const int bare = StartShown({shots + "/sample.1001.dpx"});
    ASSERT_GT(bare, 0);
    Click(kContextUI, kToolbarY);
    int raised = 0;
    ASSERT_TRUE(WaitFor([&] { return (raised = Bottom()) <= bare - 295; })) << raised << " against " << bare;
    ASSERT_TRUE(Settles(raised, "toolbar-panel-shown.png"));
    Click(kContextUI, kToolbarY);
    ASSERT_TRUE(Settles(bare, "toolbar-panel-hidden.png"));
    // Screen Layout brings the panel up on its Timeline tab's View page, and a second click keeps it there: the
    // toggle after it, which goes by what shows when it is clicked, then hides the panel.
    Click(kScreenLayout, kToolbarY);
    ASSERT_TRUE(WaitFor([&] { return (raised = Bottom()) <= bare - 295; })) << raised << " against " << bare;
    ASSERT_TRUE(Settles(raised, "toolbar-screen-layout.png"));
    Click(kScreenLayout, kToolbarY);
    Click(kContextUI, kToolbarY);
    EXPECT_TRUE(Settles(bare, "toolbar-screen-layout-again.png")) << "a second Screen Layout hid the panel";
}
