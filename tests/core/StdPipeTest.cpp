#include "core/StdPipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/FileSystem.h"
#include "platform/Process.h"

namespace {

struct PipeEnds {
    int read = -1, write = -1;
    PipeEnds() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
};

// Waits until the FIFO holds count bytes (up to a minute: a loaded machine may stall the reader for seconds).
std::string Take(CKvPipe& pipe, std::size_t count) {
    std::string bytes;
    for (int i = 0; i < 12000 && bytes.size() < count; ++i) {
        {
            CKvByteFifo::Lock lock(*pipe.ReceivedData());
            bytes.append(reinterpret_cast<const char*>(lock.GetData()), lock.GetSize());
            lock.Consume(lock.GetSize());
        }
        if (bytes.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return bytes;
}

}  // namespace

TEST(StdPipe, CarriesBurstsInOrderAndEndsAtTheEndOfInput) {
    PipeEnds toUs, fromUs;
    CKvPipe pipe(toUs.read, fromUs.write, true);
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += static_cast<char>('a' + i % 26);
    ASSERT_EQ(::write(toUs.write, burst.data(), burst.size()), 1000);
    EXPECT_EQ(Take(pipe, 1000), burst);

    ASSERT_TRUE(pipe.Write("reply", 5));
    char reply[5];
    ASSERT_EQ(::read(fromUs.read, reply, 5), 5);
    EXPECT_EQ(std::string(reply, 5), "reply");

    // The other side closes: the reader ends instead of reading nothing forever, and the pipe is dead.
    ::close(toUs.write);
    for (int i = 0; i < 12000 && pipe.IsAlive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(pipe.IsAlive());
    EXPECT_FALSE(pipe.IsRunning());
    ::close(fromUs.read);
}

TEST(StdPipe, AWriteToAClosedPeerFailsForGood) {
    PipeEnds fromUs;
    CKvPipe pipe(-1, fromUs.write, true);
    EXPECT_EQ(pipe.ReceivedData(), nullptr);
    EXPECT_FALSE(pipe.IsRunning());
    ::close(fromUs.read);
    EXPECT_FALSE(pipe.Write("x", 1));  // EPIPE: SIGPIPE is ignored
    EXPECT_FALSE(pipe.IsAlive());
    EXPECT_FALSE(pipe.Write("x", 1));
}

TEST(StdPipe, OverTheStandardHandlesEndsWithoutClosingThem) {
    PipeEnds input;
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(::dup2(input.read, STDIN_FILENO), 0);
    {
        auto pipe = CKvPipe::CreateForStdHandles(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader waits on standard input
    }  // must return although standard input is still open and silent
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ::close(input.read);
    ::close(input.write);
}

TEST(StdPipe, AChildThatFloodsQuitsOrNeverEndsHoldsUpNothing) {
    using Clock = std::chrono::steady_clock;
    // Far more than a pipe buffer: the reader keeps draining while nobody consumes.
    std::string expected;
    for (int i = 1; i <= 200000; ++i) expected += std::to_string(i) + "\n";
    std::unique_ptr<CKvPipe> flood;
    ASSERT_TRUE(
        LaunchProcess(CKvString("seq"), {CKvString("1"), CKvString("200000")}, CKvString(), false, &flood, false));
    EXPECT_EQ(Take(*flood, expected.size()), expected);
    for (int i = 0; i < 12000 && flood->IsAlive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(flood->IsAlive()) << "the child's end of output breaks the pipe";

    // A child that ends without reading: a large write fails instead of blocking, and stays failed.
    std::unique_ptr<CKvPipe> quitter;
    ASSERT_TRUE(LaunchProcess(CKvString("true"), std::vector<CKvString>(), CKvString(), false, &quitter, false));
    const std::vector<char> large(1 << 20, 'x');
    EXPECT_FALSE(quitter->Write(large.data(), static_cast<std::int32_t>(large.size())));
    EXPECT_FALSE(quitter->IsAlive());
    EXPECT_FALSE(quitter->Write("x", 1));

    // A child that never ends and never speaks: letting go of the pipe returns at once.
    platform::ChildProcess child;
    platform::SpawnOptions options;
    options.pipes = true;
    ASSERT_TRUE(platform::SpawnProcess("sleep", {"sleep", "600"}, options, child));
    auto silent = CKvPipe::CreateForHandles(child.toChild.Release(), child.fromChild.Release());
    ASSERT_TRUE(silent->Write("hello\n", 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = Clock::now();
    silent.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));  // the child sleeps for ten minutes
    ::kill(child.pid, SIGKILL);
    (void)platform::WaitForChild(child.pid);
}
