// The reels of the real Tintara: Ctrl+Alt+R shows the reel browser with a picture for each reel of the timeline,
// and Consolidate Reels on the Timeline tab's Setup page copies the reels into the template's folder tree and adds
// a timeline that shows the copies.

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

struct TintaraReels : TintaraScreenFixture {
    void MakeSample(const std::string& relative, int frames, const char* size) const {
        ASSERT_TRUE(tintara_test::MakeSample(folder.File(relative), frames, std::string("--size ") + size));
    }
};

bool Is(const unsigned char* pixel, unsigned char grey) {
    return pixel[0] == grey && pixel[1] == grey && pixel[2] == grey;
}

// Ctrl+Alt+R shows the grading panel's Timeline tab on its Reels page, the panel grown to 387 pixels above the
// 31-pixel status row so that the reels show whole; the pages start 66 pixels below the panel's top. The reel
// browser's columns are 250 pixels wide, each thumbnail 120 high and 81 below the browser's top.
constexpr int kPagesTop = 1080 - 31 - 387 + 66;
constexpr int kBrowserLeft = 0, kThumbnailMiddle = kPagesTop + 81 + 60;
// The second column's scene-change button, at the right of its row below the offset.
constexpr int kSceneButtonX = kBrowserLeft + 250 + 227, kSceneButtonY = kPagesTop + 263;
constexpr unsigned char kBrowserGrey = 0x2a, kNoPictureGrey = 0x20;
// The Timeline tab's Setup button, the first of its row, and the Setup page's Consolidate Reels on a 1920 x 1080
// screen: the first row of the third group.
constexpr int kSetupX = 600, kSetupY = kPagesTop - 33 + 15;
constexpr int kConsolidateX = 1370, kConsolidateY = kPagesTop + 50;
// The dialog (680 x 280) is centred on the screen: its band, Add Timeline and Copy Source Reels.
constexpr int kDialogLeft = 620, kDialogTop = 400;

}  // namespace

TEST_F(TintaraReels, TheBrowserShowsTheReelsAndConsolidationAddsATimelineOfTheCopies) {
    // Two reels of the same file names but other pictures in two "day1" folders, and a third in "day2".
    MakeSample("shots/shootA/day1", 5, "640x360");
    MakeSample("shots/shootB/day1", 3, "480x270");
    MakeSample("shots/shootC/day2", 4, "640x360");
    // The base folder starts on the desktop folder, the home folder here.
    const std::string home = folder.File("home");
    std::filesystem::create_directories(home);
    extraEnvironment.push_back("HOME=" + home);
    std::vector<std::string> arguments;
    for (const char* reel : {"shootA/day1", "shootB/day1", "shootC/day2"})
        arguments.insert(arguments.end(), {"Q[", folder.File("shots/") + reel + "/sample.1001.dpx", "]Q"});
    tintara = Start(arguments);
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_TRUE(
        WaitFor([&] { return SavedComposition().find("</KorvexComposition>") != std::string::npos; }, Scaled(30s)));

    // A picture in each of the three columns, and none beside them.
    ASSERT_EQ(Xdo("mousemove 1500 300 key ctrl+alt+r"), 0);
    const auto shown = [&] {
        const Picture screen = Screen();
        if (screen.Empty()) return false;
        for (int column = 0; column < 3; ++column) {
            const unsigned char* pixel = screen.At(kBrowserLeft + 250 * column + 125, kThumbnailMiddle);
            if (Is(pixel, kBrowserGrey) || Is(pixel, kNoPictureGrey)) return false;
        }
        return Is(screen.At(kBrowserLeft + 250 * 3 + 125, kThumbnailMiddle), kBrowserGrey);
    };
    ASSERT_TRUE(WaitFor(shown, 30s));
    KeepScreen("reel-browser.png");
    ASSERT_EQ(Xdo("key ctrl+alt+r"), 0);

    // Ctrl+Alt+R took the panel away again; P shows it on the Timeline tab, whose Setup page's Consolidate Reels
    // opens the dialog.
    ASSERT_EQ(Xdo("key p"), 0);
    const auto dialogShown = [&] {
        const Picture screen = Screen();
        return !screen.Empty() && Is(screen.At(kDialogLeft + 300, kDialogTop + 30), 0x45) &&
               Is(screen.At(kDialogLeft + 30, kDialogTop + 30), 0xac);
    };
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        (void)WaitFor([&] { return PictureAreaBottom(Screen()) < 700; }, Scaled(10s));
        ASSERT_EQ(Xdo("mousemove " + std::to_string(kSetupX) + " " + std::to_string(kSetupY) + " click 1 sleep 0.3"),
                  0);
        ASSERT_EQ(Xdo("mousemove " + std::to_string(kConsolidateX) + " " + std::to_string(kConsolidateY) + " click 1"),
                  0);
        opened = WaitFor(dialogShown, 10s);
    }
    ASSERT_TRUE(opened);
    ASSERT_EQ(
        Xdo("mousemove " + std::to_string(kDialogLeft + 90) + " " + std::to_string(kDialogTop + 213) + " click 1"), 0);
    KeepScreen("consolidate-reels.png");
    ASSERT_EQ(Xdo("sleep 0.5 mousemove " + std::to_string(kDialogLeft + 590) + " " + std::to_string(kDialogTop + 249) +
                  " click 1"),
              0);

    // The second "day1" reel goes into a folder of its own inside the first's, and the new timeline shows it.
    const std::string copied = home + "/day1/2/sample.#.dpx";
    ASSERT_TRUE(WaitFor([&] { return SavedComposition().find(copied) != std::string::npos; }, Scaled(60s)))
        << SavedComposition();
    for (const char* file : {"day1/sample.1005.dpx", "day1/2/sample.1003.dpx", "day2/sample.1004.dpx"})
        EXPECT_TRUE(std::filesystem::exists(home + "/" + file)) << file;
    ASSERT_NE(ReadAll(folder.File("shots/shootA/day1/sample.1002.dpx")),
              ReadAll(folder.File("shots/shootB/day1/sample.1002.dpx")));
    EXPECT_EQ(ReadAll(home + "/day1/2/sample.1002.dpx"), ReadAll(folder.File("shots/shootB/day1/sample.1002.dpx")));
    EXPECT_EQ(ReadAll(home + "/day1/sample.1002.dpx"), ReadAll(folder.File("shots/shootA/day1/sample.1002.dpx")));
    EXPECT_NE(SavedComposition().find(folder.File("shots/shootB/day1/sample.#.dpx")), std::string::npos);

    // The second column's scene-change button, shown while the pointer is over the column, scans its reel (the
    // original or its copy, whichever timeline the player shows now) and writes its scene changes beside it.
    const auto scanned = [&] {
        for (const std::string& reel : {folder.File("shots/shootB/day1/"), home + "/day1/2/"})
            if (ReadAll(reel + "sample.#.dpx.scenechanges").find("</SceneChanges>") != std::string::npos) return true;
        return false;
    };
    ASSERT_EQ(Xdo("key ctrl+alt+r"), 0);
    bool detected = false;
    for (int attempt = 0; attempt < 5 && !detected; ++attempt) {
        ASSERT_EQ(Xdo("mousemove " + std::to_string(kBrowserLeft + 380) + " " + std::to_string(kThumbnailMiddle) +
                      " sleep 0.3 mousemove " + std::to_string(kSceneButtonX) + " " + std::to_string(kSceneButtonY) +
                      " sleep 0.3 click 1"),
                  0);
        detected = WaitFor(scanned, 10s);
    }
    EXPECT_TRUE(detected) << Log();
    (void)Screen();
    KeepScreen("reel-scene-changes.png");
}
