// A colourist's day in the real Tintara, in short, by mouse and keys alone: a folder of footage typed into the
// desktop's path bar, two sequences and a movie dragged onto the timeline, a trim, a primary graded on its colour
// wheel, the histogram, the session saved with Ctrl+S and the program quit with Ctrl+Q; started again, it opens
// the day's work, and the render dialog's DPX frames of the timeline are the render driver's of the saved session.

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "system/GradingScreen.h"

namespace tintara_test {
namespace {

// The desktop's thumbnail tiles, left to right in file-name order, below its toolbar.
constexpr int kFirstTileX = 347, kTileStep = 129, kTileY = 165;
// The grading panel docks above the 30-pixel toolbar at its least height of 295: its tab row along the top,
// then the Look tab's buttons, then the primary's wheels (Offset, Gamma, Gain).
constexpr int kPanelTop = 1080 - 30 - 295;
constexpr int kLookTabX = 157, kTabY = kPanelTop + 19;
// The Look tab keeps its looks browser along the panel's bottom: it comes up with the panel raised to half the
// screen, where the primary's wheels show whole.
constexpr int kRaisedPanelTop = 1080 - 30 - 540;
constexpr int kGainWheelX = 666, kGainWheelY = kRaisedPanelTop + 160;
// The render dialog on the desktop's Output tab, below its tab row: its corner.
constexpr int kDialogLeft = 0, kDialogTop = 22;

/// Where a window shows, by grey levels of its own at points of the screen: the left column and the band of the
/// render dialog's "Output" heading, and the session chooser's tree, list and name box.
struct Grey {
    int x, y, level;
};
constexpr Grey kRenderDialogShown[] = {{kDialogLeft + 100, kDialogTop + 500, 36},
                                       {kDialogLeft + 880, kDialogTop + 20, 55}};
constexpr Grey kSessionChooserShown[] = {{700, 300, 58}, {1000, 600, 49}, {1150, 716, 30}};

/// A shot of a saved timeline: its sequence's name, its place and its first and last source frames.
struct Shot {
    std::string sequence;
    int position = 0, first = 0, last = 0;
    bool operator==(const Shot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shot& shot) {
    return out << shot.sequence << " at " << shot.position << " [" << shot.first << ", " << shot.last << "]";
}

/// The text of the first element `<name>"…"</name>` at or after `from`, and where it ends; empty when none.
std::pair<std::string, std::size_t> Element(const std::string& saved, const std::string& name, std::size_t from = 0) {
    const std::string open = "<" + name + ">\"";
    const std::size_t at = saved.find(open, from);
    if (at == std::string::npos) return {std::string(), std::string::npos};
    const std::size_t begin = at + open.size(), close = saved.find('"', begin);
    if (close == std::string::npos) return {std::string(), std::string::npos};
    return {saved.substr(begin, close - begin), close};
}

std::vector<Shot> ShotsOf(const std::string& saved) {
    std::vector<Shot> shots;
    for (std::size_t at = Element(saved, "sequence").second; at != std::string::npos;) {
        Shot shot;
        shot.sequence = Element(saved, "sequence", saved.rfind("<sequence>", at)).first;
        const auto position = Element(saved, "timelineposition", at);
        const auto first = Element(saved, "startframe", position.second);
        const auto last = Element(saved, "endframe", first.second);
        if (last.second == std::string::npos) break;
        shot.position = std::stoi(position.first);
        shot.first = std::stoi(first.first);
        shot.last = std::stoi(last.first);
        shots.push_back(shot);
        at = Element(saved, "sequence", last.second).second;
    }
    return shots;
}

class TintaraDay : public TintaraScreenFixture {
protected:
    TintaraDay() : TintaraScreenFixture({"ffmpeg -version"}) {}
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The day's footage on the desktop: two sequences of 24 frames and a movie of 12.
        footage = folder.File("Desktop/footage/");
        std::filesystem::create_directories(footage);
        for (const auto& [source, name] : {std::pair{"smptebars", "bars"}, std::pair{"testsrc2", "street"}}) {
            const std::string command = std::string("ffmpeg -v error -f lavfi -i ") + source +
                                        "=s=320x180:r=24 -frames:v 24 -start_number 1001 -pix_fmt rgb48le '" + footage +
                                        name + ".%04d.dpx'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        const std::string movie =
            "ffmpeg -v error -f lavfi -i mandelbrot=s=320x180:r=24 -frames:v 12 -c:v mjpeg "
            "-q:v 2 '" +
            footage + "take.mov'";
        ASSERT_EQ(std::system(movie.c_str()), 0) << movie;
        // The desktop is the home folder's; the render dialog writes 16-bit DPX frames named by their number.
        extraEnvironment = {"HOME=" + folder.Path()};
        WriteSettings(
            "  <RenderNodeDialog>\n    <OutputFormat>\"DPX 16-bit\"</OutputFormat>\n"
            "    <FileName>\"f_####\"</FileName>\n  </RenderNodeDialog>\n");
    }
    static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
    /// Presses at one point and releases at another, in steps, as a hand drags.
    void Drag(int fromX, int fromY, int toX, int toY) const {
        Xdotool("mousemove " + At(fromX, fromY) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " +
                At(fromX + (toX - fromX) / 8, fromY + (toY - fromY) / 8) + " sleep 0.2 mousemove " + At(toX, toY - 10) +
                " sleep 0.2 mousemove " + At(toX, toY) + " sleep 0.5 mouseup 1");
    }
    template <std::size_t N>
    bool Shows(const Grey (&points)[N]) const {
        const Picture screen = Screen();
        return !screen.Empty() && std::all_of(std::begin(points), std::end(points), [&](const Grey& point) {
            const unsigned char* pixel = screen.At(point.x, point.y);
            return pixel[0] == point.level && pixel[1] == point.level && pixel[2] == point.level;
        });
    }
    /// The first track's row on the screen, and the first and last columns of the clips on it.
    struct Track {
        int row = 0, first = -1, last = -1;
    };
    Track TrackOnScreen(const Picture& screen) const {
        Track track;
        if (screen.Empty()) return track;
        track.row = PictureAreaBottom(screen) + kTrackRowOffset;
        if (track.row < screen.height) std::tie(track.first, track.last) = ClipSpan(screen, track.row);
        return track;
    }
    /// True once the views have fitted the timeline to the window: its clips reach across the track and two
    /// looks at the screen find them at the same columns.
    bool FittedTrack(Track& track) const {
        const Track before = track;
        track = TrackOnScreen(Screen());
        return track.first > 0 && track.last > 1700 && track.first == before.first && track.last == before.last;
    }
    /// Waits until the saved timeline holds `count` shots; the screen's track once the views show as many frames.
    std::vector<Shot> WaitForShots(std::size_t count) const {
        std::vector<Shot> shots;
        EXPECT_TRUE(WaitFor([&] { return (shots = ShotsOf(SavedComposition())).size() == count; })) << shots.size();
        return shots;
    }
    std::string footage;
};

TEST_F(TintaraDay, FootageFromTheDesktopIsCutGradedSavedAndRenderedFromTheDialogAsTheDriverRendersIt) {
    tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();

    // D, and the footage's folder typed into the desktop's path bar: its two sequences and the movie as tiles.
    Xdotool("mousemove 960 540 key d");
    ASSERT_TRUE(WaitFor([&] { return Log().find("[Desktop]") != std::string::npos; })) << Log();
    Xdotool("mousemove 700 37 click 1 sleep 0.5 key --repeat 100 BackSpace");
    Xdotool("type --delay 20 '" + footage + "'");
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return Log().find(footage + ": 49 files in 3 sequences") != std::string::npos; }))
        << Log();
    Track track;
    ASSERT_TRUE(WaitFor([&] { return (track = TrackOnScreen(Screen())).row > 600; })) << track.row;

    // The bars, then the street after them, then the movie after the street's trimmed end, each dragged from its
    // tile to the frame where it should start; the timeline fits its views to what it holds after each.
    Drag(kFirstTileX, kTileY, 600, track.row);
    ASSERT_EQ(WaitForShots(1), (std::vector<Shot>{{"bars.#.dpx", 0, 1001, 1024}}));
    const auto xOf = [&](const Track& shown, int frames, int frame) {
        return shown.first + int((shown.last + 1 - shown.first) * double(frame) / frames + 0.5);
    };
    ASSERT_TRUE(WaitFor([&] { return FittedTrack(track); }));
    Drag(kFirstTileX + kTileStep, kTileY, xOf(track, 24, 24) + 2, track.row);
    ASSERT_EQ(WaitForShots(2)[1], (Shot{"street.#.dpx", 24, 1001, 1024}));
    ASSERT_TRUE(WaitFor([&] { return FittedTrack(track); }));
    Drag(xOf(track, 48, 48) - 2, track.row, xOf(track, 48, 40) - 2, track.row);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<Shot> shots = ShotsOf(SavedComposition());
        return shots.size() == 2 && shots[1].last == 1016;
    })) << SavedComposition();
    Drag(kFirstTileX + 2 * kTileStep, kTileY, xOf(track, 48, 40) + 2, track.row);
    const std::vector<Shot> cut{
        {"bars.#.dpx", 0, 1001, 1024}, {"street.#.dpx", 24, 1001, 1016}, {"take.mov", 40, 0, 11}};
    ASSERT_EQ(WaitForShots(3), cut);
    (void)Screen("day-timeline.png");

    // Back on the monitor, the bars selected and the grading panel shown (P): the Look tab's primary, its gain
    // wheel dragged up and to the right, and the histogram (H) beside the picture.
    Xdotool("mousemove 960 300 key d");
    ASSERT_TRUE(WaitFor([&] { return (track = TrackOnScreen(Screen())).row < 1030 && track.first > 0; }));
    Xdotool("key p");
    ASSERT_TRUE(WaitFor([&] { return (track = TrackOnScreen(Screen())).row < kPanelTop; }));
    Xdotool("mousemove " + At(xOf(track, 52, 10), track.row) + " click 1 sleep 0.5 mousemove " + At(kLookTabX, kTabY) +
            " click 1");
    // The shot's look has no layers yet: the tab shows a Primary, which the look takes with the drag.
    ASSERT_TRUE(WaitFor([&] { return (track = TrackOnScreen(Screen())).row < kRaisedPanelTop; }));
    Drag(kGainWheelX, kGainWheelY, kGainWheelX + 40, kGainWheelY - 20);
    ASSERT_TRUE(WaitFor([&] { return SavedNumber(SavedComposition(), "gain.X") > 0; })) << SavedComposition();
    Xdotool("key h");
    (void)Screen("day-grading.png");

    // Ctrl+S: the session chooser offers "Untitled" in the home folder; typed over, Return saves it there.
    Xdotool("mousemove 960 300 key ctrl+s");
    ASSERT_TRUE(WaitFor([&] { return Shows(kSessionChooserShown); })) << "no session chooser";
    Xdotool("key ctrl+a");
    Xdotool("type --delay 20 day");
    Xdotool("key Return");
    const std::string session = folder.File("day.kvcp");
    ASSERT_TRUE(WaitFor([&] { return ReadAll(session).find("</KorvexComposition>") != std::string::npos; }));
    const std::string saved = ReadAll(session);
    EXPECT_EQ(ShotsOf(saved), cut);
    EXPECT_GT(SavedNumber(saved, "gain.X"), 0);

    // Ctrl+Q quits; the program started again opens the day's work.
    Xdotool("key ctrl+q");
    const std::optional<int> status = tintara->Wait();
    ASSERT_TRUE(ExitedWith(status, 0)) << Describe(status) << Output();
    tintara = Start({});
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    EXPECT_NE(Log().find("Opened the last session"), std::string::npos) << Log();
    ASSERT_EQ(ShotsOf(SavedComposition()), cut);

    // Ctrl+R, the output folder typed into the dialog's path bar, Render: a frame for each of the timeline's 52.
    Xdotool("mousemove 960 540 key ctrl+r");
    ASSERT_TRUE(WaitFor([&] { return Shows(kRenderDialogShown); })) << "no render dialog";
    const std::string out = folder.File("out");
    std::filesystem::create_directories(out);
    Xdotool("mousemove " + At(kDialogLeft + 960, kDialogTop + 78) + " click 1 sleep 0.6 key shift+Home");
    Xdotool("type --delay 10 '" + out + "/'");
    Xdotool("key Return sleep 0.8");
    (void)Screen("day-render.png");
    Xdotool("mousemove " + At(kDialogLeft + 715, kDialogTop + 469) + " click 1");
    const auto lastStatus = [&] {
        const std::string log = Log();
        const std::size_t at = log.rfind("ended on ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    };
    ASSERT_TRUE(WaitFor([&] { return lastStatus().find("Done") != std::string::npos; }, kPatience * 2)) << lastStatus();
    QuitThroughLauncher(*tintara);
    tintara.reset();

    // The render driver's frames of the saved session are the dialog's, the grade on the bars and the movie's
    // pictures among them.
    const std::string driven = folder.File("driven");
    const std::string command = std::string("'") + TINTARA_RENDER_DRIVER + "' '" + TINTARA_STAGE_DIR +
                                "/settings/output/DPX 16-bit.kepf' '" + driven + "/f_####.dpx' '" + session +
                                "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto pictureData = [](const std::string& dpx) {
        std::size_t offset = 0;
        for (int i = 4; i < 8 && dpx.size() >= 8; ++i) offset = offset << 8 | static_cast<unsigned char>(dpx[i]);
        return offset > 0 && offset < dpx.size() ? dpx.substr(offset) : std::string();
    };
    for (const int frame : {0, 10, 23, 30, 39, 40, 51}) {
        char name[32];
        std::snprintf(name, sizeof name, "/f_%04d.dpx", frame);
        const std::string ours = pictureData(ReadAll(out + name));
        ASSERT_FALSE(ours.empty()) << name;
        EXPECT_TRUE(ours == pictureData(ReadAll(driven + name))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(out + "/f_0052.dpx"));
}

}  // namespace
}  // namespace tintara_test
