#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "TintaraFixture.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// The session files across starts that end early, and the main window: as the window system sees it, what it
// shows with nothing to play, and what it keeps between runs.
using TintaraSession = TintaraFixture;

namespace {

std::string Retitled(const char* title) {
    std::string text = kComposition;
    return text.replace(text.find("Reel 7, scene 12"), 16, title);
}

std::vector<std::string> KeptAutosaves(const std::string& settingsFolder) {
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(settingsFolder))
        if (entry.path().filename().string().rfind("AutoSave-", 0) == 0) kept.push_back(entry.path());
    return kept;
}

}  // namespace

TEST_F(TintaraSession, AQuitDuringTheStartLeavesTheEarlierRunsFilesAndEndsAlsoWhenTheStartNever) {
    // A crashed run's autosave and the session before it; the start reads its composition from a named pipe, so
    // that it waits there until the test writes it.
    std::ofstream(SessionFile("AutoSave.kvcp"), std::ios::binary) << Retitled("Crashed work");
    std::ofstream(SessionFile("LastSession.kvcp"), std::ios::binary) << Retitled("Last session");
    const std::string pipe = folder.File("scene12.kvcp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The grading panel's height kept from that session, which the start has not given the panel yet.
    WriteSettings(
        "  <Application>\n    <WindowPositions>\n      <ContextUIHeight>\"400\"</ContextUIHeight>\n"
        "    </WindowPositions>\n  </Application>\n");
    {
        auto tintara = Start({pipe});
        ASSERT_TRUE(WaitFor([&] { return Log().find("Remote server on port") != std::string::npos; })) << Output();
        tintara->Signal(SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return Log().find("Quitting on signal") != std::string::npos; })) << Log();
        // The start ends after the quit: the session it was to open never starts.
        std::ofstream(pipe, std::ios::binary) << kComposition;
        const std::optional<int> status = tintara->Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << Output();
        EXPECT_EQ(Log().find("Session: "), std::string::npos) << Log();
    }
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("AutoSave.kvcp")), "Crashed work"));
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Last session"));
    EXPECT_FALSE(std::filesystem::exists(SessionFile("LastSession_backup.kvcp")));
    const std::string settings = ReadAll(folder.File(SettingsPath()));
    EXPECT_NE(settings.find("<ContextUIHeight>\"400\"</ContextUIHeight>"), std::string::npos) << settings;

    // A start that never ends: the quit waits a while for it, then the program leaves without it.
    {
        auto tintara = Start({pipe});
        ASSERT_TRUE(WaitFor([&] { return Log().find("Remote server on port") != std::string::npos; })) << Output();
        tintara->Signal(SIGTERM);
        const std::optional<int> status = tintara->Wait(std::max<std::chrono::seconds>(kPatience, Scaled(60s)));
        ASSERT_TRUE(status.has_value()) << "still running after the quit. Its threads:\n" << Threads(*tintara);
        EXPECT_TRUE(ExitedWith(status, 1)) << Describe(status);
        const std::string said =
            "Tintara: the start-up work did not end within 10 seconds of the quit; leaving without it\n";
        EXPECT_NE(Output().find(said), std::string::npos) << Output();
    }
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("AutoSave.kvcp")), "Crashed work"));
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Last session"));

    // The next start brings the crashed run's work back.
    std::filesystem::remove(pipe);
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Restored the autosave " + SessionFile("AutoSave.kvcp")), std::string::npos) << Log();
    QuitThroughLauncher(*tintara);
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Crashed work"));
}

TEST_F(TintaraSession, TheProgramsOwnOptionsAloneOpenThePreviousSessionNotAnEmptyOne) {
    std::ofstream(SessionFile("LastSession.kvcp"), std::ios::binary) << Retitled("Last session");
    auto tintara = Start({"-nogui", "-PLAY"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Session: Previous session loaded"), std::string::npos) << Log();
    EXPECT_EQ(Output().find("empty"), std::string::npos) << Output();
    QuitThroughLauncher(*tintara);
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Last session"));
}

TEST_F(TintaraSession, ARestoredAutosaveOpensAtTheInPoint) {
    WriteSettings("  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n");
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 12));
    {
        auto tintara = Start({shots + "/sample.1001.dpx"});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        ASSERT_EQ(LauncherCommand("In_Outs.SetInPoint 3"), 0);
        ASSERT_EQ(LauncherCommand("Playback.GotoFrame 8"), 0);
        ASSERT_TRUE(WaitFor([&] {
            const std::string saved = ReadAll(SessionFile("AutoSave.kvcp"));
            return saved.find("<inpoint>\"3\"</inpoint>") != std::string::npos &&
                   saved.find("<mastertime>\"8\"</mastertime>") != std::string::npos;
        })) << ReadAll(SessionFile("AutoSave.kvcp"));
        tintara->Signal(SIGKILL);
        (void)tintara->Wait();
    }
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string saved = SavedComposition();
    EXPECT_NE(saved.find("<mastertime>\"3\"</mastertime>"), std::string::npos) << saved;
    QuitThroughLauncher(*tintara);
}

TEST_F(TintaraSession, AnAutosaveThatDoesNotReadIsKeptAsideNotWrittenOverOrDeleted) {
    WriteSettings("  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n");
    // Whole by its closing tag, yet the timeline inside it is cut off: it does not read.
    const std::string text = kComposition;
    const std::string broken = text.substr(0, text.find("<playhead>")) + "</KorvexComposition>\n";
    std::ofstream(SessionFile("AutoSave.kvcp"), std::ios::binary) << broken;
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Session: Autosave loaded"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Restored the autosave"), std::string::npos) << Log();
    // This run's own autosaves come and go beside the kept one.
    ASSERT_EQ(LauncherCommand("Timeline.AddEmpty"), 0);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(SessionFile("AutoSave.kvcp")); })) << Log();
    QuitThroughLauncher(*tintara);
    const std::vector<std::string> kept = KeptAutosaves(folder.UserFolder() + "settings");
    ASSERT_EQ(kept.size(), 1u) << Log();
    EXPECT_EQ(ReadAll(kept[0]), broken);
    EXPECT_NE(Log().find("it is kept as " + kept[0]), std::string::npos) << Log();
}

TEST_F(TintaraSession, ALastSessionThatCannotBeWrittenLeavesTheWorkOfTheQuitInTheAutosave) {
    // No autosave falls due while the program runs; the backup of the last session cannot be made (a folder
    // stands in its place), so neither can the last session.
    WriteSettings(
        "  <AutoSave>\n    <IntervalSeconds>\"100000\"</IntervalSeconds>\n"
        "    <AlwaysIntervalMinutes>\"100000\"</AlwaysIntervalMinutes>\n  </AutoSave>\n");
    std::ofstream(SessionFile("LastSession.kvcp"), std::ios::binary) << Retitled("Last session");
    std::filesystem::create_directory(SessionFile("LastSession_backup.kvcp"));
    folder.WriteFile("scene12.kvcp", kComposition);
    {
        auto tintara = Start({folder.File("scene12.kvcp")});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        QuitThroughLauncher(*tintara);
    }
    EXPECT_NE(Output().find("The last session could not be saved, the autosave keeps the work"), std::string::npos)
        << Output();
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Last session"));
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("AutoSave.kvcp")), "Reel 7, scene 12"));

    // The next start brings it back.
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Restored the autosave " + SessionFile("AutoSave.kvcp")), std::string::npos) << Log();
    std::filesystem::remove(SessionFile("LastSession_backup.kvcp"));
    QuitThroughLauncher(*tintara);
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Reel 7, scene 12"));
    EXPECT_FALSE(std::filesystem::exists(SessionFile("AutoSave.kvcp")));
}

TEST_F(TintaraSession, ATimelinesTaskVersionModeAndVersionsSurviveSavingAndQuitting) {
    std::string text = kComposition;
    const std::string kept =
        "    <enableversions>\"1\"</enableversions>\n    <task>\"Grade\"</task>\n"
        "    <version>\"\"</version>\n    <versionmode>\"latest\"</versionmode>\n";
    text.insert(text.find("    <playhead>"), kept);
    folder.WriteFile("versions.kvcp", text);
    auto tintara = Start({folder.File("versions.kvcp")});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(SavedComposition().find(kept), std::string::npos) << SavedComposition();
    QuitThroughLauncher(*tintara);
    EXPECT_NE(ReadAll(SessionFile("LastSession.kvcp")).find(kept), std::string::npos)
        << ReadAll(SessionFile("LastSession.kvcp"));
}

TEST_F(TintaraSession, TheMainWindowCarriesTheIconOfTheResourceBundle) {
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // The bundle's "IconTN" is 64 x 64; the window manager reads it from the window's icon property.
    const std::string out = folder.File("icon.txt");
    const std::string xprop = "export DISPLAY=" + display.Name() + "; timeout 10 xprop -id \"$(timeout 10 " +
                              kMainWindowSearch + " | head -n 1)\" _NET_WM_ICON >" + out + " 2>&1";
    const auto shown = [&] {
        return std::system(xprop.c_str()) == 0 && ReadAll(out).find("Icon (64 x 64)") != std::string::npos;
    };
    EXPECT_TRUE(WaitFor(shown, 30s)) << ReadAll(out);
    QuitThroughLauncher(*tintara);
}

TEST_F(TintaraSession, AnEmptyCompositionShowsTheLogoInThePictureAreaUnlessTheSettingTurnsItOff) {
    if (std::system("import -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    // Pixels of the region that stand out from the empty picture area's grey.
    const auto standingOut = [](const Picture& screen, int left, int top, int right, int bottom) {
        const unsigned char* grey = screen.At(960, 100);
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += std::abs(int(screen.At(x, y)[1]) - int(grey[1])) > 24;
        return count;
    };
    for (const bool logo : {true, false}) {
        SCOPED_TRACE(logo ? "the logo" : "no logo");
        if (!logo)
            WriteSettings("  <Application>\n    <ShowLogoWhenEmpty>\"0\"</ShowLogoWhenEmpty>\n  </Application>\n");
        auto tintara = Start({});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        // Judged once the empty timeline's name below the picture is drawn: the same pass draws the logo.
        Picture screen;
        const bool drawn = WaitFor(
            [&] {
                screen = ScreenPicture();
                return !screen.Empty() && standingOut(screen, 100, 980, 170, 1005) > 20 &&
                       (!logo || standingOut(screen, 600, 200, 1320, 800) > 500);
            },
            30s);
        EXPECT_TRUE(drawn);
        if (!logo && drawn) {
            EXPECT_EQ(standingOut(screen, 600, 200, 1320, 800), 0);
        }
        QuitThroughLauncher(*tintara);
    }
}

TEST_F(TintaraSession, TheGradingPanelComesBackAsHighAsItWasLeft) {
    WriteSettings(
        "  <Application>\n    <WindowPositions>\n      <ContextUIHeight>\"400\"</ContextUIHeight>\n"
        "    </WindowPositions>\n  </Application>\n");
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_EQ(LauncherCommand("User_Interface.ShowPanels"), 0);
    QuitThroughLauncher(*tintara);
    const std::string settings = ReadAll(folder.File(SettingsPath()));
    EXPECT_NE(settings.find("<ContextUIHeight>\"400\"</ContextUIHeight>"), std::string::npos) << settings;
}

TEST_F(TintaraSession, ASecondProgramOnTheUserFolderLeavesTheFirstsAutosaveSessionAndSettings) {
    WriteSettings(
        "  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n"
        "  <Playback>\n    <MirrorAuto>\"0\"</MirrorAuto>\n  </Playback>\n");
    const std::string settingsFile = folder.File(SettingsPath());
    const std::string work = folder.File("first.kvcp"), other = folder.File("second.kvcp");
    std::ofstream(work, std::ios::binary) << Retitled("First work");
    std::ofstream(other, std::ios::binary) << Retitled("Second work");
    auto first = Start({work});
    ASSERT_TRUE(WaitUntilRunning(*first)) << Output() << Log();
    const auto firstsAutosave = [&] { return HasTitle(ReadAll(SessionFile("AutoSave.kvcp")), "First work"); };
    ASSERT_TRUE(WaitFor(firstsAutosave)) << Log();

    // A start that names a file that is not there, and one that opens a composition of its own: each runs, says
    // why it keeps no session, and leaves the first one's files as they are through several of its idle seconds
    // and its quit. The first changes a setting after the second has read them, and writes it with each autosave.
    const struct {
        const char* what;
        std::string argument;
    } seconds[] = {{"a wrong argument", folder.File("missing.dpx")}, {"a composition", other}};
    bool mirrored = false;
    for (const auto& [what, argument] : seconds) {
        const std::string output = folder.File("second.txt");
        Child second(TINTARA_PROGRAM, {argument}, Environment(), output, WorkingFolder());
        ASSERT_TRUE(second.Started());
        const std::string said = "Another Tintara (process " + std::to_string(first->Pid()) + ") keeps the session in ";
        // A program that keeps quiet about it has had the time to open its session once the patience is over.
        EXPECT_TRUE(
            WaitFor([&] { return ReadAll(output).find(said) != std::string::npos || second.Wait(0s); }, Scaled(20s)))
            << what << ": " << ReadAll(output);
        ASSERT_FALSE(second.Wait(0s)) << what << ": " << ReadAll(output);
        ASSERT_EQ(LauncherCommand("Playback.MirrorAuto"), 0) << what;
        mirrored = !mirrored;
        const std::string firstsSetting = std::string("<MirrorAuto>\"") + (mirrored ? "1" : "0") + "\"</MirrorAuto>";
        EXPECT_TRUE(WaitFor([&] { return ReadAll(settingsFile).find(firstsSetting) != std::string::npos; })) << what;
        std::this_thread::sleep_for(2s);
        EXPECT_TRUE(firstsAutosave()) << what;
        // The first is held still while the second quits, so that what it would write next cannot hide what the
        // second wrote.
        first->Signal(SIGSTOP);
        const std::string firstsSettings = ReadAll(settingsFile);
        second.Signal(SIGTERM);
        const std::optional<int> status = second.Wait();
        EXPECT_TRUE(ReadAll(settingsFile) == firstsSettings) << what << ": the second program wrote the settings";
        first->Signal(SIGCONT);
        EXPECT_TRUE(ExitedWith(status, 0)) << what << ": " << Describe(status) << ReadAll(output);
        EXPECT_TRUE(firstsAutosave()) << what;
        EXPECT_FALSE(std::filesystem::exists(SessionFile("LastSession.kvcp"))) << what;
        EXPECT_TRUE(KeptAutosaves(folder.UserFolder() + "settings").empty()) << what;
    }

    QuitThroughLauncher(*first);
    EXPECT_NE(ReadAll(settingsFile).find("<MirrorAuto>\"0\"</MirrorAuto>"), std::string::npos);
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "First work"));
    EXPECT_FALSE(std::filesystem::exists(SessionFile("AutoSave.kvcp")));
}
