#include "core/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "core/FileCopy.h"
#include "core/StdPipe.h"
#include "support/TempFolder.h"

namespace {

CKvString At(const TempFolder& folder, const char* name) {
    return CKvString(folder.File(name).c_str());
}

}  // namespace

TEST(FileSystem, ExistenceAndWriteTests) {
    TempFolder folder;
    folder.WriteFile("a.dpx", "x");
    folder.WriteFile("empty/.keep", "");
    ASSERT_EQ(::unlink(folder.File("empty/.keep").c_str()), 0);
    EXPECT_TRUE(FileExists(At(folder, "a.dpx"), false));
    EXPECT_FALSE(FileExists(At(folder, "A.dpx"), true));  // case-sensitive
    EXPECT_FALSE(FileExists(At(folder, "empty"), true));  // a folder is not a file
    EXPECT_TRUE(FolderExists(At(folder, "empty")));
    EXPECT_TRUE(FolderExists(At(folder, "empty/")));
    EXPECT_FALSE(FolderExists(At(folder, "a.dpx")));
    EXPECT_FALSE(FolderExists("//server/share/"));
    EXPECT_FALSE(FileExists("C:/a.dpx", true));

    EXPECT_TRUE(IsFileWritable(At(folder, "new.txt")));  // created empty
    EXPECT_EQ(folder.ReadFile("new.txt"), "");
    EXPECT_TRUE(std::filesystem::exists(folder.File("new.txt")));
    folder.WriteFile("locked.look", "grade");
    ASSERT_EQ(::chmod(folder.File("locked.look").c_str(), 0444), 0);
    EXPECT_FALSE(IsFileWritable(At(folder, "locked.look"))) << "read-only for root too, as its save will be";
    EXPECT_TRUE(IsFolderWritable(At(folder, "empty")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("empty/.korvex.test")));
    EXPECT_FALSE(IsFolderWritable(At(folder, "missing")));
    EXPECT_TRUE(DeleteFile(At(folder, "new.txt")));
    EXPECT_FALSE(DeleteFile(At(folder, "new.txt")));
}

// A link that leads nowhere takes its name: the write test removes it rather than create a file where it points,
// and a copy that must not replace an existing target leaves it alone.
TEST(FileSystem, WritesNeverCreateAFileThroughALinkThatLeadsNowhere) {
    TempFolder folder, outside;
    ASSERT_EQ(::symlink(outside.File("planted").c_str(), folder.File("dangling.dpx").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("planted").c_str(), folder.File(".korvex.test").c_str()), 0);

    EXPECT_TRUE(IsFolderWritable(CKvString(folder.Path().c_str())));
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File(".korvex.test")));
    EXPECT_FALSE(std::filesystem::exists(outside.File("planted")));
    folder.WriteFile("src.dpx", "frame");
    EXPECT_FALSE(CopyFileVerified(At(folder, "src.dpx"), At(folder, "dangling.dpx"), true, 4096, false));
    EXPECT_FALSE(std::filesystem::exists(outside.File("planted")));
}

TEST(FileSystem, CreateFolderPathKeepsTheRoot) {
    TempFolder folder;
    const CKvString deep = At(folder, "a b/é/c/");
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("a b/é/c")));
    EXPECT_TRUE(CreateFolderPath(deep));                // already there
    EXPECT_TRUE(CreateFolderPath(At(folder, "x\\y")));  // written on Windows
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("x/y")));
    EXPECT_FALSE(CreateFolderPath("//server/share/x"));
    EXPECT_FALSE(CreateFolderPath("C:/x"));
    folder.WriteFile("file", "");
    EXPECT_FALSE(CreateFolderPath(At(folder, "file/sub")));
}

TEST(FileSystem, RemoveFolderNeverFollowsLinks) {
    TempFolder outside, folder;
    outside.WriteFile("precious.dpx", "frame");
    folder.WriteFile("tree/a/b", "");
    ASSERT_EQ(::symlink(outside.Path().c_str(), folder.File("tree/a/link").c_str()), 0);
    EXPECT_FALSE(RemoveFolder(At(folder, "tree"), false));
    EXPECT_TRUE(RemoveFolder(At(folder, "tree"), true));
    EXPECT_FALSE(std::filesystem::exists(folder.File("tree")));
    EXPECT_EQ(outside.ReadFile("precious.dpx"), "frame");
}

TEST(FileSystem, CopyFileVerifiedCopiesAndRefusesToDestroyTheSource) {
    TempFolder folder;
    std::string bytes(100000, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    folder.WriteFile("src.dpx", bytes);
    folder.WriteFile("empty", "");
    for (std::uint32_t block : {4096u, 1000u, 16u << 20}) {
        EXPECT_TRUE(CopyFileVerified(At(folder, "src.dpx"), At(folder, "dst.dpx"), false, block, true)) << block;
        EXPECT_EQ(folder.ReadFile("dst.dpx"), bytes);
    }
    EXPECT_FALSE(CopyFileVerified(At(folder, "src.dpx"), At(folder, "dst.dpx"), true, 4096, true));
    EXPECT_TRUE(CopyFileVerified(At(folder, "empty"), At(folder, "empty copy"), false, 4096, true));
    EXPECT_TRUE(std::filesystem::exists(folder.File("empty copy")));
    EXPECT_FALSE(CopyFileVerified(At(folder, "missing"), At(folder, "x"), false, 4096, true));

    ASSERT_EQ(::symlink("src.dpx", folder.File("link.dpx").c_str()), 0);
    EXPECT_FALSE(CopyFileVerified(At(folder, "src.dpx"), At(folder, "src.dpx"), false, 4096, true));
    EXPECT_FALSE(CopyFileVerified(At(folder, "src.dpx"), At(folder, "link.dpx"), false, 4096, true));
    EXPECT_FALSE(CopyFile(At(folder, "src.dpx"), At(folder, "./src.dpx"), false));
    EXPECT_EQ(folder.ReadFile("src.dpx"), bytes);

    EXPECT_TRUE(CopyFile(At(folder, "src.dpx"), At(folder, "plain copy.dpx"), false));
    EXPECT_EQ(folder.ReadFile("plain copy.dpx"), bytes);
}

TEST(FileSystem, CopyFileVerifiedEndsWhenTheSourceIsShorterThanItsSize) {
    // sysfs files report a size of 4,096 bytes and hold far fewer: the copy must stop and fail, not ask forever.
    const char* source = "/sys/class/net/lo/address";
    struct stat facts {};
    if (::stat(source, &facts) != 0 || facts.st_size != 4096) GTEST_SKIP() << "no sysfs here";
    TempFolder folder;
    // A copy that asks forever is caught by the test's time-out.
    EXPECT_FALSE(CopyFileVerified(source, At(folder, "address"), false, 4096, false));
    EXPECT_EQ(folder.ReadFile("address"), "00:00:00:00:00:00\n");
}

// A name as long as the file system takes (255 bytes) leaves no room for the temporary file's suffix.
TEST(FileSystem, CopyIntoPlaceTakesNamesAsLongAsTheSystemTakes) {
    TempFolder source, target;
    const std::string name = std::string(NAME_MAX - 9, 'a') + ".0001.dpx";
    source.WriteFile(name, "frame");
    target.WriteFile(name, "older frame");
    CKvString message;
    ASSERT_TRUE(CopyFileIntoPlace(At(source, name.c_str()), At(target, name.c_str()), 4096, true, message))
        << message.GetText();
    EXPECT_EQ(target.ReadFile(name), "frame");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.Path()), {}), 2) << "and the user folder";
}

TEST(FileSystem, SplitCommandLine) {
    const struct {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"-a  -b\tc", {"-a", "-b", "c"}},
        {"\"/my media/a.mov\" -x", {"/my media/a.mov", "-x"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const CKvString& argument : SplitCommandLine(c.line)) got.push_back(argument.Str());
        EXPECT_EQ(got, c.arguments) << c.line;
    }
}

TEST(FileSystem, LaunchProcessRunsWaitsAndPipes) {
    TempFolder folder;
    // Waited for: the file exists when the call returns. The working folder is the child's.
    ASSERT_TRUE(LaunchProcess("/bin/sh", std::vector<CKvString>{"-c", "sleep 0.1; echo done > out.txt"}, At(folder, ""),
                              false, nullptr, true));
    EXPECT_EQ(folder.ReadFile("out.txt"), "done\n");
    EXPECT_FALSE(LaunchProcess("/no/such/program", CKvString(), CKvString(), false, nullptr, true));

    // A program named by a relative path is found from this process's folder, also when it starts in its own.
    folder.WriteFile("tools/mark.sh", "#!/bin/sh\necho ran > out.txt\n");
    ASSERT_EQ(::chmod(folder.File("tools/mark.sh").c_str(), 0755), 0);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const bool launched = LaunchProcess("tools/mark.sh", CKvString(), "tools/", false, nullptr, true);
    std::filesystem::current_path(saved);
    ASSERT_TRUE(launched);
    EXPECT_EQ(folder.ReadFile("tools/out.txt"), "ran\n");
    // Where this process's folder was removed, the relative path names nothing: it must not be read from the root.
    std::filesystem::create_directory(folder.File("gone"));
    std::filesystem::current_path(folder.File("gone"));
    std::filesystem::remove(folder.File("gone"));
    const bool fromRoot =
        LaunchProcess("bin/true", CKvString(), CKvString(folder.Path().c_str()), false, nullptr, true);
    std::filesystem::current_path(saved);
    EXPECT_FALSE(fromRoot) << "bin/true ran as /bin/true";

    std::unique_ptr<CKvPipe> pipe;
    ASSERT_TRUE(LaunchProcess("/bin/cat", CKvString(), CKvString(), false, &pipe, false));
    ASSERT_NE(pipe, nullptr);
    ASSERT_TRUE(pipe->Write("ping\n", 5));
    CKvByteFifo* fifo = pipe->ReceivedData();
    ASSERT_NE(fifo, nullptr);
    std::string echoed;
    for (int i = 0; i < 6000 && echoed.size() < 5; ++i) {
        {
            CKvByteFifo::Lock lock(*fifo);
            echoed.append(reinterpret_cast<const char*>(lock.GetData()), lock.GetSize());
            lock.Consume(lock.GetSize());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(echoed, "ping\n");
}
