#include "TintaraFixture.h"
#include "support/BundleBuilder.h"

using namespace tintara_test;
using namespace std::chrono_literals;

using Tintara = TintaraFixture;

TEST_F(Tintara, OpensItsWindowAnswersTheLauncherAndQuitsOnTheQuitCommand) {
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Renderer: "), std::string::npos) << log;
    EXPECT_NE(log.find("Remote server on port " + std::to_string(port)), std::string::npos) << log;
    // The application object introduces itself, and the product's title follows on the next line.
    const std::string hello = "Initializing ZE Zadedi Application Object...\n";
    const std::size_t at = log.find(hello);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string next = log.substr(at + hello.size(), log.find('\n', at + hello.size()) - at - hello.size());
    EXPECT_NE(next.find("[ZEZadedi]"), std::string::npos) << next;
    EXPECT_NE(next.find("Tintara"), std::string::npos) << next;
    // The main window bears that title, and so does its class, Qt's application name.
    EXPECT_EQ(std::system(("DISPLAY=" + display.Name() + " timeout 60 " + kMainWindowSearch + " >/dev/null").c_str()),
              0);
    // Its working folder and home are the test's own: nothing it writes by a relative name leaves the test.
    const std::string process = "/proc/" + std::to_string(tintara->Pid());
    EXPECT_EQ(std::filesystem::read_symlink(process + "/cwd").string(), WorkingFolder());
    EXPECT_NE(ReadAll(process + "/environ").find("HOME=" + HomeFolder() + '\0'), std::string::npos);

    QuitThroughLauncher(*tintara);
    EXPECT_NE(Log().find("Cleaning up and exiting sanely...."), std::string::npos);
    EXPECT_TRUE(NoSharedBlocksLeft(sharedBlocksBefore));
}

TEST_F(Tintara, OpensTheSecondWindowWhereItsDefaultsPutIt) {
    WriteSettings(
        "  <Application>\n    <SecondaryWindow>\n      <Enable>\"1\"</Enable>\n    </SecondaryWindow>\n"
        "  </Application>\n");
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // Every visible window of the program with its place; the second one has no title of its own.
    const std::string command = "DISPLAY=" + display.Name() +
                                " sh -c 'for w in $(xdotool search --sync --onlyvisible --classname App); do"
                                " timeout 60 xdotool getwindowgeometry $w; done'";
    std::string geometry;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) geometry.append(chunk, got);
        pclose(pipe);
    }
    EXPECT_NE(geometry.find("Position: 1920,0 (screen: 0)\n  Geometry: 1920x1080"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Position: 0,0 (screen: 0)\n  Geometry: 1920x1080"), std::string::npos) << geometry;
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, RunsOnAndSaysSoWhenTheDriverCannotGrade) {
    ++runs;
    std::vector<std::string> environment = Environment();
    environment.push_back("MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_program");
    std::filesystem::remove(folder.UserFolder() + "log/Tintara.log");
    Child tintara(TINTARA_PROGRAM, {}, environment, OutputPath());
    ASSERT_TRUE(WaitUntilRunning(tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Tintara has detected that your graphics card configuration does not support color grading."),
              std::string::npos);
    if (std::system("import -version >/dev/null 2>&1") == 0) {
        // A box centred over the picture says so: its light letters go when Return answers it.
        const auto lettersInTheBox = [&] {
            const Picture screen = ScreenPicture();
            int light = 0;
            for (int y = 495; y < 560 && !screen.Empty(); ++y)
                for (int x = 740; x < 1180; ++x)
                    light += screen.At(x, y)[0] > 180 && screen.At(x, y)[1] > 180 && screen.At(x, y)[2] > 180;
            return light;
        };
        EXPECT_TRUE(WaitFor([&] { return lettersInTheBox() > 100; }, 30s)) << "no message box";
        Xdotool(std::string(kMainWindowSearch).substr(std::string_view("xdotool ").size()) +
                " windowfocus --sync key Return");
        EXPECT_TRUE(WaitFor([&] { return lettersInTheBox() == 0; }, 30s)) << "the box stays";
    }
    QuitThroughLauncher(tintara);
}

// The 8-bit red, green and blue of one pixel of what the ImageMagick command before the options reads; empty when
// it cannot.
std::vector<int> PixelAt(const std::string& source, int x, int y) {
    const std::string command =
        source + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
        pclose(pipe);
    }
    const std::size_t at = text.find("srgb(");
    int r, g, b;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "srgb(%d,%d,%d)", &r, &g, &b) != 3) return {};
    return {r, g, b};
}

TEST_F(Tintara, ShowsThePictureThatItsCommandLineNames) {
    if (std::system("convert -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    // 640 x 360, red at the top to blue at the bottom, shown at its size in the middle of the room that the
    // timeline window and the transport toolbar leave of the window, which fills the 1920 x 1080 screen: from x 640.
    const std::string picture = folder.File("gradient.0001.png");
    ASSERT_EQ(std::system(("convert -size 640x360 gradient:red-blue " + picture).c_str()), 0);
    auto tintara = Start({picture});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string screen = folder.File("screen.png");
    int top = 345;
    const auto shown = [&](int row) { return PixelAt("convert " + screen, 640 + 320, top + row); };
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root " + screen;
    // The screenshot, and where the picture's top is in it.
    const auto grabbed = [&] {
        if (std::system(grab.c_str()) != 0) return false;
        const Picture shot = ReadPpm("convert '" + screen + "' -depth 8 ppm:-");
        const int roomTop = PictureAreaTop(shot);
        top = roomTop + (PictureAreaBottom(shot) - roomTop - 360) / 2;
        return true;
    };
    const auto close = [&](int row) {
        const std::vector<int> expected = PixelAt("convert " + picture, 320, row);
        const std::vector<int> seen = shown(row);
        if (seen.size() != 3 || expected.size() != 3) return false;
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(seen[channel] - expected[channel]) > 2) return false;
        return true;
    };
    // The first frame takes a moment to load and draw; the rows below judge what is shown then.
    (void)WaitFor([&] { return grabbed() && close(180); }, 30s);
    for (const int row : {5, 90, 180, 270, 354}) {
        const std::vector<int> expected = PixelAt("convert " + picture, 320, row);
        const std::vector<int> seen = shown(row);
        ASSERT_EQ(seen.size(), 3u) << row;
        ASSERT_EQ(expected.size(), 3u) << row;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(seen[channel], expected[channel], 2) << "row " << row << ", channel " << channel;
    }
    // Outside the picture the window shows the panel background.
    EXPECT_EQ(PixelAt("convert " + screen, 40, 40), (std::vector<int>{0x2d, 0x2d, 0x2d}));
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, QuitsLikeTheQuitActionOnSigtermSigintSighupCtrlQAndAltF4) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        auto tintara = Start({});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        tintara->Signal(signal);
        const std::optional<int> status = tintara->Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << signal << ": " << Describe(status);
        EXPECT_NE(Log().find("Quitting on signal " + std::to_string(signal)), std::string::npos);
    }
    // The keys reach the window with no window manager to give it the focus: xdotool sets it.
    for (const char* keys : {"ctrl+q", "alt+F4"}) {
        auto tintara = Start({});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        // Qt may replace the top-level window once while it starts (when the OpenGL view joins it), so the window
        // that xdotool found can be gone before the keys reach it: then it tries again, until the program has quit.
        // Each try is bounded, since a search for a window that has just closed would wait for ever.
        const std::string xdotool = "DISPLAY=" + display.Name() + " timeout 10 " + kMainWindowSearch +
                                    " windowfocus --sync key " + keys + " >/dev/null 2>&1";
        for (int attempt = 0; attempt < 10 && !tintara->Wait(attempt == 0 ? 0s : 2s); ++attempt)
            (void)std::system(xdotool.c_str());
        const std::optional<int> status = tintara->Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << keys << ": " << Describe(status) << Output();
    }
    EXPECT_TRUE(NoSharedBlocksLeft(sharedBlocksBefore));
}

TEST_F(Tintara, BringsTheWorkBackAfterAKillAlsoWhenTheAttemptFileWasCutShort) {
    WriteSettings("  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n");
    folder.WriteFile("scene12.kvcp", kComposition);
    const std::string autosave = SessionFile("AutoSave.kvcp");
    const std::string attempt = SessionFile("AutoSaveAttempt.kvcp");
    {
        auto tintara = Start({folder.File("scene12.kvcp")});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        ASSERT_TRUE(WaitFor([&] { return HasTitle(ReadAll(autosave), "Reel 7, scene 12"); })) << Log();
        tintara->Signal(SIGKILL);
        (void)tintara->Wait();
    }
    EXPECT_FALSE(std::filesystem::exists(SessionFile("LastSession.kvcp")));

    // A crash in the middle of the next write leaves a cut attempt file beside the complete autosave.
    const std::string saved = ReadAll(autosave);
    folder.WriteFile(attempt.substr(folder.Path().size()), saved.substr(0, saved.size() / 2));
    {
        auto tintara = Start({});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        EXPECT_NE(Log().find("Restored the autosave " + autosave), std::string::npos) << Log();
        QuitThroughLauncher(*tintara);
    }
    EXPECT_EQ(ReadAll(SessionFile("LastSession.kvcp")), saved);
    EXPECT_FALSE(std::filesystem::exists(autosave));
    EXPECT_FALSE(std::filesystem::exists(attempt));
}

TEST_F(Tintara, AStartWithAFileAfterACrashKeepsTheAutosaveItDidNotRestore) {
    WriteSettings("  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n");
    folder.WriteFile("scene12.kvcp", kComposition);
    {
        auto tintara = Start({folder.File("scene12.kvcp")});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(SessionFile("AutoSave.kvcp")); })) << Log();
        tintara->Signal(SIGKILL);
        (void)tintara->Wait();
    }
    const std::string other =
        std::string(kComposition).replace(std::string(kComposition).find("scene 12"), 8, "scene 13");
    folder.WriteFile("scene13.kvcp", other);
    {
        auto tintara = Start({folder.File("scene13.kvcp")});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        QuitThroughLauncher(*tintara);
    }
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Reel 7, scene 13"));
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder.UserFolder() + "settings"))
        if (entry.path().filename().string().rfind("AutoSave-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(HasTitle(ReadAll(kept[0]), "Reel 7, scene 12"));
}

TEST_F(Tintara, UndoDoesNotTakeBackACommandLineFromAnotherProgram) {
    folder.WriteFile("scene12.kvcp", kComposition);
    std::string other = kComposition;
    folder.WriteFile("scene14.kvcp", other.replace(other.find("scene 12"), 8, "scene 14"));
    auto tintara = Start({folder.File("scene12.kvcp")});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // The load of a command line records the composition it replaces; the history starts afresh after it, so
    // that undo cannot put the replaced work back over the new one.
    ASSERT_EQ(Launcher({folder.File("scene14.kvcp")}), 0) << ReadAll(folder.File("launcher.txt"));
    ASSERT_TRUE(WaitFor([&] { return Log().find("Command line received") != std::string::npos; })) << Log();
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    QuitThroughLauncher(*tintara);
    const std::string last = ReadAll(SessionFile("LastSession.kvcp"));
    EXPECT_TRUE(HasTitle(last, "Reel 7, scene 14")) << last;
}

TEST_F(Tintara, ACommandLineWhoseFileDoesNotOpenKeepsTheUndoHistory) {
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 12));
    folder.WriteFile("cut.kvcp", std::string(kComposition).substr(0, std::string(kComposition).size() / 2));
    auto tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_EQ(LauncherCommand("In_Outs.SetInPoint 5"), 0);
    ASSERT_TRUE(WaitFor([&] { return SavedComposition().find("<inpoint>\"5\"</inpoint>") != std::string::npos; }))
        << SavedComposition();
    // The broken file replaces nothing, so the steps before it still undo.
    ASSERT_EQ(Launcher({folder.File("cut.kvcp")}), 0) << ReadAll(folder.File("launcher.txt"));
    ASSERT_TRUE(WaitFor([&] { return Log().find("Parsing Composition File") != std::string::npos; })) << Log();
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return SavedComposition().find("<inpoint>") == std::string::npos; }))
        << SavedComposition();
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, HoldsACommandThatArrivesBeforeItsActionIsRegistered) {
    // The start-up work reads the composition from a pipe, and waits there until the test writes it: the remote
    // server already listens, the actions are not registered yet.
    const std::string pipe = folder.File("scene12.kvcp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto tintara = Start({pipe});
    ASSERT_TRUE(WaitFor([&] { return Log().find("Remote server on port") != std::string::npos; })) << Output();
    EXPECT_EQ(Log().find("Session: "), std::string::npos) << Log();
    EXPECT_EQ(Launcher({"-command", "Application.Quit"}), 0) << ReadAll(folder.File("launcher.txt"));

    std::ofstream(pipe, std::ios::binary) << kComposition;
    const std::optional<int> status = tintara->Wait();
    EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << Output();
    EXPECT_NE(Log().find("Session: Command-line startup"), std::string::npos) << Log();
}

TEST_F(Tintara, AWrongArgumentIsReportedAndTheProgramStaysUsable) {
    auto tintara = Start({folder.File("missing.kvcp")});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string message = "The file " + folder.File("missing.kvcp") + " could not be found.";
    EXPECT_NE(Output().find(message), std::string::npos) << Output();
    EXPECT_NE(Log().find(message), std::string::npos);
    if (std::system("convert -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") == 0) {
        // The error dialog shows it: 550 wide, dark red, its corner where a 550 x 600 box centred in the 1920 x 1050
        // pixels above the toolbar of the window that fills the screen puts it, (685, 225), and as tall as its report.
        const std::string screen = folder.File("error.png");
        const std::string grab = "DISPLAY=" + display.Name() + " import -window root " + screen;
        const auto darkRed = [&] {
            const std::vector<int> seen = PixelAt("convert " + screen, 685 + 20, 225 + 30);
            return seen.size() == 3 && seen[0] > 80 && seen[0] > 3 * seen[1] && seen[0] > 3 * seen[2];
        };
        EXPECT_TRUE(WaitFor([&] { return std::system(grab.c_str()) == 0 && darkRed(); }, 30s))
            << "no error dialog at (705, 255)";
    }

    // A command line forwarded by the launcher is opened by the running program.
    folder.WriteFile("scene12.kvcp", kComposition);
    EXPECT_EQ(Launcher({folder.File("scene12.kvcp")}), 0);
    EXPECT_TRUE(WaitFor([&] { return Log().find("Opened " + folder.File("scene12.kvcp")) != std::string::npos; }));
    QuitThroughLauncher(*tintara);
    EXPECT_TRUE(HasTitle(ReadAll(SessionFile("LastSession.kvcp")), "Reel 7, scene 12"));
}

TEST_F(Tintara, SaysWhatIsMissingAndFailsWithoutADisplayOpenGLOrItsResources) {
    const struct {
        const char* display;
        const char* message;
    } cases[] = {{"DISPLAY=", "there is no display to open (DISPLAY is not set)"},
                 {"DISPLAY=:4095", "cannot open the display \":4095\": no X server answers there"}};
    for (const auto& [display, message] : cases) {
        Child tintara(TINTARA_PROGRAM, {}, {display}, folder.File("nodisplay.txt"));
        const std::optional<int> status = tintara.Wait();
        ASSERT_TRUE(status && WIFEXITED(*status)) << Describe(status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);  // no display
        EXPECT_EQ(ReadAll(folder.File("nodisplay.txt")), std::string("Tintara: ") + message + "\n");
    }
    // A display whose server takes the connection and never answers: the start gives up after a while.
    {
        display.Signal(SIGSTOP);
        Child tintara(TINTARA_PROGRAM, {}, Environment(), folder.File("stopped.txt"));
        const std::optional<int> status = tintara.Wait();
        display.Signal(SIGCONT);
        ASSERT_TRUE(status && WIFEXITED(*status)) << Describe(status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_EQ(ReadAll(folder.File("stopped.txt")),
                  "Tintara: cannot open the display \"" + display.Name() + "\": its X server does not answer\n");
    }

    // A display without OpenGL: Qt offered no way to make a context.
    {
        std::vector<std::string> environment = Environment();
        environment.push_back("QT_XCB_GL_INTEGRATION=none");
        Child tintara(TINTARA_PROGRAM, {}, environment, folder.File("nogl.txt"));
        const std::optional<int> status = tintara.Wait();
        ASSERT_TRUE(status && WIFEXITED(*status)) << Describe(status);
        EXPECT_EQ(WEXITSTATUS(*status), 254);  // -2: no OpenGL for the main window
        EXPECT_NE(
            ReadAll(folder.File("nogl.txt")).find("Tintara: no OpenGL context could be made for the main window\n"),
            std::string::npos)
            << ReadAll(folder.File("nogl.txt"));
    }

    // An installation without its resources folder: the program beside an empty one.
    std::filesystem::create_directories(folder.File("install/bin"));
    std::filesystem::copy_file(TINTARA_PROGRAM, folder.File("install/bin/Tintara"));
    auto tintara = Start({}, folder.File("install/bin/Tintara"));
    const std::optional<int> status = tintara->Wait();
    ASSERT_TRUE(status && WIFEXITED(*status)) << Describe(status);
    EXPECT_EQ(WEXITSTATUS(*status), 255);  // -1: no resource bundle
    EXPECT_NE(
        Output().find("Tintara: cannot open the resource bundle " + folder.File("install/resources/Resources.kvf")),
        std::string::npos)
        << Output();
    EXPECT_NE(Log().find("Failed to initialize general modules."), std::string::npos);
}

TEST_F(Tintara, StartsWithABundleOfItsFontsAloneAndLogsEachMissingPictureOnce) {
    // An installation whose bundle holds the three fonts and the stand-in picture: every window draws the stand-in
    // where its picture is missing (frames cut from an atlas included), and the log names each picture once.
    BundleBuilder bundle;
    for (const std::string font : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique"}) {
        const std::string bytes = DejaVuBytes(font + ".ttf");
        if (bytes.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        bundle.Font(font, bytes);
    }
    bundle.Image("_notfound", 1, 1, 4, std::string("\xFF\x00\xFF\xFF", 4));
    const std::filesystem::path install = folder.File("install");
    std::filesystem::create_directories(install / "bin");
    for (const auto& entry : std::filesystem::directory_iterator(TINTARA_STAGE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name != "bin" && name != "resources" && name != "tests" && name != "src")
            std::filesystem::create_directory_symlink(entry.path(), install / name);
    }
    std::filesystem::copy_file(TINTARA_PROGRAM, install / "bin/Tintara");
    folder.WriteFile("install/resources/Resources.kvf", bundle.Bytes());
    picturesMayBeMissing = true;

    auto tintara = Start({}, (install / "bin/Tintara").string());
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    QuitThroughLauncher(*tintara);
    const std::string log = Log();
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("No picture Button in the resource bundle"), 1u) << log;  // every framed button asks for it
    EXPECT_GT(count("No picture "), 10u) << log;
}

TEST_F(Tintara, GoesToTheFrameThatTheLauncherNamesAndShowsItFittedWithTheSourcesValues) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 12));
    auto tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // The first frame, fitted; then each frame that the launcher names.
    const struct {
        const char* command;
        std::uint32_t number;
    } steps[] = {{nullptr, 1001}, {"Playback.GotoFrame 5", 1006}, {"Playback.GotoFrame 11", 1012}};
    for (const auto& [command, number] : steps) {
        if (command != nullptr) {
            ASSERT_EQ(LauncherCommand(command), 0) << ReadAll(folder.File("launcher.txt"));
        }
        const Picture source = Decode(shots + "/sample." + std::to_string(number) + ".dpx");
        ASSERT_FALSE(source.Empty()) << number;
        const ShownFrame judged = JudgeUntilShown(source, number);
        EXPECT_GT(judged.digitsMatching, 0.97) << number;
        EXPECT_LE(judged.worstDifference, 3) << number;
        // The number read back is this one and not its neighbour's (2 and 3 differ in two segments of seven).
        EXPECT_LT(Judge(ScreenPicture(), source, number + 1).digitsMatching, 0.95) << number;
    }
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, GradesTheFrameThatTheLauncherNamesWithTheLutOfItsCommandLineAsFfmpegDoes) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 3));
    // A warm look on a 9-point grid, curved so that the grid's interpolation shows: red lifted, blue pressed down.
    std::string cube = "LUT_3D_SIZE 9\n";
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r) {
                char line[96];
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::pow(r / 8.0, 0.8), g / 8.0,
                              0.9 * std::pow(b / 8.0, 1.25));
                cube += line;
            }
    const std::string lut = folder.File("warm.cube");
    folder.WriteFile("warm.cube", cube);
    const std::string grade = "lut3d=file=" + lut + ":interp=trilinear";
    // The sequence and a QuickTime movie of it (RGB, so that no colour matrix stands between), each at its first
    // frame and at the one that the launcher names.
    const std::string movie = folder.File("clip.mov");
    ASSERT_EQ(std::system(("ffmpeg -v error -framerate 24 -start_number 1001 -i '" + shots +
                           "/sample.%04d.dpx' -c:v qtrle -pix_fmt rgb24 '" + movie + "'")
                              .c_str()),
              0);
    const struct {
        std::string source;
        std::string firstFrame;
        std::string thirdFrame;
    } sources[] = {{shots + "/sample.1001.dpx", "", ""}, {movie, "select=eq(n\\,0),", "select=eq(n\\,2),"}};
    for (const auto& [source, firstFrame, thirdFrame] : sources) {
        const bool sequence = firstFrame.empty();
        auto tintara = Start({source, "-lut", lut});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        const struct {
            const char* command;
            std::uint32_t number;
            std::string decode;
            std::string filter;
        } steps[] = {{nullptr, 1001, sequence ? shots + "/sample.1001.dpx" : movie, firstFrame + grade},
                     {"Playback.GotoFrame 2", 1003, sequence ? shots + "/sample.1003.dpx" : movie, thirdFrame + grade}};
        for (const auto& [command, number, decode, filter] : steps) {
            if (command != nullptr) {
                ASSERT_EQ(LauncherCommand(command), 0) << ReadAll(folder.File("launcher.txt"));
            }
            const Picture expected = Decode(decode, filter);
            ASSERT_FALSE(expected.Empty()) << source << " " << number;
            const ShownFrame judged = JudgeUntilShown(expected, number);
            EXPECT_GT(judged.digitsMatching, 0.97) << source << " " << number;
            EXPECT_LE(judged.worstDifference, 3) << source << " " << number;
        }
        QuitThroughLauncher(*tintara);
    }
}

TEST_F(Tintara, ShowsAShippedLookAsTheRenderDriverWritesIt) {
    if (std::system("convert -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 1));
    // A Secondary that keeps the reds and takes the colour out of everything else, the blue sky among it.
    const std::string look = std::string(TINTARA_STAGE_DIR) + "/Look Examples/Red Accent.look";
    const std::string frame = shots + "/sample.1001.dpx";
    const std::string rendered = folder.File("rendered");
    std::filesystem::create_directories(rendered);
    ASSERT_EQ(std::system(("'" + std::string(TINTARA_RENDER_DRIVER) + "' '" + std::string(TINTARA_STAGE_DIR) +
                           "/settings/output/PNG.kepf' '" + rendered + "/out_####' '" + frame + "' -lut '" + look +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    const Picture expected = Decode(rendered + "/out_0000.png");
    const Picture ungraded = Decode(frame);
    ASSERT_FALSE(expected.Empty());
    ASSERT_FALSE(ungraded.Empty());
    auto tintara = Start({frame, "-lut", look});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string screenFile = folder.File("screen.png");
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root '" + screenFile + "'";
    ShownFrame judged;
    Picture screen;
    (void)WaitFor(
        [&] {
            if (std::system(grab.c_str()) != 0) return false;
            screen = ReadPpm("convert '" + screenFile + "' -depth 8 ppm:-");
            // The digits are judged by their green, which the look takes down: only the colours count here.
            judged = Judge(screen, expected, 1001);
            return judged.worstDifference <= 3;
        },
        30s);
    EXPECT_LE(judged.worstDifference, 3) << "the viewer shows the look otherwise than the render writes it";
    EXPECT_GT(Judge(screen, ungraded, 1001).worstDifference, 20) << "the viewer shows the frame ungraded";
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, PlaysMoviesOfTheMovieHostAndOfOurOwnReaderAndGoesToTheFrameThatTheLauncherNames) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    ASSERT_TRUE(MakeSample(shots, 12));
    // Stored as RGB, so that no choice of colour matrix stands between the movie's pixels and the screen's. The
    // QuickTime movie is decoded by the movie host; the uncompressed AVI is read by our own reader.
    const struct {
        const char* name;
        const char* encoding;
    } movies[] = {{"clip.mov", "-c:v qtrle -pix_fmt rgb24"}, {"clip.avi", "-c:v rawvideo -pix_fmt bgr24"}};
    for (const auto& [name, encoding] : movies) {
        const std::string movie = folder.File(name);
        ASSERT_EQ(std::system(("ffmpeg -v error -framerate 24 -start_number 1001 -i '" + shots + "/sample.%04d.dpx' " +
                               encoding + " '" + movie + "'")
                                  .c_str()),
                  0);
        auto tintara = Start({movie});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        const struct {
            const char* command;
            int index;
        } steps[] = {{nullptr, 0}, {"Playback.GotoFrame 5", 5}, {"Playback.GotoFrame 11", 11}};
        for (const auto& [command, index] : steps) {
            if (command != nullptr) {
                ASSERT_EQ(LauncherCommand(command), 0) << ReadAll(folder.File("launcher.txt"));
            }
            const Picture expected = Decode(movie, "select=eq(n\\," + std::to_string(index) + ")");
            ASSERT_FALSE(expected.Empty()) << index;
            const auto number = std::uint32_t(1001 + index);
            const ShownFrame judged = JudgeUntilShown(expected, number);
            EXPECT_GT(judged.digitsMatching, 0.97) << name << " " << number;
            EXPECT_LE(judged.worstDifference, 3) << name << " " << number;
        }
        // A normal exit leaves no child behind: the movie host goes with the program.
        const std::vector<pid_t> children = ChildrenOf(tintara->Pid());
        if (std::string(name) == "clip.mov") {
            EXPECT_FALSE(children.empty()) << "no movie host runs";
        }
        QuitThroughLauncher(*tintara);
        EXPECT_TRUE(WaitFor([&] { return std::none_of(children.begin(), children.end(), IsRunning); }, 10s)) << name;
    }
}

TEST_F(Tintara, SpacePlaysAndStopsTheSequence) {
    if (std::system(
            "ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1 && xdotool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg, ImageMagick or xdotool is not installed";
    const std::string shots = folder.File("shots");
    const std::vector<Picture> sources = MakeSampleShots(shots);
    ASSERT_EQ(sources.size(), 12u);
    auto tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // The number of the frame on the screen, 0 when none is read.
    const auto shownNumber = [&] { return ShownSampleNumber(display.Name(), folder.File("screen.png"), sources); };
    ASSERT_TRUE(WaitFor([&] { return shownNumber() == 1001; }, 30s));
    const std::string key = "DISPLAY=" + display.Name() + " timeout 60 xdotool key space";
    ASSERT_EQ(std::system(key.c_str()), 0);
    std::vector<int> seen;
    (void)WaitFor(
        [&] {
            const int number = shownNumber();
            if (number != 0 && std::find(seen.begin(), seen.end(), number) == seen.end()) seen.push_back(number);
            return seen.size() >= 4;
        },
        30s);
    EXPECT_GE(seen.size(), 4u) << "playing showed too few frames";
    // The engine logs each run as it ends: the second Space has been taken once the log has one more run. A frame
    // that stands for a moment proves nothing while a slow machine may still be playing at a frame a second.
    const auto runs = [&] { return Occurrences(Log(), " frames shown, "); };
    const int runsBefore = runs();
    ASSERT_EQ(std::system(key.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return runs() > runsBefore; }, Scaled(30s))) << "Space did not stop the play\n" << Log();
    // Stopped: the same frame stays, once the frame at the stopped position is drawn.
    const auto gap = kSanitized ? 2s : 500ms;
    int stopped = 0;
    (void)WaitFor(
        [&] {
            const int first = shownNumber();
            std::this_thread::sleep_for(gap);
            stopped = first != 0 && shownNumber() == first ? first : 0;
            return stopped != 0;
        },
        Scaled(30s));
    EXPECT_NE(stopped, 0);
    std::this_thread::sleep_for(gap);
    EXPECT_EQ(shownNumber(), stopped);
    QuitThroughLauncher(*tintara);
}
