// The options dialog on the desktop's Settings tab of the real Tintara: the page chosen and an option changed there
// are stored as the user settings when the program quits, and the next start shows both again.

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

// On a 1920 x 1080 screen the page list's rows start 60 pixels down, 17 apart; the selected one is lit in 100 grey.
constexpr int kRowX = 100;
constexpr int kFirstRowY = 60;
constexpr int kRowPitch = 17;
constexpr int kCachePage = 2;
// The Cache page's box "Show the last good frame in place of a missing one".
constexpr int kBoxX = 167, kBoxY = 201;

struct TintaraOptions : TintaraScreenFixture {
    [[nodiscard]] bool PageShown(int row) const {
        const Picture screen = Screen();
        if (screen.Empty()) return false;
        const unsigned char* pixel = screen.At(kRowX, kFirstRowY + kRowPitch * row);
        return pixel[0] == 100 && pixel[1] == 100 && pixel[2] == 100;
    }
    /// The tick: bright pixels inside the box, which is a flat grey without it.
    [[nodiscard]] bool BoxTicked() const {
        const Picture screen = Screen();
        if (screen.Empty()) return false;
        int bright = 0;
        for (int y = kBoxY - 8; y <= kBoxY + 8; ++y)
            for (int x = kBoxX - 8; x <= kBoxX + 8; ++x) bright += screen.At(x, y)[0] > 200;
        return bright > 5;
    }
    [[nodiscard]] std::string Stored() const { return ReadAll(folder.UserFolder() + "settings/User_Settings.xml"); }
    /// S shows the Settings tab; true once the page of `row` is the one shown.
    bool ShowSettings(int row) const {
        Xdotool("mousemove 960 400 key s");
        const bool shown = WaitFor([&] { return PageShown(row); }, Scaled(30s));
        if (!shown) (void)Screen("options-not-shown.png");
        return shown;
    }
};

}  // namespace

TEST_F(TintaraOptions, TheChosenPageAndAChangedOptionComeBackAfterARestart) {
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 2));
    ASSERT_GT(StartShown({shots + "/sample.1001.dpx"}), 0);
    ASSERT_TRUE(ShowSettings(0)) << "the About page, first at a first start";
    Click(kRowX, kFirstRowY + kRowPitch * kCachePage);
    ASSERT_TRUE(WaitFor([&] { return PageShown(kCachePage); }, Scaled(10s)));
    ASSERT_FALSE(BoxTicked());
    Click(kBoxX, kBoxY);
    ASSERT_TRUE(WaitFor([&] { return BoxTicked(); }, Scaled(10s)));
    QuitThroughLauncher(*tintara);
    EXPECT_NE(Stored().find("<SelectedOptionsPage>\"2\"</SelectedOptionsPage>"), std::string::npos) << Stored();
    EXPECT_NE(Stored().find("<HideMissingAndBrokenFrames>\"1\"</HideMissingAndBrokenFrames>"), std::string::npos);

    // The next start opens the options on that page, the box ticked as stored; unticked, it is stored so.
    ASSERT_GT(StartShown({shots + "/sample.1001.dpx"}), 0);
    ASSERT_TRUE(ShowSettings(kCachePage));
    EXPECT_TRUE(BoxTicked());
    Click(kBoxX, kBoxY);
    ASSERT_TRUE(WaitFor([&] { return !BoxTicked(); }, Scaled(10s)));
    QuitThroughLauncher(*tintara);
    tintara.reset();
    EXPECT_NE(Stored().find("<HideMissingAndBrokenFrames>\"0\"</HideMissingAndBrokenFrames>"), std::string::npos)
        << Stored();
}
