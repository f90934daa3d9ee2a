#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandQueue.h"
#include "platform/Process.h"
#include "remote/RemoteServer.h"
#include "support/TempFolder.h"

// The real Launcher program against a remote server in this process, each test on a port of its own.

namespace {

struct LauncherRun {
    int exitCode = -1;
    std::string output;
    std::chrono::milliseconds elapsed{0};
};

LauncherRun RunLauncher(const std::vector<std::string>& arguments, const std::string& folder = std::string()) {
    std::vector<std::string> argv{TINTARA_LAUNCHER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::SpawnOptions options;
    options.workingFolder = folder;
    options.pipes = true;
    platform::ChildProcess child;
    LauncherRun run;
    const auto start = std::chrono::steady_clock::now();
    if (!platform::SpawnProcess(TINTARA_LAUNCHER, argv, options, child)) return run;
    child.toChild.Reset();
    char buffer[4096];
    std::size_t read;
    while ((read = platform::ReadFully(child.fromChild.Get(), buffer, sizeof buffer)) > 0)
        run.output.append(buffer, read);
    const int status = platform::WaitForChild(child.pid);
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::unique_ptr<CKvCommandMessage>> TakeAll(CKvCommandQueue& queue, std::size_t count, int timeoutMs) {
    std::vector<std::unique_ptr<CKvCommandMessage>> taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (auto message = queue.TakeDue()) {
            taken.push_back(std::move(message));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return taken;
}

// A port on which nobody listens.
std::string DeadPort() {
    CKvTcpListener probe(0, true, -1);
    return std::to_string(probe.GetPort());
}

struct LauncherFixture : testing::Test {
    void SetUp() override {
        server.Reconfigure(0, true, 0, "Tintara", 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server.GetListeningPort() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        port = std::to_string(server.GetListeningPort());
    }

    TempFolder folder;
    CKvCommandQueue queue;
    CKvRemoteServer server{&queue};
    std::string port;
};

}  // namespace

using Launcher = LauncherFixture;

TEST_F(Launcher, DeliversAThousandCommandsOfAFileInOrderAndReturnsOnceTheyArrived) {
    std::string file = "# a comment\n\n";
    for (int i = 0; i < 1000; ++i) {
        if (i == 500) file += "   # an indented comment\r\n wait 10ms\n";
        file += (i % 3 == 0 ? "  Test.Step   " : "Test.Step ") + std::to_string(i) + (i % 7 == 0 ? "  \r\n" : "\n");
    }
    folder.WriteFile("commands.txt", file);
    const LauncherRun run = RunLauncher({"-port", port, "-commandfile", "commands.txt"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "KVX host found, command(s) sent\n\n");

    // Everything was read before the launcher returned: it is all here at once.
    const auto commands = TakeAll(queue, 1000, 1000);
    ASSERT_EQ(commands.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_STREQ(commands[i]->GetName().GetText(), "Test.Step");
        EXPECT_EQ(commands[i]->GetParameter().Str(), std::to_string(i));
    }
    EXPECT_FALSE(queue.TakeDue());
}

TEST_F(Launcher, OneCommandTakesItsParameterWordsAndNoFixedPause) {
    const LauncherRun run = RunLauncher({"-port", port, "-command", "Playback.GotoFrame", "10", "20"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "KVX host found, command sent\n\n");
    const auto commands = TakeAll(queue, 1, 1000);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_STREQ(commands[0]->GetName().GetText(), "Playback.GotoFrame");
    EXPECT_STREQ(commands[0]->GetParameter().GetText(), "10 20");
    // The launcher used to sleep half a second after sending; now it waits only for the delivery.
    EXPECT_LT(run.elapsed.count(), 500) << run.elapsed.count();
}

TEST_F(Launcher, GivesEachExitCode) {
    const std::string dead = DeadPort();
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* output;
    } cases[] = {
        {{"-port", dead, "-command", "Playback.Stop"}, 2, "Connection could not be established, command not sent.\n\n"},
        {{"-port", dead, "-commandfile", "x.txt"}, 2, "Connection could not be established, command(s) not sent.\n"},
        {{"-port", dead, "-command"}, 2, "Connection could not be established, command not sent.\n\n"},
        {{"-port", port, "-COMMAND"}, 3, "Expected command name after \"-command\".\n\n"},
        {{"-port", port, "-commandfile"}, 3, "Expected filename after \"-commandfile\".\n\n"},
        {{"-port", port, "-commandfile", "missing.txt"}, 4, "Error reading missing.txt.\n\n"},
        {{"-port", "99999", "-command", "Playback.Stop"}, 3, "Expected port number after \"-port\".\n\n"},
        {{"-command", "WAIT", "0.05"}, 0, "Waiting for 50ms\n"},
        {{"-command", "wait", "1.0004ms"}, 0, "Waiting for 1ms\n"},
        {{"-command", "wait", "-1"}, 0, "Expected time in seconds or milliseconds after \"wait\"\n"},
        {{"-command", "wait"}, 0, "The wait command requires a parameter\n"},
        {{"-port", port}, 0, ""},  // nothing to forward
    };
    for (const auto& [arguments, exitCode, output] : cases) {
        const LauncherRun run = RunLauncher(arguments, folder.Path());
        EXPECT_EQ(run.exitCode, exitCode) << arguments.back();
        EXPECT_EQ(run.output, output) << arguments.back();
    }
    EXPECT_FALSE(queue.TakeDue());

    const LauncherRun help = RunLauncher({"/HELP"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("Usage: 1. Launcher [command line]\n", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("   E.g.: Launcher Playback.GotoFrame 10\n"), std::string::npos);
    const std::string ending = " wait 100ms -- pauses for 100 milliseconds\n\n";
    ASSERT_GT(help.output.size(), ending.size());
    EXPECT_EQ(help.output.substr(help.output.size() - ending.size()), ending);
}

TEST_F(Launcher, ForwardsTheCommandLineWithPathsRelativeToWhereTheyWereTyped) {
    folder.WriteFile("clip.dpx", "");
    folder.WriteFile("shots/a.0001.dpx", "");
    const LauncherRun run = RunLauncher(
        {"-port", port, "-play", "clip.dpx", "shots/a.####.dpx", "-in", "10", "/abs/b.dpx", "with blank.dpx"},
        folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "KVX host found, command line arguments forwarded\n\n");
    const auto commands = TakeAll(queue, 1, 1000);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_STREQ(commands[0]->GetName().GetText(), "Remote.CommandLine");
    const std::string expected = std::string(TINTARA_LAUNCHER) + " -play " + folder.Path() + "clip.dpx " +
                                 folder.Path() + "shots/a.####.dpx -in 10 /abs/b.dpx \"with blank.dpx\"";
    EXPECT_EQ(commands[0]->GetParameter().Str(), expected);
}

TEST_F(Launcher, ABadWaitInAFileIsReportedAndTheOtherCommandsStillRun) {
    folder.WriteFile("commands.txt", "Playback.Forward\nwait soon\nwait\nPlayback.Stop 1\n");
    const LauncherRun run = RunLauncher({"-port", port, "-commandfile", folder.File("commands.txt")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              "Expected time in seconds or milliseconds after \"wait\"\n"
              "The wait command requires a parameter\n"
              "KVX host found, command(s) sent\n\n");
    const auto commands = TakeAll(queue, 2, 1000);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_STREQ(commands[1]->GetParameter().GetText(), "1");
}

TEST(LauncherDelivery, AServerThatLeavesWithoutReadingIsNoDelivery) {
    // Accepts, reads nothing and closes with the commands unread, which resets the stream.
    CKvTcpListener listener(0, true, -1);
    std::thread rude([&] {
        std::unique_ptr<CKvSocketConnection> stream;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stream && std::chrono::steady_clock::now() < deadline) stream = listener.Accept(true, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    TempFolder folder;
    std::string file;
    for (int i = 0; i < 100; ++i) file += "Test.Step " + std::to_string(i) + "\n";
    folder.WriteFile("commands.txt", file);
    const LauncherRun run =
        RunLauncher({"-port", std::to_string(listener.GetPort()), "-commandfile", folder.File("commands.txt")});
    rude.join();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "Connection lost, command(s) not all delivered.\n\n");
}
