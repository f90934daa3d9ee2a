// A look dragged from the looks browser of the real Tintara onto a shot of the timeline: the shot takes its
// grading, the viewer shows it graded, and one Ctrl+Z takes it away again.

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

// The Look tab's looks browser, with the grading panel at its least height on a 1920 x 1080 screen: its cells are
// 193 pixels apart, the first one's picture centred near (433, 985) on the screen. The third example is Moonlight,
// which darkens and cools the picture.
constexpr int kLookX = 329 + 104 + 2 * 193;
constexpr int kLookY = 1080 - 31 - 295 + 33 + 121 + 77;

using TintaraLookDrop = TintaraScreenFixture;

/// The mean of each channel over a patch of the picture's middle, right of the browser's window.
std::array<double, 3> PictureMean(const Picture& screen) {
    std::array<double, 3> sum{};
    if (screen.Empty()) return sum;
    const int top = PictureAreaTop(screen), bottom = PictureAreaBottom(screen);
    // Right of the middle, inside the picture also while the grading panel takes room from it.
    const int y0 = top + (bottom - top) / 2 - 40, x0 = screen.width / 2 + 150;
    int n = 0;
    for (int y = y0; y < y0 + 80; ++y)
        for (int x = x0; x < x0 + 200; ++x, ++n)
            for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += screen.At(x, y)[c];
    for (double& s : sum) s /= n;
    return sum;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

}  // namespace

TEST_F(TintaraLookDrop, ALookDraggedOntoAShotGradesItAndOneCtrlZTakesItAway) {
    int row = StartShown({MakeShots()});
    ASSERT_GT(row, 0);
    const std::string bleach = "<name>\"NightBleach\"</name>";  // Moonlight's first layer
    const int before = Occurrences(SavedComposition(), bleach);
    // The shot selected and the Look tab shown, whose panel takes room from the picture.
    ClickClip(row);
    EXPECT_EQ(LauncherCommand("Property_Window.SetCurrentPage 2"), 0);
    const int full = row;
    int last = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            last = row;
            row = PictureAreaBottom(Screen());
            return row < full && row == last;
        },
        Scaled(30s)));
    row += kTrackRowOffset;

    // The shipped examples, the browser's second tab; nothing previews on the shot.
    EXPECT_EQ(LauncherCommand("User_Interface.ActivatePresetBrowser"), 0);
    EXPECT_EQ(LauncherCommand("Preset_Browser.NextTab"), 0);
    EXPECT_EQ(LauncherCommand("Timeline.CancelPreview"), 0);
    // The reference once the viewer shows the frame as it stays: until it is drawn the patch is the empty
    // viewer's grey, and the first picture may still be fitted into the window after it; a slow start (a
    // sanitizer, a loaded machine) shows either long enough to be taken for the picture.
    std::array<double, 3> ungraded{};
    std::array<double, 3> previous{-100, -100, -100};
    ASSERT_TRUE(WaitFor(
        [&] {
            const Picture screen = Screen();
            if (screen.Empty() || PictureTop(screen) >= PictureAreaBottom(screen)) return false;
            ungraded = PictureMean(screen);
            const bool settled = Distance(ungraded, previous) < 1;
            previous = ungraded;
            return settled;
        },
        Scaled(30s)));

    // The look, grabbed in the browser and let go over the shot. The drag starts once the browser shows
    // the examples: repeat it until the shot holds the look.
    bool shot = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Occurrences(SavedComposition(), bleach) == before + 1) return true;
            Xdotool("mousemove " + std::to_string(kLookX) + " " + std::to_string(kLookY) +
                    " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(kLookX + 20) + " " +
                    std::to_string(kLookY + 20) + " sleep 0.2 mousemove 600 " + std::to_string(row - 40) +
                    " sleep 0.2 mousemove 600 " + std::to_string(row) + " sleep 0.5");
            if (!shot) (void)Screen("look-over-shot.png");
            shot = true;
            Xdotool("mouseup 1");
            std::this_thread::sleep_for(300ms);
            return false;
        },
        Scaled(60s)))
        << SavedComposition();
    // The viewer shows the shot graded.
    EXPECT_TRUE(WaitFor([&] { return Distance(PictureMean(Screen("look-dropped.png")), ungraded) > 6; }, Scaled(30s)));

    // One Ctrl+Z over the timeline takes the grading away, and the picture is as it was.
    Xdotool("mousemove 700 " + std::to_string(row) + " sleep 0.2 key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Occurrences(SavedComposition(), bleach) == before; }, Scaled(30s)))
        << SavedComposition();
    std::array<double, 3> shown{};
    EXPECT_TRUE(WaitFor([&] { return Distance(shown = PictureMean(Screen()), ungraded) < 3; }, Scaled(30s)))
        << "shown " << shown[0] << " " << shown[1] << " " << shown[2] << ", before the drop " << ungraded[0] << " "
        << ungraded[1] << " " << ungraded[2];
}
