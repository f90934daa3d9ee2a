#include "core/SystemInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/settings/Settings.h"

TEST(SystemInfo, NamesAndMemory) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(ComputerName(), host);
    EXPECT_FALSE(UserName().IsEmpty());
    EXPECT_FALSE(DomainName().IsEmpty());  // a name or "(Unknown)"
    EXPECT_FALSE(DisplayDeviceId().IsEmpty());
    EXPECT_FALSE(DisplayDriverName(DisplayDeviceId()).IsEmpty());
    const std::uint64_t total = PhysicalMemoryMB(false);
    EXPECT_GT(total, 64u);
    EXPECT_GT(PhysicalMemoryMB(true), 0u);
}

TEST(SystemInfo, NetworkAdapters) {
    EXPECT_EQ(CKvNetworkAdapters::FormatMac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(CKvNetworkAdapters::FormatMac({0xAB, 0xCD}), "AB:CD:00:00:00:00");  // a short address
    const CKvNetworkAdapters adapters;
    for (std::uint32_t i = 0; i < adapters.GetCount(); ++i) {
        EXPECT_EQ(adapters.GetMac(i).GetLength(), 17);
        EXPECT_FALSE(adapters.GetDescription(i).IsEmpty());
    }
    EXPECT_EQ(adapters.GetMac(adapters.GetCount()), "");
    EXPECT_EQ(adapters.GetDescription(adapters.GetCount()), "");
}

TEST(SystemInfo, NetworkAdaptersGoIntoSettingsByIndex) {
    const CKvNetworkAdapters adapters;
    CKvString text;
    CKvSettings settings(&text, "Settings", false);
    adapters.WriteToSettings(settings);
    for (std::uint32_t i = 0; i < adapters.GetCount(); ++i) {
        const CKvString prefix = CKvString("NetAdapter") + CKvString::FromUInt(i);
        EXPECT_EQ(settings.GetString(prefix + ".MAC", ""), adapters.GetMac(i));
        EXPECT_EQ(settings.GetString(prefix + ".Description", ""), adapters.GetDescription(i));
    }
    EXPECT_EQ(settings.GetString(CKvString("NetAdapter") + CKvString::FromUInt(adapters.GetCount()) + ".MAC", "none"),
              "none");
}
