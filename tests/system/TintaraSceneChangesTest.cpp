// The scene changes of the real Tintara: Scene Change Detect on the Timeline tab's Setup page scans the selected
// clip's reel in the scene-change window, which finds the cuts of a sequence that ffmpeg made (two flat cuts and
// a fade that is none), and Split into Clips splits the clip there as one step that one Ctrl+Z takes back.

#include "support/Shell.h"
#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

struct TintaraSceneChanges : TintaraScreenFixture {
    TintaraSceneChanges() : TintaraScreenFixture({"ffmpeg -version"}) {}

    [[nodiscard]] int Shots() const { return Occurrences(SavedComposition(), "</shot>"); }
};

// On a 1920 x 1080 screen: the one clip across the timeline window, Scene Change Detect in the Tools group of the
// Setup page once the grading panel shows, and the scene-change window's Split button, the window centred on the
// picture's view.
constexpr int kClipX = 900;
constexpr int kClipY = 1015;
constexpr int kShownClipY = 719;
constexpr int kDetectX = 1369;
constexpr int kDetectY = 899;
constexpr int kSplitX = 1123;
constexpr int kSplitY = 671;

}  // namespace

TEST_F(TintaraSceneChanges, DetectFindsTheCutsAndSplitSplitsTheClipThereAsOneStep) {
    // 40 frames at 10 a second: red for 1 s, blue for 1 s, then green fading to black over 2 s.
    const std::string shots = folder.File("shots");
    std::filesystem::create_directories(shots);
    const auto scene = [](const char* colour, int seconds) {
        return "-f lavfi -i 'color=c=" + std::string(colour) + ":s=320x240:r=10:d=" + std::to_string(seconds) +
               ",noise=alls=60:allf=u' ";
    };
    ASSERT_NE(Shell("cd '" + shots + "' && ffmpeg -v error " + scene("0xC03020", 1) + scene("0x2040C0", 1) +
                    scene("0x30C040", 2) +
                    "-filter_complex '[2]fade=t=out:st=0:d=2[g];[0][1][g]concat=n=3:v=1,format=rgb24[v]' "
                    "-map '[v]' -start_number 1001 shot.%04d.png && echo done")
                  .find("done"),
              std::string::npos);
    const int shownBottom = StartShown({shots + "/shot.1001.png"});
    ASSERT_GT(shownBottom, 0);
    ASSERT_TRUE(WaitFor([&] { return Shots() == 1; }, Scaled(30s)));

    // The clip selected, P shows the grading panel on its Timeline tab.
    Click(kClipX, kClipY);
    Xdotool("key p");
    ASSERT_TRUE(WaitFor([&] { return PictureBottom() < shownBottom - 200; }, Scaled(10s))) << PictureBottom();

    // The reel has no scene changes yet: the window scans it at once and writes them beside it.
    const std::string scenes = shots + "/shot.#.png.scenechanges";
    bool scanned = false;
    for (int attempt = 0; attempt < 5 && !scanned; ++attempt) {
        // The clip again, where it lies above the grading panel: a click that came before its view was made
        // selected nothing.
        Click(kClipX, kShownClipY);
        Click(kDetectX, kDetectY);
        scanned = WaitFor([&] { return ReadAll(scenes).find("</SceneChanges>") != std::string::npos; }, Scaled(30s));
    }
    ASSERT_TRUE(scanned) << Log();
    EXPECT_NE(ReadAll(scenes).find("<cuts>0,10,20</cuts>"), std::string::npos) << ReadAll(scenes);
    (void)Screen("scene-changes.png");

    bool split = false;
    for (int attempt = 0; attempt < 5 && !split; ++attempt) {
        Click(kSplitX, kSplitY);
        split = WaitFor([&] { return Shots() == 3; }, Scaled(10s));
    }
    ASSERT_TRUE(split) << SavedComposition();

    Xdotool("mousemove 900 300 key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Shots() == 1; }, Scaled(20s))) << SavedComposition();
}
