// The grading panel of the real Tintara: a layer added through the launcher shows in the panel and in the saved
// composition, and an undo takes it away again; a wheel drag and a hue preset grade the picture as the render does;
// the bypass key held through an autosave and a kill loses no grade.

#include <cmath>
#include <fstream>
#include <regex>

#include "system/GradingScreen.h"

using namespace tintara_test;

namespace {

// The grading panel's top on a 1920 x 1080 screen, over the 31-pixel status row, raised to half the screen as the
// Look tab comes up with a Primary's controls.
constexpr int kRaisedPanelTop = 1080 - 31 - 540;

// A tenth of the disc's radius for every pixel the pointer moves, so that the grade shows well on screen.
constexpr const char* kFastTrackball =
    "  <UserInteraction>\n    <VTrackball>\n      <SpeedRatio>\"0.1\"</SpeedRatio>\n"
    "    </VTrackball>\n  </UserInteraction>\n";

struct TintaraGrading : TintaraScreenFixture {
    /// Starts the program on `frame`, selects its clip in the timeline window once its composition can be saved;
    /// the bottom of the picture's room before the grading panel shows (0 when the program failed).
    int OpenAndSelect(const std::string& frame, std::vector<std::string> options = {}) {
        options.insert(options.begin(), frame);
        const int shownBottom = StartShown(options);
        if (shownBottom == 0) return 0;
        // A click on the clip in the timeline window's first track selects it; the panel then shows its look.
        ClickClip(shownBottom);
        std::this_thread::sleep_for(500ms);
        return shownBottom;
    }
    /// Runs `action` (which shows the Look tab) and waits until the panel took its room under the timeline window:
    /// the layer's controls come up whole above the looks browser along the panel's bottom, which the least height
    /// of 295 rows leaves them no room for.
    bool AddLayer(const std::string& action, int shownBottom) const {
        return LauncherCommand(action) == 0 &&
               WaitFor([&] { return PictureBottom() < shownBottom - 400; }, Scaled(30s));
    }
    /// Drags the pointer `dx` pixels to the right from the centre of the panel's first colour wheel; the centre.
    std::pair<int, int> DragFirstWheel(int dx) {
        std::pair<int, int> wheel{0, 0};
        (void)WaitFor(
            [&] {
                const Picture shown = Screen();
                return !shown.Empty() && (wheel = FirstWheel(shown, kRaisedPanelTop + 33)).first > 0;
            },
            Scaled(30s));
        KeepScreen("grading-wheels.png");
        if (wheel.first == 0) return wheel;
        const std::string at = std::to_string(wheel.first) + " " + std::to_string(wheel.second);
        Xdotool("mousemove " + at + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(wheel.first + dx) +
                " " + std::to_string(wheel.second) + " sleep 0.3 mouseup 1");
        return wheel;
    }
    /// The first frame that the render driver writes of a composition, as a PNG read back by ffmpeg.
    Picture Render(const std::string& composition, const std::string& name) const {
        const std::string file = folder.File(name + ".kvcp");
        {
            std::ofstream out(file);
            out << composition;
        }
        const std::string rendered = folder.File(name);
        std::filesystem::create_directories(rendered);
        if (std::system(("XDG_CONFIG_HOME='" + folder.File("render-user") + "' '" + std::string(TINTARA_RENDER_DRIVER) +
                         "' '" + std::string(TINTARA_STAGE_DIR) + "/settings/output/PNG.kepf' '" + rendered +
                         "/out_####' '" + file + "' 2>/dev/null")
                            .c_str()) != 0)
            return {};
        return Decode(rendered + "/out_0000.png");
    }
};

// A drag of 100 pixels to the right in the offset's disc: it moves by 100 × 0.1 / 47 (the disc's radius) in
// saturation, at the wheel's right, which with red at the top is the hue 270 of blue: in HLS at lightness 0.5 the
// normalised colour is (0.5, 0.5 − s / 2, 0.5 + s / 2), and the offset's range of −0.5 to 0.5 takes 0.5 off.
constexpr double kDragShift = 0.5 * (100 * 0.1 / 47);

}  // namespace

TEST_F(TintaraGrading, AddPrimaryShowsThePanelAndAddsALayerThatUndoRemoves) {
    const int shownBottom = OpenAndSelect(MakeShots());
    ASSERT_GT(shownBottom, 0) << Output() << Log();
    const std::regex primary("<name>\"Primary\"</name>");
    const int before = Matches(SavedComposition(), primary);

    EXPECT_EQ(LauncherCommand("Grading_Interface.AddPrimary"), 0);
    // The shot's look has no layers, and the panel shows it with a Primary: the new layer goes above that one,
    // which the look takes in the same step.
    ASSERT_TRUE(WaitFor([&] { return Matches(SavedComposition(), primary) == before + 2; }, Scaled(10s)))
        << SavedComposition();
    // The panel takes its room under the timeline window: the picture ends higher.
    EXPECT_TRUE(WaitFor([&] { return PictureBottom() < shownBottom - 200; }, Scaled(10s))) << PictureBottom();
    KeepScreen("grading-panel.png");

    EXPECT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return Matches(SavedComposition(), primary) == before; }, Scaled(10s)))
        << SavedComposition();
}

TEST_F(TintaraGrading, AddPrimaryOnAGradedShotRaisesThePanelForTheWheels) {
    // The shot's look ends in a LUT, whose short page is the one shown when the panel comes up at its least
    // height; the Primary added then brings its wheels, which the panel grows to show.
    const int shownBottom =
        OpenAndSelect(MakeShots(), {"-lut", std::string(TINTARA_STAGE_DIR) + "/Look Examples/Film Print.look"});
    ASSERT_GT(shownBottom, 0) << Output() << Log();
    EXPECT_EQ(LauncherCommand("Grading_Interface.AddPrimary"), 0);
    EXPECT_TRUE(WaitFor([&] { return PictureBottom() < shownBottom - 400; }, Scaled(10s)))
        << shownBottom << " " << PictureBottom();
}

TEST_F(TintaraGrading, ATrackballDragOnThePrimaryGradesThePictureAsTheRenderAndUndoPutsItBack) {
    WriteSettings(kFastTrackball);
    const std::string frame = MakeShots();
    const int shownBottom = OpenAndSelect(frame);
    ASSERT_GT(shownBottom, 0) << Output() << Log();
    // The Look tab of an ungraded shot shows a Primary's wheels under the timeline, Offset first, once the panel
    // took its room.
    ASSERT_TRUE(AddLayer("Property_Window.SetCurrentPage 2", shownBottom)) << PictureBottom();
    const std::regex primary("<name>\"Primary\"</name>");
    const int primaries = Matches(SavedComposition(), primary);
    const auto wheel = DragFirstWheel(100);
    ASSERT_GT(wheel.first, 0) << "no colour wheel in the grading panel";

    std::string saved;
    ASSERT_TRUE(WaitFor([&] { return SavedNumber(saved = SavedComposition(), "offset.Z") > 0; }, Scaled(30s)))
        << "at " << wheel.first << " " << wheel.second << saved;
    EXPECT_NEAR(SavedNumber(saved, "offset.X"), 0, 1e-5);
    EXPECT_NEAR(SavedNumber(saved, "offset.Y"), -kDragShift, 1e-5);
    EXPECT_NEAR(SavedNumber(saved, "offset.Z"), kDragShift, 1e-5);

    // The viewer shows what the render driver writes of the saved composition.
    const Picture expected = Render(saved, "graded");
    const Picture ungraded = Decode(frame);
    ASSERT_FALSE(expected.Empty());
    ShownFrame judged;
    Picture shown;
    (void)WaitFor([&] { return (judged = Judge(shown = Screen(), expected, 1001)).worstDifference <= 3; }, Scaled(30s));
    EXPECT_LE(judged.worstDifference, 3) << "the viewer shows the drag otherwise than the render writes it";
    EXPECT_GT(Judge(shown, ungraded, 1001).worstDifference, 20) << "the viewer shows the frame ungraded";
    KeepScreen("grading-wheel-drag.png");

    // Ctrl+Z puts the look back exactly: the drag was the first change of the Primary shown for a look without
    // layers, so the layer goes with it.
    Xdotool("mousemove 900 300 key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return std::isnan(SavedNumber(saved = SavedComposition(), "offset.Z")); }, Scaled(30s)))
        << saved;
    EXPECT_EQ(Matches(saved, primary), primaries) << saved;
}

TEST_F(TintaraGrading, RedsOnTheSecondarysRangeSelectThemAndTheRenderGradesOnlyTheRedPatches) {
    // Six patches of full colour, red to magenta round the circle, over a row of the same hues half as strong.
    const std::string frame = folder.File("patches/patches.1001.png");
    std::filesystem::create_directories(folder.File("patches"));
    const char* hues[] = {"#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff"};
    const char* soft[] = {"#bf4040", "#bfbf40", "#40bf40", "#40bfbf", "#4040bf", "#bf40bf"};
    std::string draw = "convert -size 960x540 xc:'#ff0000'";
    for (int i = 0; i < 6; ++i)
        draw += " -fill '" + std::string(hues[i]) + "' -draw 'rectangle " + std::to_string(160 * i) + ",0 " +
                std::to_string(160 * i + 159) + ",269'" + " -fill '" + soft[i] + "' -draw 'rectangle " +
                std::to_string(160 * i) + ",270 " + std::to_string(160 * i + 159) + ",539'";
    ASSERT_EQ(std::system((draw + " -depth 8 PNG24:'" + frame + "'").c_str()), 0);
    for (int number = 1002; number <= 1004; ++number)
        std::filesystem::copy_file(frame, folder.File("patches/patches." + std::to_string(number) + ".png"));

    const int shownBottom = OpenAndSelect(frame);
    ASSERT_GT(shownBottom, 0) << Output() << Log();
    ASSERT_TRUE(AddLayer("Grading_Interface.AddSecondary", shownBottom)) << PictureBottom();
    std::pair<int, int> range{0, 0};
    (void)WaitFor(
        [&] {
            const Picture shown = Screen();
            return !shown.Empty() && (range = FirstHlsRange(shown, PictureAreaBottom(shown))).first > 0;
        },
        Scaled(30s));
    KeepScreen("grading-secondary.png");
    ASSERT_GT(range.first, 0) << "no HLS range control in the grading panel";

    // The Reds button, the first of the hue presets along the control's top, takes its preset on release.
    const std::string reds = std::to_string(range.first + 8) + " " + std::to_string(range.second + 8);
    Xdotool("mousemove " + reds + " sleep 0.3 mousedown 1 sleep 0.2 mouseup 1");
    std::string saved;
    ASSERT_TRUE(WaitFor([&] { return SavedNumber(saved = SavedComposition(), "rangeHLS.X") == 30; }, Scaled(30s)))
        << saved;
    const struct {
        const char* name;
        double value;
    } values[] = {{"middleHLS.X", 0},  {"middleHLS.Y", 0.5},   {"middleHLS.Z", 0.5},    {"rangeHLS.Y", 0.5},
                  {"rangeHLS.Z", 0.5}, {"toleranceHLS.X", 15}, {"toleranceHLS.Y", 0.1}, {"toleranceHLS.Z", 0.1},
                  {"enableHLS.X", 1},  {"enableHLS.Y", 1},     {"enableHLS.Z", 1}};
    for (const auto& [name, value] : values) EXPECT_NEAR(SavedNumber(saved, name), value, 1e-9) << name;

    // With the Secondary's saturation taken away, the render greys the red patches, both rows, and no other. The
    // file holds what the gestures set: the look's layers, the Primary below the Secondary, keep their saturation
    // at the template's default, which no file writes.
    const std::regex saturation("<saturation>\"[^\"]*\"</saturation>");
    ASSERT_EQ(Matches(saved, saturation), 0) << saved;
    const std::size_t secondary = saved.find("<name>\"Secondary\"</name>");
    ASSERT_NE(secondary, std::string::npos) << saved;
    const std::string parameters = "<parameters>\n";
    const std::size_t at = saved.find(parameters, secondary);
    ASSERT_NE(at, std::string::npos) << saved;
    std::string greyed = saved;
    greyed.insert(at + parameters.size(), "<saturation>\"0\"</saturation>\n");
    const Picture selected = Render(saved, "selected");
    const Picture grey = Render(greyed, "grey");
    ASSERT_FALSE(selected.Empty());
    ASSERT_FALSE(grey.Empty());
    ASSERT_EQ(grey.width, selected.width);
    const double scale = selected.width / 960.0;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 6; ++i) {
            const int x = int((160 * i + 80) * scale), y = int((270 * row + 135) * scale);
            int change = 0;
            for (int c = 0; c < 3; ++c) change = std::max(change, std::abs(grey.At(x, y)[c] - selected.At(x, y)[c]));
            if (i == 0)
                EXPECT_GT(change, 40) << "the red patch of row " << row << " kept its colour";
            else
                EXPECT_LE(change, 2) << "patch " << i << " of row " << row << " changed";
        }
}

TEST_F(TintaraGrading, TheBypassKeyHeldThroughAnAutosaveAndAKillLosesNoGrade) {
    // While a key is held its repeats keep the program busy: the autosave then comes once a minute.
    WriteSettings(std::string(kFastTrackball) + "  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n" +
                  "    <AlwaysIntervalMinutes>\"1\"</AlwaysIntervalMinutes>\n  </AutoSave>\n");
    const std::string frame = MakeShots();
    const int shownBottom = OpenAndSelect(frame);
    ASSERT_GT(shownBottom, 0) << Output() << Log();
    ASSERT_TRUE(AddLayer("Property_Window.SetCurrentPage 2", shownBottom)) << PictureBottom();
    ASSERT_GT(DragFirstWheel(100).first, 0) << "no colour wheel in the grading panel";
    std::string saved;
    ASSERT_TRUE(WaitFor([&] { return SavedNumber(saved = SavedComposition(), "offset.Z") > 0; }, Scaled(30s))) << saved;
    const Picture ungraded = Decode(frame);
    ASSERT_FALSE(ungraded.Empty());

    // Keypad "." held over the picture: the viewer shows the frame without the layer.
    Xdotool("mousemove 900 300 keydown KP_Decimal");
    const auto held = std::filesystem::file_time_type::clock::now();
    EXPECT_TRUE(WaitFor([&] { return Judge(Screen(), ungraded, 1001).worstDifference <= 3; }, Scaled(30s)))
        << "the bypass does not show the frame ungraded";
    KeepScreen("grading-bypassed.png");

    // An autosave written while the key is down holds the grade; then the program is killed.
    const std::string autosave = SessionFile("AutoSave.kvcp");
    ASSERT_TRUE(WaitFor(
        [&] {
            std::error_code error;
            return std::filesystem::last_write_time(autosave, error) > held + 1s && !error;
        },
        Scaled(100s)))
        << "no autosave while the key was held";
    EXPECT_NEAR(SavedNumber(ReadAll(autosave), "offset.Z"), kDragShift, 1e-5) << ReadAll(autosave);
    tintara->Signal(SIGKILL);
    (void)tintara->Wait();
    // The key is let go for the next run; with no window under the pointer xdotool may say it failed.
    (void)Xdo("keyup KP_Decimal >/dev/null 2>&1");

    // Started again, the program brings the grade back from its autosave.
    tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Session: Autosave loaded"), std::string::npos) << Log();
    EXPECT_NEAR(SavedNumber(saved = SavedComposition(), "offset.Z"), kDragShift, 1e-5) << saved;
    EXPECT_NEAR(SavedNumber(saved, "offset.Y"), -kDragShift, 1e-5) << saved;
}
