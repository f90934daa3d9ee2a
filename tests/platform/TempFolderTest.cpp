#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

TEST(TempFolder, IsFreshServesAsUserFolderAndGoesAwayWithoutFollowingLinks) {
    TempFolder keep;
    keep.WriteFile("kept.txt", "x");
    std::string path;
    {
        TempFolder folder;
        path = folder.Path();
        EXPECT_EQ(path.back(), '/');
        EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Velmora/Tintara/6.0/", folder.UserFolder());
        EXPECT_TRUE(std::filesystem::is_directory(folder.UserFolder()));
        folder.WriteFile("a/b/c.txt", "abc");
        EXPECT_EQ(folder.ReadFile("a/b/c.txt"), "abc");
        ASSERT_EQ(::symlink(keep.Path().c_str(), folder.File("a/link").c_str()), 0);
        ASSERT_EQ(::chmod(folder.File("a/b").c_str(), 0), 0);  // a test that took rights away
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(keep.ReadFile("kept.txt"), "x");
    EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Velmora/Tintara/6.0/", keep.UserFolder());
}
