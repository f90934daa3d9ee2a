// The Clip tab of the real Tintara: a shot reversed there plays from its last frame, is saved so and comes back
// with one undo; its colour space's exposure shows in the picture. A mirror ticked there leaves the reel's time codes
// in the saved file, and one undo gives back the file of before.

#include <algorithm>
#include <regex>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

struct TintaraClipPages : TintaraScreenFixture {
    TintaraClipPages() : TintaraScreenFixture({"ffmpeg -version"}) {}

    /// The top of the page under the Clip tab's buttons: its dark row over a light one at the screen's left edge,
    /// the lowest such pair above the toolbar; 0 before it is drawn.
    static int PageTop(const Picture& screen) {
        int top = 0;
        for (int y = screen.height / 2; y + 1 < screen.height - 40; ++y) {
            const unsigned char* dark = screen.At(2, y);
            const unsigned char* light = screen.At(2, y + 1);
            if (dark[0] == 0x19 && dark[1] == 0x19 && dark[2] == 0x19 && light[0] == 0x37 && light[1] == 0x37 &&
                light[2] == 0x37)
                top = y;
        }
        return top > PictureAreaBottom(screen) + 100 ? top : 0;
    }
    /// Selects the shot under the timeline window whose top is `timelineTop`, shows the grading panel and goes to
    /// its Clip tab; the top of the tab's Properties page, or 0 when it is not drawn.
    int ShowClipTab(int timelineTop) {
        ClickClip(timelineTop);
        EXPECT_EQ(LauncherCommand("Property_Window.ToggleVisible"), 0);
        int pageTop = 0;
        (void)WaitFor(
            [&] {
                // Back to Timeline, then on to the first usable tab: the Clip tab once the shot is selected.
                (void)LauncherCommand("Property_Window.PreviousPage");
                (void)LauncherCommand("Property_Window.NextPage");
                return (pageTop = PageTop(Screen())) > 0;
            },
            Scaled(30s));
        return pageTop;
    }
    /// The picture, shrunk to make room for the panel, carries `number` rather than `other`: its digits match the
    /// one well and clearly better than the other.
    static bool Shows(const Picture& screen, const Picture& source, std::uint32_t number, std::uint32_t other) {
        const double matching = Judge(screen, source, number).digitsMatching;
        return matching > 0.85 && matching > Judge(screen, source, other).digitsMatching + 0.15;
    }
    /// The largest difference over the grey steps of the chart between the screen and `expected` of the source.
    static int StepDifference(const Picture& screen, const Picture& source, int (*expected)(int)) {
        const double fit = Fit(screen);
        const int top = PictureTop(screen);
        const int left = PictureLeft(screen, top, fit);
        int worst = 0;
        for (int patch = 1; patch < 5; ++patch) {
            const int x = 1488 + 48 * patch + 24, y = 1008;
            const unsigned char* shown = screen.At(left + int(x * fit + 0.5), top + int(y * fit + 0.5));
            for (int channel = 0; channel < 3; ++channel)
                worst = std::max(worst, std::abs(int(shown[channel]) - expected(int(source.At(x, y)[channel]))));
        }
        return worst;
    }
};

}  // namespace

TEST_F(TintaraClipPages, ReverseOnTheClipTabIsSavedShowsTheLastFrameFirstAndUndoesAndExposureBrightens) {
    const std::string frame = MakeShots(6), shots = folder.File("shots");
    const Picture first = Decode(shots + "/sample.1001.dpx");
    const Picture last = Decode(shots + "/sample.1006.dpx");
    ASSERT_FALSE(first.Empty() || last.Empty());
    ASSERT_GT(StartShown({frame}), 0);
    Picture screen;
    ASSERT_TRUE(WaitFor([&] { return Judge(screen = Screen(), first, 1001).digitsMatching > 0.97; }, Scaled(30s)));
    const int timelineTop = PictureAreaBottom(screen);

    const int pageTop = ShowClipTab(timelineTop);
    ASSERT_GT(pageTop, 0) << "the Clip tab's Properties page is not drawn";
    KeepScreen("clip-tab.png");

    // Reverse: the saved shot says so, and frame 0 shows the shot's last frame.
    const std::regex reversed("<reverse>\"1\"</reverse>");
    Click(313, pageTop + 113);
    ASSERT_TRUE(WaitFor([&] { return std::regex_search(SavedComposition(), reversed); }, Scaled(30s)))
        << SavedComposition();
    EXPECT_TRUE(WaitFor([&] { return Shows(Screen(), last, 1006, 1001); }, Scaled(30s)));

    // One Ctrl+Z puts it back.
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return !std::regex_search(SavedComposition(), reversed); }, Scaled(30s)));
    EXPECT_TRUE(WaitFor([&] { return Shows(Screen(), first, 1001, 1006); }, Scaled(30s)));

    // The Color Space page: with the override, an exposure of 2 on every channel doubles the linear picture.
    const int buttonsTop = pageTop - 33;
    Click(1030, buttonsTop + 14);
    Click(791, pageTop + 26);
    ASSERT_TRUE(WaitFor([&] { return SavedComposition().find("<override>") != std::string::npos; }, Scaled(30s)))
        << SavedComposition();
    // The page centres its block of controls, 16 to 1036 wide; the exposure boxes start at 316 in it.
    const int exposureX = (screen.width - 1036 - 16) / 2 + 316 + 32;
    for (const int row : {0, 29, 58}) {
        Click(exposureX, pageTop + 84 + row);
        Xdotool("key End BackSpace BackSpace BackSpace BackSpace");
        Xdotool("type 2");
        Xdotool("key Return");
    }
    EXPECT_TRUE(WaitFor([&] { return SavedComposition().find("Exposure.Z") != std::string::npos; }, Scaled(30s)))
        << SavedComposition();
    const auto doubled = [](int code) { return std::min(255, code * 2); };
    int difference = 256;
    EXPECT_TRUE(WaitFor([&] { return (difference = StepDifference(Screen(), first, doubled)) <= 4; }, Scaled(30s)))
        << difference;
    KeepScreen("colour-space.png");
}

TEST_F(TintaraClipPages, AMirrorOnTheClipTabKeepsTheReelsTimeCodeAndOneUndoPutsTheSessionBack) {
    // Ticking a mirror makes the clip look at its files again; the reel's scanned time codes stay in what is
    // saved, and one Ctrl+Z gives back the very file of before.
    const std::string frame = MakeShots(), shots = folder.File("shots");
    const Picture first = Decode(shots + "/sample.1001.dpx");
    ASSERT_FALSE(first.Empty());
    ASSERT_GT(StartShown({frame}), 0);
    Picture screen;
    ASSERT_TRUE(WaitFor([&] { return Judge(screen = Screen(), first, 1001).digitsMatching > 0.97; }, Scaled(30s)));
    const int pageTop = ShowClipTab(PictureAreaBottom(screen));
    ASSERT_GT(pageTop, 0) << "the Clip tab's Properties page is not drawn";
    const std::string before = SavedComposition();
    const auto reelOf = [](const std::string& composition) {
        const std::size_t start = composition.find("<sequence>"), end = composition.find("</sequence>");
        return start == std::string::npos || end == std::string::npos ? std::string()
                                                                      : composition.substr(start, end - start);
    };
    ASSERT_NE(reelOf(before).find("<basetimecode>"), std::string::npos) << before;

    const struct {
        int x;
        const char* flag;
    } mirrors[] = {{195, "<mirrorh>\"1\"</mirrorh>"}, {313, "<mirrorv>\"1\"</mirrorv>"}};
    for (const auto& [x, flag] : mirrors) {
        Click(x, pageTop + 150);
        std::string mirrored;
        ASSERT_TRUE(
            WaitFor([&] { return (mirrored = SavedComposition()).find(flag) != std::string::npos; }, Scaled(30s)))
            << flag << "\n"
            << mirrored;
        EXPECT_EQ(reelOf(mirrored), reelOf(before)) << flag;
        Xdotool("key ctrl+z");
        std::string undone;
        EXPECT_TRUE(WaitFor([&] { return (undone = SavedComposition()).find(flag) == std::string::npos; }, Scaled(30s)))
            << flag;
        EXPECT_EQ(undone, before) << flag;
    }
}
