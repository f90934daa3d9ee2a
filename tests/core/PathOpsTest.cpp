#include "core/PathOps.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "support/TempFolder.h"

TEST(PathOps, ChecksAndRepairsNamesAndPaths) {
    EXPECT_FALSE(IsValidFileName("a:b"));
    EXPECT_TRUE(IsValidFileName("é.txt"));
    EXPECT_TRUE(IsValidFileName(""));
    EXPECT_FALSE(IsValidFileName("a/b"));
    EXPECT_FALSE(IsValidFileName("a\x80"));  // a continuation byte in first place
    EXPECT_TRUE(IsValidPath("/media/my shots/é.dpx"));
    EXPECT_TRUE(IsValidPath("C:/x"));
    EXPECT_FALSE(IsValidPath("C:/a:b"));
    EXPECT_FALSE(IsValidPath("C:\\x"));

    const struct {
        const char* text;
        bool path;
        const char* repaired;
    } cases[] = {
        {"a?b*c", false, "a_b_c"},  {"a\x80z", false, "az"}, {"/a/b:c", true, "/a/b_c"},
        {"C:/a:b", true, "C:/a_b"}, {"1:/x", true, "1_/x"},  {"/a\\b|c", true, "/a_b_c"},
        {"é/x", false, "é_x"},      {"\xC3", false, ""},     {"/keep/root", true, "/keep/root"},
    };
    for (const auto& c : cases) {
        CKvString text(c.text);
        if (c.path) {
            MakeValidPath(text, '_');
        } else {
            MakeValidFileName(text, '_');
        }
        EXPECT_EQ(text, c.repaired) << c.text;
    }

    EXPECT_TRUE(IsSimpleName("shot_01-a.dpx"));
    EXPECT_FALSE(IsSimpleName("é"));
    CKvString simple("a b/é");
    MakeSimpleName(simple, '-');
    EXPECT_EQ(simple, "a-b---");
}

TEST(PathOps, ExtensionsAndFolders) {
    EXPECT_EQ(GetFrameFileExtension("/seq/shot.0001.dpx"), ".dpx");
    EXPECT_EQ(GetFrameFileExtension("shot.dpx.0001"), ".dpx");
    EXPECT_EQ(GetFrameFileExtension("shot.0001"), "");
    EXPECT_EQ(GetFrameFileExtension("name"), "");

    CKvString path("/a/grade");
    EXPECT_TRUE(SetDefaultExtension(path, "xml"));
    EXPECT_EQ(path, "/a/grade.xml");
    EXPECT_FALSE(SetDefaultExtension(path, ".txt"));

    EXPECT_TRUE(IsInFolder("/a/b", "/a"));
    EXPECT_TRUE(IsInFolder("/a/b", "/a/"));
    EXPECT_TRUE(IsInFolder("/a", "/a"));
    EXPECT_FALSE(IsInFolder("/ab", "/a"));
    EXPECT_FALSE(IsInFolder("/A/b", "/a"));  // file identity is case-sensitive
}

TEST(PathOps, MakeRelativeKeepsRootsApart) {
    const struct {
        const char* path;
        const char* base;
        bool made;
        const char* result;
    } cases[] = {
        {"/a/b/c.dpx", "/a/x/y", true, "../../b/c.dpx"},
        {"/a/b/c.dpx", "/a", true, "b/c.dpx"},
        {"/a/b/c.dpx", "/a/", true, "b/c.dpx"},
        {"/foobar/x", "/foo", true, "../foobar/x"},  // components compare whole
        {"/a/b", "/a/b", true, ""},
        {"/x/y", "/a/b", true, "../../x/y"},  // the root is shared, so the top folders may differ
        {"C:/a/b/c.dpx", "C:/a/x/y", true, "../../b/c.dpx"},
        {"C:/a/b/c.dpx", "D:/a", false, "C:/a/b/c.dpx"},
        {"//srv/share/a/b", "//srv/share/a", true, "b"},
        {"//srv/share/a", "//srv/other/a", false, "//srv/share/a"},
        {"//srv/share/a", "/a", false, "//srv/share/a"},
        {"/a/b", "C:/a", false, "/a/b"},
        {"a/b", "/a", false, "a/b"},
        {"/A/b", "/a", true, "../A/b"},
    };
    for (const auto& c : cases) {
        CKvString path(c.path);
        EXPECT_EQ(MakeRelative(path, c.base), c.made) << c.path << " in " << c.base;
        EXPECT_EQ(path, c.result) << c.path << " in " << c.base;
    }
}

TEST(PathOps, ExpandEnvironmentVariables) {
    ::setenv("TINTARA_TEST_VAR", "/tmp/%TINTARA_TEST_VAR%", 1);
    ::unsetenv("TINTARA_TEST_UNSET");
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%TINTARA_TEST_VAR%/x", "/tmp/%TINTARA_TEST_VAR%/x"},  // a value is never expanded again
        {"50%", "50%"},
        {"a%%b", "a%%b"},
        {"%%TINTARA_TEST_VAR%", "%/tmp/%TINTARA_TEST_VAR%"},
        {"[%TINTARA_TEST_UNSET%]", "[]"},
    };
    for (const auto& [text, expanded] : cases) {
        CKvString s(text);
        ExpandEnvironmentVariables(s);
        EXPECT_EQ(s, expanded) << text;
    }
}

TEST(PathOps, LoadAndSaveWholeFiles) {
    TempFolder folder;
    folder.WriteFile("text", "a\r\nb\rc\n");
    CKvString text("left over");
    ASSERT_TRUE(LoadFromFile(text, folder.File("text").c_str(), false));
    EXPECT_EQ(text, "a\nb\nc\n");
    ASSERT_TRUE(LoadFromFile(text, folder.File("text").c_str(), true));
    EXPECT_EQ(text, "a\r\nb\rc\n");
    EXPECT_FALSE(LoadFromFile(text, folder.File("missing").c_str(), false));
    EXPECT_TRUE(text.IsEmpty());

    // Blanks, UTF-8 and a path written on Windows all name the same real file.
    const CKvString path = CKvString(folder.Path().c_str()) + "my grades\\é.txt";
    folder.WriteFile("my grades/keep", "");
    ASSERT_TRUE(SaveToFile("line\n", path, false));
    EXPECT_EQ(folder.ReadFile("my grades/é.txt"), "line\n");
}

TEST(PathOps, AFailedSaveKeepsTheOldFile) {
    TempFolder folder;
    folder.WriteFile("settings.xml", "<old/>");
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 1024;  // larger files cannot be written
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved1 = SaveToFile(CKvString::Repeat('x', 5000), folder.File("settings.xml").c_str(), false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved1);
    EXPECT_EQ(folder.ReadFile("settings.xml"), "<old/>");

    EXPECT_FALSE(SaveToFile("x", "/dev/full", true));
    EXPECT_FALSE(SaveToFile("x", folder.File("no such folder/f").c_str(), true));
}

TEST(PathOps, TimestampNameIsSimple) {
    const CKvString name = MakeTimestampName();
    EXPECT_TRUE(name.StartsWith("_d")) << name.GetText();
    EXPECT_NE(name.Find("_t"), -1) << name.GetText();
    EXPECT_TRUE(IsSimpleName(name)) << name.GetText();
    // The date's and time's separators ('/', ':') have become '-'.
    EXPECT_EQ(name.Find("/"), -1);
    EXPECT_EQ(name.Find(":"), -1);
}

TEST(PathOps, MediaPathsRefuseProtocolCharacters) {
    CKvString reason;
    for (const char* good : {"/media/my shot %d/é.dpx", "/a#b?c.dpx", ""}) {
        EXPECT_TRUE(CheckMediaPath(good, reason)) << good;
    }
    const struct {
        const char* path;
        const char* named;
    } bad[] = {{"/a\"b.dpx", "double quote"}, {"/a|b", "bar"}, {"/a\\b", "backslash"}, {"/a\tb", "control"}};
    for (const auto& [path, named] : bad) {
        EXPECT_FALSE(CheckMediaPath(path, reason)) << path;
        EXPECT_NE(reason.Find(named), -1) << reason.GetText();
        EXPECT_NE(reason.Find(path), -1) << reason.GetText();
    }
}
