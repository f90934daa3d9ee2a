#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "remote/Socket.h"
#include "sample/SampleScene.h"
#include "support/TempFolder.h"

extern char** environ;

// The real Tintara on a display of its own (Xvfb), with a user folder and a remote port of its own, driven from
// outside: by the real Launcher, by signals and by killing it.

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 60s;  // a loaded machine under a sanitizer starts slowly; nothing here measures speed

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

int FreePort() {
    CKvTcpListener probe(0, true, -1);
    return probe.GetPort();
}

bool NoSharedBlocksLeft() {
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind("Tintara", 0) == 0) return false;
    return true;
}

// A child with the environment given (NAME=value entries replace or, with an empty value after '=', remove the
// parent's), standard output and error into files.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, const std::string& outputPath) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            bool replaced = false;
            for (const std::string& change : environment) replaced |= change.substr(0, change.find('=')) == name;
            if (!replaced) env.push_back(text);
        }
        for (const std::string& change : environment)
            if (change.back() != '=') env.push_back(change);
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            (void)Wait();
        }
    }

    [[nodiscard]] bool Started() const { return m_pid > 0; }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    /// The exit status as waitpid gives it; empty while the child runs after the patience.
    std::optional<int> Wait(std::chrono::seconds patience = kPatience) {
        if (m_status) return m_status;
        WaitFor(
            [&] {
                int status = 0;
                if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
                return m_status.has_value();
            },
            patience);
        return m_status;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// An X server of its own: Xvfb picks a free display number and says which.
class Display {
public:
    Display() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x800x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c;
        while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) m_name = ":" + number;
    }
    ~Display() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    [[nodiscard]] const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

std::string Describe(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
    return "exit code " + std::to_string(WEXITSTATUS(*status));
}

// A composition of one empty timeline, as the composition file writes it.
const char* kComposition = R"(<?xml version="1.0" ?>

<KorvexComposition>

  <general>
    <version>"5"</version>
    <basefps>"24"</basefps>
    <dropframe>"0"</dropframe>
    <currentview>"0"</currentview>
    <playheadviewzoom>"1"</playheadviewzoom>
  </general>

  <assets>
  </assets>

  <timeline>
    <title>"Reel 7, scene 12"</title>
    <playhead>
      <playing>"0"</playing>
      <offset>"0"</offset>
    </playhead>
  </timeline>
</KorvexComposition>
)";

bool HasTitle(const std::string& composition, const std::string& title) {
    return composition.find("<title>\"" + title + "\"</title>") != std::string::npos &&
           composition.find("</KorvexComposition>") != std::string::npos;
}

struct TintaraFixture : testing::Test {
    void SetUp() override {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        port = FreePort();
        WriteSettings("");
    }

    // The user settings: this test's port, and whatever else the test asks for inside <values>.
    void WriteSettings(const std::string& more) const {
        folder.WriteFile(SettingsPath(),
                         "<?xml version=\"1.0\" ?>\n\n<values>\n  <RemotingInterface>\n"
                         "    <Port>\"" +
                             std::to_string(port) + "\"</Port>\n  </RemotingInterface>\n" + more + "</values>\n");
    }
    [[nodiscard]] std::string SettingsPath() const {
        return folder.UserFolder().substr(folder.Path().size()) + "settings/User_Settings.xml";
    }
    [[nodiscard]] std::string SessionFile(const char* name) const { return folder.UserFolder() + "settings/" + name; }
    [[nodiscard]] std::string Log() const { return ReadAll(folder.UserFolder() + "log/Tintara.log"); }

    // Each run writes a log of its own; the one of the run before goes first.
    std::unique_ptr<Child> Start(const std::vector<std::string>& arguments,
                                 const std::string& program = TINTARA_PROGRAM) {
        ++runs;
        std::filesystem::remove(folder.UserFolder() + "log/Tintara.log");
        auto child = std::make_unique<Child>(program, arguments, Environment(), OutputPath());
        EXPECT_TRUE(child->Started());
        return child;
    }
    // This test's display. Under AddressSanitizer, Mesa's driver and D-Bus leave blocks behind at exit, one of
    // them from a driver that is unloaded before the leak check, so that no suppression can name it: the leak
    // check of the program itself is off here, and the app tests check our code for leaks. Under
    // ThreadSanitizer, the threads of Qt and of Mesa synchronise where it cannot see (Debian builds neither with it).
    [[nodiscard]] std::vector<std::string> Environment() const {
        const auto options = [](const char* name, const std::string& more) {
            const char* set = std::getenv(name);
            return std::string(name) + "=" + (set && *set ? std::string(set) + ":" : "") + more;
        };
        return {"DISPLAY=" + display.Name(), options("ASAN_OPTIONS", "detect_leaks=0"),
                options("TSAN_OPTIONS", "suppressions=" + std::string(TINTARA_SOURCE_DIR) +
                                            "/tests/support/QtAndMesa.tsan-suppressions")};
    }
    [[nodiscard]] std::string OutputPath() const { return folder.File("output-" + std::to_string(runs) + ".txt"); }
    [[nodiscard]] std::string Output() const { return ReadAll(OutputPath()); }

    // Until the session is open the program holds commands; from then on it runs them. False at once when the
    // program ended before.
    bool WaitUntilRunning(Child& tintara) const {
        return WaitFor([&] { return Log().find("Session: ") != std::string::npos || tintara.Wait(0s); }) &&
               !tintara.Wait(0s);
    }

    int Launcher(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{"-port", std::to_string(port)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Child launcher(TINTARA_LAUNCHER, all, {}, folder.File("launcher.txt"));
        const std::optional<int> status = launcher.Wait();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    void QuitThroughLauncher(Child& tintara) const {
        EXPECT_EQ(Launcher({"-command", "Application.Quit"}), 0) << ReadAll(folder.File("launcher.txt"));
        const std::optional<int> status = tintara.Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << Output();
    }

    TempFolder folder;
    Display display;
    int port = 0;
    std::size_t runs = 0;
};

}  // namespace

using Tintara = TintaraFixture;

TEST_F(Tintara, OpensItsWindowAnswersTheLauncherAndQuitsOnTheQuitCommand) {
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("Renderer: "), std::string::npos) << log;
    EXPECT_NE(log.find("Remote server on port " + std::to_string(port)), std::string::npos) << log;
    EXPECT_EQ(
        std::system(("DISPLAY=" + display.Name() + " xdotool search --sync --name '^Tintara$' >/dev/null").c_str()), 0);

    QuitThroughLauncher(*tintara);
    EXPECT_NE(Log().find("Cleaning up and exiting sanely...."), std::string::npos);
    EXPECT_TRUE(NoSharedBlocksLeft());
}

TEST_F(Tintara, OpensTheSecondWindowWhereItsDefaultsPutIt) {
    WriteSettings(
        "  <Application>\n    <SecondaryWindow>\n      <Enable>\"1\"</Enable>\n    </SecondaryWindow>\n"
        "  </Application>\n");
    auto tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    // Every visible window of the program with its place; the second one has no title.
    const std::string command = "DISPLAY=" + display.Name() +
                                " sh -c 'for w in $(xdotool search --sync --onlyvisible --class App); do"
                                " xdotool getwindowgeometry $w; done'";
    std::string geometry;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) geometry.append(chunk, got);
        pclose(pipe);
    }
    EXPECT_NE(geometry.find("Position: 1920,0 (screen: 0)\n  Geometry: 1920x1080"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Position: 0,0 (screen: 0)\n  Geometry: 800x600"), std::string::npos) << geometry;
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
    // 640 x 360, red at the top to blue at the bottom, shown at its size in the middle of the 800 x 570 pixels
    // that the 30-pixel transport toolbar leaves of the 800 x 600 window: from (80, 105).
    const std::string picture = folder.File("gradient.0001.png");
    ASSERT_EQ(std::system(("convert -size 640x360 gradient:red-blue " + picture).c_str()), 0);
    auto tintara = Start({picture});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string screen = folder.File("screen.png");
    const auto shown = [&](int row) { return PixelAt("convert " + screen, 80 + 320, 105 + row); };
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root " + screen;
    const auto close = [&](int row) {
        const std::vector<int> expected = PixelAt("convert " + picture, 320, row);
        const std::vector<int> seen = shown(row);
        if (seen.size() != 3 || expected.size() != 3) return false;
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(seen[channel] - expected[channel]) > 2) return false;
        return true;
    };
    // The first frame takes a moment to load and draw; the rows below judge what is shown then.
    (void)WaitFor([&] { return std::system(grab.c_str()) == 0 && close(180); }, 30s);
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

TEST_F(Tintara, QuitsLikeTheQuitActionOnSigtermSigintCtrlQAndAltF4) {
    for (const int signal : {SIGTERM, SIGINT}) {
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
        const std::string xdotool =
            "DISPLAY=" + display.Name() + " xdotool search --sync --name '^Tintara$' windowfocus --sync key " + keys;
        EXPECT_EQ(std::system(xdotool.c_str()), 0) << xdotool;
        const std::optional<int> status = tintara->Wait();
        EXPECT_TRUE(ExitedWith(status, 0)) << keys << ": " << Describe(status) << Output();
    }
    EXPECT_TRUE(NoSharedBlocksLeft());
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
        EXPECT_NE(WEXITSTATUS(*status), 0);
        EXPECT_EQ(ReadAll(folder.File("nodisplay.txt")), std::string("Tintara: ") + message + "\n");
    }

    // A display without OpenGL: Qt offered no way to make a context.
    {
        std::vector<std::string> environment = Environment();
        environment.push_back("QT_XCB_GL_INTEGRATION=none");
        Child tintara(TINTARA_PROGRAM, {}, environment, folder.File("nogl.txt"));
        const std::optional<int> status = tintara.Wait();
        ASSERT_TRUE(status && WIFEXITED(*status)) << Describe(status);
        EXPECT_NE(WEXITSTATUS(*status), 0);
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
    EXPECT_NE(WEXITSTATUS(*status), 0);
    EXPECT_NE(
        Output().find("Tintara: cannot open the resource bundle " + folder.File("install/resources/Resources.kvf")),
        std::string::npos)
        << Output();
    EXPECT_NE(Log().find("Failed to initialize general modules."), std::string::npos);
}

namespace {

// An 8-bit RGB picture read from the PPM that a command writes on its standard output; empty when it fails.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    [[nodiscard]] bool Empty() const { return width == 0; }
    [[nodiscard]] const unsigned char* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

Picture ReadPpm(const std::string& command) {
    Picture picture;
    std::string data;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) data.append(chunk, got);
        pclose(pipe);
    }
    int width = 0, height = 0, maximum = 0, used = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &used) != 3 || maximum != 255)
        return picture;
    const std::size_t start = std::size_t(used) + 1, size = std::size_t(width) * height * 3;
    if (data.size() < start + size) return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(data.begin() + std::ptrdiff_t(start), data.begin() + std::ptrdiff_t(start + size));
    return picture;
}

// The frame as ffmpeg decodes it, after the filter when one is given.
Picture Decode(const std::string& file, const std::string& filter = "") {
    return ReadPpm("ffmpeg -v error -i '" + file + "'" + (filter.empty() ? "" : " -vf '" + filter + "'") +
                   " -frames:v 1 -pix_fmt rgb24 -f image2pipe -vcodec ppm -");
}

// A 1920 x 1080 frame fitted into the 800 pixels wide window at the top left of the screen: 800 x 450, centred
// in the height that the toolbar leaves. The picture's top is its first row that is not the panel background.
constexpr double kFit = 800.0 / 1920.0;

int PictureTop(const Picture& screen) {
    for (int y = 0; y < screen.height; ++y) {
        const unsigned char* pixel = screen.At(400, y);
        if (pixel[0] != 0x2d || pixel[1] != 0x2d || pixel[2] != 0x2d) return y;
    }
    return 0;
}

struct ShownFrame {
    int worstDifference = 256;  // over the grey-step patches and the sky, against the expected values
    double digitsMatching = 0;  // of the screen pixels well inside or outside the segments, in the worst digit
};

// Judges the screen against the source frame `source` and the number it should carry.
ShownFrame Judge(const Picture& screen, const Picture& source, std::uint32_t number) {
    ShownFrame judged;
    if (screen.Empty() || source.Empty() || screen.width < 800 || screen.height < 600) return judged;
    const int top = PictureTop(screen);
    // Before the first frame is drawn the first row that is not background is the toolbar's: no picture yet.
    if (top + int(1080 * kFit + 0.5) >= screen.height) return judged;
    const auto shown = [&](int x, int y) { return screen.At(int(x * kFit + 0.5), top + int(y * kFit + 0.5)); };
    const auto compare = [&](int x, int y) {
        for (int channel = 0; channel < 3; ++channel)
            judged.worstDifference =
                std::max(judged.worstDifference, std::abs(int(shown(x, y)[channel]) - int(source.At(x, y)[channel])));
    };
    judged.worstDifference = 0;
    // The chart: eight patches 48 wide from (1488, 984); the middle of each. And the sky, smooth and coloured,
    // away from the sun.
    for (int patch = 0; patch < 8; ++patch) compare(1488 + 48 * patch + 24, 1008);
    for (const int y : {60, 300, 540}) compare(1700, y);
    // The digits (six, 52 apart, strokes 8 wide), at screen pixels whose neighbourhood in the source is all lit
    // or all unlit; both kinds must be there, so that a blank screen cannot pass.
    int matching[6] = {}, judgedPixels[6] = {}, litPixels = 0;
    for (int sy = top + int(960 * kFit); sy <= top + int(1032 * kFit); ++sy)
        for (int sx = int(48 * kFit); sx <= int(360 * kFit); ++sx) {
            const int x = int((sx + 0.5) / kFit), y = int((sy - top + 0.5) / kFit);
            int lit = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) lit += IsFrameNumberPixel(number, x + dx, y + dy, 1080) ? 1 : 0;
            if (lit != 0 && lit != 25) continue;
            const int digit = std::clamp((x - 48) / 52, 0, 5);
            ++judgedPixels[digit];
            if (lit == 25) ++litPixels;
            if ((screen.At(sx, sy)[1] > 160) == (lit == 25)) ++matching[digit];
        }
    if (litPixels < 20) return judged;
    judged.digitsMatching = 1;
    for (int digit = 0; digit < 6; ++digit)
        judged.digitsMatching = std::min(
            judged.digitsMatching, judgedPixels[digit] == 0 ? 0.0 : double(matching[digit]) / judgedPixels[digit]);
    return judged;
}

}  // namespace

TEST_F(Tintara, GoesToTheFrameThatTheLauncherNamesAndShowsItFittedWithTheSourcesValues) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    std::filesystem::create_directories(shots);
    ASSERT_EQ(
        std::system(("'" + std::string(TINTARA_MAKE_SAMPLE) + "' '" + shots + "' --frames 12 >/dev/null").c_str()), 0);
    auto tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string screenFile = folder.File("screen.png");
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root '" + screenFile + "'";
    const auto screenshot = [&] {
        return std::system(grab.c_str()) == 0 ? ReadPpm("convert '" + screenFile + "' -depth 8 ppm:-") : Picture{};
    };
    // The first frame, fitted; then each frame that the launcher names.
    const struct {
        const char* command;
        std::uint32_t number;
    } steps[] = {{nullptr, 1001}, {"Playback.GotoFrame|5", 1006}, {"Playback.GotoFrame|11", 1012}};
    for (const auto& [command, number] : steps) {
        if (command != nullptr) {
            ASSERT_EQ(Launcher({"-command", command}), 0) << ReadAll(folder.File("launcher.txt"));
        }
        const Picture source = Decode(shots + "/sample." + std::to_string(number) + ".dpx");
        ASSERT_FALSE(source.Empty()) << number;
        ShownFrame judged;
        (void)WaitFor(
            [&] {
                judged = Judge(screenshot(), source, number);
                return judged.digitsMatching > 0.97 && judged.worstDifference <= 3;
            },
            30s);
        EXPECT_GT(judged.digitsMatching, 0.97) << number;
        EXPECT_LE(judged.worstDifference, 3) << number;
        // The number read back is this one and not its neighbour's.
        EXPECT_LT(Judge(screenshot(), source, number + 1).digitsMatching, 0.9) << number;
    }
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, GradesThePictureWithTheLutOfItsCommandLineAsFfmpegDoes) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    std::filesystem::create_directories(shots);
    ASSERT_EQ(std::system(("'" + std::string(TINTARA_MAKE_SAMPLE) + "' '" + shots + "' --frames 2 >/dev/null").c_str()),
              0);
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
    auto tintara = Start({shots + "/sample.1001.dpx", "-lut", lut});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const Picture expected = Decode(shots + "/sample.1001.dpx", "lut3d=file=" + lut + ":interp=trilinear");
    ASSERT_FALSE(expected.Empty());
    const std::string screenFile = folder.File("screen.png");
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root '" + screenFile + "'";
    ShownFrame judged;
    (void)WaitFor(
        [&] {
            if (std::system(grab.c_str()) != 0) return false;
            judged = Judge(ReadPpm("convert '" + screenFile + "' -depth 8 ppm:-"), expected, 1001);
            return judged.digitsMatching > 0.97 && judged.worstDifference <= 3;
        },
        30s);
    EXPECT_GT(judged.digitsMatching, 0.97);
    EXPECT_LE(judged.worstDifference, 3);
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, PlaysAMovieThroughTheMovieHostAndGoesToTheFrameThatTheLauncherNames) {
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    const std::string shots = folder.File("shots");
    std::filesystem::create_directories(shots);
    ASSERT_EQ(
        std::system(("'" + std::string(TINTARA_MAKE_SAMPLE) + "' '" + shots + "' --frames 12 >/dev/null").c_str()), 0);
    // Stored as RGB, so that no choice of colour matrix stands between the movie's pixels and the screen's.
    const std::string movie = folder.File("clip.mov");
    ASSERT_EQ(std::system(("ffmpeg -v error -framerate 24 -start_number 1001 -i '" + shots +
                           "/sample.%04d.dpx' -c:v qtrle -pix_fmt rgb24 '" + movie + "'")
                              .c_str()),
              0);
    auto tintara = Start({movie});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string screenFile = folder.File("screen.png");
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root '" + screenFile + "'";
    const struct {
        const char* command;
        int index;
    } steps[] = {{nullptr, 0}, {"Playback.GotoFrame|5", 5}, {"Playback.GotoFrame|11", 11}};
    for (const auto& [command, index] : steps) {
        if (command != nullptr) {
            ASSERT_EQ(Launcher({"-command", command}), 0) << ReadAll(folder.File("launcher.txt"));
        }
        const Picture expected = Decode(movie, "select=eq(n\\," + std::to_string(index) + ")");
        ASSERT_FALSE(expected.Empty()) << index;
        const auto number = std::uint32_t(1001 + index);
        ShownFrame judged;
        (void)WaitFor(
            [&] {
                if (std::system(grab.c_str()) != 0) return false;
                judged = Judge(ReadPpm("convert '" + screenFile + "' -depth 8 ppm:-"), expected, number);
                return judged.digitsMatching > 0.97 && judged.worstDifference <= 3;
            },
            30s);
        EXPECT_GT(judged.digitsMatching, 0.97) << number;
        EXPECT_LE(judged.worstDifference, 3) << number;
    }
    QuitThroughLauncher(*tintara);
}

TEST_F(Tintara, SpacePlaysAndStopsTheSequence) {
    if (std::system(
            "ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1 && xdotool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg, ImageMagick or xdotool is not installed";
    const std::string shots = folder.File("shots");
    std::filesystem::create_directories(shots);
    ASSERT_EQ(
        std::system(("'" + std::string(TINTARA_MAKE_SAMPLE) + "' '" + shots + "' --frames 12 >/dev/null").c_str()), 0);
    std::vector<Picture> sources;
    for (int number = 1001; number <= 1012; ++number)
        sources.push_back(Decode(shots + "/sample." + std::to_string(number) + ".dpx"));
    auto tintara = Start({shots + "/sample.1001.dpx"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    const std::string screenFile = folder.File("screen.png");
    const std::string grab = "DISPLAY=" + display.Name() + " import -window root '" + screenFile + "'";
    // The number of the frame on the screen, 0 when none is read.
    const auto shownNumber = [&] {
        if (std::system(grab.c_str()) != 0) return 0;
        const Picture screen = ReadPpm("convert '" + screenFile + "' -depth 8 ppm:-");
        for (int number = 1001; number <= 1012; ++number)
            if (Judge(screen, sources[std::size_t(number - 1001)], std::uint32_t(number)).digitsMatching > 0.97)
                return number;
        return 0;
    };
    ASSERT_TRUE(WaitFor([&] { return shownNumber() == 1001; }, 30s));
    const std::string key = "DISPLAY=" + display.Name() + " xdotool key space";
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
    ASSERT_EQ(std::system(key.c_str()), 0);
    // Stopped: the same frame stays.
    int stopped = 0;
    (void)WaitFor(
        [&] {
            const int first = shownNumber();
            std::this_thread::sleep_for(300ms);
            stopped = first != 0 && shownNumber() == first ? first : 0;
            return stopped != 0;
        },
        30s);
    EXPECT_NE(stopped, 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(shownNumber(), stopped);
    QuitThroughLauncher(*tintara);
}
