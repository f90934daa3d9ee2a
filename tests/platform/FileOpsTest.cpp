#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/FileOps.h"
#include "platform/Listing.h"
#include "platform/PathRules.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

TEST(PathRules, PathsWrittenOnOtherMachinesAreForeign) {
    const struct {
        const char* path;
        bool foreign;
    } cases[] = {{"C:/media/a.dpx", true},
                 {"c:\\media", true},
                 {"//server/share/a", true},
                 {"\\\\server\\share", true},
                 {"/media/a.dpx", false},
                 {"media/C:", false},
                 {"", false},
                 {"/", false},
                 {"1:/x", false}};
    for (const auto& [path, foreign] : cases) EXPECT_EQ(platform::IsForeignPath(path), foreign) << path;
}

TEST(ListFolder, IsSortedCaseSensitiveAndTellsLinksAndKinds) {
    TempFolder folder;
    folder.WriteFile("a.dpx", "1");
    folder.WriteFile("A.dpx", "22");
    folder.WriteFile("my shot é.dpx", "");
    folder.WriteFile("sub/x", "");
    ASSERT_EQ(::symlink("sub", folder.File("link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", folder.File("dangling").c_str()), 0);
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(platform::ListFolder(folder.Path(), entries));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{".config", "A.dpx", "a.dpx", "dangling", "link", "my shot é.dpx", "sub"}));
    EXPECT_EQ(entries[1].kind, platform::EEntryKind::File);
    EXPECT_EQ(entries[3].kind, platform::EEntryKind::Other);
    EXPECT_TRUE(entries[3].symbolicLink);
    EXPECT_EQ(entries[4].kind, platform::EEntryKind::Folder);
    EXPECT_TRUE(entries[4].symbolicLink);
    EXPECT_FALSE(entries[6].symbolicLink);

    platform::PathFacts facts;
    ASSERT_TRUE(platform::QueryPath(folder.File("A.dpx"), facts));
    EXPECT_EQ(facts.size, 2u);
    EXPECT_GT(facts.modificationTime, 1600000000);
    EXPECT_FALSE(platform::ListFolder(folder.File("missing"), entries));
    EXPECT_FALSE(platform::ListFolder("//server/share", entries));
}

TEST(RemoveFolder, RemovesLinksButNeverWhatTheyPointTo) {
    TempFolder outside, folder;
    outside.WriteFile("keep/precious.dpx", "frame");
    folder.WriteFile("tree/sub/deeper/file", "");
    ASSERT_EQ(::symlink(outside.File("keep").c_str(), folder.File("tree/sub/link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("keep").c_str(), folder.File("top-link").c_str()), 0);

    EXPECT_FALSE(platform::RemoveFolder(folder.File("top-link"), true));
    EXPECT_FALSE(platform::RemoveFolder(folder.File("top-link/"), true));
    EXPECT_EQ(platform::RemoveFolder(folder.File("tree"), false).code, ENOTEMPTY);
    ASSERT_TRUE(platform::RemoveFolder(folder.File("tree/"), true));
    EXPECT_FALSE(std::filesystem::exists(folder.File("tree")));
    EXPECT_EQ(outside.ReadFile("keep/precious.dpx"), "frame");
}

TEST(CopyRegularFile, CopiesAndRefusesToCopyAFileOntoItself) {
    TempFolder folder;
    folder.WriteFile("a.dpx", "frame bytes");
    ASSERT_EQ(::link(folder.File("a.dpx").c_str(), folder.File("hard.dpx").c_str()), 0);
    ASSERT_EQ(::symlink("a.dpx", folder.File("soft.dpx").c_str()), 0);
    for (const char* name : {"a.dpx", "hard.dpx", "soft.dpx"})
        EXPECT_FALSE(platform::CopyRegularFile(folder.File("a.dpx"), folder.File(name), false)) << name;
    EXPECT_EQ(folder.ReadFile("a.dpx"), "frame bytes");

    ASSERT_TRUE(platform::CopyRegularFile(folder.File("a.dpx"), folder.File("b.dpx"), false));
    EXPECT_EQ(folder.ReadFile("b.dpx"), "frame bytes");
    EXPECT_EQ(platform::CopyRegularFile(folder.File("a.dpx"), folder.File("b.dpx"), true).code, EEXIST);
    EXPECT_EQ(platform::CopyRegularFile(folder.File("none"), folder.File("c.dpx"), false).code, ENOENT);
}

// A disk that fills part-way through a copy: a preset duplicated beside its original must not appear as a
// truncated file under its new name, and a backup copied over an older one must leave the older one whole.
TEST(CopyRegularFile, AFailedCopyLeavesNoPartialFileAndTheOldTarget) {
    TempFolder folder;
    folder.WriteFile("look.afp", std::string(100000, 'x'));
    folder.WriteFile("backup.afp", "older backup");
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    platform::Status duplicate, backup;
    {
        FileSizeLimit limit(4096);
        duplicate = platform::CopyRegularFile(folder.File("look.afp"), folder.File("look copy.afp"), true);
        backup = platform::CopyRegularFile(folder.File("look.afp"), folder.File("backup.afp"), false);
    }
    EXPECT_EQ(duplicate.code, EFBIG) << duplicate.message;
    EXPECT_EQ(backup.code, EFBIG) << backup.message;
    EXPECT_EQ(entries(), before) << "neither the partial copy nor a temporary file stays";
    EXPECT_EQ(folder.ReadFile("backup.afp"), "older backup");

    // A copy that is whole replaces the link's file, not the link, and keeps the source's mode.
    ASSERT_EQ(::chmod(folder.File("look.afp").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("backup.afp", folder.File("latest.afp").c_str()), 0);
    ASSERT_TRUE(platform::CopyRegularFile(folder.File("look.afp"), folder.File("latest.afp"), false));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("latest.afp")));
    EXPECT_EQ(folder.ReadFile("backup.afp"), std::string(100000, 'x'));
    struct stat facts {};
    ASSERT_EQ(::stat(folder.File("backup.afp").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0640u);
    EXPECT_EQ(platform::CopyRegularFile(folder.File("look.afp"), folder.File("latest.afp"), true).code, EEXIST);
}

TEST(RenameNoReplace, NeverReplacesAnExistingFileOrFolder) {
    TempFolder folder;
    folder.WriteFile("a.0001.dpx", "first");
    folder.WriteFile("b.0001.dpx", "second");
    folder.WriteFile("dir/x", "");
    folder.WriteFile("other/y", "");

    const platform::Status refused = platform::RenameNoReplace(folder.File("a.0001.dpx"), folder.File("b.0001.dpx"));
    EXPECT_EQ(refused.code, EEXIST);
    EXPECT_NE(refused.message.find("b.0001.dpx"), std::string::npos) << refused.message;
    EXPECT_EQ(folder.ReadFile("a.0001.dpx"), "first");
    EXPECT_EQ(folder.ReadFile("b.0001.dpx"), "second");
    EXPECT_EQ(platform::RenameNoReplace(folder.File("dir"), folder.File("other")).code, EEXIST);
    EXPECT_EQ(folder.ReadFile("other/y"), "");
    EXPECT_EQ(folder.ReadFile("dir/x"), "");

    ASSERT_TRUE(platform::RenameNoReplace(folder.File("a.0001.dpx"), folder.File("shot \"é\" 1.dpx")));
    EXPECT_EQ(folder.ReadFile("shot \"é\" 1.dpx"), "first");
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.0001.dpx")));
    EXPECT_EQ(platform::RenameNoReplace(folder.File("missing"), folder.File("c")).code, ENOENT);
}
