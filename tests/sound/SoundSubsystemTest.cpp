#include <gtest/gtest.h>

#include <string>

#include "LogLines.h"
#include "core/settings/Settings.h"
#include "sound/SoundSubsystem.h"

// Kind 0 is always first in the list and has the one device "(null)": every number above 0 is invalid there.
TEST(SoundSubsystem, DeviceListFromTheSettingsIsCheckedAndWrittenBack) {
    const struct {
        const char* devices;
        const char* written;
        int invalid;
    } cases[] = {
        {"3, 1, x", "0, 0", 2},
        {" 0\t,\r\n0 ", "0, 0", 0},
        {"x, y", "0", 0},
        // Eight items are looked at, the ones that do not parse among them.
        {"x,0,0,0,0,0,0,0,0", "0, 0, 0, 0, 0, 0, 0", 0},
        {"0,0,0,0,0,0,0,0,0,0", "0, 0, 0, 0, 0, 0, 0, 0", 0},
    };
    for (const auto& c : cases) {
        CKvSettings settings(CKvString(), CKvString("values"), false);
        settings.Set(CKvString("System.Sound.Driver"), CKvString("0"));
        settings.Set(CKvString("System.Sound.Device"), CKvString(c.devices));
        LogLines log;
        const SKvSoundConfig config = SKvSoundConfig::FromSettings(settings, &log);
        SetSoundLogger(nullptr);
        EXPECT_EQ(config.kind, ESoundDriverKind::None);
        EXPECT_EQ(settings.GetString(CKvString("System.Sound.Device"), CKvString()).GetText(), std::string(c.written))
            << c.devices;
        EXPECT_EQ(log.Count("Invalid sound device number"), c.invalid) << c.devices;
        EXPECT_EQ(log.Count("Successfully initialized sound subsystem."), 1);
    }
}

TEST(SoundSubsystem, DriverPositionOutsideTheListFallsBackAndFormatKeysGetDefaults) {
    CKvSettings settings(CKvString(), CKvString("values"), false);
    settings.Set(CKvString("System.Sound.Driver"), CKvString("99"));
    LogLines log;
    const SKvSoundConfig config = SKvSoundConfig::FromSettings(settings, &log);
    SetSoundLogger(nullptr);
    EXPECT_EQ(log.Count("Invalid sound driver number (99) specified in settings - using default"), 1);
    const auto& kinds = EnumerateSoundDrivers();
    EXPECT_EQ(config.kind, kinds[kinds.size() > 1 ? 1 : 0]);
    EXPECT_EQ(settings.GetUInt(CKvString("System.Sound.Driver"), 99), kinds.size() > 1 ? 1u : 0u)
        << "the stored driver is the one used";
    EXPECT_EQ(config.mixingRate, 44100u);
    EXPECT_EQ(config.bitsPerSample, 16u);
    EXPECT_EQ(settings.GetUInt(CKvString("System.Sound.MixingFrequency"), 0), 44100u);
    EXPECT_DOUBLE_EQ(settings.GetDouble(CKvString("System.Sound.StartupLatency"), 0), 0.05);
}
