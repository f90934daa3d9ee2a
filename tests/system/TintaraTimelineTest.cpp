// The timeline window of the real Tintara, driven with the mouse and the keyboard through the X server: footage
// that carries its frame numbers shows where the player went, and the saved composition what an edit changed.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <utility>

#include "system/TintaraFixture.h"

using namespace tintara_test;

namespace {

constexpr int kFirst = 1001, kFrames = 48;
// The window's strip above the views holds the toolbar and the ruler; the first view follows.
constexpr int kRulerTop = 31, kViewTop = 63;
// A view of one track without thumbnails: the header, the track and the bottom strip.
constexpr int kViewHeight = 60, kTrackTop = 24;

struct TintaraTimeline : TintaraScreenFixture {
    TintaraTimeline() : TintaraScreenFixture({"ffmpeg -version"}) {}

    /// The numbered footage, its first frame on the screen, and where the time axis puts its frames.
    void OpenFootage(int length = kFrames, const std::string& range = "", int firstShown = kFirst) {
        frames = length;
        const std::string shots = folder.File("shots");
        sources = MakeSampleShots(shots, frames);
        ASSERT_EQ(sources.size(), std::size_t(frames));
        std::vector<std::string> arguments{shots + "/sample." + std::to_string(kFirst) + ".dpx"};
        if (!range.empty()) arguments.push_back(range);
        tintara = Start(arguments);
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
        ASSERT_TRUE(WaitShown(firstShown)) << "the first frame is not shown";
        WaitForTimeline();
        MeasureAxis();
    }
    /// The screen once the timeline window stands above the toolbar, and the window's top.
    void WaitForTimeline() {
        (void)WaitFor(
            [&] {
                screen = Screen();
                editorTop = PictureAreaBottom(screen);
                return editorTop > 500 && editorTop < 1000;
            },
            Scaled(30s));
    }

    int Shown() { return ShownSample(Screen(), sources, true); }
    bool WaitShown(int number) {
        return WaitFor([&] { return Shown() == number; }, Scaled(30s));
    }

    /// The time axis as drawn: the one clip covers frames [0, frames) of the track row.
    void MeasureAxis() {
        const auto [first, last] = ClipSpan(screen, editorTop + kViewTop + kTrackTop + 9);
        clipLeft = first;
        zoom = (last + 1 - first) / double(frames);
    }
    /// The screen x of a frame: where it starts, which is the frame a pixel there stands for.
    [[nodiscard]] int XOf(double frame) const { return clipLeft + int(std::floor(frame * zoom + 0.5)); }
    static int Point(const std::string& text, const char* name) {
        std::smatch match;
        if (!std::regex_search(text, match, std::regex(std::string("<") + name + ">\"(-?[0-9]+)\"<"))) return INT_MAX;
        return std::stoi(match[1]);
    }

    std::vector<Picture> sources;
    Picture screen;
    int frames = kFrames;
    int editorTop = 0;
    int clipLeft = 0;
    double zoom = 1;
};

bool IsRed(const unsigned char* pixel) {
    return pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60;
}

}  // namespace

TEST_F(TintaraTimeline, AClickSelectsAClipAndAClickOnTheRulerSeeksToTheFrameUnderThePointer) {
    OpenFootage();
    ASSERT_GT(editorTop, 500) << "no timeline window above the toolbar";
    const int trackY = editorTop + kViewTop + kTrackTop + 9;
    const int clipX = XOf(kFrames * 0.75);
    // The clip under the master playhead is selected at the start: a click beside the views selects nothing.
    Click(200, editorTop + kViewTop - 3);
    std::this_thread::sleep_for(500ms);
    screen = Screen();
    KeepScreen("unselected.png");
    const unsigned char* before = screen.At(clipX, trackY);
    const std::array<unsigned char, 3> unselected{before[0], before[1], before[2]};
    Click(clipX, trackY);
    ASSERT_TRUE(WaitFor(
        [&] {
            const Picture shot = Screen();
            const unsigned char* now = shot.At(clipX, trackY);
            return now[0] != unselected[0] || now[1] != unselected[1] || now[2] != unselected[2];
        },
        Scaled(10s)))
        << "the clip did not change colour when clicked";
    KeepScreen("selected.png");

    // Above the handles, five frames after the playhead, then five more.
    const int rulerY = editorTop + kRulerTop + 5;
    Click(XOf(5), rulerY);
    EXPECT_TRUE(WaitShown(kFirst + 5)) << "the ruler showed " << Shown();
    Click(XOf(10), rulerY);
    EXPECT_TRUE(WaitShown(kFirst + 10)) << "the ruler showed " << Shown();
}

TEST_F(TintaraTimeline, ShiftDraggingTheInHandleMovesBothPointsAndTheTimeFieldTakesATimeCode) {
    OpenFootage();
    EXPECT_EQ(LauncherCommand("In_Outs.SetInPoint 10"), 0);
    EXPECT_EQ(LauncherCommand("In_Outs.SetOutPoint 29"), 0);
    ASSERT_TRUE(WaitFor([&] { return Point(SavedComposition(), "outpoint") == 30; }, Scaled(10s)))
        << SavedComposition();
    // The in handle lies left of its frame, in the lower half of the ruler.
    const int x = XOf(10) - 6;
    const int y = editorTop + kRulerTop + 18;
    const int step = XOf(13) - XOf(10);
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) +
            " keydown shift mousedown 1 sleep 0.2 mousemove " + std::to_string(x + step / 2) + " " + std::to_string(y) +
            " sleep 0.2 mousemove " + std::to_string(x + step) + " " + std::to_string(y) +
            " sleep 0.2 mouseup 1 keyup shift");
    // The drag comes through the display and the save through the launcher: a busy program may take the save first.
    std::string saved;
    (void)WaitFor(
        [&] {
            saved = SavedComposition();
            return Point(saved, "inpoint") == 13 && Point(saved, "outpoint") == 33;
        },
        Scaled(10s));
    EXPECT_EQ(Point(saved, "inpoint"), 13) << saved;
    EXPECT_EQ(Point(saved, "outpoint"), 33) << saved;

    // The master head's time box, in the view's bottom strip: typed in, the player goes to one second.
    const int headY = editorTop + kViewTop + kViewHeight - 9;
    const int timeX = clipLeft - 48 + 50;
    // A busy machine may take the keys before the box is open for typing: the entry is tried again then.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        Xdotool("mousemove " + std::to_string(timeX) + " " + std::to_string(headY) + " click --repeat 2 --delay 80 1");
        std::this_thread::sleep_for(500ms);
        Xdotool("type --delay 60 00:00:01:00");
        Xdotool("key Return");
        shown = WaitFor([&] { return Shown() == kFirst + 24; }, attempt < 2 ? 15s : 30s);
    }
    EXPECT_TRUE(shown) << "the typed time showed " << Shown();
    Screen();
    KeepScreen("typed.png");
}

TEST_F(TintaraTimeline, ARedSequenceShowsARedThumbnailStrip) {
    const std::string red = folder.File("red");
    std::filesystem::create_directories(red);
    ASSERT_EQ(std::system(
                  ("ffmpeg -v error -f lavfi -i color=red:size=960x540:rate=24 -frames:v 48 '" + red + "/red.%04d.png'")
                      .c_str()),
              0);
    tintara = Start({red + "/red.0001.png"});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    WaitForTimeline();
    ASSERT_GT(editorTop, 500);
    // The film strip toggle in the view's bottom-left corner.
    Click(8 + 10, editorTop + kViewTop + kViewHeight - 9);
    int redPixels = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            screen = Screen();
            const int top = PictureAreaBottom(screen);
            // With thumbnails the view is 22 pixels higher, and its strip is the 36 rows above its bottom 3.
            const int stripY = top + kViewTop + kViewHeight + 22 - 3 - 18;
            redPixels = 0;
            for (int x = 100; x < screen.width - 20; ++x) redPixels += IsRed(screen.At(x, stripY)) ? 1 : 0;
            return redPixels > 300;
        },
        Scaled(30s)))
        << redPixels << " red pixels in the strip";
    KeepScreen("thumbnails.png");
}

namespace {

/// Every value of a tag in a saved composition, in file order.
std::vector<int> Values(const std::string& text, const char* name) {
    std::vector<int> values;
    const std::regex pattern(std::string("<") + name + ">\"(-?[0-9]+)\"<");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        values.push_back(std::stoi((*it)[1]));
    return values;
}

/// The saved shots as their first and last source frames, in track order: abutting from frame 0, where a shot
/// starts follows from the lengths before it.
std::vector<std::pair<int, int>> Shots(const std::string& text) {
    const std::vector<int> first = Values(text, "startframe"), last = Values(text, "endframe");
    std::vector<std::pair<int, int>> shots;
    for (std::size_t i = 0; i < std::min(first.size(), last.size()); ++i) shots.emplace_back(first[i], last[i]);
    return shots;
}

}  // namespace

TEST_F(TintaraTimeline, DraggingTheRightEdgeTenFramesLeftShortensTheShotAndCtrlZBringsItBack) {
    OpenFootage();
    ASSERT_GT(editorTop, 500) << "no timeline window above the toolbar";
    using Want = std::vector<std::pair<int, int>>;
    ASSERT_EQ(Shots(SavedComposition()), (Want{{kFirst, kFirst + kFrames - 1}}));
    const int y = editorTop + kViewTop + kTrackTop + 9;
    const int x = XOf(kFrames) - 4;  // inside the end trim strip
    const int step = XOf(kFrames) - XOf(kFrames - 10);
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 sleep 0.2 mousemove " +
            std::to_string(x - step / 2) + " " + std::to_string(y) + " sleep 0.2 mousemove " +
            std::to_string(x - step) + " " + std::to_string(y) + " sleep 0.3");
    screen = Screen();
    KeepScreen("trimming.png");
    Xdotool("mouseup 1");
    std::string saved;
    (void)WaitFor(
        [&] {
            return Shots(saved = SavedComposition()) == Want{{kFirst, kFirst + kFrames - 11}};
        },
        Scaled(10s));
    EXPECT_EQ(Shots(saved), (Want{{kFirst, kFirst + kFrames - 11}})) << saved;
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitFor(
        [&] {
            return Shots(SavedComposition()) == Want{{kFirst, kFirst + kFrames - 1}};
        },
        Scaled(10s)))
        << SavedComposition();
}

TEST_F(TintaraTimeline, SplittingAThirtyFrameShotAtFrameTenGivesTwoShotsAndOneUndoJoinsThem) {
    OpenFootage(30);
    ASSERT_GT(editorTop, 500) << "no timeline window above the toolbar";
    using Want = std::vector<std::pair<int, int>>;
    const Want whole{{kFirst, kFirst + 29}};
    ASSERT_EQ(Shots(SavedComposition()), whole);
    Click(XOf(10), editorTop + kRulerTop + 5);
    ASSERT_TRUE(WaitShown(kFirst + 10)) << "the ruler showed " << Shown();
    EXPECT_EQ(LauncherCommand("Timeline.ClipsSplitHere"), 0);
    // Frames [0, 10) and [10, 30): the second plays on from the source frame after the first's last.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Shots(SavedComposition()) == Want{{kFirst, kFirst + 9}, {kFirst + 10, kFirst + 29}};
        },
        Scaled(10s)))
        << SavedComposition();
    screen = Screen();
    KeepScreen("split.png");
    EXPECT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return Shots(SavedComposition()) == whole; }, Scaled(10s))) << SavedComposition();
}

TEST_F(TintaraTimeline, ShiftOSetsTheOutPointAsOneStepThatCtrlZTakesBackAndRedoGivesAgain) {
    OpenFootage();
    Click(XOf(10), editorTop + kRulerTop + 5);
    ASSERT_TRUE(WaitShown(kFirst + 10)) << "the ruler showed " << Shown();
    Xdotool("key shift+o");
    // The out point kept is the frame after the last one played.
    EXPECT_TRUE(WaitFor([&] { return Point(SavedComposition(), "outpoint") == 11; }, Scaled(10s)))
        << SavedComposition();
    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Point(SavedComposition(), "outpoint") == INT_MAX; }, Scaled(10s)))
        << SavedComposition();
    Xdotool("key shift+ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return Point(SavedComposition(), "outpoint") == 11; }, Scaled(10s)))
        << SavedComposition();
}

TEST_F(TintaraTimeline, AProgramKilledInTheMiddleOfADragComesBackFromItsAutosaveWithoutTheHalfEdit) {
    // An autosave a second after the program goes idle, and one every minute while it is busy.
    WriteSettings(
        "  <AutoSave>\n    <IntervalSeconds>\"1\"</IntervalSeconds>\n"
        "    <AlwaysIntervalMinutes>\"1\"</AlwaysIntervalMinutes>\n  </AutoSave>\n");
    OpenFootage(30);
    ASSERT_GT(editorTop, 500) << "no timeline window above the toolbar";
    using Want = std::vector<std::pair<int, int>>;
    // A finished edit: the shot split at frame 10, which the autosave comes to hold.
    Click(XOf(10), editorTop + kRulerTop + 5);
    ASSERT_TRUE(WaitShown(kFirst + 10)) << "the ruler showed " << Shown();
    EXPECT_EQ(LauncherCommand("Timeline.ClipsSplitHere"), 0);
    const Want split{{kFirst, kFirst + 9}, {kFirst + 10, kFirst + 29}};
    ASSERT_TRUE(WaitFor([&] { return Shots(SavedComposition()) == split; }, Scaled(30s))) << SavedComposition();
    const std::string autosave = SessionFile("AutoSave.kvcp");
    ASSERT_TRUE(WaitFor([&] { return Shots(ReadAll(autosave)) == split; }, Scaled(60s))) << ReadAll(autosave);

    // The second shot's right edge dragged ten frames to the left and held there: the shot shows shorter.
    const int y = editorTop + kViewTop + kTrackTop + 9;
    const int x = XOf(30) - 4;
    const int step = XOf(30) - XOf(20);
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 sleep 0.2 mousemove " +
            std::to_string(x - step / 2) + " " + std::to_string(y) + " sleep 0.2 mousemove " +
            std::to_string(x - step) + " " + std::to_string(y));
    ASSERT_TRUE(WaitFor(
        [&] {
            screen = Screen();
            const unsigned char* cut = screen.At(XOf(25), y);
            return cut[0] + cut[1] + cut[2] < 3 * 100;
        },
        Scaled(30s)))
        << "the drag did not shorten the shot";
    KeepScreen("killed-mid-drag.png");
    // An autosave begins while the drag holds its edit open, and waits for it; then the program is killed.
    EXPECT_TRUE(
        WaitFor([&] { return Log().find("Waiting for the edit in progress") != std::string::npos; }, Scaled(150s)))
        << "no autosave began";
    tintara->Signal(SIGKILL);
    const std::optional<int> status = tintara->Wait();
    ASSERT_TRUE(status && WIFSIGNALED(*status)) << Describe(status);
    // The button is let go for the next run; with no window under the pointer xdotool may say it failed.
    (void)Xdo("mouseup 1 >/dev/null 2>&1");

    // Started again without a file, the program opens the autosave: the split is there, the drag is not.
    tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Session: Autosave loaded"), std::string::npos) << Log();
    EXPECT_TRUE(WaitFor([&] { return Shots(SavedComposition()) == split; }, Scaled(30s))) << SavedComposition();
}

TEST_F(TintaraTimeline, ASeededStormOfEditsUndoneGivesBackTheSavedFileAndRedoneGivesTheEditedOne) {
    // Splits, stacked splits and clip in and out points at random frames, through the program's own actions;
    // TINTARA_STORM_EDITS and TINTARA_STORM_SEED choose a longer or another run.
    const auto setting = [](const char* name, unsigned fallback) {
        const char* text = std::getenv(name);
        return text != nullptr && *text != 0 ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
    };
    const unsigned edits = setting("TINTARA_STORM_EDITS", 40);
    std::mt19937 random(setting("TINTARA_STORM_SEED", 20261229));
    OpenFootage(24);
    const char* actions[] = {"Timeline.ClipsSplitHere",  "Timeline.ClipsSplitAboveHere", "Timeline.SetClipInPoint",
                             "Timeline.SetClipOutPoint", "Timeline.NavigateLeft",        "Timeline.NavigateRight"};
    // Each batch ends at frame 0, so that the files compare without the playhead's place between them.
    const auto run = [&](const std::string& commands) {
        folder.WriteFile("commands.txt", commands + "Playback.GotoFrame 0\n");
        ASSERT_EQ(Launcher({"-commandfile", folder.File("commands.txt")}), 0) << ReadAll(folder.File("launcher.txt"));
    };
    run("");
    const std::string before = SavedComposition();
    std::string storm;
    for (unsigned i = 0; i < edits; ++i)
        storm += "Playback.GotoFrame " + std::to_string(random() % 24) + "\n" + actions[random() % 6] + "\n";
    run(storm);
    const std::string after = SavedComposition();
    ASSERT_NE(after, before);
    std::string undo, redo;
    for (unsigned i = 0; i < edits + 5; ++i) undo += "Undo.Undo\n", redo += "Undo.Redo\n";
    run(undo);
    EXPECT_EQ(SavedComposition(), before);
    run(redo);
    EXPECT_EQ(SavedComposition(), after);
}

TEST_F(TintaraTimeline, TrimmingAndSlidingAReversedShotShowsTheFrameUnderThePlayheadStoppedAndPlaying) {
    // The sequence backwards: timeline frame t of the shot shows its source frame last - t.
    OpenFootage(kFrames, std::to_string(kFirst + kFrames - 1) + "-" + std::to_string(kFirst), kFirst + kFrames - 1);
    ASSERT_GT(editorTop, 500) << "no timeline window above the toolbar";
    const int y = editorTop + kViewTop + kTrackTop + 9;
    // The shot and the playhead as saved; the axis refits to the shot after a trim, so it is measured each time.
    struct Shot {
        int position, first, last, playhead;
    };
    const auto saved = [&] {
        const std::string text = SavedComposition();
        return Shot{Point(text, "timelineposition"), Point(text, "startframe"), Point(text, "endframe"),
                    Point(text, "mastertime")};
    };
    const auto frameUnderPlayhead = [](const Shot& shot) {
        const int into = shot.playhead - shot.position;
        return into >= 0 && into <= shot.last - shot.first ? shot.last - into : 0;
    };
    Shot dragged{};  // the shot as the last drag found it
    const auto drag = [&](double fromFraction, int frames) {
        screen = Screen();
        const auto [left, right] = ClipSpan(screen, y);
        const Shot shot = dragged = saved();
        const double pixelsPerFrame = (right + 1 - left) / double(shot.last - shot.first + 1);
        // Inside the start trim strip, the middle, or inside the end trim strip.
        const int x = fromFraction <= 0 ? left + 4 : fromFraction >= 1 ? right - 4 : (left + right) / 2;
        const int dx = int(std::lround(frames * pixelsPerFrame));
        Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 sleep 0.2 mousemove " +
                std::to_string(x + dx / 2) + " " + std::to_string(y) + " sleep 0.2 mousemove " +
                std::to_string(x + dx) + " " + std::to_string(y) + " sleep 0.3 mouseup 1");
    };
    const auto expectFrameUnderPlayhead = [&](const std::string& gesture) {
        const Shot shot = saved();
        const int wanted = frameUnderPlayhead(shot);
        EXPECT_TRUE(WaitFor([&] { return Shown() == wanted; }, Scaled(5s)))
            << "after " << gesture << " with the playhead at " << shot.playhead << " the viewer showed " << Shown()
            << ", not " << wanted;
        Screen();
        std::string name = gesture;
        std::replace(name.begin(), name.end(), ' ', '-');
        KeepScreen(name + ".png");
    };
    // The drag comes through the display and the save through the launcher: a busy program may take the save first,
    // so the shot is read until the drag has moved or trimmed it.
    const auto draggedShot = [&] {
        Shot shot{};
        (void)WaitFor(
            [&] {
                shot = saved();
                return std::tie(shot.position, shot.first, shot.last) !=
                       std::tie(dragged.position, dragged.first, dragged.last);
            },
            Scaled(10s));
        return shot;
    };
    const auto expectSource = [&](const std::string& gesture, int first, int last) {
        const Shot shot = draggedShot();
        EXPECT_EQ(std::make_pair(shot.first, shot.last), std::make_pair(first, last)) << gesture;
    };

    EXPECT_EQ(LauncherCommand("Playback.GotoFrame 20"), 0);
    ASSERT_TRUE(WaitShown(kFirst + kFrames - 1 - 20)) << Shown();
    // The head trimmed ten frames drops the last ten source frames; the frames that stay keep their places.
    drag(0, 10);
    expectSource("a head trim", kFirst, kFirst + kFrames - 11);
    expectFrameUnderPlayhead("a head trim");
    drag(1, -10);
    expectSource("a tail trim", kFirst + 10, kFirst + kFrames - 11);
    expectFrameUnderPlayhead("a tail trim");
    drag(0.5, 5);
    expectSource("a slide", kFirst + 10, kFirst + kFrames - 11);
    expectFrameUnderPlayhead("a slide");
    // A head trimmed past the playhead leaves nothing under it: the viewer shows no frame.
    drag(0, 10);
    expectSource("a head trim past the playhead", kFirst + 10, kFirst + kFrames - 21);
    expectFrameUnderPlayhead("a head trim past the playhead");
    // The same while playing: the frame shown once the player stops is the one under its playhead.
    for (const auto& [from, frames, gesture] :
         {std::tuple{0.5, -5, "a slide while playing"}, std::tuple{0.0, 3, "a head trim while playing"}}) {
        EXPECT_EQ(LauncherCommand("Playback.PlayPause"), 0);
        std::this_thread::sleep_for(300ms);
        drag(from, frames);
        (void)draggedShot();
        EXPECT_EQ(LauncherCommand("Playback.PlayPause"), 0);
        std::this_thread::sleep_for(300ms);
        expectFrameUnderPlayhead(gesture);
    }
}
