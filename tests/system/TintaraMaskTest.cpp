// The Mask and Pan & Scan tabs of the real Tintara: a circle's point dragged over the picture, or moved by a
// control panel's command, lands in the saved composition and one Ctrl+Z puts it back; a scale typed on the Pan & Scan
// tab stretches the picture on screen as ffmpeg stretches the source frame.

#include <optional>
#include <regex>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

struct TintaraMask : TintaraScreenFixture {
    TintaraMask() : TintaraScreenFixture({"ffmpeg -version"}) {}
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        shots = folder.File("shots");
        ASSERT_TRUE(MakeSample(shots, 4));
    }
    /// Where the frame's pixel (px, py) shows once the panel took its room and the picture is smaller: false while
    /// it has not or the point lies off the screen.
    bool FindOnScreen(const Picture& screen, int bottom, double px, double py, double& fit, int& x, int& y) const {
        if (screen.Empty() || PictureAreaBottom(screen) >= bottom - 200) return false;
        fit = Fit(screen);
        const int top = PictureTop(screen), left = PictureLeft(screen, top, fit);
        x = left + int(px * fit + 0.5);
        y = top + int(py * fit + 0.5);
        return x > 0 && y > 0 && x < screen.width && y < screen.height;
    }
    /// The first point of the active contour's outline that the saved composition holds, as "x,y".
    std::string SavedPoint(std::size_t index) const {
        const std::string saved = SavedComposition();
        static const std::regex position("<position>\"linear,value:([-0-9.e]+),([-0-9.e]+)@0\"</position>");
        auto match = std::sregex_iterator(saved.begin(), saved.end(), position);
        for (std::size_t i = 0; i < index && match != std::sregex_iterator(); ++i) ++match;
        return match == std::sregex_iterator() ? std::string() : (*match)[1].str() + "," + (*match)[2].str();
    }

    /// The circle preset on the selected shot's mask: r = 1080 / 4, its top point at (960, 270) of the 1920 x 1080
    /// frame. The panel took its room and the picture is smaller: where that point shows, to the nearest pixel, once
    /// the picture is drawn at its new size with the point's green mark on it.
    void ShowCircle(int bottom, double& fit, int& x, int& y) {
        ClickClip(bottom);
        ASSERT_TRUE(WaitFor(
            [&] {
                EXPECT_EQ(LauncherCommand("Masks.Circle"), 0);
                return SavedPoint(1) == "960,270";
            },
            Scaled(30s)))
            << SavedComposition();
        ASSERT_TRUE(WaitFor(
            [&] {
                const Picture screen = Screen();
                if (!FindOnScreen(screen, bottom, 960, 270, fit, x, y)) return false;
                const unsigned char* mark = screen.At(x, y);
                return mark[1] > 200 && mark[0] < 100 && mark[2] < 100;
            },
            Scaled(20s)));
    }

    /// Width over height of the sun's pale yellow disc, wherever it is; 0 without one.
    static double SunAspect(const Picture& picture) {
        int left = picture.width, right = -1, top = picture.height, bottom = -1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const unsigned char* p = picture.At(x, y);
                if (p[0] <= 245 || p[1] <= 235 || p[2] <= 100 || p[2] >= 215) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return right < left ? 0 : double(right - left + 1) / (bottom - top + 1);
    }

    /// The program on the sample with a pan and scan track above the shot, as the composition file holds it; the
    /// picture area's bottom.
    void StartWithPanAndScanTrack(int& bottom) {
        (void)StartShown({shots + "/sample.1001.dpx"});
        std::string composition = SavedComposition();
        const std::size_t end = composition.rfind("    </track>\n");
        ASSERT_NE(end, std::string::npos) << composition;
        composition.insert(end + 13,
                           "    <track>\n      <visible>\"1\"</visible>\n      <audible>\"1\"</audible>\n"
                           "      <locked>\"0\"</locked>\n      <collapsed>\"0\"</collapsed>\n"
                           "      <panandscan>\n      </panandscan>\n    </track>\n");
        folder.WriteFile("panscan.kvcp", composition);
        QuitThroughLauncher(*tintara);
        tintara.reset();
        bottom = StartShown({folder.File("panscan.kvcp")});
    }
    /// The saved horizontal pan of the pan and scan clip at its first key; empty without one.
    std::optional<double> SavedPanX() const { return FirstSavedValue(SavedComposition(), "panandscan", "panx"); }

    std::string shots;
};

}  // namespace

TEST_F(TintaraMask, APointDraggedOverThePictureIsSavedAndOneUndoPutsItBack) {
    const int bottom = StartShown({shots + "/sample.1001.dpx"});
    double fit = 0;
    int x = 0, y = 0;
    ASSERT_NO_FATAL_FAILURE(ShowCircle(bottom, fit, x, y));
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove " +
            std::to_string(x + 30) + " " + std::to_string(y + 20) + " mousemove " + std::to_string(x + 60) + " " +
            std::to_string(y + 40) + " mouseup 1");
    // The save may come between the drag's two moves: the point is read until it stands at the second.
    std::string moved;
    double mx = 0, my = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            moved = SavedPoint(1);
            return std::sscanf(moved.c_str(), "%lf,%lf", &mx, &my) == 2 && mx > 960 + 45 / fit;
        },
        Scaled(20s)))
        << moved;
    (void)Screen("mask-point-dragged.png");
    // 60 and 40 screen pixels over the picture's scale; the press lands within half a pixel of the point.
    EXPECT_NEAR(mx, 960 + 60 / fit, 1.5 / fit) << moved;
    EXPECT_NEAR(my, 270 + 40 / fit, 1.5 / fit) << moved;
    EXPECT_EQ(SavedPoint(0), "1230,540") << "only the picked point moved";

    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y - 100) + " key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return SavedPoint(1) == "960,270"; }, Scaled(20s))) << SavedPoint(1);
    EXPECT_EQ(SavedPoint(0), "1230,540");
}

TEST_F(TintaraMask, AMoveSentFromALauncherMovesThePickedPointByScreenPixelsAndOneUndoPutsItBack) {
    const int bottom = StartShown({shots + "/sample.1001.dpx"});
    double fit = 0;
    int x = 0, y = 0;
    ASSERT_NO_FATAL_FAILURE(ShowCircle(bottom, fit, x, y));
    // A click picks the top point; a control panel's move then moves what is picked, in screen pixels.
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    EXPECT_EQ(LauncherCommand("Masks.Move 5"), 0);  // one number is no pair: nothing moves
    // The click comes through the display and the move through the launcher, which answers once the move is done:
    // a busy program may take the move before the click has picked the point, and then the move is sent again.
    std::string moved;
    ASSERT_TRUE(WaitFor(
        [&] {
            EXPECT_EQ(LauncherCommand("Masks.Move 12,-8"), 0);
            return (moved = SavedPoint(1)) != "960,270" && !moved.empty();
        },
        Scaled(20s)));
    double mx = 0, my = 0;
    ASSERT_EQ(std::sscanf(moved.c_str(), "%lf,%lf", &mx, &my), 2) << moved;
    // Over the picture's scale, which the program takes from the drawn picture's whole-pixel size.
    EXPECT_NEAR(mx, 960 + 12 / fit, 0.25) << moved;
    EXPECT_NEAR(my, 270 - 8 / fit, 0.25) << moved;
    EXPECT_EQ(SavedPoint(0), "1230,540") << "only the picked point moved";

    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y - 100) + " key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return SavedPoint(1) == "960,270"; }, Scaled(20s))) << SavedPoint(1);
}

TEST_F(TintaraMask, APanAndScanScaleStretchesThePictureAsTheSourceStretched) {
    int bottom = 0;
    ASSERT_NO_FATAL_FAILURE(StartWithPanAndScanTrack(bottom));
    // The first frame may still be on its way to the screen: wait for the sun to show.
    double before = 0;
    (void)WaitFor([&] { return (before = SunAspect(Screen())) > 0; }, Scaled(20s));
    EXPECT_NEAR(before, 1, 0.15) << "the sun is round before the edit";

    // The pan and scan clip on the top track, and the panel's Pan & Scan tab.
    ClickClip(bottom);
    ASSERT_EQ(LauncherCommand("Property_Window.SetCurrentPage 7"), 0);
    // The horizontal scale box: 400 to 460 across, 16 to 37 down in the editor.
    const std::string box = "mousemove 420 " + std::to_string(kEditorTop + 26);
    ASSERT_TRUE(WaitFor(
        [&] {
            Xdotool(box + " click --repeat 2 1 key ctrl+a type 2");
            Xdotool("key Return");
            return SavedComposition().find("<scalex>\"2\"</scalex>") != std::string::npos;
        },
        Scaled(30s)))
        << SavedComposition();

    // The sun, round in the source, is drawn twice as wide as high, as ffmpeg scales the frame: the picture's
    // place on screen does not matter to that.
    const double round = SunAspect(Decode(shots + "/sample.1001.dpx"));
    const double expected = SunAspect(Decode(shots + "/sample.1001.dpx", "crop=960:1080:480:0,scale=1920:1080"));
    ASSERT_NEAR(round, 1, 0.1);
    ASSERT_NEAR(expected, 2, 0.1);
    double shown = 0;
    EXPECT_TRUE(WaitFor([&] { return std::abs((shown = SunAspect(Screen("panscan-scaled.png"))) - expected) < 0.15; },
                        Scaled(20s)))
        << shown;
}

TEST_F(TintaraMask, DraggingThePanAndScanWidgetMovesTheSavedOffsetByThePointerOverTheViewScale) {
    int bottom = 0;
    ASSERT_NO_FATAL_FAILURE(StartWithPanAndScanTrack(bottom));
    ClickClip(bottom);
    ASSERT_EQ(LauncherCommand("Property_Window.SetCurrentPage 7"), 0);
    // Once the panel took its room, the widget stands at the picture's centre.
    double fit = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(WaitFor([&] { return FindOnScreen(Screen(), bottom, 960, 540, fit, x, y); }, 20s));
    ASSERT_EQ(SavedPanX(), 0.0) << SavedComposition();
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
            std::to_string(x + 25) + " " + std::to_string(y) + " sleep 0.2 mousemove " + std::to_string(x + 50) + " " +
            std::to_string(y) + " sleep 0.2 mouseup 1");
    std::optional<double> pan;
    ASSERT_TRUE(WaitFor([&] { return (pan = SavedPanX()) && *pan != 0; }, 20s)) << SavedComposition();
    (void)Screen("panscan-dragged.png");
    // 50 screen pixels over the picture's scale, in picture pixels.
    EXPECT_NEAR(*pan, 50 / fit, 0.5 / fit);

    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y - 100) + " key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return SavedPanX() == 0.0; }, 20s)) << SavedComposition();
}
