#include "core/FileFinder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TempFolder.h"

namespace {

std::vector<std::string> Names(const std::string& path, bool includeHidden) {
    CKvFileFinder finder(CKvString(path.c_str()), includeHidden);
    std::vector<std::string> names;
    while (finder.Next()) names.push_back(finder.GetName().Str());
    return names;
}

}  // namespace

TEST(FileFinder, ListsSortedMatchesCaseSensitivelyWithDotEntriesFirst) {
    TempFolder folder;
    folder.WriteFile("shots/a.dpx", "1");
    folder.WriteFile("shots/A.dpx", "22");
    folder.WriteFile("shots/b.CIN", "");
    folder.WriteFile("shots/my shot é.dpx", "");
    folder.WriteFile("shots/README", "");
    folder.WriteFile("shots/.korvex.test", "");
    folder.WriteFile("shots/sub/x", "");
    const std::string shots = folder.File("shots/");
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(shots + "*.DPX;*.cin", false), (V{"A.dpx", "a.dpx", "b.CIN", "my shot é.dpx"}));
    EXPECT_EQ(Names(shots + "*.*", false), (V{".", "..", "A.dpx", "README", "a.dpx", "b.CIN", "my shot é.dpx", "sub"}));
    EXPECT_EQ(Names(shots + "*", true),
              (V{".", "..", ".korvex.test", "A.dpx", "README", "a.dpx", "b.CIN", "my shot é.dpx", "sub"}));
    EXPECT_EQ(Names(folder.File("shots/sub/nothing*"), true), V{});
    EXPECT_EQ(Names(folder.File("missing/*"), true), V{});
    EXPECT_EQ(Names("C:/media/*", true), V{});
    EXPECT_EQ(Names("//server/share/*", true), V{});
}

TEST(FileFinder, TellsKindsPathsSizesAndLinks) {
    TempFolder folder;
    folder.WriteFile("f/a.dpx", "12345");
    folder.WriteFile("f/sub/x", "");
    ASSERT_EQ(::symlink("sub", folder.File("f/link").c_str()), 0);
    CKvFileFinder finder(CKvString(folder.File("f/*").c_str()), false);
    ASSERT_TRUE(finder.Next());
    EXPECT_TRUE(finder.IsDotEntry());
    EXPECT_TRUE(finder.IsFolder());
    ASSERT_TRUE(finder.Next());
    EXPECT_TRUE(finder.IsDotEntry());
    ASSERT_TRUE(finder.Next());
    EXPECT_EQ(finder.GetName(), "a.dpx");
    EXPECT_EQ(finder.GetPath(), folder.File("f/a.dpx").c_str());
    EXPECT_FALSE(finder.IsFolder());
    EXPECT_EQ(finder.GetSize(), 5u);
    EXPECT_GT(finder.GetModificationTime(), 1600000000);
    EXPECT_GT(finder.GetCreationTime(), 1600000000);
    ASSERT_TRUE(finder.Next());
    EXPECT_EQ(finder.GetName(), "link");
    EXPECT_TRUE(finder.IsFolder());
    EXPECT_TRUE(finder.IsSymbolicLink());
    ASSERT_TRUE(finder.Next());
    EXPECT_EQ(finder.GetName(), "sub");
    EXPECT_FALSE(finder.IsSymbolicLink());
    EXPECT_FALSE(finder.Next());
}

TEST(FileFinder, PathOfANameWithABackslashIsThatEntry) {
    // Here a backslash is a byte of a name: "..\victim" is a file of sub, and reading it as "../victim" would
    // name the file beside sub, which a folder deletion walking these paths would then remove.
    TempFolder folder;
    folder.WriteFile("f/victim", "kept");
    folder.WriteFile("f/sub/..\\victim", "12");
    CKvFileFinder finder(CKvString(folder.File("f/sub/*").c_str()), false);
    while (finder.Next() && finder.IsDotEntry()) {
    }
    EXPECT_EQ(finder.GetName(), "..\\victim");
    EXPECT_EQ(finder.GetPath(), (folder.File("f/sub/") + "..\\victim").c_str());
    EXPECT_EQ(finder.GetSize(), 2u);
    EXPECT_FALSE(finder.Next());
}

TEST(FileFinder, NetworkPlacesAreFolderEntries) {
    CKvFileFinder finder("//", false);
    while (finder.Next()) {
        EXPECT_TRUE(finder.IsNetworkEntry());
        EXPECT_TRUE(finder.IsFolder());
        EXPECT_FALSE(finder.IsDotEntry());
        EXPECT_EQ(finder.GetSize(), 0u);
        EXPECT_EQ(finder.GetModificationTime(), -1);
        EXPECT_TRUE(finder.GetPath().StartsWith("/"));
    }
}
