#include "core/Path.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

TEST(Path, SplitPathTakesLinuxAndForeignPathsApart) {
    const struct {
        const char* path;
        const char* drive;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/media/shot/a.0001.dpx", "", "/media/shot/", "a.0001", ".dpx"},
        {"\"C:\\a\\b.txt\"", "C:", "/a/", "b", ".txt"},  // written on Windows, quoted
        {"//server/share/x.cin", "", "//server/share/", "x", ".cin"},
        {"/my shots/é.tif", "", "/my shots/", "é", ".tif"},
        {"/a/./b/../c", "", "/a/", "c", ""},
        {"name", "", "", "name", ""},
        {"/a/.hidden", "", "/a/", "", ".hidden"},
    };
    for (const auto& c : cases) {
        CKvString drive, folder, name, extension;
        SplitPath(c.path, &drive, &folder, &name, &extension);
        EXPECT_EQ(drive, c.drive) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

TEST(Path, MakePathKeepsTheRootWhicheverPartHoldsIt) {
    const struct {
        const char* drive;
        const char* folder;
        const char* name;
        const char* extension;
        const char* path;
    } cases[] = {
        {"C:", "\\a\\", "b", "txt", "C:/a/b.txt"},
        {"", "/a", "b", ".txt", "/a/b.txt"},
        {"", "", "/abs/file", "", "/abs/file"},  // a name that is an absolute path stays one
        {"", "", ".\\b", ".txt", "b.txt"},
        {"/root", "x", "", "", "/root/x/"},
        {"", "/a/", "/b", "", "/a/b"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakePath(c.drive, c.folder, c.name, c.extension), c.path) << c.path;
}

TEST(Path, FolderAndNameParts) {
    EXPECT_EQ(GetFolder("/a/b/c.dpx"), "/a/b/");
    EXPECT_EQ(GetFolder("c.dpx"), "");
    EXPECT_EQ(GetFolder("C:x.txt"), "C:/");
    EXPECT_EQ(GetFileName("/a/b/c.dpx"), "c.dpx");
    EXPECT_EQ(GetFileExtension("/a/b.c/d"), "");
    EXPECT_EQ(GetParentFolder("/a/b/"), "/a/");
    EXPECT_EQ(GetParentFolder("/a/"), "/");
    EXPECT_EQ(GetParentFolder("/"), "");
    EXPECT_EQ(GetFolderName("/a/b c/"), "b c");
}

TEST(Path, IsAbsolutePath) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/a/b", true},  {"//srv/share", true}, {"\\\\srv\\share", true}, {"C:/a", true},
        {"c:\\a", true}, {"/a/../b", false},    {"/a/./b", false},        {"/shots/a..b.dpx", true},
        {"a/b", false},  {"", false},           {"C:a", false},           {"~/x", false},
    };
    for (const auto& [path, absolute] : cases) EXPECT_EQ(IsAbsolutePath(path), absolute) << path;
}

TEST(Path, MakeAbsolutePath) {
    const CKvString home = GetSpecialFolder(ESpecialFolder::Home);
    ASSERT_FALSE(home.IsEmpty());
    const struct {
        CKvString path;
        const char* base;
        CKvString result;
    } cases[] = {
        {"~", "/work", home},
        {"~/x", "/work", home + "/x/"},
        {"/a", "/work/base", "/a"},  // the root of an absolute path stays
        {"/a/../b", "/work", "/b"},
        {"D:\\grades\\x.xml", "/work", "D:/grades/x.xml"},  // written elsewhere: kept, never joined
        {"shots/a.dpx", "/work/base", "/work/base/shots/a.dpx"},
        {"../a.dpx", "/work/base/", "/work/a.dpx"},
        {"a", "", "/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeAbsolutePath(c.path, c.base), c.result) << c.path.GetText();
}

TEST(Path, DisplayLabelsStandForWholeLeadingFolders) {
    const CKvString home = GetSpecialFolder(ESpecialFolder::Home);
    CKvString path = home + "/shots";
    AbbreviateHomePath(path);
    EXPECT_EQ(path, "Home/shots");
    ExpandHomeLabel(path);
    EXPECT_EQ(path, home + "/shots");
    path = "~/x";
    ExpandHomeLabel(path);
    EXPECT_EQ(path, home + "/x");
    path = home + "2/x";  // only a whole component is the home folder
    AbbreviateHomePath(path);
    EXPECT_EQ(path, home + "2/x");
    path = "Homework/x";
    ExpandHomeLabel(path);
    EXPECT_EQ(path, "Homework/x");

    CKvString networkBrowse = "///1|//srv|x|prov:/plain/path";
    StripNetworkBrowsePrefix(networkBrowse);
    EXPECT_EQ(networkBrowse, "/plain/path");
}

TEST(Path, ProgramAndSpecialFolders) {
    EXPECT_EQ(GetProgramFileName(), "core_tests");
    EXPECT_TRUE(GetProgramFolder().EndsWith("/tests/"));
    EXPECT_TRUE(IsAbsolutePath(GetCurrentFolder()));
    TempFolder folder;  // points XDG_CONFIG_HOME into itself
    EXPECT_EQ((GetSpecialFolder(ESpecialFolder::ApplicationData) + "/").Str(), folder.Path() + ".config/");
}
