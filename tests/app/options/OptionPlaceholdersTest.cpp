#include <gtest/gtest.h>

#include <string>

#include "app/options/OptionPlaceholders.h"
#include "core/settings/Settings.h"

namespace {

/// A machine with the given sound drivers, each with two devices named after it.
struct Machine {
    Machine() {
        sources.settings = &store;
        sources.soundDrivers = [this] { return drivers; };
        sources.soundDevices = [](ESoundDriverKind kind) {
            const std::string name = std::to_string(static_cast<int>(kind));
            return std::vector<std::string>{"dev" + name + "a", "dev" + name + "b"};
        };
    }
    std::string Expand(const char* text) {
        CKvString expanded(text);
        ExpandOptionPlaceholders(expanded, sources);
        return expanded.Str();
    }

    CKvString buffer;
    CKvSettings store{&buffer, CKvString("values"), false};
    std::vector<ESoundDriverKind> drivers{ESoundDriverKind::None, ESoundDriverKind::Alsa, ESoundDriverKind::Jack};
    SKvPlaceholderSources sources;
};

TEST(OptionPlaceholders, SoundListsFollowTheStoredDriver) {
    Machine machine;
    const char* page = "%SOUNDDRIVERNAMES%|%SOUNDDRIVERIDS%|%DEFAULTSOUNDDRIVER%|%SOUNDDEVICENAMES%|%SOUNDDEVICEIDS%";
    // Without a stored driver the second entry is the default.
    EXPECT_EQ(machine.Expand(page), "No sound,ALSA,JACK|0,1,2|1||dev1a|dev1b|0,1");
    const struct {
        std::uint32_t driver;
        std::string devices;
        std::string speakers;
    } cases[] = {
        {0, "|dev0a|dev0b", "Mono,Stereo"},
        {2, "|dev6a|dev6b", "Mono,Stereo,2.1,Quad,3.1,4.1,5.1,6.1,6.1 alternate,7.1,8.1"},
        {7, "No devices found", "Mono,Stereo"},  // beyond the list
    };
    for (const auto& c : cases) {
        machine.store.Set(CKvString("System.Sound.Driver"), c.driver);
        EXPECT_EQ(machine.Expand("%SOUNDDRIVERNAMES%%SOUNDDEVICENAMES%|%SPEAKERCONFIGS%"),
                  "No sound,ALSA,JACK" + c.devices + "|" + c.speakers)
            << c.driver;
    }
    // Only "no sound": the default is 0 and its devices are those reported for it.
    machine.drivers = {ESoundDriverKind::None};
    machine.store.Set(CKvString("System.Sound.Driver"), 0u);
    EXPECT_EQ(machine.Expand("%SOUNDDRIVERNAMES%|%SOUNDDRIVERIDS%|%DEFAULTSOUNDDRIVER%|%SOUNDDEVICENAMES%"),
              "No sound|0|0||dev0a|dev0b");
    // ALSA names hold commas and JACK's quotes: they stay one item each.
    machine.sources.soundDevices = [](ESoundDriverKind) {
        return std::vector<std::string>{"hw:CARD=PCH,DEV=0", "system \"playback\""};
    };
    EXPECT_EQ(machine.Expand("%SOUNDDRIVERNAMES%%SOUNDDEVICENAMES%"), "No sound|hw:CARD=PCH,DEV=0|system 'playback'");
}

TEST(OptionPlaceholders, AGroupIsFilledOnlyWhenItsGateIsWrittenInUpperCase) {
    Machine machine;
    EXPECT_EQ(machine.Expand("no placeholder"), "no placeholder");
    EXPECT_EQ(machine.Expand("%SPEAKERCONFIGS%"), "%SPEAKERCONFIGS%");
    // Inside an entered group the case of the others does not matter; a lower-case gate enters nothing.
    EXPECT_EQ(machine.Expand("%SOUNDDRIVERNAMES% %defaultspeakerconfig%"), "No sound,ALSA,JACK Stereo");
    EXPECT_EQ(machine.Expand("%sounddrivernames%"), "%sounddrivernames%");
    EXPECT_EQ(machine.Expand("%blitters%"), "GDI,OpenGL");
    // Unknown and unclosed names stay as written; doubled signs keep the outer ones.
    EXPECT_EQ(machine.Expand("%FOO% %SOUNDDRIVERNAMES %USER_NAME"), "%FOO% %SOUNDDRIVERNAMES %USER_NAME");
    EXPECT_EQ(machine.Expand("%%BITMODE%% %%USER_NAME%%"), "%64-Bit% %(Unknown)%");
}

TEST(OptionPlaceholders, FullScreenListsNarrowToTheCurrentMode) {
    Machine machine;
    machine.sources.hasPlacement = true;
    machine.sources.videoModes = {{1920, 1080, 32, 60}, {1920, 1080, 32, 50}, {1280, 720, 32, 60},
                                  {1920, 1080, 8, 60},  {1920, 1200, 32, 60}, {1920, 1080, 32, 60}};
    machine.sources.currentMode = {1920, 1080, 32, 60};
    EXPECT_EQ(machine.Expand("%FULLSCREENWIDTH%|%FULLSCREENHEIGHT%|%FULLSCREENBPP%|%FULLSCREENHZ%"),
              "1920,1280|1080,1200|32|60,50,60");
    machine.sources.hasPlacement = false;
    EXPECT_EQ(machine.Expand("%FULLSCREENWIDTH%"), "%FULLSCREENWIDTH%");
}

TEST(OptionPlaceholders, LutFoldersSdiSyncAndTheMachine) {
    Machine machine;
    machine.sources.lutFolders = {CKvString("A"), CKvString("B"), CKvString("C")};
    EXPECT_EQ(machine.Expand("%LUTPATH%"), "A<br><br><tab>4.<tab>B<br><br><tab>5.<tab>C");
    // Folder and machine names are shown as they are: "<" would open an element, a lone "&" would be dropped.
    machine.sources.lutFolders = {CKvString("/mnt/Grades & Looks"), CKvString("/mnt/<old>")};
    machine.sources.computerName = CKvString("R&D");
    EXPECT_EQ(machine.Expand("%LUTPATH%"), "/mnt/Grades &amp; Looks<br><br><tab>4.<tab>/mnt/&lt;old&gt;");
    EXPECT_EQ(machine.Expand("%COMPUTER_NAME% %USER_NAME%"), "R&amp;D (Unknown)");

    // A board that appears after the first SDI page is not seen until the program starts again.
    SKvSdiPlaceholderLists kept;
    machine.sources.sdiLists = &kept;
    EXPECT_EQ(machine.Expand("%SDISIGNALFORMATS%|%SDIDATAFORMATNAMES%"), "0|SDI not available");
    machine.sources.sdiPresent = true;
    EXPECT_EQ(machine.Expand("%SDISIGNALFORMATS% %SDISIGNALFORMATNAMES%"), "0 SDI not available");
    SKvSdiPlaceholderLists fresh;
    machine.sources.sdiLists = &fresh;
    const std::string values = machine.Expand("%SDISIGNALFORMATS%");
    EXPECT_EQ(values.substr(0, 6), "01,2,3") << "format 0 has no name";
    EXPECT_EQ(values.substr(values.size() - 3), ",38");

    // A signal format without a pull-down rate of its own removes the box.
    EXPECT_EQ(machine.Expand("[%PULLDOWN%]%SDISIGNALFORMATS%").substr(0, 2), "[]");
    machine.store.Set(CKvString("Application.OpenGLBlitter.SDI.SignalFormat"), 1u);  // NTSC, 29.97 pulled to film
    const std::string pulled = machine.Expand("[%PULLDOWN%]%SDISIGNALFORMATS%");
    EXPECT_EQ(pulled.substr(0, pulled.find(']') + 1),
              "[<tab><checkbox name=\"Application.OpenGLBlitter.SDI.PullDown\" default=0 align=\"center\"> Pull down "
              "(23.976 FPS)]");

    EXPECT_EQ(machine.Expand("%SYNCDEVICENAMES%|%SYNCDEVICES%"), "No devices available|OpenGL");
    machine.sources.userName = CKvString("ada");
    machine.sources.cpuModel = 1;
    machine.sources.cpuFamily = 25;
    machine.sources.cpuStepping = 2;
    machine.sources.cpuThreads = CKvString("16");
    EXPECT_EQ(machine.Expand("%USER_NAME% %BITMODE% %CPU_ID% %CPU_COUNT%"),
              "ada 64-Bit Model: 1, Family: 25, Stepping: 2 Total Threads: 16");
    EXPECT_EQ(machine.Expand("%MAXFRAMESIZE% %REDROCKETS%"), "Unknown None");
    machine.sources.maxFrameSize = 16384;
    EXPECT_EQ(machine.Expand("%MAXFRAMESIZE%"), "16384 x 16384 pixels");
}

}  // namespace
