// The Annotations tab of the real Tintara: a stroke drawn with the mouse and a typed note go into the saved
// composition, the stroke shows over the picture, the note carries its writer's name, and each undo takes one of
// them away whole.

#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <utility>
#include <vector>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

// The shot's row below the top of the timeline window: the window's toolbar, ruler and the view's header above it.
constexpr int kShotRowOffset = 96;

struct TintaraAnnotations : TintaraFixture {
    // The program quits through the launcher, so that a crash on the way out fails the test.
    void TearDown() override {
        if (tintara) QuitThroughLauncher(*tintara);
        TintaraFixture::TearDown();
    }
    // The program on four frames of the sample maker's footage.
    void StartOnSample() {
        const std::string shots = folder.File("shots");
        ASSERT_TRUE(MakeSample(shots, 4));
        tintara = Start({shots + "/sample.1001.dpx"});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    }
    [[nodiscard]] static bool HaveScreenTools() {
        return std::system("import -version >/dev/null 2>&1 && xdotool -v >/dev/null 2>&1") == 0;
    }
    Picture Screen() const {
        const std::string file = folder.File("screen.png");
        if (std::system(("DISPLAY=" + display.Name() + " import -window root '" + file + "'").c_str()) != 0) return {};
        return ReadPpm("convert '" + file + "' -depth 8 ppm:-");
    }
    int Xdo(const std::string& arguments) const {
        return std::system(("DISPLAY=" + display.Name() + " timeout 60 xdotool " + arguments).c_str());
    }
    static int Count(const std::string& text, const std::regex& pattern) {
        return int(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
    }
    void KeepScreen(const char* name) const {
        if (const char* shots = std::getenv("TINTARA_UI_SHOTS"); shots && *shots)
            std::filesystem::copy_file(folder.File("screen.png"), std::string(shots) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    std::unique_ptr<Child> tintara;
};

// The top of the editor below the grading panel's tab row: the row's background (0x242424) runs at the given
// column, which no tab covers, down to the row's light bottom line (0x3C3C3C); the editor starts three rows below.
int EditorTop(const Picture& screen, int from, int x) {
    const auto is = [&](int y, unsigned char grey) {
        const unsigned char* p = screen.At(x, y);
        return p[0] == grey && p[1] == grey && p[2] == grey;
    };
    for (int y = from; y + 1 < screen.height; ++y) {
        int run = 0;
        while (y + run + 1 < screen.height && is(y + run, 0x24)) ++run;
        if (run >= 10 && is(y + run, 0x3C)) return y + run + 3;
        y += run;
    }
    return 0;
}

// Whether a nearly white pixel lies within `radius` of the point.
bool WhiteNear(const Picture& screen, int x, int y, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const unsigned char* p = screen.At(x + dx, y + dy);
            if (p[0] > 220 && p[1] > 220 && p[2] > 220) return true;
        }
    return false;
}

}  // namespace

TEST_F(TintaraAnnotations, AStrokeAndATypedNoteAreSavedAndShownAndEachUndoTakesOneAwayWhole) {
    if (!HaveScreenTools()) GTEST_SKIP() << "ImageMagick or xdotool is not installed";
    ASSERT_NO_FATAL_FAILURE(StartOnSample());
    ASSERT_TRUE(
        WaitFor([&] { return SavedComposition().find("</KorvexComposition>") != std::string::npos; }, Scaled(30s)));
    const int bottom = SettledBottom([&] { return PictureAreaBottom(Screen()); });
    ASSERT_GT(bottom, 0);

    // Select the shot in the timeline window, then show the panel (P): both come through the window in order, so
    // the shot is selected once the panel has taken its room.
    ASSERT_EQ(Xdo("mousemove 600 " + std::to_string(bottom + kShotRowOffset) + " click 1"), 0);
    ASSERT_EQ(Xdo("mousemove 960 300 key p"), 0);
    Picture screen;
    ASSERT_TRUE(WaitFor([&] { return PictureAreaBottom(screen = Screen()) < bottom - 200; }, Scaled(20s)));
    // The Annotations tab; the save after it runs once the tab is up, since commands run in order.
    EXPECT_EQ(LauncherCommand("Property_Window.SetCurrentPage 4"), 0);
    (void)SavedComposition();

    screen = Screen();
    const int top = PictureAreaTop(screen), pictureBottom = PictureAreaBottom(screen);
    const int panelTop = EditorTop(screen, pictureBottom, 1000);
    ASSERT_GT(panelTop, pictureBottom) << pictureBottom;
    // A freehand stroke across the sky, right of the sun (the tab starts with the freehand tool).
    const int y = top + (pictureBottom - top) / 8, x0 = screen.width / 2 + 40, x1 = x0 + 240;
    std::string drag = "mousemove " + std::to_string(x0) + " " + std::to_string(y) + " mousedown 1";
    for (int x = x0 + 20; x <= x1; x += 20) drag += " mousemove " + std::to_string(x) + " " + std::to_string(y);
    ASSERT_EQ(Xdo(drag + " mouseup 1"), 0);
    const std::regex contour("<contour>");
    ASSERT_TRUE(WaitFor([&] { return Count(SavedComposition(), contour) == 1; }, Scaled(20s))) << SavedComposition();
    {
        // Its points lie along the path, in the picture's pixels: the drag's ends where it began and ended, and
        // every point on its row.
        const double fit = Fit(screen);
        const int pictureTop = PictureTop(screen), pictureLeft = PictureLeft(screen, pictureTop, fit);
        const std::string saved = SavedComposition();
        const std::regex position("<position>([-0-9.e]+),([-0-9.e]+)</position>");
        std::vector<std::pair<double, double>> points;
        for (auto it = std::sregex_iterator(saved.begin(), saved.end(), position); it != std::sregex_iterator(); ++it)
            points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
        ASSERT_GE(points.size(), 2u) << saved;
        const double slack = 4 / fit;  // a few pixels of the screen either way
        EXPECT_NEAR(points.front().first, (x0 - pictureLeft) / fit, slack) << saved;
        EXPECT_NEAR(points.back().first, (x1 - pictureLeft) / fit, slack) << saved;
        for (const auto& [px, py] : points) EXPECT_NEAR(py, (y - pictureTop) / fit, slack) << saved;
    }

    // The text tool, a note placed below the stroke, and its text.
    ASSERT_EQ(Xdo("mousemove 182 " + std::to_string(panelTop + 29 + 18) + " click 1"), 0);
    ASSERT_EQ(Xdo("mousemove " + std::to_string(x0) + " " + std::to_string(y + 60) + " click 1"), 0);
    const std::regex textNote("<textnote>");
    ASSERT_TRUE(WaitFor([&] { return Count(SavedComposition(), textNote) == 1; }, Scaled(20s))) << SavedComposition();
    ASSERT_EQ(Xdo("type --delay 20 'Sky too warm'"), 0);
    ASSERT_EQ(Xdo("key Return"), 0);
    ASSERT_TRUE(WaitFor([&] { return SavedComposition().find("Sky too warm") != std::string::npos; }, Scaled(20s)))
        << SavedComposition();
    const std::string saved = SavedComposition();
    EXPECT_EQ(Count(saved, contour), 1) << saved;
    // The note carries the name of the user who wrote it, as the system knows the account.
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_NE(saved.find("<modifiedby>\"" + std::string(account->pw_name) + "\"</modifiedby>"), std::string::npos)
        << saved;

    // The stroke shows over the picture: white along its middle.
    ASSERT_TRUE(WaitFor([&] { return WhiteNear(screen = Screen(), (x0 + x1) / 2, y, 3); }, Scaled(20s)));
    KeepScreen("annotations.png");

    // One undo: the note goes, the stroke stays; the next takes the stroke and the frame's note it made, whole.
    ASSERT_EQ(Xdo("key Escape key ctrl+z"), 0);
    EXPECT_TRUE(WaitFor([&] { return Count(SavedComposition(), textNote) == 0; }, Scaled(20s))) << SavedComposition();
    EXPECT_EQ(Count(SavedComposition(), contour), 1);
    const std::regex frameNote("<framenote>");
    EXPECT_EQ(Count(SavedComposition(), frameNote), 1);
    ASSERT_EQ(Xdo("key ctrl+z"), 0);
    EXPECT_TRUE(WaitFor([&] { return Count(SavedComposition(), contour) == 0; }, 20s)) << SavedComposition();
    EXPECT_EQ(Count(SavedComposition(), frameNote), 0) << "no empty note stays behind";
}
