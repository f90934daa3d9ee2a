// The Stereo 3D tab of the real Tintara, on a stereo timeline whose shot has a left eye from the sample maker and a
// right eye that ImageMagick moved 10 pixels right and 3 down: the right eye's picture dragged onto the left side
// flips the eyes, Match aligns them, and each is one Ctrl+Z.

#include <cmath>
#include <optional>
#include <regex>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

// The stereo panel's own row of page buttons along the editor's top: five of 140 pixels, centred on the
// 1920-pixel screen; the first and the third button's middles.
constexpr int kStereoTabsY = kEditorTop + 16;
constexpr int kReelAssignmentTabX = 960 - 2 * 140;
constexpr int kGeometryTabX = 960;
// The Reel Assignment page fills the room under the stereo tabs (about 230 rows here): its pictures' middles lie
// 170 + 80 pixels either side of the centre, 45 rows below the middle of the page's room less 65 path rows.
constexpr int kPictureY = kEditorTop + 152;
constexpr int kLeftPictureX = 960 - 250;
constexpr int kRightPictureX = 960 + 250;
// The Geometry page's Match button, right of the toggles in the page's middle row.
constexpr int kMatchX = 960 + 202;
constexpr int kMatchY = kEditorTop + 180;

struct TintaraStereo : TintaraScreenFixture {
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        left = folder.File("left");
        right = folder.File("right");
        std::filesystem::create_directories(right);
        ASSERT_TRUE(MakeSample(left, 2));
        for (const char* frame : {"1001", "1002"}) {
            const std::string name = std::string("/sample.") + frame + ".dpx";
            ASSERT_EQ(std::system(("convert '" + left + name +
                                   "' -virtual-pixel edge -distort SRT '960,540 1 0 970,543' '" + right + name + "'")
                                      .c_str()),
                      0);
        }
    }
    /// The program on a stereo timeline of the left sequence, its shot given the right one as its right eye, as the
    /// composition file holds that; false when it does not come up.
    bool StartOnThePair() {
        tintara = Start({"-stereo", left + "/sample.1001.dpx"});
        if (!WaitUntilRunning(*tintara)) return false;
        std::string composition;
        if (!WaitFor([&] { return (composition = SavedComposition()).find("</shot>") != std::string::npos; }, 30s))
            return false;
        // The right eye's block follows the shot's stereo block.
        const std::string stereoEnd = "        </stereo>\n";
        const std::size_t at = composition.find(stereoEnd + "        <timelineposition>");
        if (at == std::string::npos) return false;
        composition.insert(at + stereoEnd.size(),
                           "        <righteye>\n          <timebase>\"1\"</timebase>\n"
                           "          <missingframemode>\"0\"</missingframemode>\n          <offset>\"0\"</offset>\n"
                           "          <basefolder>\"" +
                               right +
                               "/\"</basefolder>\n          <sequence>\"sample.#.dpx\"</sequence>\n"
                               "        </righteye>\n");
        folder.WriteFile("stereo.kvcp", composition);
        QuitThroughLauncher(*tintara);
        tintara = Start({folder.File("stereo.kvcp")});
        return WaitUntilRunning(*tintara) && Eyes() == "left right";
    }
    /// The folders of the shot's left and right eye, by their last names: "left right".
    std::string Eyes() const {
        const std::string saved = SavedComposition();
        static const std::regex folders("<basefolder>\"[^\"]*/(left|right)/\"</basefolder>");
        std::string eyes;
        for (auto match = std::sregex_iterator(saved.begin(), saved.end(), folders); match != std::sregex_iterator();
             ++match)
            eyes += (eyes.empty() ? "" : " ") + (*match)[1].str();
        return eyes;
    }
    /// The saved vertical pan of the shot's stereo correction at its first key, in percent of the height.
    std::optional<double> SavedVerticalPan() const { return FirstSavedValue(SavedComposition(), "correction", "pany"); }

    std::string left, right;
};

}  // namespace

TEST_F(TintaraStereo, TheRightEyeDroppedOnTheLeftFlipsTheEyesMatchAlignsThemAndEachIsOneUndo) {
    ASSERT_TRUE(StartOnThePair()) << Output() << Log();
    // The shot (two frames from the timeline's start, its bar blue-grey where its name does not cover it) once the
    // timeline window has settled and draws it, then the panel (P); both come through the window in order, so the
    // shot is selected once the panel has slid up.
    int bottom = 0, shotX = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const Picture screen = ScreenPicture("stereo-start.png");
            if (screen.Empty()) return false;
            bottom = PictureAreaBottom(screen);
            if (bottom <= 0 || bottom + kTrackRowOffset >= screen.height) return false;
            for (shotX = 110; shotX < 400; shotX += 10) {
                const unsigned char* p = screen.At(shotX, bottom + kTrackRowOffset);
                if (p[2] > p[0] + 20 && p[2] > 120 && p[2] < 200) return true;
            }
            return false;
        },
        30s));
    const std::string shot = "mousemove " + std::to_string(shotX) + " " + std::to_string(bottom + kTrackRowOffset);
    Xdotool(shot + " click 1 mousemove 960 300 key p");
    ASSERT_TRUE(WaitFor([&] { return PictureAreaBottom(ScreenPicture()) < bottom - 200; }, 20s));
    const auto sky = [](const Picture& screen, int x) {
        const unsigned char* p = screen.At(x, kPictureY - 35);
        return p[2] > p[0] + 40 && p[2] > 60;
    };
    // The Stereo 3D tab on its Reel Assignment page, until both eyes' pictures show: the sample's sky is blue at
    // their tops.
    ASSERT_TRUE(WaitFor(
        [&] {
            EXPECT_EQ(LauncherCommand("Property_Window.SetCurrentPage 5"), 0);
            Xdotool("mousemove " + std::to_string(kReelAssignmentTabX) + " " + std::to_string(kStereoTabsY) +
                    " click 1");
            (void)SavedComposition();
            const Picture screen = ScreenPicture("stereo-reels.png");
            return !screen.Empty() && sky(screen, kLeftPictureX) && sky(screen, kRightPictureX);
        },
        30s));

    // The right eye's picture onto the left side, moving in steps as a hand does.
    const auto at = [](int x) { return std::to_string(x) + " " + std::to_string(kPictureY); };
    Xdotool("mousemove " + at(kRightPictureX) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
            at(kRightPictureX - 20) + " sleep 0.2 mousemove " + at(960) + " sleep 0.2 mousemove " +
            at(kLeftPictureX + 10) + " sleep 0.2 mousemove " + at(kLeftPictureX) + " sleep 0.5 mouseup 1");
    ASSERT_TRUE(WaitFor([&] { return Eyes() == "right left"; }, 20s)) << Eyes();

    // Match on the Geometry page aligns the eyes: 3 rows of 1080 are 0.278 percent.
    Xdotool("mousemove " + std::to_string(kGeometryTabX) + " " + std::to_string(kStereoTabsY) + " click 1");
    (void)SavedComposition();
    ASSERT_EQ(SavedVerticalPan(), 0.0) << SavedComposition();
    Xdotool("mousemove " + std::to_string(kMatchX) + " " + std::to_string(kMatchY) + " click 1");
    std::optional<double> pan;
    // The alignment tracks points over the whole frame: slow under a sanitizer.
    ASSERT_TRUE(WaitFor([&] { return (pan = SavedVerticalPan()) && *pan != 0; }, 2 * kPatience)) << SavedComposition();
    EXPECT_NEAR(std::fabs(*pan), 3.0 / 1080 * 100, 0.03);
    EXPECT_NE(SavedComposition().find("<colorcorrection>"), std::string::npos) << "the colours meet too";
    (void)ScreenPicture("stereo-matched.png");

    // One Ctrl+Z takes the match back whole, the next the flip.
    Xdotool("mousemove 960 300 key ctrl+z");
    ASSERT_TRUE(WaitFor([&] { return SavedVerticalPan() == 0.0; }, 20s)) << SavedComposition();
    const std::string unmatched = SavedComposition();
    EXPECT_EQ(unmatched.find("<colorcorrection>"), std::string::npos);
    EXPECT_EQ(Eyes(), "right left");
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Eyes() == "left right"; }, 20s)) << Eyes();
}
