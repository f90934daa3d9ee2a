#include <sys/mount.h>

#include <map>

#include "TintaraFixture.h"
#include "core/Crc32.h"
#include "core/Point.h"

using namespace tintara_test;
using namespace std::chrono_literals;

// The desktop of the real Tintara, driven with the keyboard and the mouse through the X server: D shows it, a
// folder typed into its path bar lists its sequences with thumbnails, a double click puts one on the timeline,
// Copy Sequence Here copies the frames whole, or, on a disk that fills, leaves every source as it was, and Delete
// of the right-click menu removes a sequence.

namespace {

// Where the controls of the first desktop sit in the 1920 x 1080 window.
constexpr int kPathBarX = 700, kPathBarY = 37;      // the free end of the path bar: a click starts typing
constexpr int kTilesTop = 120, kTilesBottom = 190;  // the first row of thumbnail tiles
constexpr int kEmptyX = 900, kEmptyY = 600;         // inside the list, below the tiles
// The right-click menu opens at the pointer; its rows, from its top-left corner.
constexpr int kMenuRowX = 40, kCopyToClipboardY = 15, kCopyHereY = 47, kDeleteY = 115;
constexpr int kBelowScrubBar = 20;

struct SColour {
    unsigned char red, green, blue;
};
constexpr SColour kRed{255, 0, 0}, kGreen{0, 255, 0};
// The ground of the right-click menu's rows, and the body of a sequence-operation dialog.
constexpr SColour kMenuGround{30, 30, 30}, kDialogBody{192, 192, 192};
// A point on the menu's ground between its last two rows, from the point it opened at.
constexpr int kMenuGroundX = 100, kMenuGroundY = 106;

struct TintaraDesktop : TintaraScreenFixture {
    TintaraDesktop() : TintaraScreenFixture({"ffmpeg -version"}) {}
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A blank in the folder, any UTF-8 in the names (typed keys reach only ASCII reliably through xdotool).
        shots = folder.File("shots blank/");
        ASSERT_TRUE(MakeColourSequence(shots, "grün", "0x00ff00", 1001, 4));
        ASSERT_TRUE(MakeColourSequence(shots, "red", "0xff0000", 1, 3));
        std::filesystem::create_directories(folder.File("dest"));
        tintara = Start({});
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    }
    void Press(int x, int y, int button) const {
        Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click " +
                std::to_string(button));
        std::this_thread::sleep_for(500ms);
    }
    /// Types a folder into the path bar of the desktop shown.
    void GoTo(const std::string& path) const {
        Press(kPathBarX, kPathBarY, 1);
        std::this_thread::sleep_for(500ms);
        Xdotool("key --repeat 100 BackSpace");
        Xdotool("type --delay 40 '" + path + "'");
        Xdotool("key Return");
    }
    /// D, and the desktop once it is up.
    void ShowDesktop() const {
        Xdotool("mousemove 960 540 key d");
        std::this_thread::sleep_for(2s);
    }
    /// The log line of the listing of `path` once its scan has ended: "N files in M sequences".
    std::string Listing(const std::string& path) {
        std::string found;
        (void)WaitFor(
            [&] {
                const std::string log = Log();
                const std::size_t at = log.rfind(path + ": ");
                if (at == std::string::npos) return false;
                found = log.substr(at + path.size() + 2, log.find('\n', at) - at - path.size() - 2);
                return true;
            },
            Scaled(30s));
        return found;
    }
    /// The centre of the first run of at least `width` pixels of the colour (within 4 a channel) in the rows.
    static std::optional<CKvPoint> Find(const Picture& screen, SColour colour, int top, int bottom, int width) {
        for (int y = top; y < std::min(bottom, screen.height); ++y) {
            int run = 0;
            for (int x = 0; x < screen.width; ++x) {
                const unsigned char* p = screen.At(x, y);
                const bool same = std::abs(p[0] - colour.red) <= 4 && std::abs(p[1] - colour.green) <= 4 &&
                                  std::abs(p[2] - colour.blue) <= 4;
                run = same ? run + 1 : 0;
                if (run == width) return CKvPoint{x - width / 2, y};
            }
        }
        return std::nullopt;
    }
    /// A point on the picture of the tile in that colour, below the scrub bar along the tile's top.
    std::optional<CKvPoint> WaitForTile(SColour colour) {
        std::optional<CKvPoint> at;
        (void)WaitFor([&] { return (at = Find(Screen(), colour, kTilesTop, kTilesBottom, 20)).has_value(); },
                      Scaled(30s));
        if (at) at->y += kBelowScrubBar;
        return at;
    }
    /// D, the shots folder typed into the path bar, and the tile of the sequence in that colour once it shows.
    std::optional<CKvPoint> ShowShotsTile(SColour colour) {
        ShowDesktop();
        GoTo(shots);
        EXPECT_EQ(Listing(shots), "7 files in 2 sequences") << Log();
        return WaitForTile(colour);
    }
    /// Copy to Clipboard over the tile, then Copy Sequence Here in `destination`, confirmed with Return.
    void CopyInto(CKvPoint tile, const std::string& destination) {
        Press(tile.x, tile.y, 3);
        Press(tile.x + kMenuRowX, tile.y + kCopyToClipboardY, 1);
        GoTo(destination);
        EXPECT_EQ(Listing(destination), "0 files in 0 sequences");
        Press(kEmptyX, kEmptyY, 3);
        Press(kEmptyX + kMenuRowX, kEmptyY + kCopyHereY, 1);
        // Return answers the confirmation once it shows: on a busy machine it can take longer than a moment.
        EXPECT_TRUE(WaitFor([&] { return Find(Screen(), kDialogBody, 300, 800, 200).has_value(); }, Scaled(30s)))
            << "no confirmation";
        Xdotool("key Return");
    }
    static std::uint32_t Crc(const std::string& path) {
        const std::string bytes = ReadAll(path);
        return CKvCrc32::Compute(bytes.data(), bytes.size());
    }

    /// The shots of a saved composition in the order written, as "name@start " each ("red@0 ").
    static std::string ShotStarts(const std::string& saved) {
        std::string shots;
        for (std::size_t at = saved.find("<shot>"); at != std::string::npos; at = saved.find("<shot>", at + 1)) {
            const std::size_t name = saved.find("<sequence>\"", at) + 11;
            const std::size_t place = saved.find("<timelineposition>\"", at) + 19;
            shots += saved.substr(name, saved.find('.', name) - name) + "@" +
                     saved.substr(place, saved.find('"', place) - place) + " ";
        }
        return shots;
    }

    std::string shots;
};

}  // namespace

TEST_F(TintaraDesktop, AFolderListsItsSequencesAndADoubleClickShowsTheFirstFrameAndGoesInAfterTheSelectedShot) {
    ShowDesktop();
    GoTo(shots);
    // `ls` of the folder: seven frames of two names.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shots)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 7u);
    EXPECT_EQ(Listing(shots), "7 files in 2 sequences") << Log();
    const std::optional<CKvPoint> green = WaitForTile(kGreen), red = WaitForTile(kRed);
    ASSERT_TRUE(green && red) << "no thumbnails in the colours of the first frames";
    EXPECT_LT(green->x, red->x);  // sorted by name

    Xdotool("mousemove " + std::to_string(red->x) + " " + std::to_string(red->y) + " sleep 0.3 click --repeat 2 1");
    std::this_thread::sleep_for(1s);
    Xdotool("key d");  // back to the viewer
    EXPECT_TRUE(WaitFor([&] { return Find(Screen(), kRed, 300, 800, 150).has_value(); }, Scaled(30s)))
        << "the viewer does not show the red sequence's first frame";

    // The red shot is the selected clip: the green sequence, double-clicked, goes in after it, and Add All puts
    // both after it again, in the list's order; one Ctrl+Z each takes them out.
    ASSERT_EQ(ShotStarts(SavedComposition()), "red@0 ");
    Xdotool("key d");
    std::this_thread::sleep_for(1s);
    Xdotool("mousemove " + std::to_string(green->x) + " " + std::to_string(green->y) + " sleep 0.3 click --repeat 2 1");
    EXPECT_TRUE(WaitFor([&] { return ShotStarts(SavedComposition()) == "red@0 grün@3 "; }, kPatience))
        << SavedComposition();
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return ShotStarts(SavedComposition()) == "red@0 "; }, kPatience)) << SavedComposition();
    ASSERT_EQ(LauncherCommand("Desktop.AddAllToTimeline false"), 0);
    EXPECT_TRUE(WaitFor([&] { return ShotStarts(SavedComposition()) == "red@0 grün@3 red@7 "; }, kPatience))
        << SavedComposition();
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return ShotStarts(SavedComposition()) == "red@0 "; }, kPatience)) << SavedComposition();
}

TEST_F(TintaraDesktop, CopySequenceHereWritesFramesWithTheSourcesChecksums) {
    const std::optional<CKvPoint> green = ShowShotsTile(kGreen);
    ASSERT_TRUE(green);
    const std::string destination = folder.File("dest/");
    CopyInto(*green, destination);
    ASSERT_TRUE(WaitFor([&] { return Listing(destination) == "4 files in 1 sequences"; }, Scaled(30s))) << Log();
    for (int number = 1001; number <= 1004; ++number) {
        const std::string name = "grün." + std::to_string(number) + ".dpx";
        EXPECT_EQ(Crc(destination + name), Crc(shots + name)) << name;
    }
}

TEST_F(TintaraDesktop, TheRightClickMenuOfTheMenuFileDeletesTheSequenceUnderThePointer) {
    const std::optional<CKvPoint> red = ShowShotsTile(kRed);
    ASSERT_TRUE(red);
    // The menu's last row, as the shipped menu file orders them: Delete, then the confirmation.
    Press(red->x, red->y, 3);
    ASSERT_TRUE(WaitFor(
        [&] {
            const Picture screen = Screen();
            if (screen.width <= red->x + kMenuGroundX || screen.height <= red->y + kMenuGroundY) return false;
            const unsigned char* p = screen.At(red->x + kMenuGroundX, red->y + kMenuGroundY);
            return p[0] == kMenuGround.red && p[1] == kMenuGround.green && p[2] == kMenuGround.blue;
        },
        Scaled(30s)))
        << "no right-click menu";
    Press(red->x + kMenuRowX, red->y + kDeleteY, 1);
    ASSERT_TRUE(WaitFor([&] { return Find(Screen(), kDialogBody, 300, 800, 200).has_value(); }, Scaled(30s)))
        << "no confirmation";
    Xdotool("key Return");
    ASSERT_TRUE(WaitFor([&] { return Listing(shots) == "4 files in 1 sequences"; }, Scaled(30s))) << Log();
    for (int number = 1; number <= 3; ++number)
        EXPECT_FALSE(std::filesystem::exists(shots + "red.000" + std::to_string(number) + ".dpx")) << number;
    for (int number = 1001; number <= 1004; ++number)
        EXPECT_TRUE(std::filesystem::exists(shots + "grün." + std::to_string(number) + ".dpx")) << number;
}

TEST_F(TintaraDesktop, ADiskThatFillsMidCopyLeavesEverySource) {
    const std::string disk = folder.File("small/");
    std::filesystem::create_directories(disk);
    // Two of the green frames fit, the third does not.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=960k") != 0) GTEST_SKIP() << "cannot mount a small disk";
    std::map<std::string, std::uint32_t> before;
    for (const auto& entry : std::filesystem::directory_iterator(shots)) before[entry.path()] = Crc(entry.path());
    const std::optional<CKvPoint> green = ShowShotsTile(kGreen);
    ASSERT_TRUE(green);
    CopyInto(*green, disk);
    const auto filesOnDisk = [&] {
        return std::distance(std::filesystem::directory_iterator(disk), std::filesystem::directory_iterator());
    };
    EXPECT_TRUE(WaitFor([&] { return filesOnDisk() >= 2; }, Scaled(30s)));
    std::this_thread::sleep_for(3s);  // the third frame's write fails and is taken away
    Xdotool("key Escape");            // the dialog says which files failed; cancel closes it
    std::this_thread::sleep_for(1s);
    for (const auto& [path, crc] : before) EXPECT_EQ(Crc(path), crc) << path;
    std::size_t copied = 0;
    for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        // What reached the small disk is whole; nothing half-written is left, under a frame's name or another.
        const std::string name = entry.path().filename();
        EXPECT_EQ(Crc(entry.path()), Crc(shots + name)) << name;
        ++copied;
    }
    EXPECT_EQ(copied, 2u);  // the copy ran, and the disk filled before its end
    ::umount2(disk.c_str(), MNT_DETACH);
}

namespace {

// The program as the user has it: a start with no files named opens on the desktop, one with files on the Monitor.
struct TintaraDesktopAtStart : TintaraScreenFixture {
    TintaraDesktopAtStart() : TintaraScreenFixture({"ffmpeg -version"}) {}
    void SetUp() override {
        TintaraScreenFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        desktopAtStart = true;
        WriteSettings("");
    }
    void StartOn(const std::vector<std::string>& arguments) {
        tintara = Start(arguments);
        ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    }
    /// Whether a desktop's empty list shows: its ground, a shade lighter than the Monitor's, across the middle of
    /// the window.
    bool DesktopShown(const char* keep = nullptr) const {
        const Picture screen = Screen(keep);
        if (screen.Empty()) return false;
        for (int x = 400; x < 1600; x += 8)
            for (int y = 500; y < 700; y += 50)
                if (const unsigned char* p = screen.At(x, y);
                    std::abs(p[0] - kListGround) > 1 || p[1] != p[0] || p[2] != p[0])
                    return false;
        return true;
    }
    static constexpr int kListGround = 49;  // the Monitor's is 45
};

}  // namespace

TEST_F(TintaraDesktopAtStart, AStartWithNoFilesShowsTheDesktopAndDGoesToTheMonitor) {
    StartOn({});
    EXPECT_TRUE(WaitFor([&] { return DesktopShown("desktop-at-start.png"); }, Scaled(30s))) << Log();
    Xdotool("mousemove 960 540 key d");
    EXPECT_TRUE(WaitFor([&] { return !DesktopShown(); }, Scaled(30s))) << "D left the desktop up";
    // Toggle Sequence Browser goes from the Monitor to the desktop and back as well.
    ASSERT_EQ(LauncherCommand("User_Interface.SequenceBrowserToggleVisible"), 0);
    EXPECT_TRUE(WaitFor([&] { return DesktopShown(); }, Scaled(30s))) << "the action did not show the desktop";
    ASSERT_EQ(LauncherCommand("User_Interface.SequenceBrowserToggleVisible"), 0);
    EXPECT_TRUE(WaitFor([&] { return !DesktopShown(); }, Scaled(30s))) << "the action left the desktop up";
}

TEST_F(TintaraDesktopAtStart, AStartWithASequenceNamedShowsItsPicture) {
    const std::string shots = folder.File("shots/");
    ASSERT_TRUE(MakeColourSequence(shots, "red", "0xff0000", 1, 3));
    StartOn({shots + "red.0001.dpx"});
    EXPECT_TRUE(WaitFor([&] { return TintaraDesktop::Find(Screen(), kRed, 300, 800, 150).has_value(); }, Scaled(30s)))
        << "the viewer does not show the red sequence's first frame";
    EXPECT_FALSE(DesktopShown("picture-at-start.png"));
}
