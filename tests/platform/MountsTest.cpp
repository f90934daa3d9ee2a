#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Mounts.h"
#include "support/TempFolder.h"

TEST(Mounts, ListsDevicesAndNetworkSharesWithTheirLabels) {
    const std::string table =
        "overlay / overlay rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/Card\\040A vfat rw 0 0\n"
        "/dev/sdc1 /mnt/scratch/ ext4 rw 0 0\n"
        "/dev/sdb1 /media/Card\\040A vfat rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "filer:/export/shots /net/shots nfs4 rw 0 0\n"
        "//nas.local/Grading /mnt/grading cifs rw 0 0\n";
    const std::map<std::string, std::string> labels = {{"/dev/sdb1", "CARD A"}};
    const auto mounts = platform::ParseMounts(table, labels);
    ASSERT_EQ(mounts.size(), 4u);
    const struct {
        const char* point;
        const char* label;
        bool network;
    } expected[] = {{"/media/Card A", "CARD A", false},
                    {"/mnt/scratch", "scratch", false},
                    {"/net/shots", "filer", true},
                    {"/mnt/grading", "nas.local", true}};
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(mounts[i].mountPoint, expected[i].point) << i;
        EXPECT_EQ(mounts[i].label, expected[i].label) << i;
        EXPECT_EQ(mounts[i].network, expected[i].network) << i;
    }
    EXPECT_EQ(platform::NetworkServer("\\\\srv\\share"), "srv");
}

TEST(Mounts, ReadsUdevLabelLinksAndDecodesTheirEscapes) {
    TempFolder folder;
    folder.WriteFile("dev/sdb1", "");
    folder.WriteFile("by-label/.keep", "");
    ASSERT_EQ(::unlink(folder.File("by-label/.keep").c_str()), 0);
    ASSERT_EQ(::symlink("../dev/sdb1", folder.File("by-label/DAY\\x201\\x2fB").c_str()), 0);
    const auto labels = platform::ReadDiskLabels(folder.File("by-label"));
    ASSERT_EQ(labels.size(), 1u);
    char resolved[4096];
    ASSERT_NE(::realpath(folder.File("dev/sdb1").c_str(), resolved), nullptr);
    EXPECT_EQ(labels.begin()->first, resolved);
    EXPECT_EQ(labels.begin()->second, "DAY 1/B");
    EXPECT_TRUE(platform::ReadDiskLabels(folder.File("missing")).empty());
}
