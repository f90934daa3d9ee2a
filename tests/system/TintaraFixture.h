#pragma once

// The real Tintara on a display of its own (Xvfb), with a user folder and a remote port of its own, driven from
// outside: by the real Launcher, by signals, by the keyboard and the mouse, and by killing it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "remote/Socket.h"
#include "sample/SampleScene.h"
#include "support/SharedBlocks.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

extern char** environ;

namespace tintara_test {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

/// How long a test watches the screen for frames to go by: a sanitizer build draws several times slower.
constexpr std::chrono::seconds kWatchTime = kSanitized ? 60s : 20s;

constexpr auto kPatience = 60s;  // a loaded machine under a sanitizer starts slowly; nothing here measures speed

/// How many times longer a sanitizer build takes for the same work, on a loaded machine: a deadline for a step
/// of the program scales by it, so that a test waits on what it watches rather than on the build's speed.
constexpr int kSlowDown = kSanitized ? 6 : 1;
constexpr std::chrono::seconds Scaled(std::chrono::seconds deadline) {
    return deadline * kSlowDown;
}

/// The file's bytes, as far as they could be read: a file of /proc whose process ended meanwhile gives none.
inline std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();  // a read error ends the copy instead of throwing
    return text.str();
}

#ifdef TINTARA_MAKE_SAMPLE
/// The sample maker's numbered DPX footage, `frames` frames from sample.1001.dpx on, written into `folder`, which is
/// made when missing; `options` (such as "--size 640x360") follow the frame count. False when the maker failed.
inline bool MakeSample(const std::string& folder, int frames, const std::string& options = "") {
    std::filesystem::create_directories(folder);
    const std::string command = "'" + std::string(TINTARA_MAKE_SAMPLE) + "' '" + folder + "' --frames " +
                                std::to_string(frames) + (options.empty() ? "" : " " + options) + " >/dev/null";
    return std::system(command.c_str()) == 0;
}
#endif

/// `count` frames of one flat colour (an ffmpeg colour: "red", "0x2040ff") at `size`, written by ffmpeg as 16-bit DPX
/// into `folder` (which ends in '/'), named `name`.NNNN.dpx from `first` on; false when ffmpeg failed.
inline bool MakeColourSequence(const std::string& folder, const std::string& name, const std::string& colour, int first,
                               int count, const std::string& size = "320x180") {
    std::filesystem::create_directories(folder);
    const std::string command = "ffmpeg -v error -f lavfi -i color=c=" + colour + ":s=" + size + " -frames:v " +
                                std::to_string(count) + " -start_number " + std::to_string(first) +
                                " -pix_fmt rgb48le '" + folder + name + ".%04d.dpx'";
    return std::system(command.c_str()) == 0;
}

/// How many times `part` occurs in `text`, without overlaps.
inline int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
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

inline int FreePort() {
    CKvTcpListener probe(0, true, -1);
    return probe.GetPort();
}

// The processes whose parent is `parent`, from /proc.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state ppid …: the command may hold blanks and brackets, so read after the last ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) children.push_back(pid_t(std::stol(name)));
    }
    return children;
}

// Whether the process still runs (a zombie that nobody reaped yet has ended).
inline bool IsRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Starts a program that dies with the test process, so that a test that dies leaves no Tintara or Xvfb behind
// to hold ctest's pipes open. Standard input from /dev/null; standard output to `output` (-1: /dev/null) and
// standard error to the same or to /dev/null; every other descriptor but `keep` is closed, and `keep` stays open
// across the exec; the working folder is `folder` when one is given. -1 when it cannot.
inline pid_t SpawnTiedToTest(const char* program, char* const argv[], char* const envp[], const char* output,
                             bool errorToOutput, int keep = -1, const char* folder = nullptr) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out =
        output != nullptr ? ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600) : ::open("/dev/null", O_WRONLY);
    const int error = errorToOutput ? out : ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || error < 0 || (folder != nullptr && ::chdir(folder) != 0)) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(error, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) ::close(fd);
    if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
    if (envp != nullptr)
        ::execve(program, argv, envp);
    else
        ::execvp(program, argv);
    ::_exit(127);
}

// A child with the environment given (NAME=value entries replace or, with an empty value after '=', remove the
// parent's), standard output and error into files, in the working folder given (the test's own when empty).
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, const std::string& outputPath,
          const std::string& workingFolder = "") {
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

        m_pid = SpawnTiedToTest(program.c_str(), argv.data(), envp.data(), outputPath.c_str(), true, -1,
                                workingFolder.empty() ? nullptr : workingFolder.c_str());
    }
    ~Child() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            (void)Wait();
        }
    }

    [[nodiscard]] bool Started() const { return m_pid > 0; }
    [[nodiscard]] pid_t Pid() const { return m_pid; }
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

// An X server of its own, on a display number that no other run on this machine holds meanwhile. Xvfb's own pick
// (-displayfd) makes no lock file and tries only its abstract socket, which a network namespace of its own does not
// share: two servers then held one number, the later one replaced the other's socket file and removed it at its end,
// and a server so treated could stop answering new clients. So the number is claimed by an flock'ed file of ours
// that the server inherits, holding it for the server's life (also when the test is killed: the server dies with
// it), and the server is started on that number, which makes X's own lock file. scripts/run claims the same files.
class Display {
public:
    /// The numbers claimed: above those that Xvfb's own pick and a desktop take, and below the one that the tests
    /// keep for a display that nobody serves (4095).
    static constexpr int kFirst = 100;
    static constexpr int kLast = 999;

    /// The first number from `first` on that is free; a number taken anyway (by a server that claims nothing: its
    /// lock file names a live process, or its socket answers) is passed over. Stale files of dead servers are not.
    explicit Display(int first = kFirst) {
        for (int number = first; number <= kLast && m_name.empty(); ++number)
            if (!TryNumber(number)) break;
    }
    ~Display() { Stop(); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    [[nodiscard]] const std::string& Name() const { return m_name; }
    /// SIGSTOP makes a server that takes connections and answers none, until SIGCONT.
    void Signal(int signal) const {
        if (m_pid > 0) ::kill(m_pid, signal);
    }

    static std::string ClaimPath(int number) { return "/tmp/tintara-display-" + std::to_string(number) + ".lock"; }
    static std::string SocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
    static std::string LockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

    /// Whether a server takes connections on the number's socket file, which every network namespace sees.
    static bool SocketAnswers(int number) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = SocketPath(number);
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (probe < 0) return true;  // cannot tell: pass the number over
        const bool refused = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                             (errno == ECONNREFUSED || errno == ENOENT);
        ::close(probe);
        return !refused;
    }

private:
    /// False when the server started on a free number and never served: no other number would fare better.
    bool TryNumber(int number) {
        const std::string claimPath = ClaimPath(number);
        // Opened without O_CREAT where it exists: a sticky /tmp may refuse that for another user's file.
        int claim = ::open(claimPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (claim < 0 && errno == ENOENT) claim = ::open(claimPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (claim < 0) return true;
        if (::flock(claim, LOCK_EX | LOCK_NB) != 0 || SocketAnswers(number)) {
            ::close(claim);
            return true;
        }
        // A killed run's server frees the claim as it dies, and stays a zombie for a moment, which Xvfb would take
        // for the live holder of the lock file that it left.
        const pid_t holder = LockHolder(number);
        if (holder > 0 && !IsRunning(holder))
            (void)WaitFor([&] { return !std::filesystem::exists("/proc/" + std::to_string(holder)); }, 10s);
        const std::string name = ":" + std::to_string(number);
        const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr};
        m_pid = SpawnTiedToTest("Xvfb", const_cast<char**>(argv), nullptr, nullptr, false, claim);
        ::close(claim);  // the server's copy holds the claim from here on
        // The server writes its lock file before it makes its sockets: once both are its own, clients may connect.
        const bool serving =
            WaitFor([&] { return Ended() || (LockHolder(number) == m_pid && SocketAnswers(number)); }) && !Ended();
        if (serving) {
            m_name = name;
            return true;
        }
        // A server that ended found the number taken anyway: by the lock file of a live process, or by an abstract
        // socket that answers in this namespace. One that is still starting after the patience is stuck.
        const bool refused = m_pid <= 0;
        Stop();
        return refused;
    }

    /// Whether the server has ended; it is reaped then.
    bool Ended() {
        if (m_pid <= 0) return true;
        if (::waitpid(m_pid, nullptr, WNOHANG) != m_pid) return false;
        m_pid = -1;
        return true;
    }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    /// The process that X's lock file names, 0 when there is none.
    static pid_t LockHolder(int number) {
        const std::string text = ReadAll(LockPath(number));
        return text.empty() ? 0 : pid_t(std::atol(text.c_str()));
    }

    pid_t m_pid = -1;
    std::string m_name;
};

/// The command that runs what follows it in a network namespace of its own, with nothing but a loopback interface
/// that is down; empty where none can be made. Without root a user namespace lends the rights to make one; a
/// container's root may have them outright.
inline std::string OwnNetworkCommand() {
    for (const char* candidate : {"unshare -rn", "unshare -n"})
        if (std::system((std::string(candidate) + " true >/dev/null 2>&1").c_str()) == 0) return candidate;
    return "";
}

inline bool ExitedWith(const std::optional<int>& status, int code) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

inline std::string Describe(const std::optional<int>& status) {
    if (!status) return "still running";
    if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
    return "exit code " + std::to_string(WEXITSTATUS(*status));
}

// A composition of one empty timeline, as the composition file writes it.
inline constexpr const char* kComposition = R"(<?xml version="1.0" ?>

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

inline bool HasTitle(const std::string& composition, const std::string& title) {
    return composition.find("<title>\"" + title + "\"</title>") != std::string::npos &&
           composition.find("</KorvexComposition>") != std::string::npos;
}

struct Picture;
struct ShownFrame;

struct TintaraFixture : testing::Test {
    // The xdotool search that finds the program's main window alone: a top-level window with the product's title as
    // its name and class (Qt names its helper windows alike but gives them no class, and the picture's window is a
    // child).
    static constexpr const char* kMainWindowSearch =
        "xdotool search --sync --all --maxdepth 1 --name --class '^Velmora Tintara RX6$'";

    void SetUp() override {
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        port = FreePort();
        sharedBlocksBefore = SharedBlocks();
        WriteSettings("");
        std::filesystem::create_directories(HomeFolder());
        std::filesystem::create_directories(WorkingFolder());
    }
    void TearDown() override { ExpectEveryPictureFound(); }

    // A window that asks for a picture the resource bundle lacks draws "_notfound", and the program logs the
    // name once: no run may log one.
    void ExpectEveryPictureFound() const {
        if (picturesMayBeMissing) return;
        const std::string log = Log();
        const std::size_t at = log.find("No picture ");
        if (at != std::string::npos) ADD_FAILURE() << log.substr(at, log.find('\n', at) - at);
    }

    // The user settings: this test's port, a start on the Monitor unless `desktopAtStart`, and whatever else the
    // test asks for inside <values>.
    void WriteSettings(const std::string& more) const {
        const std::string desktop =
            desktopAtStart ? "" : "  <Desktop>\n    <ShowAtStartup>\"0\"</ShowAtStartup>\n  </Desktop>\n";
        folder.WriteFile(SettingsPath(),
                         "<?xml version=\"1.0\" ?>\n\n<values>\n  <RemotingInterface>\n"
                         "    <Port>\"" +
                             std::to_string(port) + "\"</Port>\n  </RemotingInterface>\n" + desktop + more +
                             "</values>\n");
    }
    [[nodiscard]] std::string SettingsPath() const {
        return folder.UserFolder().substr(folder.Path().size()) + "settings/User_Settings.xml";
    }
    [[nodiscard]] std::string SessionFile(const char* name) const { return folder.UserFolder() + "settings/" + name; }
    [[nodiscard]] std::string Log() const { return ReadAll(folder.UserFolder() + "log/Tintara.log"); }

    // Each run writes a log of its own; the one of the run before goes first.
    std::unique_ptr<Child> Start(const std::vector<std::string>& arguments,
                                 const std::string& program = TINTARA_PROGRAM) {
        if (runs++ > 0) ExpectEveryPictureFound();
        std::filesystem::remove(folder.UserFolder() + "log/Tintara.log");
        auto child = std::make_unique<Child>(program, arguments, Environment(), OutputPath(), WorkingFolder());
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
        std::vector<std::string> environment{"DISPLAY=" + display.Name(), options("ASAN_OPTIONS", "detect_leaks=0"),
                                             options("TSAN_OPTIONS", "suppressions=" + std::string(TINTARA_SOURCE_DIR) +
                                                                         "/tests/support/QtAndMesa.tsan-suppressions")};
        // The program's home and working folders are the test's own, so that nothing it writes by a name
        // relative to either lands outside the test; a test may give another home.
        if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(),
                         [](const std::string& entry) { return entry.starts_with("HOME="); }))
            environment.push_back("HOME=" + HomeFolder());
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return environment;
    }
    [[nodiscard]] std::string HomeFolder() const { return folder.File("home"); }
    [[nodiscard]] std::string WorkingFolder() const { return folder.File("work"); }
    [[nodiscard]] std::string OutputPath() const { return folder.File("output-" + std::to_string(runs) + ".txt"); }
    [[nodiscard]] std::string Output() const { return ReadAll(OutputPath()); }

    // Until the session is open the program holds commands; from then on it runs them. False at once when the
    // program ended before. A program that is still starting when the patience ends is stuck: the failure shows where
    // each of its threads waits (when gdb is installed), since such a hang seldom comes back when it is looked for.
    bool WaitUntilRunning(Child& tintara) const {
        const bool started = WaitFor([&] { return Log().find("Session: ") != std::string::npos || tintara.Wait(0s); });
        if (!started && !tintara.Wait(0s))
            ADD_FAILURE() << "The program did not start in time. Its threads:\n" << Threads(tintara);
        return started && !tintara.Wait(0s);
    }

    /// The composition as the program saves it now ("Timeline.SaveAs" through the launcher).
    std::string SavedComposition() const {
        const std::string path = folder.File("saved.kvcp");
        std::filesystem::remove(path);
        EXPECT_EQ(LauncherCommand("Timeline.SaveAs " + path), 0);
        (void)WaitFor([&] { return ReadAll(path).find("</KorvexComposition>") != std::string::npos; });
        return ReadAll(path);
    }

    /// "-command" with the command's name and parameter words given as one text: "Playback.GotoFrame 20".
    int LauncherCommand(const std::string& command) const {
        std::vector<std::string> arguments{"-command"};
        std::istringstream words(command);
        for (std::string word; words >> word;) arguments.push_back(word);
        return Launcher(arguments);
    }
    int Launcher(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{"-port", std::to_string(port)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        Child launcher(TINTARA_LAUNCHER, all, {}, folder.File("launcher.txt"));
        const std::optional<int> status = launcher.Wait();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    /// The whole screen as it shows now; empty when it cannot be taken. With TINTARA_UI_SHOTS set to a folder, a
    /// copy goes there under `keep`, for a person to look at.
    Picture ScreenPicture(const char* keep = nullptr) const;
    /// The screen judged against the frame `expected`, which carries `number` (see `Judge`), until its digits are
    /// read and its values lie within 3 of the frame's or the patience ends: the last judgement.
    ShownFrame JudgeUntilShown(const Picture& expected, std::uint32_t number,
                               std::chrono::seconds patience = 30s) const;

    /// Runs xdotool on this test's display: keys, typing and the mouse as a person uses them.
    void Xdotool(const std::string& arguments) const {
        ASSERT_EQ(std::system(
                      ("DISPLAY=" + display.Name() + " timeout 60 xdotool " + arguments + " >/dev/null 2>&1").c_str()),
                  0)
            << arguments;
    }

    void QuitThroughLauncher(Child& tintara) const {
        EXPECT_EQ(Launcher({"-command", "Application.Quit"}), 0) << ReadAll(folder.File("launcher.txt"));
        // Quitting saves the session and stops every thread: under a sanitizer on a busy machine that takes a while.
        const std::optional<int> status = tintara.Wait(std::max<std::chrono::seconds>(kPatience, Scaled(30s)));
        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << Output() << "\nIts log:\n"
                                           << Log() << (status ? "" : "\nIts threads:\n" + Threads(tintara));
    }

    /// Where each thread of a program that should have ended waits, when gdb is installed.
    static std::string Threads(const Child& program) {
        return Shell("timeout 60 gdb -p " + std::to_string(program.Pid()) + " -batch -ex 'thread apply all bt' 2>&1");
    }

    TempFolder folder;
    Display display;
    int port = 0;
    std::size_t runs = 0;
    std::set<std::string> sharedBlocksBefore;
    bool picturesMayBeMissing = false;          // for a test that starts the program with a bundle that lacks them
    bool desktopAtStart = false;                // the user setting that opens a start with no files on the desktop
    std::vector<std::string> extraEnvironment;  // NAME=value entries for the program, after the ones above
};

// An 8-bit RGB picture read from the PPM that a command writes on its standard output; empty when it fails.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    [[nodiscard]] bool Empty() const { return width == 0; }
    [[nodiscard]] const unsigned char* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

inline Picture ReadPpm(const std::string& command) {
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

/// The whole screen of the display `displayName`, grabbed into `file`; empty when it cannot be taken.
inline Picture GrabScreen(const std::string& displayName, const std::string& file) {
    if (std::system(("DISPLAY=" + displayName + " import -window root '" + file + "'").c_str()) != 0) return {};
    return ReadPpm("convert '" + file + "' -depth 8 ppm:-");
}

/// A copy of `file` under `name` in the folder that TINTARA_UI_SHOTS names, for a person to look at; none without it.
inline void KeepShot(const std::string& file, const std::string& name) {
    if (const char* shots = std::getenv("TINTARA_UI_SHOTS"); shots && *shots)
        std::filesystem::copy_file(file, std::string(shots) + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

inline Picture TintaraFixture::ScreenPicture(const char* keep) const {
    const std::string file = folder.File("screen.png");
    Picture screen = GrabScreen(display.Name(), file);
    if (keep != nullptr && !screen.Empty()) KeepShot(file, keep);
    return screen;
}

/// How many times `pattern` matches in `text`.
inline int Matches(const std::string& text, const std::regex& pattern) {
    return int(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

/// The first value of the element `tag` after the first `block` element of a saved composition: a plain value or
/// the first key of an animated one ("linear,value:12.5@0"); empty when there is none.
inline std::optional<double> FirstSavedValue(const std::string& saved, const std::string& block,
                                             const std::string& tag) {
    const std::size_t start = saved.find("<" + block + ">");
    if (start == std::string::npos) return std::nullopt;
    const std::regex value("<" + tag + ">\"(?:[a-z]+,value:)?([-0-9.e]+)");
    std::smatch match;
    if (!std::regex_search(saved.begin() + std::ptrdiff_t(start), saved.end(), match, value)) return std::nullopt;
    return std::stod(match[1].str());
}

// The frame as ffmpeg decodes it, after the filter when one is given.
inline Picture Decode(const std::string& file, const std::string& filter = "") {
    return ReadPpm("ffmpeg -v error -i '" + file + "'" + (filter.empty() ? "" : " -vf '" + filter + "'") +
                   " -frames:v 1 -pix_fmt rgb24 -f image2pipe -vcodec ppm -");
}

/// The bottom of the picture's room: the top edge of the windows docked along the bottom (the timeline window,
/// then the toolbar), each drawn as a dark row over a light one at the window's left edge.
inline int PictureAreaBottom(const Picture& screen) {
    for (int y = 0; y + 1 < screen.height; ++y) {
        const unsigned char* dark = screen.At(2, y);
        const unsigned char* light = screen.At(2, y + 1);
        if (dark[0] == 0x19 && dark[1] == 0x19 && dark[2] == 0x19 && light[0] == 0x37 && light[1] == 0x37 &&
            light[2] == 0x37)
            return y;
    }
    return screen.height - 30;
}

/// The bottom of the picture area once the program's window has taken the screen, read by `bottom` from a new
/// screen each time: the same on two screens in a row and in the lower half of the 1080 rows (the window is small
/// for a moment before it fills the screen, and the border of its timeline window then lies near the top, where a
/// click meant for the timeline lands on the transport); 0 when it never settles.
template <typename ReadBottom>
int SettledBottom(ReadBottom bottom) {
    int last = -1;
    const bool settled = WaitFor(
        [&] {
            const int now = bottom();
            const bool same = now == last;
            last = now;
            return same && now > 540;
        },
        Scaled(30s));
    return settled ? last : 0;
}

/// The first and the last column, from column 100 on, of the row `y` whose pixels are brighter than 100 on
/// average: a clip's bar across a track of the timeline window; -1 for both without one.
inline std::pair<int, int> ClipSpan(const Picture& screen, int y) {
    int first = -1, last = -1;
    for (int x = 100; x < screen.width; ++x) {
        const unsigned char* pixel = screen.At(x, y);
        if (pixel[0] + pixel[1] + pixel[2] > 3 * 100) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

/// The first track's row below the top of the timeline window: its toolbar, ruler and the view's header.
inline constexpr int kTrackRowOffset = 63 + 24 + 9;
/// The top of the grading panel's editors on a 1920 x 1080 screen: the panel docks above the 30-pixel toolbar at
/// its least height of 295, and its editors start 33 pixels below its top, under the tab bar.
inline constexpr int kEditorTop = 1080 - 30 - 295 + 33;

/// A test that drives the program's windows as a person does, with xdotool, and reads the screen with ImageMagick:
/// skipped where either is missing, or a program that one of the checks it names ("ffmpeg -version") does not
/// find. The program under test goes in `tintara`, and quits through the launcher at the end.
struct TintaraScreenFixture : TintaraFixture {
    explicit TintaraScreenFixture(std::vector<std::string> alsoNeeded = {}) : alsoNeeded(std::move(alsoNeeded)) {}

    void SetUp() override {
        TintaraFixture::SetUp();
        if (std::system("import -version >/dev/null 2>&1 && xdotool -v >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick or xdotool is not installed";
        for (const std::string& check : alsoNeeded)
            if (std::system((check + " >/dev/null 2>&1").c_str()) != 0)
                GTEST_SKIP() << "\"" << check << "\" failed: a program that the test needs is not installed";
    }
    void TearDown() override {
        if (tintara) QuitThroughLauncher(*tintara);
        TintaraFixture::TearDown();
    }

    /// The whole screen as it shows now (see `ScreenPicture`).
    Picture Screen(const char* keep = nullptr) const { return ScreenPicture(keep); }
    /// The screen taken last, kept under `name` for a person to look at (see `KeepShot`).
    void KeepScreen(const std::string& name) const { KeepShot(folder.File("screen.png"), name); }

    /// xdotool's exit status, for a step that the test tries again; `Xdotool` fails the test instead.
    int Xdo(const std::string& arguments) const {
        return std::system(("DISPLAY=" + display.Name() + " timeout 60 xdotool " + arguments).c_str());
    }
    void Click(int x, int y) const { Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }

    /// The bottom of the picture area on the screen now; 0 when the screen cannot be taken.
    int PictureBottom() const {
        const Picture screen = Screen();
        return screen.Empty() ? 0 : PictureAreaBottom(screen);
    }
    /// The bottom of the picture area once the window has taken the screen (see `SettledBottom`).
    int SettledPictureBottom() const {
        return SettledBottom([&] { return PictureBottom(); });
    }

#ifdef TINTARA_MAKE_SAMPLE
    /// The sample maker's `frames` frames in the test's folder "shots"; the first one's path.
    std::string MakeShots(int frames = 4) const {
        EXPECT_TRUE(MakeSample(folder.File("shots"), frames));
        return folder.File("shots") + "/sample.1001.dpx";
    }
#endif
    /// Starts the program on `arguments` and waits until it runs, its composition can be saved and the window has
    /// taken the screen: the bottom of the picture area then, which is the timeline window's top; 0, and the test
    /// failed, when one of them does not come.
    int StartShown(const std::vector<std::string>& arguments) {
        tintara = Start(arguments);
        if (!WaitUntilRunning(*tintara)) {
            ADD_FAILURE() << "the program did not run\n" << Output() << Log();
            return 0;
        }
        if (!WaitFor([&] { return SavedComposition().find("</KorvexComposition>") != std::string::npos; },
                     Scaled(30s))) {
            ADD_FAILURE() << "the program saved no composition\n" << Log();
            return 0;
        }
        const int bottom = SettledPictureBottom();
        if (bottom == 0) ADD_FAILURE() << "the picture's room never settled";
        return bottom;
    }
    /// Clicks the clip at column `x` of the first track of the timeline window whose top is `timelineTop`.
    void ClickClip(int timelineTop, int x = 600) const {
        Click(x, timelineTop + kTrackRowOffset);
    }

    std::vector<std::string> alsoNeeded;
    std::unique_ptr<Child> tintara;
};

/// The top of the picture's room: the first background row at the window's left edge, below the desktop's tab
/// row along the top.
inline int PictureAreaTop(const Picture& screen) {
    for (int y = 0; y < screen.height; ++y) {
        const unsigned char* pixel = screen.At(2, y);
        if (pixel[0] == 0x2d && pixel[1] == 0x2d && pixel[2] == 0x2d) return y;
    }
    return 0;
}

// A 1920 x 1080 frame fitted into the room that the docked windows (the timeline window and the 30-pixel
// toolbar) leave of the window, which fills the screen: shrunk to fit, never enlarged, and centred. Its top and
// left are its first row and column that are not the panel background.
inline double Fit(const Picture& screen) {
    return std::min({1.0, screen.width / 1920.0, (PictureAreaBottom(screen) - PictureAreaTop(screen)) / 1080.0});
}

inline int PictureTop(const Picture& screen) {
    for (int y = PictureAreaTop(screen); y < screen.height; ++y) {
        const unsigned char* pixel = screen.At(screen.width / 2, y);
        if (pixel[0] != 0x2d || pixel[1] != 0x2d || pixel[2] != 0x2d) return y;
    }
    return 0;
}

inline int PictureLeft(const Picture& screen, int top, double fit) {
    const int y = top + int(540 * fit);
    for (int x = 0; x < screen.width && y < screen.height; ++x) {
        const unsigned char* pixel = screen.At(x, y);
        if (pixel[0] != 0x2d || pixel[1] != 0x2d || pixel[2] != 0x2d) return x;
    }
    return 0;
}

struct ShownFrame {
    int worstDifference = 256;  // over the grey-step patches and the sky, against the expected values
    double digitsMatching = 0;  // of the screen pixels well inside or outside the segments, in the worst digit
};

// Judges the screen against the source frame `source` and the number it should carry.
/// `fit` is the picture's scale on the screen; 0: fitted into the window as at the start.
inline ShownFrame Judge(const Picture& screen, const Picture& source, std::uint32_t number, double fit = 0) {
    ShownFrame judged;
    if (screen.Empty() || source.Empty() || screen.width < 800 || screen.height < 600) return judged;
    if (fit == 0) fit = Fit(screen);
    const int top = PictureTop(screen);
    // Before the first frame is drawn the first row that is not background is the toolbar's: no picture yet.
    if (top + int(1080 * fit + 0.5) >= screen.height) return judged;
    const int left = PictureLeft(screen, top, fit);
    const auto shown = [&](int x, int y) { return screen.At(left + int(x * fit + 0.5), top + int(y * fit + 0.5)); };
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
    for (int sy = top + int(960 * fit); sy <= top + int(1032 * fit); ++sy)
        for (int sx = left + int(48 * fit); sx <= left + int(360 * fit); ++sx) {
            const int x = int((sx - left + 0.5) / fit), y = int((sy - top + 0.5) / fit);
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

inline ShownFrame TintaraFixture::JudgeUntilShown(const Picture& expected, std::uint32_t number,
                                                  std::chrono::seconds patience) const {
    ShownFrame judged;
    (void)WaitFor(
        [&] {
            judged = Judge(ScreenPicture(), expected, number);
            return judged.digitsMatching > 0.97 && judged.worstDifference <= 3;
        },
        patience);
    return judged;
}

#ifdef TINTARA_MAKE_SAMPLE
/// The sample maker's `frames` frames written into `shots` (sample.1001.dpx on) and decoded; empty when it failed.
inline std::vector<Picture> MakeSampleShots(const std::string& shots, int frames = 12) {
    std::vector<Picture> sources;
    if (!MakeSample(shots, frames)) return sources;
    for (int number = 1001; number < 1001 + frames; ++number)
        sources.push_back(Decode(shots + "/sample." + std::to_string(number) + ".dpx"));
    return sources;
}
#endif

/// The number of the frame of `sources` (the sample maker's, the first one 1001) that `screen` shows at the scale
/// `fit` (0: fitted): its digits read, and with `exact` its values within 3 of the source's too; 0 when none is.
inline int ShownSample(const Picture& screen, const std::vector<Picture>& sources, bool exact, double fit = 0) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const ShownFrame judged = Judge(screen, sources[i], std::uint32_t(1001 + i), fit);
        if (judged.digitsMatching > 0.97 && (!exact || judged.worstDifference <= 3)) return int(1001 + i);
    }
    return 0;
}

/// The number of the frame of `sources` that the screen of `displayName` shows, grabbed into `screenFile`, its
/// digits read; 0 when none is.
inline int ShownSampleNumber(const std::string& displayName, const std::string& screenFile,
                             const std::vector<Picture>& sources) {
    return ShownSample(GrabScreen(displayName, screenFile), sources, false);
}

}  // namespace tintara_test
