// The desktop's path bar in the real program, driven with the mouse and the keyboard through the X server:
// completion while typing, and a folder moved into its own child.

#include "TintaraFixture.h"

namespace tintara_test {
namespace {

class TintaraPathBar : public TintaraScreenFixture {
protected:
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A home of its own, which is the desktop too (there is no desktop folder in it).
        home = folder.File("home/");
        folder.WriteFile("home/src/a.dpx", "a");
        folder.WriteFile("home/src/child/b.dpx", "b");
        folder.WriteFile("start.kvcp", kComposition);
        extraEnvironment = {"HOME=" + home.substr(0, home.size() - 1), "XDG_DESKTOP_DIR="};
    }
    /// The bar's left end: the first pixel of its row, right of the folder tree, that is not the page's
    /// background.
    [[nodiscard]] int BarLeft(const Picture& screen) const {
        if (screen.width < 600 || screen.height <= kBarY) return -1;
        const unsigned char* background = screen.At(170, kBarY);
        for (int x = 170; x < 600; ++x) {
            const unsigned char* pixel = screen.At(x, kBarY);
            if (std::abs(pixel[0] - background[0]) + std::abs(pixel[1] - background[1]) > 30) return x;
        }
        return -1;
    }

    static constexpr int kBarY = 37;  // the middle of the path bar's row, below the page's tabs
    std::string home;
};

TEST_F(TintaraPathBar, CompletesWhileTypingAndRefusesToMoveAFolderIntoItsOwnChild) {
    tintara = Start({folder.File("start.kvcp")});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    ASSERT_EQ(LauncherCommand("User_Interface.DesktopToggleVisible"), 0);  // D: the desktop
    std::this_thread::sleep_for(2s);
    // The bar starts right of the folder tree.
    int left = -1;
    ASSERT_TRUE(WaitFor([&] { return (left = BarLeft(Screen())) > 180; }, Scaled(20s))) << left;
    const int segments = left + 2 + 100;  // after the typed-paths, Desktop and Desktop arrow buttons

    // Typing: a click on the bar's free area gives a box with the path; the completion offers the folders
    // that begin with what was typed, Down and Tab take the first.
    // The keys wait for the box: typed into the page, the letters are hotkeys (S shows the settings).
    const auto bar = [&](const Picture& screen) {
        std::string row;
        for (int x = left + 100; x < left + 900 && x < screen.width; ++x)
            row.append(reinterpret_cast<const char*>(screen.At(x, kBarY)), 3);
        return row;
    };
    // The pointer first, so that the row is compared with its hover look and only the box changes it.
    Xdotool("mousemove " + std::to_string(left + 500) + " " + std::to_string(kBarY));
    std::this_thread::sleep_for(500ms);
    const std::string segmentsRow = bar(Screen());
    Xdotool("click 1");
    ASSERT_TRUE(WaitFor([&] { return bar(Screen()) != segmentsRow; }, Scaled(20s))) << "the path box did not open";
    std::this_thread::sleep_for(300ms);
    // The completion's list opens under the bar: its top edge is a line just below the bar's row, over the
    // page's background.
    const auto listShown = [&](const Picture& screen) {
        const int y = kBarY + 11;
        if (y >= screen.height) return false;
        const unsigned char* background = screen.At(left + 10, y);
        int edge = 0;
        for (int x = left + 11; x < left + 700 && x < screen.width; ++x) {
            const unsigned char* pixel = screen.At(x, y);
            if (std::abs(pixel[0] - background[0]) + std::abs(pixel[1] - background[1]) > 30) ++edge;
        }
        return edge >= 60;
    };
    Xdotool("key shift+Home");
    Xdotool("type --delay 20 " + home + "src/ch");
    // Each typed letter starts a look-up of its folder, and a slow program may show an earlier letter's list or
    // none yet: Down and Tab wait until the list has stood for a while.
    const auto standsFor = [&](const auto& condition, std::chrono::milliseconds span) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            if (!condition(Screen()))
                since = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - since > span)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    ASSERT_TRUE(standsFor(listShown, 1500ms)) << "no completion list";
    Xdotool("key Down Tab");
    // The taken folder has no folders in it: the list closes, and the box holds the completed path.
    ASSERT_TRUE(standsFor([&](const Picture& screen) { return !listShown(screen); }, 500ms)) << "Tab took nothing";
    const std::string completedRow = bar(Screen());
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string now = bar(Screen());
            return now != completedRow && now != segmentsRow;
        },
        Scaled(20s)))
        << "Return went nowhere";
    std::this_thread::sleep_for(800ms);

    // The source of the move on the clipboard, copied from the path box.
    Xdotool("mousemove " + std::to_string(left + 500) + " " + std::to_string(kBarY));
    std::this_thread::sleep_for(500ms);
    const std::string childRow = bar(Screen());
    Xdotool("click 1");
    ASSERT_TRUE(WaitFor([&] { return bar(Screen()) != childRow; }, Scaled(20s))) << "the path box did not open again";
    std::this_thread::sleep_for(300ms);
    Xdotool("key shift+Home");
    Xdotool("type --delay 20 " + home + "src/");
    Xdotool("key shift+Home ctrl+c Escape");
    std::this_thread::sleep_for(300ms);

    // The bar shows src and child; a right click on child offers its folder actions, and Move Folder moves the
    // folder on the clipboard into it.
    const int child = segments + 62;  // "src" and its arrow are narrower than 60 pixels
    Xdotool("mousemove " + std::to_string(child) + " " + std::to_string(kBarY) + " click 3");
    std::this_thread::sleep_for(500ms);
    const int moveRow = kBarY - 10 + 21 + 5 + 5 * 17 + 8;  // below the bar: new, -, rename, delete, paste, move
    Xdotool("mousemove " + std::to_string(child + 20) + " " + std::to_string(moveRow) + " click 1");
    std::this_thread::sleep_for(1s);
    // Return answers the box that says why; had the move been offered, it would confirm it.
    Xdotool("key Return");
    std::this_thread::sleep_for(1s);

    EXPECT_EQ(ReadAll(home + "src/a.dpx"), "a");
    EXPECT_EQ(ReadAll(home + "src/child/b.dpx"), "b");
    EXPECT_FALSE(std::filesystem::exists(home + "src/child/src"));
    QuitThroughLauncher(*tintara);
    tintara.reset();
    // The completed folder was visited: the bar keeps it in its history.
    EXPECT_NE(ReadAll(folder.File(SettingsPath())).find(home + "src/child/"), std::string::npos)
        << ReadAll(folder.File(SettingsPath()));
}

}  // namespace
}  // namespace tintara_test
