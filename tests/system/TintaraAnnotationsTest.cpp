// The Annotations tab of the real Tintara: a stroke drawn with the mouse and a typed note go into the saved
// composition, the stroke shows over the picture, the note carries its writer's name, and each undo takes one of
// them away whole.

#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <utility>
#include <vector>

#include "system/GradingScreen.h"

using namespace tintara_test;

namespace {

// The top of the editor below the grading panel's tab row (see `PanelTabRow`): three rows below the row's line.
int EditorTop(const Picture& screen, int from, int x) {
    const int line = PanelTabRow(screen, from, x).second;
    return line == 0 ? 0 : line + 3;
}

// Where the shown tab lays out: the picture area's top and bottom and the editor's top, on the screen taken.
struct AnnotationsScreen {
    Picture screen;
    int top = 0, pictureBottom = 0, panelTop = 0;
};

class TintaraAnnotations : public TintaraScreenFixture {
protected:
    /// Starts the program on a shot, selects it, shows the grading panel (P) on its Annotations tab and reads where
    /// the tab lies. A failure is the test's.
    void ShowAnnotationsTab(AnnotationsScreen& shown) {
        const int bottom = StartShown({MakeShots()});
        ASSERT_GT(bottom, 0);
        // Select the shot in the timeline window, then show the panel: both come through the window in order, so
        // the shot is selected once the panel has taken its room.
        ClickClip(bottom);
        ASSERT_EQ(Xdo("mousemove 960 300 key p"), 0);
        ASSERT_TRUE(WaitFor([&] { return PictureAreaBottom(Screen()) < bottom - 200; }, Scaled(20s)));
        // The Annotations tab; the save after it runs once the tab is up, since commands run in order.
        EXPECT_EQ(LauncherCommand("Property_Window.SetCurrentPage 4"), 0);
        (void)SavedComposition();
        shown.screen = Screen();
        shown.top = PictureAreaTop(shown.screen);
        shown.pictureBottom = PictureAreaBottom(shown.screen);
        shown.panelTop = EditorTop(shown.screen, shown.pictureBottom, 1000);
        ASSERT_GT(shown.panelTop, shown.pictureBottom) << shown.pictureBottom;
    }
};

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
    AnnotationsScreen shown;
    ShowAnnotationsTab(shown);
    if (HasFatalFailure()) return;
    Picture screen = shown.screen;
    const int top = shown.top, pictureBottom = shown.pictureBottom, panelTop = shown.panelTop;
    // A freehand stroke across the sky, right of the sun (the tab starts with the freehand tool).
    const int y = top + (pictureBottom - top) / 8, x0 = screen.width / 2 + 40, x1 = x0 + 240;
    std::string drag = "mousemove " + std::to_string(x0) + " " + std::to_string(y) + " mousedown 1";
    for (int x = x0 + 20; x <= x1; x += 20) drag += " mousemove " + std::to_string(x) + " " + std::to_string(y);
    ASSERT_EQ(Xdo(drag + " mouseup 1"), 0);
    const std::regex contour("<contour>");
    ASSERT_TRUE(WaitFor([&] { return Matches(SavedComposition(), contour) == 1; }, Scaled(20s))) << SavedComposition();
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
    ASSERT_TRUE(WaitFor([&] { return Matches(SavedComposition(), textNote) == 1; }, Scaled(20s))) << SavedComposition();
    ASSERT_EQ(Xdo("type --delay 20 'Sky too warm'"), 0);
    ASSERT_EQ(Xdo("key Return"), 0);
    ASSERT_TRUE(WaitFor([&] { return SavedComposition().find("Sky too warm") != std::string::npos; }, Scaled(20s)))
        << SavedComposition();
    const std::string saved = SavedComposition();
    EXPECT_EQ(Matches(saved, contour), 1) << saved;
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
    EXPECT_TRUE(WaitFor([&] { return Matches(SavedComposition(), textNote) == 0; }, Scaled(20s))) << SavedComposition();
    EXPECT_EQ(Matches(SavedComposition(), contour), 1);
    const std::regex frameNote("<framenote>");
    EXPECT_EQ(Matches(SavedComposition(), frameNote), 1);
    ASSERT_EQ(Xdo("key ctrl+z"), 0);
    EXPECT_TRUE(WaitFor([&] { return Matches(SavedComposition(), contour) == 0; }, 20s)) << SavedComposition();
    EXPECT_EQ(Matches(SavedComposition(), frameNote), 0) << "no empty note stays behind";
}

// A note is typed where the picture was clicked; a click on the panel's empty stretch ends the typing. That click
// is no click on the picture: it neither places a note of its own nor takes the text to one.
TEST_F(TintaraAnnotations, AClickOnThePanelEndsANotesTypingAndPlacesNoNoteOfItsOwn) {
    AnnotationsScreen shown;
    ShowAnnotationsTab(shown);
    if (HasFatalFailure()) return;
    const Picture& screen = shown.screen;
    const int top = shown.top, pictureBottom = shown.pictureBottom, panelTop = shown.panelTop;
    ASSERT_EQ(Xdo("mousemove 182 " + std::to_string(panelTop + 29 + 18) + " click 1"), 0);  // the text tool
    const int x = screen.width / 2 + 40, y = top + (pictureBottom - top) / 4;
    ASSERT_EQ(Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
    const std::regex textNote("<textnote>");
    ASSERT_TRUE(WaitFor([&] { return Matches(SavedComposition(), textNote) == 1; }, Scaled(20s))) << SavedComposition();
    ASSERT_EQ(Xdo("type --delay 20 'Lift the blacks'"), 0);
    ASSERT_EQ(
        Xdo("mousemove " + std::to_string(screen.width - 300) + " " + std::to_string(panelTop + 150) + " click 1"), 0);
    ASSERT_TRUE(WaitFor([&] { return SavedComposition().find("Lift the blacks") != std::string::npos; }, Scaled(20s)))
        << SavedComposition();
    const std::string saved = SavedComposition();
    EXPECT_EQ(Matches(saved, textNote), 1) << saved;
    // The text is the note's that was placed on the picture, in the picture's pixels.
    const double fit = Fit(screen);
    const int pictureTop = PictureTop(screen), pictureLeft = PictureLeft(screen, pictureTop, fit);
    std::smatch note;
    ASSERT_TRUE(std::regex_search(saved, note,
                                  std::regex("<position>\"([-0-9.e]+),([-0-9.e]+)\"</position>\\s*<text>\"([^\"]*)\"")))
        << saved;
    EXPECT_EQ(note[3], "Lift the blacks");
    EXPECT_NEAR(std::stod(note[1]), (x - pictureLeft) / fit, 4 / fit) << saved;
    EXPECT_NEAR(std::stod(note[2]), (y - pictureTop) / fit, 4 / fit) << saved;
}
