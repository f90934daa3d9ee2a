// The timeline properties of the real Tintara: with no clip selected the grading panel's Timeline tab shows them,
// a click on the origin field shows its time-code popup over the panel, an origin typed there is saved with the
// composition and one Ctrl+Z takes it back, and the Setup page's Save EDL then writes an edit list that a reader
// of the CMX 3600 layout (not our own) takes back. With the clip selected, the Stereo box makes the timeline
// stereo and one Ctrl+Z makes it mono again.

#include "support/Shell.h"
#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

// The origin field of the Setup page on a 1920 x 1080 screen: the grading panel (295 pixels high) sits on the
// transport toolbar, and the field is in the second row of the page's first group.
constexpr int kOriginX = 510;
constexpr int kOriginY = 1080 - 152;
// The Stereo box: the first row of the first group.
constexpr int kStereoX = 465;
constexpr int kStereoY = kOriginY - 2 * 29;
// Save EDL: the fifth row of the third group.
constexpr int kSaveEdlX = 1370;
constexpr int kSaveEdlY = kOriginY + 2 * 29;

struct TintaraProperties : TintaraScreenFixture {
    // Whether the time-code popup (177 x 60 pixels, centred on the origin field) stands over the page: its row
    // of digit steppers and its field change most of that rectangle, the field's own focus frame only a strip.
    static bool PopupShown(const Picture& before, const Picture& now) {
        if (now.Empty() || now.width != before.width || now.height != before.height) return false;
        int changed = 0, total = 0;
        for (int y = kOriginY - 30; y < kOriginY + 30; ++y)
            for (int x = kOriginX - 88; x < kOriginX + 88; ++x, ++total)
                if (std::memcmp(before.At(x, y), now.At(x, y), 3) != 0) ++changed;
        return changed * 2 > total;
    }
};

}  // namespace

TEST_F(TintaraProperties, AnOriginTypedOnTheSetupPageIsSavedAndOneUndoTakesItBack) {
    const std::string frame = MakeShots(), shots = folder.File("shots");
    // The file dialog opens on the desktop folder, the home folder here.
    const std::string home = HomeFolder();
    const int shownBottom = StartShown({frame});
    ASSERT_GT(shownBottom, 0);
    ASSERT_EQ(SavedComposition().find("<origin>\"24\"</origin>"), std::string::npos);

    // P shows the grading panel; with no clip selected it opens on the Timeline tab and its Setup page.
    ASSERT_EQ(Xdo("key p"), 0);
    ASSERT_TRUE(WaitFor([&] { return PictureBottom() < shownBottom - 200; }, Scaled(10s))) << PictureBottom();

    // The field opens its entry popup over itself on a click, above the docked panel that the click raises; the
    // popup has the keys once it shows. Digits typed there are a time code, so 100 is one second.
    const Picture before = ScreenPicture(nullptr);
    ASSERT_FALSE(before.Empty());
    ASSERT_EQ(Xdo("mousemove " + std::to_string(kOriginX) + " " + std::to_string(kOriginY) + " click 1"), 0);
    ASSERT_TRUE(WaitFor([&] { return PopupShown(before, ScreenPicture("timecode-popup.png")); }, Scaled(10s)))
        << "the entry popup does not show";
    ASSERT_EQ(Xdo("type 100"), 0);
    ASSERT_EQ(Xdo("key Return"), 0);
    ASSERT_TRUE(
        WaitFor([&] { return SavedComposition().find("<origin>\"24\"</origin>") != std::string::npos; }, Scaled(10s)))
        << SavedComposition();
    (void)Screen("timeline-properties.png");

    ASSERT_EQ(Xdo("key ctrl+z"), 0);
    EXPECT_TRUE(
        WaitFor([&] { return SavedComposition().find("<origin>\"24\"</origin>") == std::string::npos; }, Scaled(20s)))
        << SavedComposition();

    // Save EDL opens the save dialog with the timeline's name; a name typed there and Return write the list. The
    // dialog logs its opening once its name box has the keys.
    const auto dialogs = [&] { return Occurrences(Log(), "[FileDialog]"); };
    const int dialogsBefore = dialogs();
    ASSERT_EQ(Xdo("mousemove " + std::to_string(kSaveEdlX) + " " + std::to_string(kSaveEdlY) + " click 1"), 0);
    ASSERT_TRUE(WaitFor([&] { return dialogs() > dialogsBefore; }, Scaled(20s))) << Log();
    ASSERT_EQ(Xdo("type cut"), 0);
    ASSERT_EQ(Xdo("key Return"), 0);
    const std::string edl = home + "/cut.edl";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(edl); }, Scaled(20s))) << Log();
    // One cut of the four frames 1001 to 1004 at 24 frames per second, recorded from the timeline's start.
    const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/timeline/edl/cmx_reader.py";
    EXPECT_EQ(Shell("python3 '" + script + "' '" + edl + "'"),
              "001|SAMPLE._|V|C|00:00:41:17|00:00:41:21|00:00:00:00|00:00:00:04|" + shots + "/sample.#.dpx|\n")
        << ReadAll(edl);
}

TEST_F(TintaraProperties, TheStereoBoxTurnsTheTimelineStereoWithItsClipSelectedAndOneUndoTakesItBack) {
    // The box rebuilds the views of the clips, the selected one among them, and so does the undo.
    const int shownBottom = StartShown({MakeShots()});
    ASSERT_GT(shownBottom, 0);
    ClickClip(shownBottom);
    ASSERT_EQ(Xdo("key p"), 0);
    ASSERT_TRUE(WaitFor([&] { return PictureBottom() < shownBottom - 200; }, Scaled(10s))) << PictureBottom();
    // The panel's page is where the clicks go once the picture's room no longer moves.
    ASSERT_GT(SettledPictureBottom(), 0);
    const auto saved = [&](bool stereo) {
        return WaitFor(
            [&] {
                const std::string composition = SavedComposition();
                return composition.find("</KorvexComposition>") != std::string::npos &&
                       (composition.find("<stereo>\"1\"</stereo>") != std::string::npos) == stereo;
            },
            Scaled(20s));
    };
    Click(kStereoX, kStereoY);
    ASSERT_TRUE(saved(true)) << SavedComposition() << Log();
    ASSERT_EQ(Xdo("key ctrl+z"), 0);
    EXPECT_TRUE(saved(false)) << SavedComposition() << Log();
}
