#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/Process.h"
#include "support/TempFolder.h"

namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    for (;;) {
        const std::size_t n = platform::ReadFully(fd, buffer, sizeof buffer);
        text.append(buffer, n);
        if (n < sizeof buffer) return text;
    }
}

}  // namespace

TEST(SpawnProcess, PassesArgumentsUnchangedAndConnectsThePipes) {
    TempFolder folder;
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.pipes = true;
    options.workingFolder = folder.Path();
    // The arguments reach the child as they are: no shell splits the blank or expands the $.
    ASSERT_TRUE(platform::SpawnProcess(
        "/bin/sh", {"sh", "-c", "read line; echo \"$line|$1|$(pwd)\"", "sh", "a b $HOME"}, options, child));
    const std::string input = "from parent\n";
    ASSERT_EQ(platform::WriteFully(child.toChild.Get(), input.data(), input.size()), input.size());
    child.toChild.Reset();
    std::string folderPath = folder.Path();
    folderPath.pop_back();
    EXPECT_EQ(ReadAll(child.fromChild.Get()), "from parent|a b $HOME|" + folderPath + "\n");
    const int status = platform::WaitForChild(child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SpawnProcess, TheChildGetsDefaultSignalsAndAMissingProgramFails) {
    platform::IgnoreBrokenPipeSignal();
    platform::ChildProcess child;
    ASSERT_TRUE(platform::SpawnProcess("sh", {"sh", "-c", "kill -PIPE $$; exit 3"}, {}, child));
    const int status = platform::WaitForChild(child.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;

    EXPECT_EQ(platform::SpawnProcess("/no/such/program", {}, {}, child).code, ENOENT);
    EXPECT_EQ(child.pid, -1);
}
