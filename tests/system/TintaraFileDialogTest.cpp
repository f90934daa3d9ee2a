// The open and save dialog of the real program, driven with the keyboard through the X server: saving a
// timeline or the session, Load Session, a folder that cannot be written.

#include <regex>
#include <vector>

#include "TintaraFixture.h"

namespace tintara_test {
namespace {

class TintaraFileDialog : public TintaraScreenFixture {
protected:
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        sessions = folder.File("sessions/");
        std::filesystem::create_directories(sessions);
        folder.WriteFile("sessions/start.kvcp", kComposition);
        // Load Session opens in the folder it showed last; the save dialog in the folder of the session's file.
        WriteSettings("  <Application>\n    <OpenDialog>\n      <CurrentPath>\"" + sessions +
                      "\"</CurrentPath>\n    </OpenDialog>\n  </Application>\n");
    }
    void TearDown() override {
        if (!readOnly.empty()) (void)std::system(("umount '" + readOnly + "' 2>/dev/null").c_str());
        TintaraScreenFixture::TearDown();
    }
    /// Once the dialog is up (it says so in the log, with its title and folder), the keys go to its name box,
    /// which has the focus.
    void TypeIntoDialog(const std::string& command, const std::string& title, const std::string& name) {
        const auto opened = [&] {
            std::size_t count = 0;
            const std::string log = Log();
            for (std::size_t at = log.find("[FileDialog]"); at != std::string::npos;
                 at = log.find("[FileDialog]", at + 1))
                count += log.compare(log.find_first_not_of(' ', at + 12), title.size(), title) == 0;
            return count;
        };
        const std::size_t before = opened();
        ASSERT_EQ(LauncherCommand(command), 0);
        ASSERT_TRUE(WaitFor([&] { return opened() > before; }, Scaled(20s))) << Log();
        std::this_thread::sleep_for(300ms);
        if (!name.empty()) Xdotool("type --delay 30 " + name);
        Xdotool("key Return");
    }
    /// A folder as the dialog's log line names it, with or without its trailing '/'.
    static std::string Folder(const std::string& path) { return path.substr(0, path.size() - 1); }
    /// A read-only view of a folder holding a session, by a bind mount (writing into it fails even for root).
    bool MakeReadOnlyFolder() {
        const std::string source = folder.File("locked-source/");
        readOnly = folder.File("locked/");
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(readOnly);
        folder.WriteFile("locked-source/old.kvcp", kComposition);
        if (std::system(("mount --bind '" + source + "' '" + readOnly + "' 2>/dev/null && mount -o remount,bind,ro '" +
                         readOnly + "' 2>/dev/null")
                            .c_str()) != 0) {
            readOnly.clear();
            return false;
        }
        return true;
    }

    std::string sessions;
    std::string readOnly;
};

// A session of one timeline saves that timeline, which takes the file's name as its title.
TEST_F(TintaraFileDialog, TypingANameAndReturnSavesTheTimelineThereAndLoadSessionOpensIt) {
    tintara = Start({sessions + "start.kvcp"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    TypeIntoDialog("Timeline.Save", "Save Timeline As: " + Folder(sessions), "cut");
    const std::string saved = sessions + "cut.kvcp";
    ASSERT_TRUE(WaitFor([&] { return HasTitle(ReadAll(saved), "cut"); }, Scaled(20s))) << Log();
    EXPECT_EQ(ReadAll(saved).find("Reel 7, scene 12"), std::string::npos);

    TypeIntoDialog("Timeline.Open", "Load Session", "cut");
    EXPECT_TRUE(WaitFor([&] { return Log().find("Opened the session " + saved) != std::string::npos; }, Scaled(20s)))
        << Log();
    QuitThroughLauncher(*tintara);
    tintara.reset();
    EXPECT_TRUE(std::filesystem::is_empty(WorkingFolder()));  // the typed name went to the dialog's folder only
}

// The options around a session's file on the command line leave it the session's file.
TEST_F(TintaraFileDialog, TheSaveDialogOpensInTheFolderOfTheCommandLinesSessionWhateverOptionsStandAroundIt) {
    tintara = Start({"-dontplay", sessions + "start.kvcp", "-showgui"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    TypeIntoDialog("Timeline.Save", "Save Timeline As: " + Folder(sessions), "cut");
    EXPECT_TRUE(WaitFor([&] { return HasTitle(ReadAll(sessions + "cut.kvcp"), "cut"); }, Scaled(20s))) << Log();
}

// Two timelines: the dialog offers "Session", and Return saves both under their own titles.
TEST_F(TintaraFileDialog, TheSessionOfTwoTimelinesIsOfferedAsSession) {
    std::string two = kComposition;
    const std::string timeline =
        two.substr(two.find("  <timeline>"), two.find("</KorvexComposition>") - two.find("  <timeline>"));
    std::string second = timeline;
    second.replace(second.find("Reel 7, scene 12"), 16, "Reel 8");
    two.insert(two.find("</KorvexComposition>"), second);
    folder.WriteFile("sessions/two.kvcp", two);
    tintara = Start({sessions + "two.kvcp"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    TypeIntoDialog("Timeline.Save", "Save Session As: " + Folder(sessions), "");
    const std::string saved = sessions + "Session.kvcp";
    ASSERT_TRUE(WaitFor([&] { return HasTitle(ReadAll(saved), "Reel 8"); }, Scaled(20s))) << Log();
    EXPECT_TRUE(HasTitle(ReadAll(saved), "Reel 7, scene 12"));
}

// Two cuts, 4 seconds and then 2.5 seconds at 24 frames per second, the second right after the first.
constexpr const char* kReelEdl =
    "TITLE: reel\nFCM: NON-DROP FRAME\n\n"
    "001  A001     V     C        01:00:10:00 01:00:14:00 01:00:00:00 01:00:04:00\n"
    "* FROM CLIP NAME: A001.mov\n\n"
    "002  B002     V     C        02:00:00:00 02:00:02:12 01:00:04:00 01:00:06:12\n"
    "* FROM CLIP NAME: B002.mov\n\n";

std::vector<int> ClipPositions(const std::string& composition) {
    std::vector<int> positions;
    const std::regex position("<timelineposition>\"(-?[0-9]+)\"<");
    for (auto it = std::sregex_iterator(composition.begin(), composition.end(), position); it != std::sregex_iterator();
         ++it)
        positions.push_back(std::stoi((*it)[1]));
    return positions;
}

TEST_F(TintaraFileDialog, LoadSessionOpensAnEditListAsATimelineWithItsCutsAtTheirRecordTimes) {
    folder.WriteFile("sessions/reel.edl", kReelEdl);
    tintara = Start({sessions + "start.kvcp"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    TypeIntoDialog("Timeline.Open", "Load Session", "reel.edl");
    ASSERT_TRUE(WaitFor([&] { return Log().find("Opened the session " + sessions + "reel.edl") != std::string::npos; },
                        Scaled(20s)))
        << Log();
    const std::string saved = folder.File("conformed.kvcp");
    ASSERT_EQ(LauncherCommand("Timeline.SaveAs " + saved), 0);
    ASSERT_TRUE(WaitFor([&] { return HasTitle(ReadAll(saved), "reel"); }, Scaled(20s))) << Log();
    const std::string text = ReadAll(saved);
    const std::vector<int> positions = ClipPositions(text);
    ASSERT_EQ(positions.size(), 2U) << text;
    EXPECT_EQ(positions[1] - positions[0], 96);
    EXPECT_NE(text.find("<title>\"reel\"</title>"), std::string::npos);
    EXPECT_EQ(text.find("<title>\"Reel 7, scene 12\"</title>"), std::string::npos) << "the old session stayed";
}

TEST_F(TintaraFileDialog, AnEditListNamedOnTheCommandLineOpensWithItsCutsAndOneThatDoesNotReadSaysSo) {
    folder.WriteFile("sessions/reel.edl", kReelEdl);
    tintara = Start({sessions + "reel.edl", "-in", "12"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    EXPECT_NE(Log().find("Opened " + sessions + "reel.edl -in 12 from the command line"), std::string::npos) << Log();
    const std::string text = SavedComposition();
    EXPECT_TRUE(HasTitle(text, "reel")) << text;
    const std::vector<int> positions = ClipPositions(text);
    ASSERT_EQ(positions.size(), 2U) << text;
    EXPECT_EQ(positions[1] - positions[0], 96);
    EXPECT_NE(text.find("<inpoint>\"12\"</inpoint>"), std::string::npos) << "the option after the list";
    QuitThroughLauncher(*tintara);
    tintara.reset();

    folder.WriteFile("sessions/notes.edl", "These are the director's notes, not an edit list.\n");
    tintara = Start({sessions + "notes.edl"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    EXPECT_NE(Log().find("The edit list " + sessions + "notes.edl holds no events"), std::string::npos) << Log();
    const std::string empty = SavedComposition();
    EXPECT_TRUE(ClipPositions(empty).empty()) << empty;
}

TEST_F(TintaraFileDialog, SavingOverASessionKeepsTheOldFileAsTheNextVersion) {
    const std::string old = "<KorvexComposition>\n  <old/>\n</KorvexComposition>\n";
    folder.WriteFile("sessions/cut.kvcp", old);
    folder.WriteFile("sessions/cut_v1.kvcp", "one");
    folder.WriteFile("sessions/cut_v7.kvcp", "seven");
    tintara = Start({sessions + "start.kvcp"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    ASSERT_EQ(LauncherCommand("Timeline.SaveAs " + sessions + "cut.kvcp"), 0);
    ASSERT_TRUE(WaitFor([&] { return HasTitle(ReadAll(sessions + "cut.kvcp"), "Reel 7, scene 12"); }, Scaled(20s)))
        << Log();
    EXPECT_EQ(ReadAll(sessions + "cut_v8.kvcp"), old);
    EXPECT_EQ(ReadAll(sessions + "cut_v1.kvcp"), "one");
    EXPECT_EQ(ReadAll(sessions + "cut_v7.kvcp"), "seven");
}

TEST_F(TintaraFileDialog, AFolderThatCannotBeWrittenShowsTheErrorAndKeepsTheOldFile) {
    if (!MakeReadOnlyFolder()) GTEST_SKIP() << "no read-only bind mount can be made here";
    // The session opened from the read-only folder: the save dialog starts there.
    tintara = Start({readOnly + "old.kvcp"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output();
    const std::string before = ReadAll(readOnly + "old.kvcp");
    TypeIntoDialog("Timeline.Save", "Save Timeline As: " + Folder(readOnly), "old");
    // Five tries a quarter of a second apart, then the error box; the program answers meanwhile.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(LauncherCommand("Playback.GotoFrame 0"), 0);
    EXPECT_EQ(ReadAll(readOnly + "old.kvcp"), before);
    EXPECT_FALSE(std::filesystem::exists(readOnly + "old.kvcp.tmp"));
    // The error box answers Return; the dialog stays open for another name, and Escape closes it.
    Xdotool("key Return");
    Xdotool("key Escape");
    EXPECT_EQ(ReadAll(readOnly + "old.kvcp"), before);
}

}  // namespace
}  // namespace tintara_test
