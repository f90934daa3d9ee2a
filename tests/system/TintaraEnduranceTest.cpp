#include <dirent.h>

#include <random>
#include <sstream>

#include "TintaraFixture.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// A long, seeded storm of what users do: thousands of random keys, clicks and wheel notches while the program
// plays, good and broken files opened through the launcher, and the movie host killed under it. The program must
// keep answering, quit cleanly without a sanitizer's report, and open the session that it saved at the end.
// TINTARA_ENDURANCE_SEED and TINTARA_ENDURANCE_ACTIONS choose another run or a longer one; the short form below
// runs with the other system tests. Nothing here depends on how fast the machine is: each step waits for the
// program's answer with the fixture's patience.

namespace {

// Hotkeys of every kind and plain keys that are bound to nothing, but never the two that quit (Ctrl+Q, Alt+F4)
// nor those that open the settings or a file dialog, whose random clicks could change this test's port or write
// anywhere.
constexpr const char* kKeys[] = {"space",
                                 "shift+space",
                                 "l",
                                 "k",
                                 "j",
                                 "Left",
                                 "Right",
                                 "Up",
                                 "Down",
                                 "Home",
                                 "End",
                                 "Prior",
                                 "Next",
                                 "F2",
                                 "shift+F2",
                                 "ctrl+F2",
                                 "F4",
                                 "shift+F4",
                                 "ctrl+F4",
                                 "F5",
                                 "u",
                                 "shift+ctrl+u",
                                 "F6",
                                 "h",
                                 "v",
                                 "w",
                                 "m",
                                 "d",
                                 "f",
                                 "shift+m",
                                 "alt+m",
                                 "ctrl+m",
                                 "shift+h",
                                 "alt+d",
                                 "shift+d",
                                 "KP_Add",
                                 "KP_Subtract",
                                 "KP_Multiply",
                                 "KP_Divide",
                                 "KP_0",
                                 "shift+KP_Add",
                                 "shift+Home",
                                 "ctrl+Home",
                                 "shift+ctrl+Home",
                                 "alt+Home",
                                 "ctrl+alt+l",
                                 "shift+Left",
                                 "shift+Right",
                                 "shift+Up",
                                 "shift+Down",
                                 "ctrl+z",
                                 "shift+ctrl+z",
                                 "BackSpace",
                                 "Return",
                                 "ctrl+Return",
                                 "Tab",
                                 "ctrl+Tab",
                                 "q",
                                 "i",
                                 "o",
                                 "1",
                                 "2",
                                 "ctrl+h",
                                 "shift+ctrl+p",
                                 "ctrl+r",
                                 "ctrl+alt+r",
                                 "shift+ctrl+alt+m",
                                 "alt+Down",
                                 "alt+Up",
                                 "alt+Left",
                                 "alt+Right",
                                 "F7",
                                 "F8",
                                 "F9",
                                 "F12",
                                 "x",
                                 "c",
                                 "b",
                                 "n",
                                 "a",
                                 "e",
                                 "r",
                                 "t",
                                 "g",
                                 "z"};

std::size_t FromEnvironment(const char* name, std::size_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::size_t(std::strtoull(text, nullptr, 10)) : fallback;
}

/// The movie hosts that `parent` started; none while it has no movie open.
std::vector<pid_t> MovieHostsOf(pid_t parent) {
    std::vector<pid_t> hosts;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadAll(entry.path().string() + "/stat");
        // "pid (comm) state ppid ...": the command name may hold spaces, so read from its closing bracket.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == "MovieHost")
            hosts.push_back(pid_t(std::stoi(name)));
    }
    return hosts;
}

struct TintaraEndurance : TintaraFixture {
    void SetUp() override {
        TintaraFixture::SetUp();
        if (std::system("ffmpeg -version >/dev/null 2>&1 && xdotool -v >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ffmpeg or xdotool is not installed";
    }
    struct Files {
        std::string movie;                // played from the start, decoded by the movie host
        std::vector<std::string> handed;  // good and broken files, handed over by the launcher while it plays
        std::string noise;                // of those, the one that is no movie but is named as one
    };
    /// A movie made from the sample sequence, the sequence itself, a good composition, a DPX frame cut in half,
    /// and files that are broken in other ways.
    Files MakeFiles(std::mt19937& random) const {
        const std::string shots = folder.File("shots");
        EXPECT_TRUE(MakeSample(shots, 24));
        const std::string movie = folder.File("clip.mov");
        EXPECT_EQ(std::system(("ffmpeg -v error -framerate 24 -start_number 1001 -i '" + shots +
                               "/sample.%04d.dpx' -c:v qtrle -pix_fmt rgb24 '" + movie + "'")
                                  .c_str()),
                  0);
        std::filesystem::create_directories(folder.File("broken"));
        std::string noise(8192, '\0');
        for (char& byte : noise) byte = char(random());
        folder.WriteFile("broken/noise.mov", noise);
        folder.WriteFile("broken/noise.kvcp", noise);
        folder.WriteFile("broken/cut.kvcp", std::string(kComposition).substr(0, std::string(kComposition).size() / 2));
        const std::string frame = ReadAll(shots + "/sample.1001.dpx");
        folder.WriteFile("broken/cut.1001.dpx", frame.substr(0, frame.size() / 2));
        folder.WriteFile("good.kvcp", kComposition);
        return {movie,
                {movie, shots + "/sample.1001.dpx", folder.File("good.kvcp"), folder.File("broken/cut.1001.dpx"),
                 folder.File("broken/noise.mov"), folder.File("broken/noise.kvcp"), folder.File("broken/cut.kvcp"),
                 folder.File("broken/missing.1001.dpx")},
                folder.File("broken/noise.mov")};
    }
    /// One batch of random keys, clicks and wheel notches for one call of xdotool, most of the clicks on the
    /// toolbar along the bottom, where the transport and the zoom list are.
    static std::string Batch(std::mt19937& random, std::size_t actions) {
        std::string batch;
        for (std::size_t i = 0; i < actions; ++i) {
            const unsigned kind = random() % 10;
            if (kind < 6) {
                batch += std::string(" key --delay 1 ") + kKeys[random() % std::size(kKeys)];
            } else {
                const unsigned x = random() % 1920;
                const unsigned y = kind < 8 ? 1050 + random() % 30 : random() % 1080;
                const unsigned button = kind == 9 ? 4 + random() % 2 : 1;
                // Down and up rather than xdotool's click, which waits a tenth of a second after each.
                batch += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown " +
                         std::to_string(button) + " mouseup " + std::to_string(button);
            }
        }
        return batch;
    }
    /// What a failure shows: the launcher's words, whether the program still runs, the end of its log and output.
    [[nodiscard]] std::string State(Child& tintara) const {
        const std::string log = Log(), output = Output();
        return ReadAll(folder.File("launcher.txt")) + "\nTintara: " + Describe(tintara.Wait(0s)) +
               "\nlog: " + log.substr(log.size() > 4000 ? log.size() - 4000 : 0) +
               "\noutput: " + output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    }
    [[nodiscard]] std::string Reports() const {
        const std::string output = Output();
        for (const char* report : {"Sanitizer", "runtime error:", "Assertion", "terminate called"})
            if (output.find(report) != std::string::npos) return output;
        return "";
    }
};

}  // namespace

TEST_F(TintaraEndurance, KeepsAnsweringThroughRandomInputBrokenFilesAndAKilledMovieHostAndReopensItsSession) {
    const auto seed = std::uint32_t(FromEnvironment("TINTARA_ENDURANCE_SEED", 14));
    const std::size_t actions = FromEnvironment("TINTARA_ENDURANCE_ACTIONS", 2000);
    constexpr std::size_t kBatch = 40;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const Files files = MakeFiles(random);
    ASSERT_FALSE(HasFailure());
    WriteSettings("  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n");

    std::size_t opened = 0, noiseOpened = 0, hostsKilled = 0;
    {
        auto tintara = Start({"-f", "24", files.movie});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        ASSERT_EQ(Launcher({"-command", "Playback.Forward"}), 0) << ReadAll(folder.File("launcher.txt"));
        for (std::size_t batch = 0; batch * kBatch < actions; ++batch) {
            Xdotool(Batch(random, std::min(kBatch, actions - batch * kBatch)));
            std::this_thread::sleep_for(100ms);  // lets each batch meet the playing program, not the next batch
            ASSERT_FALSE(tintara->Wait(0s)) << "after " << batch * kBatch << " actions: " << State(*tintara);
            if (batch % 4 == 3) {
                // A file, as a second start would hand it over; then play on. The launcher waits for the program's
                // answer, so that a hang shows here. A good file replaces what plays; a broken one is reported.
                const std::string& file = files.handed[random() % files.handed.size()];
                ASSERT_EQ(Launcher({file}), 0) << file << ": " << State(*tintara);
                ASSERT_EQ(Launcher({"-command", "Playback.Forward"}), 0) << "after " << file << ": " << State(*tintara);
                if (file == files.noise) {
                    // Reported as a movie that cannot be read, with the movie's own words.
                    const std::string message =
                        "Error opening " + file + ": Error opening file, or file is not a QuickTime movie.";
                    EXPECT_TRUE(WaitFor([&] { return Log().find(message) != std::string::npos; })) << State(*tintara);
                    ++noiseOpened;
                }
                ++opened;
            }
            if (batch % 6 == 5) {
                for (const pid_t host : MovieHostsOf(tintara->Pid())) {
                    ::kill(host, SIGKILL);
                    ++hostsKilled;
                }
            }
        }
        // The movie once more, its host killed while it plays.
        ASSERT_EQ(Launcher({files.movie}), 0) << State(*tintara);
        ASSERT_EQ(Launcher({"-command", "Playback.Forward"}), 0) << State(*tintara);
        std::this_thread::sleep_for(500ms);
        for (const pid_t host : MovieHostsOf(tintara->Pid())) {
            ::kill(host, SIGKILL);
            ++hostsKilled;
        }
        ASSERT_EQ(LauncherCommand("Playback.GotoFrame 3"), 0) << ReadAll(folder.File("launcher.txt"));
        ASSERT_EQ(Launcher({"-command", "Playback.Forward"}), 0) << ReadAll(folder.File("launcher.txt"));
        std::this_thread::sleep_for(1s);
        ASSERT_FALSE(tintara->Wait(0s)) << Output();
        QuitThroughLauncher(*tintara);
    }
    EXPECT_GT(opened, 0u);
    RecordProperty("noise_movies_opened", int(noiseOpened));
    EXPECT_GT(hostsKilled, 0u) << "no movie host was running to be killed";
    EXPECT_EQ(Reports(), "");

    // The session saved at the end opens in the next start.
    const std::string saved = ReadAll(SessionFile("LastSession.kvcp"));
    ASSERT_NE(saved.find("</KorvexComposition>"), std::string::npos) << saved;
    auto again = Start({});
    ASSERT_TRUE(WaitUntilRunning(*again)) << Output() << Log();
    EXPECT_NE(Log().find("Opened the last session " + SessionFile("LastSession.kvcp")), std::string::npos) << Log();
    QuitThroughLauncher(*again);
    EXPECT_EQ(Reports(), "");
}
