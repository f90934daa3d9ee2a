#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsController.h"
#include "app/options/OptionsDialog.h"
#include "core/settings/ObservableSettings.h"
#include "sound/SoundSubsystem.h"
#include "support/TempFolder.h"
#include "support/ui/PixelHost.h"
#include "ui/widgets/DropDown.h"

namespace {

// Devices of ALSA's own kind, one of them named with commas as ALSA names a card's device.
constexpr const char* kAsoundrc = R"(pcm.!default { type null }
pcm.tintara_speakers { type null hint { show on description "Speakers" } }
pcm."tintara_desk,DEV=1" { type null hint { show on description "The desk's second output" } }
)";

/// ALSA reads the configuration that ALSA_CONFIG_PATH names while the object lives.
class AlsaConfiguration {
public:
    explicit AlsaConfiguration(const std::string& file) {
        if (const char* set = std::getenv("ALSA_CONFIG_PATH")) m_before = set;
        ::setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + file).c_str(), 1);
    }
    ~AlsaConfiguration() {
        if (m_before) {
            ::setenv("ALSA_CONFIG_PATH", m_before->c_str(), 1);
        } else {
            ::unsetenv("ALSA_CONFIG_PATH");
        }
    }
    AlsaConfiguration(const AlsaConfiguration&) = delete;
    AlsaConfiguration& operator=(const AlsaConfiguration&) = delete;

private:
    std::optional<std::string> m_before;
};

/// The playback devices that `aplay -L` names: its lines that do not begin with a blank.
std::vector<std::string> AplayDevices() {
    std::vector<std::string> names;
    FILE* aplay = ::popen("aplay -L 2>/dev/null", "r");
    if (aplay == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, aplay) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty() && text[0] != ' ' && text[0] != '\t') names.push_back(text);
    }
    ::pclose(aplay);
    return names;
}

TEST(SoundPage, ListsTheDevicesThatAplayListsAndStoresThePositionOfTheChosenOne) {
    if (std::system("aplay --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "aplay (alsa-utils) is not installed";
    TempFolder folder;
    folder.WriteFile("asoundrc", kAsoundrc);
    AlsaConfiguration alsa(folder.File("asoundrc"));
    const std::vector<ESoundDriverKind>& drivers = EnumerateSoundDrivers();
    const auto found = std::find(drivers.begin(), drivers.end(), ESoundDriverKind::Alsa);
    ASSERT_NE(found, drivers.end()) << "ALSA's default device opens under this configuration; the drivers were "
                                       "enumerated before it was set";
    const auto alsaPosition = static_cast<std::uint32_t>(found - drivers.begin());

    // The device list is the driver's default first, then aplay's devices but the default and the null device.
    std::vector<std::string> expected{"default"};
    for (const std::string& name : AplayDevices())
        if (name != "default" && name != "null") expected.push_back(name);
    ASSERT_NE(std::find(expected.begin(), expected.end(), "tintara_desk,DEV=1"), expected.end())
        << "aplay does not read the test's configuration";

    PixelHost host;
    CKvString text;
    CKvObservableSettings store{&text, CKvString("values"), false};
    CKvSettingsController controller(store);
    store.Set(CKvString("System.Sound.Driver"), alsaPosition);
    auto* dialog = new CKvOptionsDialog(host.root.get(), {20, 20, 700, 550}, store, &controller);
    ASSERT_TRUE(dialog->AddPage(CKvString((std::string(TINTARA_SOURCE_DIR) + "/data/options/Sound.kvtp").c_str()),
                                CKvString("Sound")));
    auto* devices = dynamic_cast<CKvDropDown*>(dialog->GetCurrentPage()->FindControl(CKvString("System.Sound.Device")));
    ASSERT_NE(devices, nullptr);
    std::vector<std::string> shown;
    for (int i = 0; i < devices->GetCount(); ++i) shown.push_back(devices->GetItem(i).text.Str());
    EXPECT_EQ(shown, expected);

    // The position stored is the one the driver opens: the name with commas is not split into others.
    const auto desk = static_cast<int>(std::find(shown.begin(), shown.end(), "tintara_desk,DEV=1") - shown.begin());
    ASSERT_LT(desk, devices->GetCount());
    devices->SetCurrentIndex(desk, true);
    host.Dispatch();
    EXPECT_EQ(store.GetString(CKvString("System.Sound.Device"), CKvString()).Str(), std::to_string(desk));
    EXPECT_EQ(EnumerateSoundDevices(ESoundDriverKind::Alsa).at(static_cast<std::size_t>(desk)), "tintara_desk,DEV=1");
    EXPECT_EQ(dialog->GetMessage().Str(), "Please restart the program for this setting to take effect.");
    // Built again, the page shows the stored device.
    ASSERT_TRUE(dialog->AddPage(CKvString("<checkbox name=\"Other\">"), CKvString("Other")));
    dialog->SelectPage(1);
    dialog->SelectPage(0);
    devices = dynamic_cast<CKvDropDown*>(dialog->GetCurrentPage()->FindControl(CKvString("System.Sound.Device")));
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->GetCurrentIndex(), desk);
    delete dialog;
}

}  // namespace
