#include <gtest/gtest.h>

#include "platform/Machine.h"
#include "platform/Mounts.h"
#include "support/TempFolder.h"

TEST(CgroupMemoryLimit, TakesTheSmallestLimitOfTheGroupAndItsParents) {
    TempFolder root;
    root.WriteFile("user.slice/memory.max", "8589934592\n");
    root.WriteFile("user.slice/job/memory.max", "max\n");
    root.WriteFile("memory/ci/memory.limit_in_bytes", "9223372036854771712\n");  // v1: unlimited
    const std::string base = root.Path().substr(0, root.Path().size() - 1);
    EXPECT_EQ(platform::CgroupMemoryLimit("0::/user.slice/job\n", base), 8589934592u);
    EXPECT_EQ(platform::CgroupMemoryLimit("5:memory:/ci\n0::/\n", base), std::nullopt);
    root.WriteFile("memory/ci/memory.limit_in_bytes", "1073741824\n");
    EXPECT_EQ(platform::CgroupMemoryLimit("5:cpu,memory:/ci\n", base), 1073741824u);
}

TEST(Machine, FactsArePlausible) {
    EXPECT_GT(platform::PhysicalMemoryBytes(), 64u << 20);
    EXPECT_LE(platform::AvailableMemoryBytes(), platform::PhysicalMemoryBytes() * 2);
    EXPECT_GT(platform::ResidentBytes(), 0u);
    EXPECT_GE(platform::ProcessorCount(), 1u);
    EXPECT_FALSE(platform::HostName().empty());
    for (const auto& adapter : platform::ListNetworkInterfaces()) {
        EXPECT_NE(adapter.name, "lo");
        EXPECT_FALSE(adapter.address.empty()) << adapter.name;
    }
}

TEST(NetworkMounts, KeepsNetworkFileSystemsAndDecodesBlanks) {
    const auto mounts = platform::ParseNetworkMounts(
        "/dev/sda1 / ext4 rw 0 0\n"
        "//nas/Grading\\040Room /mnt/grading\\040room cifs rw 0 0\n"
        "filer:/export/media /mnt/media nfs4 ro 0 0\n"
        "proc /proc proc rw 0 0\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].source, "//nas/Grading Room");
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/grading room");
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/media");
    EXPECT_EQ(mounts[1].type, "nfs4");
}
