// A CP200 panel on the network drives the real program: its encoder moves the playhead, its key runs a command,
// its slot's status follows it when it is unplugged and reconnected, and random datagrams break nothing.
//
// The program finds CP200 panels by a broadcast: the test runs in a network namespace of its own, with nothing but
// the loopback interface, so that no datagram of it leaves this machine.

#include <net/if.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "SimulatedCp200.h"
#include "TintaraFixture.h"
#include "system/GradingScreen.h"

namespace tintara_test {
namespace {

constexpr const char* kInside = "TINTARA_OWN_NETWORK";
constexpr std::uint16_t kPanelId = 0x1234;

// Panel 0's key F1 and its encoder 2, the only controls bound: random messages reach nothing else.
constexpr const char* kBindings = R"(<?xml version="1.0"?>
<tangent>
  <name>Test</name>
  <bind><key>Panel0.F1</key><down>Command(Playback.GotoFrame, 9)</down></bind>
  <bind><encoder>Panel0.2</encoder><playback>MasterTime</playback></bind>
</tangent>
)";
constexpr std::uint8_t kKeyF1 = 0;
constexpr std::uint8_t kJog = 2;
constexpr std::uint8_t kMarker = 42;  // a panel number that no random datagram holds

/// Whether this process sees no network interface but the loopback one.
bool OnlyLoopback() {
    struct if_nameindex* interfaces = ::if_nameindex();
    if (interfaces == nullptr) return false;
    int count = 0;
    bool loopback = false;
    for (const struct if_nameindex* entry = interfaces; entry->if_index != 0; ++entry) {
        ++count;
        loopback |= std::string(entry->if_name) == "lo";
    }
    ::if_freenameindex(interfaces);
    return count == 1 && loopback;
}

struct TintaraControlPanel : TintaraFixture {
    /// Runs the current test again in a network namespace of its own, loopback up and the default route through it.
    void RunInOwnNetwork() {
        const std::string unshare = OwnNetworkCommand();
        if (unshare.empty()) {
            GTEST_SKIP() << "no network namespace can be made here (unshare -rn and unshare -n fail), and the "
                            "panel search broadcasts";
        }
        const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string script = unshare +
                                   " sh -c 'ip link set lo up && ip route add default dev lo && exec \"$0\" \"$@\"' '" +
                                   self + "' --gtest_filter=" + test.test_suite_name() + "." + test.name();
        Child inside("/bin/sh", {"-c", script}, {std::string(kInside) + "=1"}, folder.File("inside.txt"));
        const std::optional<int> status = inside.Wait(600s);
        const std::string output = ReadAll(folder.File("inside.txt"));
        if (output.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << output;
        EXPECT_TRUE(ExitedWith(status, 0)) << Describe(status) << "\n" << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }

    /// An installation of the program whose binding file is `bindings`; the path of its program.
    std::string InstallWithBindings(const std::string& bindings) const {
        const std::filesystem::path install = folder.File("install");
        std::filesystem::create_directories(install / "bin");
        std::filesystem::create_directories(install / "resources");
        for (const auto& entry : std::filesystem::directory_iterator(TINTARA_STAGE_DIR)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name != "bin" && name != "resources" && name != "tests" && name != "src")
                std::filesystem::create_directory_symlink(entry.path(), install / name);
        }
        for (const auto& entry : std::filesystem::directory_iterator(std::string(TINTARA_STAGE_DIR) + "/resources"))
            if (entry.path().filename() != "TangentDevices.xml")
                std::filesystem::create_symlink(entry.path(), install / "resources" / entry.path().filename());
        folder.WriteFile("install/resources/TangentDevices.xml", bindings);
        std::error_code error;
        std::filesystem::create_hard_link(TINTARA_PROGRAM, install / "bin/Tintara", error);
        if (error) std::filesystem::copy_file(TINTARA_PROGRAM, install / "bin/Tintara");
        return (install / "bin/Tintara").string();
    }

    /// The settings of slot 0 for the simulated panel: its ID, its address as the first one offered, a mask over the
    /// loopback block and the panels' log, then `more`.
    static std::string PanelSettings(const std::string& more = {}) {
        return "  <TangentDevices>\n    <Panel0>\n      <ID>\"" + std::to_string(kPanelId) +
               "\"</ID>\n    </Panel0>\n" + "    <StartIP>\"" + SimulatedCp200::kAddress +
               "\"</StartIP>\n    <SubnetMask>\"255.0.0.0\"</SubnetMask>\n" + "    <Log>\"1\"</Log>\n" + more +
               "  </TangentDevices>\n";
    }

    /// The panels' log, with the part that its size limit moved aside.
    [[nodiscard]] std::string PanelLog() const {
        const std::string path = folder.UserFolder() + "log/TangentDevices.log";
        return ReadAll(path + ".old") + ReadAll(path);
    }
    /// Whether `searches` panel searches in all found the simulated panel. A search listens for the panel's answer
    /// for five times 10 ms after its offer, and a loaded machine may keep the panel's thread from answering that
    /// soon: a search that found nothing is run again, as the reconnect command runs it.
    [[nodiscard]] bool PanelFound(int searches) {
        return WaitFor([&] {
            const std::string log = PanelLog();
            if (Occurrences(log, "Panel probing finished") >= searches) return true;
            if (const int missed = Occurrences(log, "No panels found"); missed > m_missed) {
                m_missed = missed;
                (void)LauncherCommand("TangentDevices.ReconnectPanels");
            }
            return false;
        });
    }
    int m_missed = 0;  // searches that found nothing and were run again
};

TEST_F(TintaraControlPanel, ACp200DrivesThePlayheadAndCommandsAndComesBackAfterItWasUnplugged) {
    if (std::getenv(kInside) == nullptr) {
        RunInOwnNetwork();
        return;
    }
    ASSERT_TRUE(OnlyLoopback()) << "the panel search would reach another network";
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg or ImageMagick is not installed";
    SimulatedCp200 panel(kPanelId, 1);
    ASSERT_TRUE(panel.IsPlugged()) << "the panels' port is taken";
    // Slot 0 holds the panel's ID and is offered the panel's address; a panel that does not answer an identify
    // message within a second is lost.
    WriteSettings(PanelSettings("    <KeepAliveInterval>\"1\"</KeepAliveInterval>\n"));
    const std::string program = InstallWithBindings(kBindings);
    const std::string shots = folder.File("shots");
    const std::vector<Picture> sources = MakeSampleShots(shots);
    ASSERT_EQ(sources.size(), 12u);
    auto tintara = Start({shots + "/sample.1001.dpx"}, program);
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();

    const auto shows = [&](int number) {
        return WaitFor([&] { return ShownSampleNumber(display.Name(), folder.File("screen.png"), sources) == number; },
                       30s);
    };
    const auto logged = [&](const std::string& line, std::size_t times = 1) {
        return WaitFor([&] {
            const std::string log = PanelLog();
            std::size_t count = 0;
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
            return count >= times;
        });
    };
    // The program finds the panel, gives it the first address and shows its own name and the panel's address.
    ASSERT_TRUE(PanelFound(1)) << PanelLog();
    const std::vector<std::string> offers = panel.Offers();
    EXPECT_FALSE(offers.empty());
    EXPECT_EQ(std::count(offers.begin(), offers.end(), SimulatedCp200::kAddress), std::ptrdiff_t(offers.size()))
        << testing::PrintToString(offers);
    const std::vector<std::string> texts = panel.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "3.1:  Panel IP Address: 127.0.0.2"), texts.end())
        << testing::PrintToString(texts);
    ASSERT_TRUE(shows(1001));

    // The jog encoder moves the master playhead by its movement, either way; F1 goes to the frame it names.
    panel.Turn(kJog, 3);
    EXPECT_TRUE(shows(1004));
    panel.Turn(kJog, -2);
    EXPECT_TRUE(shows(1002));
    panel.Press(kKeyF1);
    EXPECT_TRUE(shows(1010));

    // Random datagrams, of the panel and of a stranger: the program runs on and still follows the panel.
    {
        std::mt19937 generator(20261229);
        const int stranger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr("127.0.0.3");
        ASSERT_EQ(::bind(stranger, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
        for (int i = 0; i < 2000; ++i) {
            std::vector<std::uint8_t> bytes(generator() % 600);
            for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator());
            // Every fourth one begins like the panels' own messages, so that the parse walks on through them.
            if (!bytes.empty() && i % 4 == 0)
                bytes[0] = std::array<std::uint8_t, 5>{0x81, 0x82, 0x83, 0x86, 0x89}[generator() % 5];
            std::replace(bytes.begin(), bytes.end(), std::uint8_t{kMarker}, std::uint8_t{kMarker + 1});
            if (i % 2 == 0) {
                (void)panel.Send(bytes);
            } else {
                (void)panel.SendFrom(stranger, bytes);
            }
            if (i % 100 == 0) std::this_thread::sleep_for(10ms);
        }
        ::close(stranger);
    }
    // The panel's datagrams are read in order: once its marked identify answer is logged, the storm's commands are
    // all posted, and the launcher's command comes after them.
    ASSERT_TRUE(panel.Send({0x86, kMarker}));
    ASSERT_TRUE(logged("from panel " + std::to_string(kMarker) + " (")) << PanelLog();
    ASSERT_FALSE(tintara->Wait(0s).has_value()) << Describe(tintara->Wait(0s)) << Output();
    ASSERT_EQ(LauncherCommand("Playback.GotoFrame 0"), 0);
    ASSERT_TRUE(shows(1001));
    panel.Turn(kJog, 4);
    EXPECT_TRUE(shows(1005));

    // Unplugged, the panel leaves an identify message unanswered and its slot says it is lost.
    panel.Pull();
    EXPECT_TRUE(logged("Panel 0: Connection lost (CP200-B, IP: 127.0.0.2)")) << PanelLog();
    // Plugged in again, the reconnect command finds it anew and it drives the program again.
    panel.Plug();
    ASSERT_TRUE(panel.IsPlugged());
    ASSERT_EQ(LauncherCommand("TangentDevices.ReconnectPanels"), 0);
    ASSERT_TRUE(PanelFound(2)) << PanelLog();
    EXPECT_GT(panel.Offers().size(), offers.size());
    panel.Turn(kJog, -3);
    EXPECT_TRUE(shows(1002));
    QuitThroughLauncher(*tintara);
    // The slot's status, as the options dialog shows it, is stored with the settings.
    EXPECT_NE(ReadAll(folder.UserFolder() + "settings/User_Settings.xml")
                  .find("<Status>\"Connected (CP200-B, IP: 127.0.0.2)\"</Status>"),
              std::string::npos)
        << ReadAll(folder.UserFolder() + "settings/User_Settings.xml");
}

// The Primary's saturation (its hardware value 4, 4 wide) on panel 0's encoder 5, its gain (hardware colour 3) on
// the trackball of encoders 6 and 7 with the ring 8.
constexpr const char* kKnobBindings = R"(<?xml version="1.0"?>
<tangent>
  <bind><encoder>Panel0.5</encoder><hwvalue>4</hwvalue></bind>
  <bind><trackball>Panel0.6, Panel0.7, Panel0.8</trackball><hwcolor>3</hwcolor></bind>
</tangent>
)";
constexpr std::uint8_t kKnob = 5;
constexpr std::uint8_t kBallX = 6;

TEST_F(TintaraControlPanel, AKnobOrBallTurnOnThePrimaryIsOneUndoStepAndItsUndoPutsTheLookBack) {
    if (std::getenv(kInside) == nullptr) {
        RunInOwnNetwork();
        return;
    }
    ASSERT_TRUE(OnlyLoopback()) << "the panel search would reach another network";
    if (std::system("ffmpeg -version >/dev/null 2>&1 && import -version >/dev/null 2>&1 && xdotool -v >/dev/null "
                    "2>&1") != 0)
        GTEST_SKIP() << "ffmpeg, ImageMagick or xdotool is not installed";
    SimulatedCp200 panel(kPanelId, 1);
    ASSERT_TRUE(panel.IsPlugged()) << "the panels' port is taken";
    WriteSettings(PanelSettings());
    const std::string program = InstallWithBindings(kKnobBindings);
    const std::string shots = folder.File("shots");
    ASSERT_FALSE(MakeSampleShots(shots).empty());
    auto tintara = Start({shots + "/sample.1001.dpx"}, program);
    ASSERT_TRUE(WaitUntilRunning(*tintara)) << Output() << Log();
    ASSERT_TRUE(
        WaitFor([&] { return SavedComposition().find("</KorvexComposition>") != std::string::npos; }, Scaled(30s)))
        << Log();
    ASSERT_TRUE(PanelFound(1)) << PanelLog();

    // The shot selected in the timeline window and its Look tab shown: the grading panel offers a Primary and
    // takes its room under the timeline window.
    const auto bottom = [&] {
        const Picture screen = ScreenPicture();
        return screen.Empty() ? 0 : PictureAreaBottom(screen);
    };
    const int shownBottom = SettledBottom(bottom);
    ASSERT_GT(shownBottom, 0);
    Xdotool("mousemove 600 " + std::to_string(shownBottom + kTrackRowOffset) + " click 1");
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(LauncherCommand("Property_Window.SetCurrentPage 2"), 0);
    ASSERT_TRUE(WaitFor([&] { return bottom() < shownBottom - 400; }, Scaled(30s))) << bottom();
    const std::string ungraded = SavedComposition();
    ASSERT_TRUE(std::isnan(SavedNumber(ungraded, "saturation"))) << ungraded;

    // Each message of a datagram is a turn of 25, a fortieth of the value sensitivity: a tenth more saturation.
    const auto turn = [&](std::int16_t movement, int times, std::uint8_t encoder = kKnob) {
        std::vector<std::uint8_t> bytes;
        const auto bits = static_cast<std::uint16_t>(movement);
        for (int i = 0; i < times; ++i)
            bytes.insert(bytes.end(),
                         {0x83, encoder, static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
        ASSERT_TRUE(panel.Send(bytes));
    };
    std::string saved;
    const auto saturationIs = [&](double value) {
        return WaitFor([&] { return std::fabs(SavedNumber(saved = SavedComposition(), "saturation") - value) < 1e-9; },
                       Scaled(30s));
    };
    turn(25, 4);
    ASSERT_TRUE(saturationIs(1.4)) << saved;
    const std::string first = saved;
    // A pause longer than half a second ends the gesture; the next turn is a step of its own.
    std::this_thread::sleep_for(1500ms);
    turn(-25, 2);
    ASSERT_TRUE(saturationIs(1.2)) << saved;

    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return (saved = SavedComposition()) == first; }, Scaled(30s))) << saved;
    // The first turn took the offered Primary into the look: its undo leaves the look as it was.
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return (saved = SavedComposition()) == ungraded; }, Scaled(30s))) << saved;

    // The trackball rolled in three datagrams, each sent as its own command, is one step too. Its x axis moves the
    // gain's wheel to the right by 3 × 100 × 5 / 3500 (the ball sensitivity) = 3/7 in saturation, towards the
    // blue of hue 270 with red at the top: the colour (0.5, 0.5 − s / 2, 0.5 + s / 2) over the gain's range of
    // −4 to 4 is blue 4s = 12/7 stops.
    for (int i = 0; i < 3; ++i) {
        turn(100, 1, kBallX);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(WaitFor([&] { return std::fabs(SavedNumber(saved = SavedComposition(), "gain.Z") - 12.0 / 7) < 1e-4; },
                        Scaled(30s)))
        << saved;
    EXPECT_NEAR(SavedNumber(saved, "gain.Y"), -12.0 / 7, 1e-4);
    ASSERT_EQ(LauncherCommand("Undo.Undo"), 0);
    EXPECT_TRUE(WaitFor([&] { return (saved = SavedComposition()) == ungraded; }, Scaled(30s))) << saved;
    QuitThroughLauncher(*tintara);
}

}  // namespace
}  // namespace tintara_test
