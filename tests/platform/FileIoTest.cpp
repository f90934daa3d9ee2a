#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/FileIo.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace {

std::size_t CountEntries(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

}  // namespace

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    TempFolder folder;
    folder.WriteFile("grade.xml", "old contents");
    const std::size_t before = CountEntries(folder.Path());
    platform::Status status;
    {
        FileSizeLimit limit(4096);
        status = platform::ReplaceFile(folder.File("grade.xml"), std::string(100000, 'x'));
    }
    EXPECT_FALSE(status.Ok());
    EXPECT_EQ(status.code, EFBIG);
    EXPECT_NE(status.message.find("grade.xml"), std::string::npos) << status.message;
    EXPECT_EQ(folder.ReadFile("grade.xml"), "old contents");
    EXPECT_EQ(CountEntries(folder.Path()), before);
}

// A render's new frames are not synced one by one: such a frame still gets its bytes and the usual mode, and
// one that fails leaves neither itself nor a temporary behind. Frames of a frame's size get their blocks before
// their bytes: the file is still exactly its bytes.
TEST(ReplaceFile, ANewFileWrittenUnsyncedIsWholeOrAbsent) {
    for (const std::size_t size : {std::size_t{100000}, (std::size_t{3} << 20) + 5}) {
        TempFolder folder;
        std::string bytes(size, 'x');
        for (std::size_t i = 0; i < size; i += 4093) bytes[i] = static_cast<char>(i / 4093);
        ASSERT_TRUE(platform::ReplaceFile(folder.File("f_0001.dpx"), bytes, platform::ESync::WhenReplacing));
        EXPECT_EQ(folder.ReadFile("f_0001.dpx"), bytes) << size;
        struct stat facts {};
        ASSERT_EQ(::stat(folder.File("f_0001.dpx").c_str(), &facts), 0);
        EXPECT_EQ(static_cast<std::size_t>(facts.st_size), size);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(facts.st_mode & 0777, 0666u & ~mask);
        const std::size_t before = CountEntries(folder.Path());
        platform::Status status;
        {
            FileSizeLimit limit(4096);
            status = platform::ReplaceFile(folder.File("f_0002.dpx"), bytes, platform::ESync::WhenReplacing);
        }
        EXPECT_EQ(status.code, EFBIG) << status.message;
        EXPECT_FALSE(std::filesystem::exists(folder.File("f_0002.dpx")));
        EXPECT_EQ(CountEntries(folder.Path()), before);
    }
}

TEST(ReplaceFile, AFullDeviceIsWrittenInPlaceAndReportsTheFailure) {
    const platform::Status status = platform::ReplaceFile("/dev/full", "bytes");
    EXPECT_EQ(status.code, ENOSPC) << status.message;
    struct stat facts {};
    ASSERT_EQ(::stat("/dev/full", &facts), 0);
    EXPECT_TRUE(S_ISCHR(facts.st_mode));  // still the device, not a file renamed over it
}

TEST(ReplaceFile, KeepsTheModeAndTheLinkAndWritesItsTarget) {
    TempFolder folder;
    folder.WriteFile("real.txt", "old");
    ASSERT_EQ(::chmod(folder.File("real.txt").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.txt", folder.File("link.txt").c_str()), 0);
    ASSERT_TRUE(platform::ReplaceFile(folder.File("link.txt"), "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.txt")));
    EXPECT_EQ(folder.ReadFile("real.txt"), "new");
    struct stat facts {};
    ASSERT_EQ(::stat(folder.File("real.txt").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0640u);
}

TEST(ReplaceFile, RefusesAReadOnlyFileAndKeepsIt) {
    TempFolder folder;
    folder.WriteFile("frame.dpx", "old");
    ASSERT_EQ(::chmod(folder.File("frame.dpx").c_str(), 0444), 0);
    const platform::Status status = platform::ReplaceFile(folder.File("frame.dpx"), "new");
    EXPECT_EQ(status.code, EACCES);
    EXPECT_EQ(status.message, "Cannot open " + folder.File("frame.dpx") + ": Permission denied");
    EXPECT_EQ(folder.ReadFile("frame.dpx"), "old");
    EXPECT_TRUE(platform::CheckWritable(folder.File("absent.dpx"))) << "a new file may be made";
}

// A name as long as the file system takes (255 bytes: 85 three-byte characters) leaves no room for a suffix.
TEST(ReplaceFile, WritesAFileWhoseNameIsAsLongAsTheSystemTakes) {
    TempFolder folder;
    std::string name;
    while (name.size() + 3 <= NAME_MAX - 4) name += "\xE6\x98\xA0";  // 映
    name += ".dpx";
    name.insert(0, NAME_MAX - name.size(), 'a');
    ASSERT_EQ(name.size(), std::size_t{NAME_MAX});
    ASSERT_TRUE(platform::ReplaceFile(folder.File(name), "first"));
    ASSERT_TRUE(platform::ReplaceFile(folder.File(name), "second"));
    EXPECT_EQ(folder.ReadFile(name), "second");
    EXPECT_EQ(CountEntries(folder.Path()), 2u) << "the file and the user folder, no temporary";
}

TEST(ReadWholeFile, ReadsFilesWhoseSizeIsNotKnownAndReportsMissingOnes) {
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile("/proc/self/status", bytes));  // stat says 0 bytes
    EXPECT_NE(bytes.find("Name:"), std::string::npos);

    TempFolder folder;
    folder.WriteFile("nul", std::string("a\0b", 3));
    ASSERT_TRUE(platform::ReadWholeFile(folder.File("nul"), bytes));
    EXPECT_EQ(bytes, std::string("a\0b", 3));

    const platform::Status missing = platform::ReadWholeFile(folder.File("missing"), bytes);
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_EQ(missing.message, "Cannot open " + folder.File("missing") + ": No such file or directory");
    EXPECT_EQ(platform::ReadWholeFile(folder.Path(), bytes).code, EISDIR);
}

TEST(ReadFileStart, ReadsAtMostTheStartAndReportsMissingOnes) {
    TempFolder folder;
    folder.WriteFile("ten", "0123456789");
    std::string bytes = "left over";
    ASSERT_TRUE(platform::ReadFileStart(folder.File("ten"), 4, bytes));
    EXPECT_EQ(bytes, "0123");
    ASSERT_TRUE(platform::ReadFileStart(folder.File("ten"), 64, bytes));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(platform::ReadFileStart(folder.File("missing"), 4, bytes).code, ENOENT);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(platform::ReadFileStart(folder.Path(), 4, bytes).code, EISDIR);
}

// A finished movie takes the earlier one's place whole, or fails and names the file it could not move.
TEST(MoveIntoPlace, ReplacesTheEarlierFileOrReportsWhatItCouldNotMove) {
    TempFolder folder;
    folder.WriteFile(".take.mov.partial", "new take");
    folder.WriteFile("take.mov", "earlier take");
    ASSERT_TRUE(platform::MoveIntoPlace(folder.File(".take.mov.partial"), folder.File("take.mov")).Ok());
    EXPECT_EQ(folder.ReadFile("take.mov"), "new take");
    EXPECT_FALSE(std::filesystem::exists(folder.File(".take.mov.partial")));

    const platform::Status missing = platform::MoveIntoPlace(folder.File(".gone.partial"), folder.File("take.mov"));
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_NE(missing.message.find(".gone.partial"), std::string::npos) << missing.message;
    EXPECT_EQ(folder.ReadFile("take.mov"), "new take");
}
