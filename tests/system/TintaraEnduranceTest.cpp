#include <dirent.h>

#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "TintaraFixture.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// A long, seeded storm of what users do: thousands of random keys, clicks, drags and wheel notches while the
// program plays, most of them over the timeline window and the grading panel under it, with the browsers, editors
// and dialogs that actions open shown for a while and closed again; good and broken files opened through the
// launcher, and the movie host killed under it. At points of the run the last autosave is opened, a stretch of
// gestures follows, and undoing them all must give back the composition as it was saved before them. The program
// must keep answering, quit cleanly without a sanitizer's report, and open the session that it saved at the end.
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

// What the actions show and hide: browsers, editors, dialogs and the grading panel's layers, each run once before
// a batch of gestures and, for the toggles, once more after it, so that the batch meets it open.
struct Opener {
    const char* action;
    bool toggles;  // run again after the batch, which closes it
};
constexpr Opener kOpeners[] = {{"User_Interface.AssetBrowserToggleVisible", true},
                               {"User_Interface.RenderNodeToggleVisible", true},
                               {"User_Interface.DesktopToggleVisible", true},
                               {"Property_Window.ToggleVisible", true},
                               {"Undo.ToggleHistory", true},
                               {"Tools.WaveformToggleVisible", true},
                               {"Tools.VectorscopeToggleVisible", true},
                               {"User_Interface.ActivatePresetBrowser", false},
                               {"User_Interface.DeactivatePresetBrowser", false},
                               {"Grading_Interface.AddPrimary", false},
                               {"Grading_Interface.AddSecondary", false},
                               {"Grading_Interface.SelectLayerAbove", false},
                               {"Grading_Interface.SelectLayerBellow", false},
                               {"Base_Shader.NextSecondary", false},
                               {"Masks.Rectangle", false},
                               {"Masks.Circle", false},
                               {"Masks.Vignette", false},
                               {"Stereo_Panel.Activate", false}};

// Hides every panel for a picture at 100%, and shows them again.
constexpr const char* kImageOnlyKey = "shift+h";

// Rows of the timeline window below its top edge: the ruler (the first track's is `kTrackRowOffset`).
constexpr int kRulerRow = 31 + 12;
constexpr std::pair<int, int> kSessionButtons{100, 24};  // the width and height of the row of them
constexpr int kToolbarTop = 1050, kScreenWidth = 1920, kScreenHeight = 1080;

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
    /// One batch of random gestures, each as xdotool's words: keys; clicks, drags and wheel notches over the
    /// panels from `panelTop` (the timeline window's top edge) down to the toolbar, with a share aimed at the
    /// ruler, the first track's clips and handles and the track headers at the window's left; clicks on the
    /// toolbar, where the transport and the zoom list are; and a few clicks and notches anywhere.
    static std::vector<std::string> Batch(std::mt19937& random, std::size_t actions, int panelTop) {
        const auto at = [](int x, int y) {
            return " mousemove " + std::to_string(std::clamp(x, 0, kScreenWidth - 1)) + " " +
                   std::to_string(std::clamp(y, 0, kScreenHeight - 1));
        };
        // Down and up rather than xdotool's click, which waits a tenth of a second after each.
        const auto press = [](unsigned button) {
            return " mousedown " + std::to_string(button) + " mouseup " + std::to_string(button);
        };
        const int panelHeight = std::max(1, kToolbarTop - panelTop);
        std::vector<std::string> batch;
        bool imageOnly = false;
        for (std::size_t i = 0; i < actions; ++i) {
            const unsigned kind = random() % 20;
            // Where a panel gesture lands: anywhere on the panels, on the ruler, on the first track, or on the
            // track headers.
            int x = int(random() % kScreenWidth), y = panelTop + int(random() % unsigned(panelHeight));
            switch (random() % 4) {
                case 1:
                    y = panelTop + kRulerRow + int(random() % 9) - 4;
                    break;
                case 2:
                    y = panelTop + kTrackRowOffset + int(random() % 17) - 8;
                    break;
                case 3:
                    x = int(random() % 160);
                    break;
                default:
                    break;
            }
            if (kind < 7) {
                const char* key = kKeys[random() % std::size(kKeys)];
                batch.push_back(std::string(" key --delay 1 ") + key);
                imageOnly ^= std::strcmp(key, kImageOnlyKey) == 0;
            } else if (kind < 11) {
                batch.push_back(at(x, y) + press(kind == 10 ? 3 : 1));
            } else if (kind < 14) {
                // A drag in two moves, sideways mostly, as handles, clips, sliders and wheels are dragged.
                const int dx = int(random() % 401) - 200, dy = int(random() % 61) - 30;
                batch.push_back(at(x, y) + " mousedown 1" + at(x + dx / 2, y + dy / 2) + at(x + dx, y + dy) +
                                " mouseup 1");
            } else if (kind < 16) {
                const unsigned button = 4 + random() % 2;
                batch.push_back(at(x, y) + press(button) + press(button));
            } else if (kind < 18) {
                batch.push_back(at(int(random() % kScreenWidth), kToolbarTop + int(random() % 30)) + press(1));
            } else {
                // Anywhere but the session buttons at the top left, whose file dialogs would save wherever random
                // typing led them.
                const int anyX = int(random() % kScreenWidth), anyY = int(random() % kScreenHeight);
                batch.push_back(at(anyY < kSessionButtons.second && anyX < kSessionButtons.first
                                       ? anyX + kSessionButtons.first
                                       : anyX,
                                   anyY) +
                                press(kind == 19 ? 4 + random() % 2 : 1));
            }
        }
        // The panels come back for the next batch.
        if (imageOnly) batch.push_back(std::string(" key --delay 1 ") + kImageOnlyKey);
        return batch;
    }
    /// The top edge of the timeline window, from the screen as it is now: the bottom of the picture's room.
    static bool PanelsHidden(const Picture& shown) {
        return !shown.Empty() && PictureAreaBottom(shown) == shown.height - 30;
    }
    /// The top edge of the timeline window as the screen shows it now; `previous` while the panels are hidden.
    /// A key that a text field took can leave them hidden after all: then they are asked back, and the next look
    /// sees whether they came (a picture that hid them in another way is given back its panels the time after).
    [[nodiscard]] int PanelTop(int previous, const char* keep = nullptr) {
        const Picture screen = ScreenPicture(keep);
        if (screen.Empty()) return previous;
        if (PanelsHidden(screen)) {
            ++panelsShownAgain;
            EXPECT_EQ(LauncherCommand("User_Interface.ImageOnlyMode"), 0);
            return previous;
        }
        return std::clamp(PictureAreaBottom(screen), 100, kToolbarTop - 100);
    }
    /// A saved composition without what is no edit but the way it is looked at: which playhead is the master
    /// (a click on a head's channel makes it so, with no undo step) and whether a playhead follows the player,
    /// the timeline view shown with its zoom and first frame, the height that the timeline window was dragged
    /// to, which the file keeps as the window's layout, and the layer of each look that the Look tab showed
    /// last, which a click selects without an undo step (an undo brings back the one of its state). Nor a mask's
    /// reference size, the two lines after its name and active contour: the mask's own setting, which lies
    /// outside the undo history so that the shapes an undo brings back keep the size they were drawn at, and
    /// which the first click into a mask of none sets to the picture's size.
    static std::string WithoutViewState(const std::string& saved) {
        static const std::regex view(R"(\s*(<(masterplayhead|playing|guiheight|currentview|playheadviewzoom|)"
                                     R"(firstvisibleframe|secondsshown|selectedlayer)>.*|</?view>)\s*)");
        static const std::regex referenceSize(R"(\s*<(width|height)>.*)");
        std::istringstream lines(saved);
        std::string kept;
        bool layout = false;     // the split screen's layout, which the layout keys change as the display's
        int maskSizeLines = 0;   // of a mask's reference size still to come
        bool afterName = false;  // the line before was a name, as a mask's first line is
        for (std::string line; std::getline(lines, line);) {
            if (line.find("<screenlayout>") != std::string::npos) layout = true;
            const bool maskSize = maskSizeLines > 0 && std::regex_match(line, referenceSize);
            maskSizeLines = maskSize ? maskSizeLines - 1 : 0;
            if (!layout && !maskSize && !std::regex_match(line, view)) kept += line + "\n";
            if (afterName && line.find("<activecontour>") != std::string::npos) maskSizeLines = 2;
            afterName = line.find("<name>") != std::string::npos;
            if (line.find("</screenlayout>") != std::string::npos) layout = false;
        }
        return kept;
    }
    /// The first line where two texts differ, with its neighbours, for a failure to show.
    static std::string FirstDifference(const std::string& expected, const std::string& actual) {
        std::istringstream left(expected), right(actual);
        std::string a, b;
        for (int line = 1;; ++line) {
            const bool moreLeft = bool(std::getline(left, a)), moreRight = bool(std::getline(right, b));
            if (!moreLeft && !moreRight) return "";
            if (a != b || moreLeft != moreRight) {
                std::string shown = "line " + std::to_string(line) + ":\n  before: " + (moreLeft ? a : "(end)") +
                                    "\n  after:  " + (moreRight ? b : "(end)");
                // And what follows it after, to show what came or went.
                for (int more = 0; more < 8 && std::getline(right, b); ++more) shown += "\n          " + b;
                return shown;
            }
        }
    }
    /// Without the master playhead's frame, which playing moves: for compositions saved while the program plays.
    static std::string WithoutPlayhead(const std::string& saved) {
        static const std::regex playhead(R"(\s*<mastertime>.*)");
        return std::regex_replace(saved, playhead, "");
    }
    /// The composition as it is now, but for view state and the playhead.
    [[nodiscard]] std::string Snapshot() const { return WithoutPlayhead(WithoutViewState(SavedComposition())); }

    /// What a checked stretch did, a few gestures at a time, so that a failed check can say which of them made
    /// a change that undo missed.
    struct Stretch {
        struct Group {
            std::string done;    // the commands and gestures, one a line
            std::string saved;   // the composition after them (`Snapshot`)
            std::size_t logEnd;  // the length of the log then
        };
        std::vector<Group> groups;  // the first holds the composition the stretch starts from
        std::string pending;        // commands since the last group, which the next one holds
    };
    static constexpr std::size_t kGestures = 4;  // in each group

    /// For a check that failed: every step of the stretch redone, then undone one at a time with a save after
    /// each. Going back, the walk must meet each group's composition in turn; the first that it never meets
    /// follows the group whose change the history missed, or one that undo changed back wrong.
    [[nodiscard]] std::string WhereUndoFailed(const Stretch& stretch, std::size_t steps) const {
        if (stretch.groups.empty()) return "";
        const auto walked = [&](std::size_t i) { return folder.File("walk-" + std::to_string(i) + ".kvcp"); };
        std::string walk = "Playback.Pause\n";
        for (std::size_t i = 0; i < steps; ++i) walk += "Undo.Redo\n";
        for (std::size_t i = 0; i <= steps; ++i) walk += "Timeline.SaveAs " + walked(i) + "\nUndo.Undo\n";
        folder.WriteFile("walk.txt", walk);
        const std::size_t logStart = Log().size();
        if (Launcher({"-commandfile", folder.File("walk.txt")}) != 0) return "\nThe walk through the history failed.";
        // The names of the steps undone, in the walk's order; an undo at the start of the history logs nothing.
        std::vector<std::string> names;
        std::string held;  // the edit that kept the history from moving, when one did
        std::istringstream lines(Log().substr(logStart));
        for (std::string line; std::getline(lines, line);) {
            if (const std::size_t at = line.find("Undone: "); at != std::string::npos)
                names.push_back(line.substr(at + 8));
            if (const std::size_t at = line.find("Not moved: "); at != std::string::npos && held.empty())
                held = line.substr(at);
        }
        std::vector<std::string> states;
        for (std::size_t i = 0; i <= std::min(steps, names.size()); ++i)
            states.push_back(WithoutPlayhead(WithoutViewState(ReadAll(walked(i)))));
        const auto differing = [](const std::string& a, const std::string& b) {
            std::istringstream left(a), right(b);
            std::size_t count = 0;
            for (std::string x, y; bool(std::getline(left, x)) | bool(std::getline(right, y)); x.clear(), y.clear())
                count += x != y;
            return count;
        };
        const auto name = [&](std::size_t undo) { return undo < names.size() ? "\"" + names[undo] + "\"" : "(none)"; };

        // Going back from the last group: where the walk meets each group's composition.
        std::string report = (held.empty() ? "" : "\nThe history did not move: " + held) + "\nThe stretch in " +
                             std::to_string(stretch.groups.size() - 1) + " groups of gestures, " +
                             std::to_string(names.size()) + " steps undone one at a time after redoing all:";
        std::size_t at = 0;
        std::optional<std::size_t> missing;
        std::vector<std::size_t> met;  // the undos after which each group was met, the last group first
        for (std::size_t g = stretch.groups.size(); g-- > 0;) {
            const auto found = std::find(states.begin() + std::ptrdiff_t(at), states.end(), stretch.groups[g].saved);
            if (found == states.end()) {
                missing = g;
                break;
            }
            at = std::size_t(found - states.begin());
            met.push_back(at);
        }
        // Groups met after the same undo, as those that changed nothing are, in one line.
        for (std::size_t i = 0; i < met.size();) {
            std::size_t j = i;
            while (j + 1 < met.size() && met[j + 1] == met[i]) ++j;
            const std::size_t last = stretch.groups.size() - 1 - i, first = stretch.groups.size() - 1 - j;
            report += "\n  group " + std::to_string(last) + (first != last ? " to " + std::to_string(first) : "") +
                      " met after " + std::to_string(met[i]) + " undos" +
                      (met[i] > 0 ? ", the last " + name(met[i] - 1) : "");
            i = j + 1;
        }
        if (!missing) return report + "\nEvery group's composition came back: the undo at the check ran too early.";
        const std::size_t g = *missing;
        // The walk's nearest composition to the one missed, from where it last met a group.
        std::size_t nearest = at;
        for (std::size_t j = at; j < states.size(); ++j)
            if (differing(states[j], stretch.groups[g].saved) < differing(states[nearest], stretch.groups[g].saved))
                nearest = j;
        report += "\n  group " + std::to_string(g) + " never met; nearest after " + std::to_string(nearest) +
                  " undos, " + FirstDifference(stretch.groups[g].saved, states[nearest]);
        report += "\nThe undos from there:";
        for (std::size_t j = at; j < std::min(names.size(), at + 12); ++j) report += "\n  " + name(j);
        if (at >= names.size()) report += " none";
        if (g + 1 == stretch.groups.size())
            return report + "\nRedoing every step did not give back the composition at the check's end.";
        const Stretch::Group& before = stretch.groups[g];
        const Stretch::Group& culprit = stretch.groups[g + 1];
        const std::string log = Log().substr(0, culprit.logEnd);
        return report + "\nGroup " + std::to_string(g + 1) + ", after which the history missed a change:\n" +
               culprit.done + "Its log:\n" + log.substr(std::min(before.logEnd, log.size()));
    }
    /// What a failure shows: the launcher's words, whether the program still runs, the end of its log and output.
    [[nodiscard]] std::string State(Child& tintara) const {
        const std::string log = Log(), output = Output();
        return ReadAll(folder.File("launcher.txt")) + "\nTintara: " + Describe(tintara.Wait(0s)) +
               "\nlog: " + log.substr(log.size() > 4000 ? log.size() - 4000 : 0) +
               "\noutput: " + output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    }
    std::size_t panelsShownAgain = 0;
    [[nodiscard]] std::string Reports() const {
        const std::string output = Output();
        for (const char* report : {"Sanitizer", "runtime error:", "Assertion", "terminate called"})
            if (output.find(report) != std::string::npos) return output;
        return "";
    }
};

}  // namespace

TEST_F(TintaraEndurance, KeepsAnsweringThroughRandomGesturesOverThePanelsAndUndoesThemAllAndReopensItsSession) {
    const auto seed = std::uint32_t(FromEnvironment("TINTARA_ENDURANCE_SEED", 14));
    const std::size_t actions = FromEnvironment("TINTARA_ENDURANCE_ACTIONS", 2000);
    constexpr std::size_t kBatch = 40;
    // Every so many batches the stretch of gestures is undone and checked; the short form has three such checks.
    constexpr std::size_t kCheckEvery = 16;
    // The undo checks belong to the long form, which a person runs and reads: a short run in CI meets a different
    // stretch of gestures each time, and a key whose change is not an edit (a screen layout, a transport point)
    // would fail it by chance. The model's own storm of edits checks every undo byte for byte in CI.
    const bool checksUndo = std::getenv("TINTARA_ENDURANCE_ACTIONS") != nullptr;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const Files files = MakeFiles(random);
    ASSERT_FALSE(HasFailure());
    WriteSettings("  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n  </AutoSave>\n");

    // What a session save killed half-way leaves behind goes when the program starts again.
    const std::string stray = SessionFile("LastSession.kvcp.Ab3xYz");
    folder.WriteFile(stray.substr(folder.Path().size()), std::string(kComposition).substr(0, 100));

    std::size_t opened = 0, noiseOpened = 0, hostsKilled = 0, undoChecks = 0, edited = 0, autosavesOpened = 0;
    {
        auto tintara = Start({"-f", "24", files.movie});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        EXPECT_FALSE(std::filesystem::exists(stray)) << Log();
        const auto command = [&](const std::string& line) {
            return LauncherCommand(line) == 0 ? "" : line + ": " + State(*tintara);
        };
        // The clip selected and graded, so that the grading panel shows its layers under the timeline window.
        ASSERT_TRUE(WaitFor([&] { return !PanelsHidden(ScreenPicture()); }, Scaled(30s))) << State(*tintara);
        int panelTop = PictureAreaBottom(ScreenPicture());
        Xdotool("mousemove 600 " + std::to_string(panelTop + kTrackRowOffset) + " mousedown 1 mouseup 1");
        ASSERT_EQ(command("Grading_Interface.AddPrimary"), "");
        ASSERT_TRUE(WaitFor([&] { return PictureAreaBottom(ScreenPicture()) < panelTop - 100; }, Scaled(30s)))
            << State(*tintara);
        panelTop = PictureAreaBottom(ScreenPicture());
        ASSERT_EQ(command("Playback.Forward"), "");

        // Undo, as the user's undo key would run it, far more often than the stretch made steps: at the start
        // of the history it does nothing. The files then compare at frame 0, still.
        std::string undoAll = "Playback.Pause\n";
        for (std::size_t i = 0; i < 3 * kBatch; ++i) undoAll += "Undo.Undo\n";
        undoAll += "Playback.GotoFrame 0\n";
        folder.WriteFile("undo-all.txt", undoAll);
        folder.WriteFile("still.txt", "Playback.Pause\nPlayback.GotoFrame 0\n");
        std::string before;  // the composition before the stretch that is undone; empty outside one
        Stretch stretch;     // what it did

        for (std::size_t batch = 0; batch * kBatch < actions; ++batch) {
            const std::string step = "step " + std::to_string(batch * kBatch);
            const bool checkStarts = batch % kCheckEvery == 1, checkEnds = checksUndo && batch % kCheckEvery == 2;
            if (checkStarts) {
                // The last autosave opens, as a file handed over: the undo history starts afresh from it.
                const std::string autosave = ReadAll(SessionFile("AutoSave.kvcp"));
                std::string reopened = folder.File("autosave-" + std::to_string(batch) + ".kvcp");
                if (autosave.find("</KorvexComposition>") != std::string::npos) {
                    folder.WriteFile(reopened.substr(folder.Path().size()), autosave);
                    ++autosavesOpened;
                } else {
                    // Nothing was changed since the last autosave was written: the composition as it is now.
                    reopened = files.movie;
                }
                ASSERT_EQ(Launcher({reopened}), 0) << step << ": " << State(*tintara);
                ASSERT_TRUE(WaitFor(
                    [&] { return Log().find("Opened " + reopened + " from the command line") != std::string::npos; },
                    Scaled(30s)))
                    << step << ": " << State(*tintara);
                ASSERT_EQ(Launcher({"-commandfile", folder.File("still.txt")}), 0) << step << ": " << State(*tintara);
                if (checksUndo) {
                    // A gesture of the batch before can still be on its way while the file opens, and land as a
                    // step of the new history: the stretch starts where undoing everything leads, once two rounds
                    // of it agree, since the undo at the end goes back there too.
                    std::string last;
                    const bool settled = WaitFor(
                        [&] {
                            if (Launcher({"-commandfile", folder.File("undo-all.txt")}) != 0) return false;
                            const std::string now = WithoutViewState(SavedComposition());
                            const bool same = now == last;
                            last = now;
                            return same;
                        },
                        Scaled(30s));
                    ASSERT_TRUE(settled) << step << ": undoing the steps since the file opened kept changing it";
                    before = last;
                    ASSERT_NE(before.find("</KorvexComposition>"), std::string::npos)
                        << step << ": " << State(*tintara);
                    stretch = {
                        {{"the autosave opened, every step since undone\n", WithoutPlayhead(before), Log().size()}},
                        ""};
                }
                panelTop = PanelTop(panelTop);
                ASSERT_EQ(command("Playback.Forward"), "") << step;
                stretch.pending += "Playback.Forward\n";
            }
            // What an action opens, open for this batch; browsers, editors and dialogs closed again after it.
            const Opener& opener = kOpeners[random() % std::size(kOpeners)];
            const bool opens = batch % 2 == 0;
            if (batch % 4 == 0) panelTop = PanelTop(panelTop);
            if (opens) {
                ASSERT_EQ(command(opener.action), "") << step;
                stretch.pending += std::string(opener.action) + "\n";
            }
            const std::vector<std::string> gestures =
                Batch(random, std::min(kBatch, actions - batch * kBatch), panelTop);
            // Inside a checked stretch a few at a time, each group followed by a save.
            const std::size_t group = before.empty() ? gestures.size() : kGestures;
            for (std::size_t from = 0; from < gestures.size(); from += group) {
                std::string words, done = std::exchange(stretch.pending, "");
                for (std::size_t i = from; i < std::min(gestures.size(), from + group); ++i) {
                    words += gestures[i];
                    done += "xdotool" + gestures[i] + "\n";
                }
                Xdotool(words);
                if (!before.empty()) stretch.groups.push_back({step + ":\n" + done, Snapshot(), Log().size()});
            }
            if (opens && opener.toggles) {
                ASSERT_EQ(command(opener.action), "") << step;
                stretch.pending += std::string(opener.action) + "\n";
            }
            std::this_thread::sleep_for(100ms);  // lets each batch meet the playing program, not the next batch
            ASSERT_FALSE(tintara->Wait(0s)) << step << ": " << State(*tintara);
            if (checkEnds && !before.empty()) {
                // The check means something only where the stretch changed the composition.
                ASSERT_EQ(Launcher({"-commandfile", folder.File("still.txt")}), 0) << step << ": " << State(*tintara);
                const std::string checked = WithoutViewState(SavedComposition());
                if (checked != before) ++edited;
                stretch.groups.push_back({step + ":\n" + stretch.pending + "Playback.Pause, Playback.GotoFrame 0\n",
                                          WithoutPlayhead(checked), Log().size()});
                panelTop = PanelTop(panelTop, ("endurance-" + std::to_string(batch) + ".png").c_str());
                // Every gesture since the autosave was opened undone gives back the file saved then. A gesture
                // still on its way when the undo ran is undone by the next round.
                std::string after;
                const bool restored = WaitFor(
                    [&] {
                        if (Launcher({"-commandfile", folder.File("undo-all.txt")}) != 0) return false;
                        after = WithoutViewState(SavedComposition());
                        return after == before;
                    },
                    Scaled(30s));
                EXPECT_TRUE(restored) << step << ": undoing every gesture did not restore the composition, "
                                      << FirstDifference(before, after)
                                      << (restored ? "" : WhereUndoFailed(stretch, 3 * kBatch));
                before.clear();
                stretch = {};
                ++undoChecks;
                ASSERT_EQ(command("Playback.Forward"), "") << step;
            }
            if (batch % 4 == 3) {
                // A file, as a second start would hand it over; then play on. The launcher waits for the program's
                // answer, so that a hang shows here. A good file replaces what plays; a broken one is reported.
                const std::string& file = files.handed[random() % files.handed.size()];
                ASSERT_EQ(Launcher({file}), 0) << step << ", " << file << ": " << State(*tintara);
                ASSERT_EQ(command("Playback.Forward"), "") << step << ", after " << file;
                if (file == files.noise) {
                    // Reported as a movie that cannot be read, with the movie's own words.
                    const std::string message =
                        "Error opening " + file + ": Error opening file, or file is not a QuickTime movie.";
                    EXPECT_TRUE(WaitFor([&] { return Log().find(message) != std::string::npos; }))
                        << step << ": " << State(*tintara);
                    ++noiseOpened;
                }
                ++opened;
            }
            if (batch % 6 == 5) {
                for (const pid_t host : MovieHostsOf(tintara->Pid())) {
                    ::kill(host, SIGKILL);
                    ++hostsKilled;
                    stretch.pending += "killed the movie host " + std::to_string(host) + "\n";
                }
            }
        }
        // The movie once more, its host killed while it plays.
        ASSERT_EQ(Launcher({files.movie}), 0) << State(*tintara);
        ASSERT_EQ(command("Playback.Forward"), "");
        std::this_thread::sleep_for(500ms);
        for (const pid_t host : MovieHostsOf(tintara->Pid())) {
            ::kill(host, SIGKILL);
            ++hostsKilled;
        }
        ASSERT_EQ(command("Playback.GotoFrame 3"), "");
        ASSERT_EQ(command("Playback.Forward"), "");
        std::this_thread::sleep_for(1s);
        ASSERT_FALSE(tintara->Wait(0s)) << Output();
        QuitThroughLauncher(*tintara);
    }
    // Nor does a save of this run leave its temporary.
    for (const auto& entry : std::filesystem::directory_iterator(SessionFile("")))
        EXPECT_FALSE(std::regex_match(entry.path().filename().string(), std::regex(R"(.*\.kvcp\.[A-Za-z0-9]{6})")))
            << entry.path();
    EXPECT_GT(opened, 0u);
    if (checksUndo) {
        EXPECT_EQ(undoChecks, ((actions + kBatch - 1) / kBatch + kCheckEvery - 3) / kCheckEvery);
    }
    RecordProperty("noise_movies_opened", int(noiseOpened));
    RecordProperty("autosaves_opened", int(autosavesOpened));
    RecordProperty("undo_checks_of_edits", int(edited));
    RecordProperty("panels_shown_again", int(panelsShownAgain));
    if (undoChecks > 0) {
        EXPECT_GT(edited, 0u) << "no stretch of gestures changed the composition";
    }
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

// The movie host killed while the movie plays is started again and the movie reopened, without a trace in the
// composition: the clip keeps its place, start and length, and undoing the drag that moved it still gives back
// the composition as it was before.
TEST_F(TintaraEndurance, AMovieHostKilledWhileItPlaysLeavesTheCompositionAndItsUndoHistoryAlone) {
    std::mt19937 random(1);
    const Files files = MakeFiles(random);
    ASSERT_FALSE(HasFailure());
    // Long enough that playing reaches frames that no host decoded yet after each kill: the cache holds the rest.
    const std::string movie = folder.File("long.mov");
    ASSERT_EQ(std::system(("ffmpeg -v error -stream_loop 39 -i '" + files.movie + "' -c copy '" + movie + "'").c_str()),
              0);
    auto tintara = Start({"-f", "24", movie});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_TRUE(WaitFor([&] { return !PanelsHidden(ScreenPicture()); }, Scaled(30s))) << State(*tintara);

    std::string undoAll = "Playback.Pause\n";
    for (int i = 0; i < 20; ++i) undoAll += "Undo.Undo\n";
    folder.WriteFile("undo-all.txt", undoAll + "Playback.GotoFrame 0\n");
    // Paused where it plays, so that the next round plays on into frames not decoded yet.
    const auto still = [&] {
        EXPECT_EQ(LauncherCommand("Playback.Pause"), 0) << State(*tintara);
        return WithoutPlayhead(WithoutViewState(SavedComposition()));
    };
    const std::string opened = still();
    ASSERT_NE(opened.find("<timelineposition>"), std::string::npos) << opened;

    // The clip dragged to the left, past the start of the timeline, as the storm's drags take it.
    const int clipRow = PictureAreaBottom(ScreenPicture()) + kTrackRowOffset;
    const auto row = " " + std::to_string(clipRow);
    Xdotool("mousemove 600" + row + " mousedown 1 mousemove 560" + row + " mousemove 520" + row + " mouseup 1");
    std::string moved;
    ASSERT_TRUE(WaitFor([&] { return (moved = still()) != opened; }, Scaled(30s)))
        << "the drag did not move the clip: " << State(*tintara);

    std::vector<pid_t> killed;
    for (int round = 0; round < 3; ++round) {
        const std::string when = "round " + std::to_string(round);
        ASSERT_EQ(LauncherCommand("Playback.Forward"), 0) << when;
        std::vector<pid_t> hosts;
        // A host not killed yet: the one that opened the movie, or after a kill the one started again.
        ASSERT_TRUE(WaitFor(
            [&] {
                hosts = MovieHostsOf(tintara->Pid());
                std::erase_if(hosts, [&](pid_t host) { return std::ranges::count(killed, host) > 0; });
                return !hosts.empty();
            },
            Scaled(30s)))
            << when << ": no movie host runs. " << State(*tintara);
        std::this_thread::sleep_for(300ms);  // lets it serve a few frames of the playing movie
        for (const pid_t host : hosts) {
            ::kill(host, SIGKILL);
            killed.push_back(host);
        }
        ASSERT_EQ(LauncherCommand("Playback.Forward"), 0) << when;
        EXPECT_TRUE(WaitFor(
            [&] {
                auto now = MovieHostsOf(tintara->Pid());
                return std::ranges::any_of(now, [&](pid_t host) { return std::ranges::count(killed, host) == 0; });
            },
            Scaled(30s)))
            << when << ": the movie host was not started again. " << State(*tintara);
        std::this_thread::sleep_for(300ms);
        const std::string after = still();
        EXPECT_TRUE(after == moved) << when << ": " << FirstDifference(moved, after);
    }
    // And a drag that the kill meets half-way, while the movie plays: one more step, undone with the others.
    ASSERT_EQ(LauncherCommand("Playback.Forward"), 0);
    Xdotool("mousemove 400" + row + " mousedown 1 mousemove 420" + row);
    for (const pid_t host : MovieHostsOf(tintara->Pid())) ::kill(host, SIGKILL);
    Xdotool("mousemove 440" + row + " mousemove 460" + row + " mouseup 1");
    std::string dragged;
    EXPECT_TRUE(WaitFor([&] { return (dragged = still()) != moved; }, Scaled(30s)))
        << "the drag during the kill did not move the clip: " << State(*tintara);
    EXPECT_EQ(Launcher({"-commandfile", folder.File("undo-all.txt")}), 0);
    const std::string undone = still();
    EXPECT_TRUE(undone == opened) << FirstDifference(opened, undone);

    // The composition with the clip moved, handed over while no host runs, as the storm opens its autosaves: it
    // opens as saved, plays on a new host, and undoing everything since leaves it so.
    ASSERT_EQ(LauncherCommand("Undo.Redo"), 0);
    const std::string redone = still();
    ASSERT_TRUE(redone == moved) << FirstDifference(moved, redone);
    folder.WriteFile("moved.kvcp", SavedComposition());
    for (const pid_t host : MovieHostsOf(tintara->Pid())) ::kill(host, SIGKILL);
    ASSERT_EQ(Launcher({folder.File("moved.kvcp")}), 0) << State(*tintara);
    ASSERT_TRUE(WaitFor(
        [&] {
            return Log().find("Opened " + folder.File("moved.kvcp") + " from the command line") != std::string::npos;
        },
        Scaled(30s)))
        << State(*tintara);
    ASSERT_EQ(LauncherCommand("Playback.Forward"), 0);
    EXPECT_TRUE(WaitFor([&] { return !MovieHostsOf(tintara->Pid()).empty(); }, Scaled(30s))) << State(*tintara);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Launcher({"-commandfile", folder.File("undo-all.txt")}), 0);
    const std::string reopened = still();
    EXPECT_TRUE(reopened == moved) << FirstDifference(moved, reopened);
    ASSERT_FALSE(tintara->Wait(0s)) << State(*tintara);
    QuitThroughLauncher(*tintara);
    EXPECT_EQ(Reports(), "");
}

// An undo asked for while a drag holds its edit open leaves the history alone and says which edit holds it, so
// that a history stuck behind an edit that never closed shows in the log; once the drag ends, the undo runs.
TEST_F(TintaraEndurance, AnUndoWhileADragHoldsItsEditSaysWhichEditAndRunsOnceTheDragEnds) {
    std::mt19937 random(1);
    const Files files = MakeFiles(random);
    ASSERT_FALSE(HasFailure());
    auto tintara = Start({"-f", "24", files.movie});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_TRUE(WaitFor([&] { return !PanelsHidden(ScreenPicture()); }, Scaled(30s))) << State(*tintara);
    const auto row = " " + std::to_string(PictureAreaBottom(ScreenPicture()) + kTrackRowOffset);
    Xdotool("mousemove 600" + row + " mousedown 1 mousemove 640" + row + " mousemove 680" + row);
    ASSERT_TRUE(WaitFor([&] {
        return LauncherCommand("Undo.Undo") == 0 &&
               Log().find("Not moved: an edit is open (Shot editing)") != std::string::npos;
    })) << State(*tintara);
    EXPECT_EQ(Log().find("Undone: "), std::string::npos) << Log();
    Xdotool("mouseup 1");
    EXPECT_TRUE(WaitFor([&] {
        return LauncherCommand("Undo.Undo") == 0 && Log().find("Undone: Shot editing") != std::string::npos;
    })) << State(*tintara);
    QuitThroughLauncher(*tintara);
    EXPECT_EQ(Reports(), "");
}
