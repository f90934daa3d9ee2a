// The looks browser of the real Tintara: it lists the shipped looks, a click on one previews it on the selected shot
// and Return makes it the shot's grading (the saved composition holds its layers, Ctrl+Z takes them away), the
// shot's grading saves as a look, and the look exports to a package that other programs read; a shot dropped on the
// browser saves a look that grades as the shot was graded; the folder's order of looks, changed by a drag, survives
// a restart.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/Shell.h"
#include "system/GradingScreen.h"

using namespace tintara_test;

namespace {

// The grading panel, at its least height of 295 pixels, stands on the 31-pixel status row; on its Look tab the
// looks browser starts at x 329, 121 pixels below the tab bar's 33. Its first cell's picture is centred near
// (104, 77) inside it, and its cells are 193 pixels apart on a 1920-pixel screen.
constexpr int kBrowserLeft = 329;
constexpr int kBrowserTop = 1080 - 31 - 295 + 33 + 121;
constexpr int kFirstLookX = kBrowserLeft + 104;
constexpr int kFirstLookY = kBrowserTop + 77;
constexpr int kCellPitch = 193;
// A point of the 1920 x 1080 frame, in the hills: where it shows depends on how much room the panel leaves.
constexpr double kPatchX = 1378, kPatchY = 700;

// The hovered look's Export button, at the top right of its cell; the export window's own Export button (below
// its 30-pixel title strip), with the 420 x 540 window centred in the 1920 x 1080 view.
constexpr int kExportButtonX = kBrowserLeft + 180;
constexpr int kExportButtonY = kBrowserTop + 68;
constexpr int kDialogExportX = 960 - 210 + 60;
constexpr int kDialogExportY = 540 - 270 + 30 + 472;
// The grading panel's layer list, below the line under its tab row: the second layer's row, and the looks
// browser's pictures, which the layer's controls stand above.
constexpr int kLayerX = 66;
constexpr int kSecondLayerBelowTabs = 134;
constexpr int kLayerListToBrowser = 300;
// The shot's drag zone, at the left of its clip in the first track.
constexpr int kClipGrabX = 99 + 28;

struct TintaraLooksBrowser : TintaraScreenFixture {
    TintaraLooksBrowser() : TintaraScreenFixture({"unzip -v", "command -v ociochecklut"}) {}
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        exports = folder.File("exports/");
        std::filesystem::create_directories(exports);
        // The export's file dialog opens in the folder it showed last.
        WriteSettings("  <Application>\n    <ExportDialog>\n      <CurrentPath>\"" + exports +
                      "\"</CurrentPath>\n    </ExportDialog>\n  </Application>\n");
    }
    /// Selects the shot and shows the Look tab, whose panel takes room from the picture: the picture's bottom
    /// once the tab's looks browser shows. After a restart the panel may show from the start, on another tab.
    int ShowLookTab() const {
        int bottom = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                const Picture screen = Screen();
                if (screen.Empty()) return false;
                bottom = PictureAreaBottom(screen);
                // The browser's own grey under its tab bar, where the other tabs show the panel's darker one.
                const unsigned char* grey = screen.At(kBrowserLeft + 3, kBrowserTop + 25);
                if (grey[0] == 0x2d && grey[1] == 0x2d && grey[2] == 0x2d) return true;
                ClickClip(bottom);
                EXPECT_EQ(LauncherCommand("Property_Window.SetCurrentPage 2"), 0);
                std::this_thread::sleep_for(500ms);
                return false;
            },
            Scaled(30s)));
        return bottom;
    }
    /// The mean colour of the screen's 16-pixel square at the patch point of the picture.
    std::array<int, 3> Patch() const {
        std::array<int, 3> mean{-1, -1, -1};
        const Picture screen = GrabScreen(display.Name(), folder.File("patch.png"));
        if (screen.Empty()) return mean;
        mean = {0, 0, 0};
        const double fit = Fit(screen);
        const int top = PictureTop(screen), left = PictureLeft(screen, top, fit);
        const int x0 = left + int(kPatchX * fit), y0 = top + int(kPatchY * fit);
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x)
                for (int c = 0; c < 3; ++c) mean[c] += screen.At(x, y)[c];
        for (int& value : mean) value /= 256;
        return mean;
    }
    static int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
    }
    /// Clicks the look of the cell at `x` and commits its preview until the saved composition holds `layer`
    /// `count` times: the click lands once the browser shows the folder.
    bool ApplyLook(int x, const std::string& layer, int count) const {
        return WaitFor(
            [&] {
                if (Occurrences(SavedComposition(), layer) == count) return true;
                Click(x, kFirstLookY);
                std::this_thread::sleep_for(200ms);
                EXPECT_EQ(LauncherCommand("Timeline.CommitPreview"), 0);
                return false;
            },
            Scaled(30s));
    }
    /// The looks saved in the user's own looks folder.
    std::vector<std::string> SavedLooks() const {
        std::vector<std::string> looks;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder.UserFolder() + "settings/looks", error))
            if (entry.path().extension() == ".look") looks.push_back(ReadAll(entry.path().string()));
        return looks;
    }

    /// Their file names without the extension, sorted.
    std::vector<std::string> SavedLookNames() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder.UserFolder() + "settings/looks", error))
            if (entry.path().extension() == ".look") names.push_back(entry.path().stem().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string OrderFile() const { return folder.UserFolder() + "settings/looks/.tintara"; }
    /// The names that the user's looks folder keeps in its order, one a line inside the quoted value.
    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        std::istringstream lines(ReadAll(OrderFile()));
        bool inside = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("<CustomOrder>") != std::string::npos) {
                inside = true;
                continue;
            }
            if (line.find("</CustomOrder>") != std::string::npos) break;
            if (!inside) continue;
            line.erase(0, line.find_first_not_of(' '));
            while (!line.empty() && (line.back() == '"' || line.back() == '|')) line.pop_back();
            if (!line.empty()) names.push_back(line);
        }
        return names;
    }

    /// The layers of a saved composition's grading, without the one the panel selects (no undo step).
    static std::string Layers(const std::string& saved) {
        const std::size_t from = saved.find("<grading>\n"), to = saved.find("</grading>\n");
        if (from == std::string::npos || to == std::string::npos) return {};
        return std::regex_replace(saved.substr(from, to - from), std::regex("<selectedlayer>[^<]*</selectedlayer>"),
                                  "");
    }

    std::string exports;
};

}  // namespace

TEST_F(TintaraLooksBrowser, AClickedLookGradesTheShotUndoTakesItBackAndTheGradeSavesAsALook) {
    const std::string frame = MakeShots(), shots = folder.File("shots");
    ASSERT_GT(StartShown({frame}), 0);
    const std::string lut = "<name>\"LUT\"</name>";  // Film Print, the first example, has a LUT layer
    const int before = Occurrences(SavedComposition(), lut);
    int shownBottom = ShowLookTab();
    const std::array<int, 3> ungraded = Patch();

    // The first start shows the user's own looks folder, then the shipped examples; Alt+Down gives the browser
    // the keyboard.
    EXPECT_EQ(LauncherCommand("User_Interface.ActivatePresetBrowser"), 0);
    EXPECT_EQ(LauncherCommand("Preset_Browser.NextTab"), 0);
    // A click previews the look on the shot, and Return (the commit action) makes it the shot's grading. The click
    // lands once the browser has shown the examples: retry until the shot holds the look.
    ASSERT_TRUE(ApplyLook(kFirstLookX, lut, before + 1)) << SavedComposition();
    (void)Screen("looks-browser.png");

    // Ctrl+Z, over the picture, takes the look back.
    Xdotool("mousemove 1500 200 key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Occurrences(SavedComposition(), lut) == before; }, Scaled(10s)))
        << SavedComposition();
    EXPECT_EQ(LauncherCommand("Undo.Redo"), 0);
    ASSERT_TRUE(WaitFor([&] { return Occurrences(SavedComposition(), lut) == before + 1; }, Scaled(10s)));

    // The graded picture, once the display shows it and holds it.
    std::array<int, 3> graded = Patch();
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::array<int, 3> last = graded;
            graded = Patch();
            return Distance(graded, ungraded) > 4 && Distance(graded, last) == 0;
        },
        Scaled(20s)))
        << graded[0] << "," << graded[1] << "," << graded[2] << " against " << ungraded[0] << "," << ungraded[1] << ","
        << ungraded[2];

    // Back on the user's folder, Ctrl+P keeps the shot's grade as a look there.
    EXPECT_EQ(LauncherCommand("Preset_Browser.PreviousTab"), 0);
    EXPECT_EQ(LauncherCommand("Timeline.SavePreset"), 0);
    ASSERT_TRUE(WaitFor([&] { return !SavedLooks().empty(); }, Scaled(30s)));
    EXPECT_EQ(Occurrences(SavedLooks().front(), lut), 1) << SavedLooks().front();
    // Named as a drop of the shot names it: the timeline's title and the shot's place on it.
    const std::string named = SavedLookNames().front();
    EXPECT_EQ(named.rfind("Command Line ", 0), 0u) << named;

    // The saved look's Export button (over its picture, at the top right) opens the export; Export asks for
    // the archive in the folder the export showed last, and Return takes the look's own name.
    const auto exported = [&] {
        std::vector<std::string> zips;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(exports, error))
            if (entry.path().extension() == ".zip") zips.push_back(entry.path().string());
        return zips;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Log().find("Export Look: ") != std::string::npos) return true;
            Xdotool("mousemove " + std::to_string(kFirstLookX) + " " + std::to_string(kFirstLookY));
            Xdotool("mousemove " + std::to_string(kExportButtonX) + " " + std::to_string(kExportButtonY) + " click 1");
            std::this_thread::sleep_for(300ms);
            Xdotool("mousemove " + std::to_string(kDialogExportX) + " " + std::to_string(kDialogExportY) + " click 1");
            return false;
        },
        Scaled(30s)))
        << Log();
    std::this_thread::sleep_for(300ms);
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return !exported().empty(); }, Scaled(60s))) << Log();
    const std::string zip = exported().front();
    ASSERT_TRUE(
        WaitFor([&] { return Shell("unzip -t '" + zip + "' 2>&1").find("No errors detected") != std::string::npos; },
                Scaled(30s)));
    const std::string unpacked = folder.File("unpacked/");
    (void)Shell("unzip -q -o -d '" + unpacked + "' '" + zip + "'");
    std::string cube;
    for (const auto& entry : std::filesystem::directory_iterator(unpacked))
        if (entry.path().extension() == ".cube") cube = entry.path().string();
    ASSERT_FALSE(cube.empty());
    // Its message, also when it fails.
    const std::string checked = Shell("ociochecklut '" + cube + "' 0.5 0.5 0.5 2>&1 || true");
    EXPECT_EQ(checked.find("rror"), std::string::npos) << checked;
    EXPECT_NE(checked.find_first_of("0123456789"), std::string::npos) << checked;

    // The shot, grabbed in its drag zone and dropped on the browser, saves its grade as another look.
    const int row = shownBottom + kTrackRowOffset;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (SavedLooks().size() >= 2) return true;
            Xdotool("mousemove " + std::to_string(kClipGrabX) + " " + std::to_string(row) +
                    " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(kClipGrabX + 15) + " " +
                    std::to_string(row - 5) + " sleep 0.2 mousemove 500 400 sleep 0.2 mousemove 1000 " +
                    std::to_string(kFirstLookY) + " sleep 0.5");
            Xdotool("mouseup 1");
            std::this_thread::sleep_for(500ms);
            return false;
        },
        Scaled(30s)))
        << Log();
    for (const std::string& look : SavedLooks()) EXPECT_EQ(Occurrences(look, lut), 1) << look;
    EXPECT_EQ(SavedLookNames(), (std::vector<std::string>{named, named + "_2"}));

    // The dropped look, dragged before the first (the drag picture's left edge picks the place), leads the
    // folder's order, which is then not the file names' order. The browser writes the order when it leaves the
    // folder and reads it when it shows the folder again, so after a restart a look saved then comes after both.
    const std::string dropped = named + "_2";
    const int second = kFirstLookX + kCellPitch;
    const auto dragSecondFirst = [&](const std::string& leading) {
        return WaitFor(
            [&] {
                if (Order().size() == 2 && Order().front() == leading) return true;
                Xdotool("mousemove " + std::to_string(second) + " " + std::to_string(kFirstLookY) +
                        " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(second - 15) + " " +
                        std::to_string(kFirstLookY + 5) + " sleep 0.2 mousemove " + std::to_string(kFirstLookX + 10) +
                        " " + std::to_string(kFirstLookY) + " sleep 0.5");
                Xdotool("mouseup 1");
                // Written as the browser leaves the folder: on the examples' tab and back.
                std::this_thread::sleep_for(300ms);
                EXPECT_EQ(LauncherCommand("Preset_Browser.NextTab"), 0);
                EXPECT_EQ(LauncherCommand("Preset_Browser.PreviousTab"), 0);
                std::this_thread::sleep_for(300ms);
                return false;
            },
            Scaled(30s));
    };
    ASSERT_TRUE(dragSecondFirst(dropped)) << ReadAll(OrderFile());
    QuitThroughLauncher(*tintara);

    tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    shownBottom = ShowLookTab();
    EXPECT_EQ(LauncherCommand("User_Interface.ActivatePresetBrowser"), 0);
    // The look saved from the dropped shot, first in the order, grades the shot as it was graded.
    const int fresh = Occurrences(SavedComposition(), lut);
    ASSERT_TRUE(ApplyLook(kFirstLookX, lut, fresh + 1)) << SavedComposition();
    EXPECT_TRUE(WaitFor([&] { return Distance(Patch(), graded) <= 2; }, Scaled(20s)))
        << Patch()[0] << "," << Patch()[1] << "," << Patch()[2] << " against " << graded[0] << "," << graded[1] << ","
        << graded[2];
    EXPECT_EQ(LauncherCommand("Timeline.SavePreset"), 0);
    ASSERT_TRUE(WaitFor([&] { return SavedLookNames().size() == 3; }, Scaled(30s)));
    QuitThroughLauncher(*tintara);
    tintara.reset();
    const std::vector<std::string> order = Order();
    ASSERT_EQ(order.size(), 3u) << ReadAll(OrderFile());
    EXPECT_EQ(order[0], dropped);
    EXPECT_EQ(order[1], named);
}

// A look kept on a graded shot is the one the Look tab edits: a wheel moved after the keep changes the kept look's
// Primary, one Ctrl+Z takes the move back and another gives back the shot's own Primary and Secondary.
TEST_F(TintaraLooksBrowser, AWheelMovedAfterAKeptLookChangesTheKeptLook) {
    const int shownBottom = StartShown({MakeShots(8)});
    ASSERT_GT(shownBottom, 0);
    ClickClip(shownBottom);
    const std::string secondary = "<name>\"Secondary\"</name>", lut = "<name>\"LUT\"</name>";
    EXPECT_EQ(LauncherCommand("Grading_Interface.AddPrimary"), 0);
    EXPECT_EQ(LauncherCommand("Grading_Interface.AddSecondary"), 0);
    std::string graded;
    ASSERT_TRUE(WaitFor([&] { return Occurrences(graded = SavedComposition(), secondary) == 1; }, Scaled(10s)))
        << graded;
    EXPECT_EQ(LauncherCommand("Playback.GotoFrame 3"), 0);
    (void)ShowLookTab();
    (void)Screen("kept-look-graded.png");

    // Film Print, the first example, previewed by a click and kept by Return.
    EXPECT_EQ(LauncherCommand("User_Interface.ActivatePresetBrowser"), 0);
    EXPECT_EQ(LauncherCommand("Preset_Browser.NextTab"), 0);
    std::string kept;
    ASSERT_TRUE(WaitFor(
        [&] {
            kept = SavedComposition();
            if (Occurrences(kept, lut) == 1) return true;
            Click(kFirstLookX, kFirstLookY);
            std::this_thread::sleep_for(200ms);
            Xdotool("key Return");
            return false;
        },
        Scaled(30s)))
        << kept;
    EXPECT_EQ(Occurrences(kept, secondary), 0) << kept;
    const double offset = SavedNumber(kept, "offset.X");
    ASSERT_NEAR(offset, 0.01, 1e-9) << kept;
    (void)Screen("kept-look-kept.png");

    // The tab lists the kept look's layers, the LUT selected; a click on the Primary above it shows its wheels,
    // above the browser's pictures, and the first of them moves its offset.
    std::pair<int, int> wheel{0, 0};
    (void)WaitFor(
        [&] {
            const Picture shown = Screen();
            if (shown.Empty()) return false;
            const int line = PanelTabRow(shown, PictureAreaBottom(shown), 1000).second;
            if (line == 0) return false;
            wheel = FirstWheel(shown, line + 3);
            if (wheel.first > 0 && wheel.second < line + kLayerListToBrowser) return true;
            Click(kLayerX, line + kSecondLayerBelowTabs);
            std::this_thread::sleep_for(300ms);
            return false;
        },
        Scaled(30s));
    KeepScreen("kept-look-wheels.png");
    ASSERT_GT(wheel.first, 0) << "no colour wheel in the grading panel";
    // Showing the Primary's page writes nothing into the look: what Ctrl+Z gives back is the kept look.
    const std::string beforeDrag = SavedComposition();
    EXPECT_EQ(Layers(beforeDrag), Layers(kept)) << beforeDrag;
    const std::string at = std::to_string(wheel.first) + " " + std::to_string(wheel.second);
    Xdotool("mousemove " + at + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(wheel.first + 100) +
            " " + std::to_string(wheel.second) + " sleep 0.3 mouseup 1");
    std::string moved;
    EXPECT_TRUE(WaitFor([&] { return SavedNumber(moved = SavedComposition(), "offset.X") != offset; }, Scaled(30s)))
        << moved;
    EXPECT_EQ(Occurrences(moved, lut), 1) << moved;
    EXPECT_EQ(Occurrences(moved, secondary), 0) << moved;
    (void)Screen("kept-look-moved.png");

    Xdotool("mousemove 1500 200 key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Layers(SavedComposition()) == Layers(beforeDrag); }, Scaled(10s)))
        << SavedComposition();
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Layers(SavedComposition()) == Layers(graded); }, Scaled(10s)))
        << SavedComposition();
    (void)Screen("kept-look-undone.png");
}

// An edit list dragged from the desktop onto a look opens as a timeline of its own whose events carry copies of
// that look, named after it; one Ctrl+Z takes the timeline away.
TEST_F(TintaraLooksBrowser, AnEditListDraggedFromTheDesktopOntoALookOpensGradedWithIt) {
    const std::string lists = folder.File("lists/");
    folder.WriteFile("lists/cut.edl",
                     "TITLE: CUT\n\n001  A001     V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
                     "002  A002     V     C        01:00:05:00 01:00:05:12 00:00:01:00 00:00:01:12\n");
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 4));
    tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // The Look tab's browser on the shipped examples; Alt+Up takes its keys back for the desktop's.
    (void)ShowLookTab();
    EXPECT_EQ(LauncherCommand("User_Interface.ActivatePresetBrowser"), 0);
    EXPECT_EQ(LauncherCommand("Preset_Browser.NextTab"), 0);
    Xdotool("mousemove 1500 300 key alt+Up");
    Xdotool("key d");
    ASSERT_TRUE(WaitFor([&] { return Log().find("[Desktop]") != std::string::npos; })) << Log();
    Xdotool("mousemove 700 37 click 1 sleep 0.5 key --repeat 100 BackSpace");
    Xdotool("type --delay 20 '" + lists + "'");
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return Log().find(lists + ": ") != std::string::npos; })) << Log();
    ASSERT_EQ(SavedComposition().find("<title>\"cut\"</title>"), std::string::npos);

    // The list's tile, the first, dragged onto the second look (Golden Hour) of the grading panel under the
    // desktop, which shows no status row: the panel stands 31 pixels lower.
    constexpr int kTileX = 347, kTileY = 165;
    const int lookX = kFirstLookX + kCellPitch, lookY = kFirstLookY + 31;
    const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    Xdotool("mousemove " + at(kTileX, kTileY) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
            at(kTileX + 20, kTileY + 20) + " sleep 0.3 mousemove 600 400 sleep 0.3 mousemove " +
            at(lookX + 10, lookY + 10) + " sleep 0.3 mousemove " + at(lookX, lookY) + " sleep 0.5 mouseup 1");
    std::string saved;
    EXPECT_TRUE(WaitFor(
        [&] {
            saved = SavedComposition();
            return saved.find("<title>\"cut\"</title>") != std::string::npos &&
                   Occurrences(saved, "\"Golden Hour\"") == 2;
        },
        Scaled(30s)))
        << saved;
    EXPECT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(
        WaitFor([&] { return SavedComposition().find("<title>\"cut\"</title>") == std::string::npos; }, Scaled(10s)))
        << SavedComposition();
}
