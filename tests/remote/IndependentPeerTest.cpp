#include <gtest/gtest.h>
#include <sys/wait.h>

#include "RemoteTestSupport.h"
#include "platform/Process.h"

// A peer written in Python from the frame format alone (remote_peer.py) against the real server: split, merged,
// corrupt and garbage-led frames, the time exchange, keep-alives and the 15 s time-out.
TEST(IndependentPeer, SpeaksTheFrameFormatWithTheServer) {
    CKvCommandQueue queue;
    CKvRemoteServer server(&queue);
    const int port = StartLoopbackServer(server);

    platform::SpawnOptions options;
    options.pipes = true;
    platform::ChildProcess child;
    const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/remote/remote_peer.py";
    ASSERT_TRUE(platform::SpawnProcess("python3", {"python3", script, std::to_string(port)}, options, child));
    child.toChild.Reset();
    std::string output;
    char buffer[4096];
    std::size_t read;
    while ((read = platform::ReadFully(child.fromChild.Get(), buffer, sizeof buffer)) > 0) output.append(buffer, read);
    const int status = platform::WaitForChild(child.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("every check passed"), std::string::npos) << output;

    const auto commands = TakeCommands(queue, 4, 1000);
    std::vector<std::string> names;
    for (const auto& message : commands) names.push_back(message->GetName().Str());
    EXPECT_EQ(names, (std::vector<std::string>{"Peer.Split", "Peer.Merged1", "Peer.Merged2", "Peer.AfterGarbage"}));
    if (!commands.empty()) {
        EXPECT_STREQ(commands[0]->GetParameter().GetText(), "one|two");
    }
    EXPECT_FALSE(queue.TakeDue());  // the corrupt frame, and no session message
}
